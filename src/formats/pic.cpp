// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pic.h"

#include "formats/little_endian.h"

// The fields fill all 14 bytes (two single bytes, four pairs, one group of four), so the buffer
// needs no clearing first.
void encode_pic_header(const PicRecordHeader& header, uint8_t out[PIC_HEADER_BYTES]) {
    out[0] = header.reserved;
    out[1] = header.flags;
    store_u16(out + 2, static_cast<uint16_t>(header.x));
    store_u16(out + 4, static_cast<uint16_t>(header.y));
    store_u16(out + 6, static_cast<uint16_t>(header.width));
    store_u16(out + 8, static_cast<uint16_t>(header.height));
    // Stored at offset 10 without padding, where a compiler usually aligns the member to 12; hence
    // field by field, not one copy of the struct.
    store_u32(out + 10, static_cast<uint32_t>(header.data_length));
}

PicRecordHeader decode_pic_header(const uint8_t in[PIC_HEADER_BYTES]) {
    PicRecordHeader header{};
    header.reserved = in[0];
    header.flags = in[1];
    header.x = load_i16(in + 2);
    header.y = load_i16(in + 4);
    header.width = load_i16(in + 6);
    header.height = load_i16(in + 8);
    // Signed and unchecked: FF FF FF FF comes back as -1.
    header.data_length = load_i32(in + 10);
    return header;
}
