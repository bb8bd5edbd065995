// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/plf.h"

#include "formats/little_endian.h"

PlfHeader decode_plf_header(const uint8_t in[PLF_HEADER_BYTES]) {
    PlfHeader header;
    // A wrong magic does not stop the decoding; the other fields are filled in all the same, so
    // magic_ok has to be looked at first.
    header.magic_ok = in[0] == PLF_MAGIC[0] && in[1] == PLF_MAGIC[1];
    header.max_y = load_i16(in + 2);
    header.max_x = load_i16(in + 4);
    header.char_count = load_i16(in + 6);
    return header;
}

void encode_plf_header(const PlfHeader& header, uint8_t out[PLF_HEADER_BYTES]) {
    // The magic is written whatever magic_ok says.
    out[0] = PLF_MAGIC[0];
    out[1] = PLF_MAGIC[1];
    // The row limit comes before the column limit.
    store_u16(out + 2, static_cast<uint16_t>(header.max_y));
    store_u16(out + 4, static_cast<uint16_t>(header.max_x));
    store_u16(out + 6, static_cast<uint16_t>(header.char_count));
}
