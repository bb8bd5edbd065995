// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pcx.h"

#include "formats/little_endian.h"

#include <cstring>

// The manufacturer, version and encoding bytes are not looked at, so the result does not tell
// whether the input was a PCX header.
PcxHeader decode_pcx_header(const uint8_t in[PCX_HEADER_BYTES]) {
    PcxHeader header;
    header.bits_per_pixel = in[PCX_AT_BITS_PER_PIXEL];
    // Read unsigned into an int: a corner lies between 0 and 65535 and is never negative.
    header.x_min = load_u16(in + PCX_AT_XMIN);
    header.y_min = load_u16(in + PCX_AT_YMIN);
    header.x_max = load_u16(in + PCX_AT_XMAX);
    header.y_max = load_u16(in + PCX_AT_YMAX);
    header.planes = in[PCX_AT_PLANES];
    header.bytes_per_line = load_u16(in + PCX_AT_BYTES_PER_LINE);
    return header;
}

void encode_pcx_header(const PcxHeader& header, uint8_t out[PCX_HEADER_BYTES]) {
    // Clears the fields that have no store below; it has to run first, or it would wipe those that
    // do.
    std::memset(out, 0, PCX_HEADER_BYTES);
    out[PCX_AT_MANUFACTURER] = PCX_MANUFACTURER;
    out[PCX_AT_VERSION] = PCX_VERSION;
    out[PCX_AT_ENCODING] = PCX_RUN_LENGTH;
    out[PCX_AT_BITS_PER_PIXEL] = static_cast<uint8_t>(header.bits_per_pixel);
    store_u16(out + PCX_AT_XMIN, static_cast<uint16_t>(header.x_min));
    store_u16(out + PCX_AT_YMIN, static_cast<uint16_t>(header.y_min));
    store_u16(out + PCX_AT_XMAX, static_cast<uint16_t>(header.x_max));
    store_u16(out + PCX_AT_YMAX, static_cast<uint16_t>(header.y_max));
    // Resolution and palette kind are constants here and have no place in PcxHeader, so decoding
    // drops them.
    store_u16(out + PCX_AT_HDPI, 320);
    store_u16(out + PCX_AT_VDPI, 200);
    out[PCX_AT_PLANES] = static_cast<uint8_t>(header.planes);
    // Written as given; pcx_row_bytes makes the even width the rows need, 322 for a picture 321
    // wide.
    store_u16(out + PCX_AT_BYTES_PER_LINE, static_cast<uint16_t>(header.bytes_per_line));
    store_u16(out + PCX_AT_PALETTE_INFO, 1);  // a colour palette
}
