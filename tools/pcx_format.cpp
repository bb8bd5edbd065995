// SPDX-License-Identifier: GPL-3.0-or-later
#include "pcx_format.h"

#include "formats/pcx.h"

#include <algorithm>
#include <cstring>

// Packs and unpacks PCX run-length rows, and wraps them into whole pictures with a header before
// and a palette after. The row functions know nothing of headers, so other formats can use them
// with their own. The encoder starts each row afresh, so its runs do not cross from one row to the
// next. When a picture is read, the sizes in its header are checked before the rows are decoded,
// because the buffers and copies depend on them.
Bytes encode_rle_rows(const std::vector<uint8_t>& pixels, int width, int height,
                      int bytes_per_line) {
    Bytes out;
    std::vector<uint8_t> row(bytes_per_line);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // width must not exceed bytes_per_line, or the copy runs past the row.
        std::copy_n(&pixels[size_t(y) * width], width, row.begin());
        int x = 0;
        while (x < bytes_per_line) {
            int n = 1;
            while (x + n < bytes_per_line && n < PCX_RUN_COUNT && row[x + n] == row[x]) ++n;
            // A lone value below the flag stands for itself. One from the flag up needs a count
            // even when alone, or the decoder would take it for a count: three 5s become flag | 3,
            // 5, and a lone flag value becomes flag | 1, flag.
            if (n > 1 || row[x] >= PCX_RUN_FLAG) put_u8(out, PCX_RUN_FLAG | n);
            put_u8(out, row[x]);
            x += n;
        }
    }
    return out;
}

bool decode_rle_rows(const uint8_t* data, size_t size, int width, int height, int bytes_per_line,
                     std::vector<uint8_t>& pixels, size_t* used) {
    pixels.assign(size_t(width) * height, 0);
    size_t at = 0;
    std::vector<uint8_t> line(bytes_per_line);
    for (int y = 0; y < height; ++y) {
        int filled = 0;
        while (filled < bytes_per_line) {
            if (at >= size) return false;
            uint8_t b = data[at++];
            int count = 1;
            if ((b & PCX_RUN_FLAG) == PCX_RUN_FLAG) {
                // A count of 0 is accepted: it uses up two bytes and fills nothing.
                count = b & PCX_RUN_COUNT;
                if (at >= size) return false;
                b = data[at++];
            }
            // A run too long for its row is cut off: with 2 bytes left, a count of 5 writes 2, and
            // the next row starts at the next data byte.
            for (int k = 0; k < count && filled < bytes_per_line; ++k) line[filled++] = b;
        }
        std::copy_n(line.begin(), width, &pixels[size_t(y) * width]);
    }
    if (used) *used = at;
    return true;
}

Bytes encode_pcx(const IndexedImage& image) {
    PcxHeader header;
    // The maxima are inclusive: a width of 320 is stored as 319.
    header.x_max = image.width - 1;
    header.y_max = image.height - 1;
    header.bytes_per_line = pcx_row_bytes(image.width);
    Bytes out(PCX_HEADER_BYTES);
    encode_pcx_header(header, out.data());
    put_bytes(out, encode_rle_rows(image.pixels, image.width, image.height, header.bytes_per_line));
    put_u8(out, PCX_PALETTE_MARKER);
    out.insert(out.end(), image.palette, image.palette + PCX_PALETTE_BYTES);
    return out;
}

bool decode_pcx(const uint8_t* data, size_t size, IndexedImage& image, std::string& error) {
    // This also keeps data_bytes below from wrapping round under zero.
    if (size < size_t(PCX_HEADER_BYTES + PCX_PALETTE_BLOCK_BYTES)) {
        error = "too short for a PCX picture";
        return false;
    }
    const PcxHeader header = decode_pcx_header(data);
    if (header.bits_per_pixel != 8 || header.planes != 1) {
        error = "not an 8-bit one-plane PCX picture";
        return false;
    }
    // Written straight into image, so a later failure leaves it with the new size but without a
    // complete picture.
    image.width = header.x_max - header.x_min + 1;
    image.height = header.y_max - header.y_min + 1;
    int bpl = header.bytes_per_line;
    if (image.width <= 0 || image.height <= 0 || bpl < image.width) {
        error = "bad PCX picture size";
        return false;
    }
    // The palette block is left out, so damaged rows cannot read on into it.
    const size_t data_bytes = size - PCX_HEADER_BYTES - PCX_PALETTE_BLOCK_BYTES;
    if (!decode_rle_rows(data + PCX_HEADER_BYTES, data_bytes, image.width, image.height, bpl,
                         image.pixels)) {
        error = "PCX picture data ends early";
        return false;
    }
    if (data[size - PCX_PALETTE_BLOCK_BYTES] != PCX_PALETTE_MARKER) {
        error = "PCX palette marker missing";
        return false;
    }
    std::memcpy(image.palette, data + size - PCX_PALETTE_BYTES, PCX_PALETTE_BYTES);
    return true;
}
