// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap fonts (.PLF) rendered from font files, written and read.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

// A bitmap font as the program stores it.
struct PlfFont {
    int width = 0;   // W
    int height = 0;  // H
    int char_count = 256;
    std::vector<std::vector<uint8_t>> glyphs;  // 256 glyphs of H * W pixels, 1 ink
    uint8_t advances[256] = {};
};
Bytes encode_plf(const PlfFont& font);
bool decode_plf(const Bytes& data, PlfFont& font, std::string& error);
int plf_text_width(const PlfFont& font, const std::string& cp850_text);

// Renders a font file (a PCF bitmap font or an outline font at size pixels, one bit deep)
// into code page 850 cells. Keyboard fonts get the labels of the special keys as glyphs 1, 8,
// 9, 13, 27 and 32.
bool render_plf(const std::string& font_path, int size, bool keyboard, PlfFont& font,
                std::string& error);
