// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture writers for the content tree: scene files, navigation files and a plain block font,
// so that tests can build small courses of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One node record of a scene file and its child list.
struct SceneSpec {
    uint16_t number = 0;
    std::string name;  // at most 10 bytes are written; 10 give a name without its NUL
    uint16_t kind = 6;
    uint16_t parent = 0;
    int16_t items = 0;
    std::vector<uint16_t> children;
    std::optional<int16_t> declared_children = {};  // none: children.size()
};

std::vector<uint8_t> scene_file_bytes(const std::vector<SceneSpec>& nodes);

// One hot spot of a navigation file (kit coordinates).
struct NavSpec {
    int16_t target = 0;
    int16_t label_x = 0, label_y = 0;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Magic, entry count, the entries and then the given PCX file.
std::vector<uint8_t> nav_file_bytes(const std::vector<NavSpec>& entries,
                                    const std::vector<uint8_t>& pcx, uint16_t magic = 0x616E);

// A full-screen 320 x 200 PCX picture of one colour index, with a palette in which index i
// is (i, 255 - i, i / 2) in 8-bit levels rounded to what the DAC keeps.
std::vector<uint8_t> plain_pcx(uint8_t colour);

// A .PLF font of 256 characters whose every glyph is a solid block of `ink` columns by the
// cell height (W = 8), each advancing by `advance` pixels.
std::vector<uint8_t> block_font_bytes(int height, int ink, int advance);
