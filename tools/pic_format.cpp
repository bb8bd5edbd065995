// SPDX-License-Identifier: GPL-3.0-or-later
#include "pic_format.h"

#include "formats/pcx.h"
#include "formats/pic.h"
#include "pcx_format.h"

#include <cstring>

// Writes and reads picture files: two magic bytes, a palette, then records one after another, each
// a header and its run-length rows. The writer stores no number of records, so the reader goes on
// until the data ends, each record moving a shared offset past itself. The first damaged record
// stops the reading with false, and the records before it stay in the result.
Bytes encode_pic(const PicFile& pic) {
    Bytes out;
    put_u8(out, PIC_MAGIC[0]);
    put_u8(out, PIC_MAGIC[1]);
    out.insert(out.end(), pic.palette, pic.palette + PIC_PALETTE_BYTES);
    for (const PicRecord& r : pic.records) {
        // Encoded before the header is made, because the header holds the length of the result.
        Bytes data = encode_rle_rows(r.image.pixels, r.image.width, r.image.height,
                                     pcx_row_bytes(r.image.width));
        // Position and size are cut to 16 bits here, so they must lie within -32768 to 32767 to be
        // read back unchanged.
        const PicRecordHeader header{0,
                                     r.flags,
                                     int16_t(r.x),
                                     int16_t(r.y),
                                     int16_t(r.image.width),
                                     int16_t(r.image.height),
                                     int32_t(data.size())};
        uint8_t bytes[PIC_HEADER_BYTES];
        encode_pic_header(header, bytes);
        out.insert(out.end(), bytes, bytes + PIC_HEADER_BYTES);
        put_bytes(out, data);
    }
    return out;
}

namespace {
bool read_pic_record(const Bytes& data, size_t& at, PicRecord& r, std::string& error) {
    if (at + PIC_HEADER_BYTES > data.size()) {
        error = "a picture record header is cut off at byte " + std::to_string(at);
        return false;
    }
    const PicRecordHeader header = decode_pic_header(&data[at]);
    r.flags = header.flags;
    r.x = header.x;
    r.y = header.y;
    r.image.width = header.width;
    r.image.height = header.height;
    // As unsigned, a negative length becomes huge, -1 turning into 4294967295, so the check
    // against the maximum catches it too.
    const uint32_t length = uint32_t(header.data_length);
    // Kept for the messages, which name the start of the record after at has moved on.
    const size_t start = at;
    at += PIC_HEADER_BYTES;
    if (r.image.width <= 0 || r.image.height <= 0 || length > uint32_t(PIC_MAX_DATA_LENGTH) ||
        at + length > data.size()) {
        error = "a picture record at byte " + std::to_string(start) + " is damaged";
        return false;
    }
    size_t used = 0;
    if (!decode_rle_rows(&data[at], length, r.image.width, r.image.height,
                         pcx_row_bytes(r.image.width), r.image.pixels, &used)) {
        error = "the image data of the record at byte " + std::to_string(start) + " ends early";
        return false;
    }
    // Moves on by the stored length, not by what the rows used, so spare bytes after the rows are
    // skipped.
    at += length;
    return true;
}

bool read_pic_head(const Bytes& data, PicFile& pic, std::string& error) {
    if (data.size() < size_t(PIC_RECORDS_AT) || !pic_magic_at(data.data())) {
        error = "not a picture file (no \"pi\" magic)";
        return false;
    }
    std::memcpy(pic.palette, &data[PIC_PALETTE_AT], PIC_PALETTE_BYTES);
    // A PicFile used before does not keep its old records.
    pic.records.clear();
    return true;
}
}  // namespace

bool decode_pic_all(const Bytes& data, PicFile& pic, std::string& error) {
    if (!read_pic_head(data, pic, error)) return false;
    size_t at = PIC_RECORDS_AT;
    // A file that ends right after the palette is valid and has no records; a few stray bytes at
    // the end fail as a cut-off header.
    while (at < data.size()) {
        PicRecord r;
        if (!read_pic_record(data, at, r, error)) return false;
        pic.records.push_back(r);
    }
    return true;
}
