// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap fonts (.PLF): an 8-byte header ("fn", the cell's last row, its last column and the
// number of characters), one or two glyph sections of 128 glyphs, then one advance byte a
// character. Glyph rows are (W + 7) / 8 bytes, ink in the high bits first; a section is
// stored (W / 8 + 1) bytes a row wide for all that, one byte more than the glyphs need when
// W is a multiple of 8.
#pragma once

#include <cstdint>

constexpr uint8_t PLF_MAGIC[2] = {'f', 'n'};
constexpr int PLF_HEADER_BYTES = 8;
constexpr int PLF_SECTION_GLYPHS = 128;
constexpr int PLF_MAX_CHARACTERS = 256;

struct PlfHeader {
    bool magic_ok = true;
    int max_y = 0;  // the cell's height less one
    int max_x = 0;  // the cell's width less one
    int char_count = 0;
};

PlfHeader decode_plf_header(const uint8_t in[PLF_HEADER_BYTES]);
void encode_plf_header(const PlfHeader& header, uint8_t out[PLF_HEADER_BYTES]);

inline int plf_row_bytes(int width) {
    return (width + 7) / 8;
}
inline uint32_t plf_section_bytes(int width, int height) {
    return static_cast<uint32_t>((width / 8 + 1) * height * PLF_SECTION_GLYPHS);
}
inline int plf_section_count(int char_count) {
    return char_count == PLF_MAX_CHARACTERS ? 2 : 1;
}
