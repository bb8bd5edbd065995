// SPDX-License-Identifier: GPL-3.0-or-later
// The picture file of a picture scene, NAME.PIC, read strictly forward:
//
//   offset 0    2 bytes    magic "pi" (0x70 0x69)
//   offset 2    768 bytes  palette: 256 x (red, green, blue), each 0..255
//   offset 770  records    one directly after the other, each a 14-byte PicRecordHeader
//                          followed by data_length bytes of PCX run-length image data
//                          (rows from the top, each pcx_row_bytes wide)
//
// Record order: the background record (only when the first record has PIC_FLAG_BACKGROUND);
// for each item its item record, then a placement record unless the item record has
// PIC_FLAG_SELF_PLACING; finally the closing record. Bytes after the closing record are not read.
#pragma once

#include <cstdint>

constexpr uint8_t PIC_MAGIC[2] = {'p', 'i'};
constexpr int PIC_PALETTE_AT = 2;
constexpr int PIC_PALETTE_BYTES = 768;
constexpr int PIC_RECORDS_AT = 770;
constexpr int PIC_HEADER_BYTES = 14;
constexpr int32_t PIC_MAX_DATA_LENGTH = 160000;

// Bits of PicRecordHeader::flags.
constexpr uint8_t PIC_FLAG_OPAQUE = 0x01;        // every pixel drawn; clear: colour 0 transparent
constexpr uint8_t PIC_FLAG_SELF_PLACING = 0x04;  // item records: no placement record follows
constexpr uint8_t PIC_FLAG_BACKGROUND = 0x08;    // first record only: it is the background

// One record's header as stored (little-endian). x and y are the screen column and row (row 0
// at the top) of the image's top-left pixel at its place in the full picture.
struct PicRecordHeader {
    uint8_t reserved;
    uint8_t flags;
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int32_t data_length;
};

inline bool pic_magic_at(const uint8_t at[2]) {
    return at[0] == PIC_MAGIC[0] && at[1] == PIC_MAGIC[1];
}
inline bool pic_opaque(const PicRecordHeader& h) {
    return (h.flags & PIC_FLAG_OPAQUE) != 0;
}
inline bool pic_self_placing(const PicRecordHeader& h) {
    return (h.flags & PIC_FLAG_SELF_PLACING) != 0;
}
inline bool pic_background(const PicRecordHeader& h) {
    return (h.flags & PIC_FLAG_BACKGROUND) != 0;
}

// The 14 stored bytes of a header and back.
void encode_pic_header(const PicRecordHeader& header, uint8_t out[PIC_HEADER_BYTES]);
PicRecordHeader decode_pic_header(const uint8_t in[PIC_HEADER_BYTES]);
