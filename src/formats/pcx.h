// SPDX-License-Identifier: GPL-3.0-or-later
// PCX pictures as the program reads them: a 128-byte header, PCX run-length rows of
// bytes_per_line bytes, then a marker byte and a 768-byte palette of 8-bit levels at the end.
#pragma once

#include <cstdint>

constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_AT_MANUFACTURER = 0;
constexpr int PCX_AT_VERSION = 1;
constexpr int PCX_AT_ENCODING = 2;
constexpr int PCX_AT_BITS_PER_PIXEL = 3;
constexpr int PCX_AT_XMIN = 4;
constexpr int PCX_AT_YMIN = 6;
constexpr int PCX_AT_XMAX = 8;
constexpr int PCX_AT_YMAX = 10;
constexpr int PCX_AT_HDPI = 12;
constexpr int PCX_AT_VDPI = 14;
constexpr int PCX_AT_PLANES = 65;
constexpr int PCX_AT_BYTES_PER_LINE = 66;
constexpr int PCX_AT_PALETTE_INFO = 68;
constexpr uint8_t PCX_MANUFACTURER = 10;  // ZSoft
constexpr uint8_t PCX_VERSION = 5;        // 3.0, with a 256-colour palette
constexpr uint8_t PCX_RUN_LENGTH = 1;
constexpr uint8_t PCX_PALETTE_MARKER = 12;
constexpr int PCX_PALETTE_BYTES = 768;
constexpr int PCX_PALETTE_BLOCK_BYTES = 1 + PCX_PALETTE_BYTES;  // the marker and 256 entries
// A byte with both top bits set starts a run of (byte & PCX_RUN_COUNT) copies of the next.
constexpr uint8_t PCX_RUN_FLAG = 0xC0;
constexpr uint8_t PCX_RUN_COUNT = 0x3F;

// Run-length rows are stored an even number of bytes wide.
inline int pcx_row_bytes(int width) {
    return width + (width & 1);
}

// The header fields the program uses.
struct PcxHeader {
    int bits_per_pixel = 8;
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    int planes = 1;
    int bytes_per_line = 0;
};

PcxHeader decode_pcx_header(const uint8_t in[PCX_HEADER_BYTES]);
// An 8-bit, one-plane, run-length header for a 320 x 200 screen; unused fields are zero.
void encode_pcx_header(const PcxHeader& header, uint8_t out[PCX_HEADER_BYTES]);
