// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/content_fixtures.h"

#include "formats/little_endian.h"
#include "formats/plf.h"
#include "support/display_pcx.h"

#include <cstdio>

namespace {
// Appends two bytes and stores the low 16 bits of value in them, so a negative field such as -1
// goes out as 0xFFFF.
void put16(std::vector<uint8_t>& out, int value) {
    out.resize(out.size() + 2);
    store_u16(&out[out.size() - 2], uint16_t(value));
}
}  // namespace

// A record takes 20 bytes (number, 10 name bytes, kind, parent, items, child count) plus 2 for
// each child, so a node with three children takes 26.
std::vector<uint8_t> scene_file_bytes(const std::vector<SceneSpec>& nodes) {
    std::vector<uint8_t> out;
    for (const SceneSpec& node : nodes) {
        put16(out, node.number);
        for (size_t i = 0; i < 10; ++i)
            out.push_back(i < node.name.size() ? uint8_t(node.name[i]) : 0);
        put16(out, node.kind);
        put16(out, node.parent);
        put16(out, node.items);
        // A declared count replaces only this field. The loop below still writes the real list, so
        // a test can make the two disagree.
        put16(out, node.declared_children ? *node.declared_children : int(node.children.size()));
        for (uint16_t child : node.children) put16(out, child);
    }
    return out;
}

// Each entry is seven 16-bit words, so the picture starts at byte 4 + 14 * entries.size(), which
// is 32 for two entries.
std::vector<uint8_t> nav_file_bytes(const std::vector<NavSpec>& entries,
                                    const std::vector<uint8_t>& pcx, uint16_t magic) {
    std::vector<uint8_t> out;
    put16(out, magic);
    put16(out, int(entries.size()));
    for (const NavSpec& e : entries) {
        for (int v : {int(e.target), int(e.label_x), int(e.label_y), int(e.x1), int(e.y1),
                      int(e.x2), int(e.y2)})
            put16(out, v);
    }
    out.insert(out.end(), pcx.begin(), pcx.end());
    return out;
}

std::vector<uint8_t> plain_pcx(uint8_t colour) {
    std::vector<uint8_t> pixels(320 * 200, colour);
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = expand_level(uint8_t(i >> 2));
        palette[3 * i + 1] = expand_level(uint8_t((255 - i) >> 2));
        palette[3 * i + 2] = expand_level(uint8_t(i >> 3));
    }
    // The formula gives index 0 a green of 255; red and blue are already 0 there.
    palette[1] = 0;  // entry 0 black, as behind the labels of a course's maps
    return make_pcx(pixels, 320, 200, palette);
}

std::vector<uint8_t> block_font_bytes(int height, int ink, int advance) {
    std::vector<uint8_t> out = {PLF_MAGIC[0], PLF_MAGIC[1]};
    put16(out, height - 1);
    put16(out, 7);
    put16(out, 256);
    // W = 8: each section is (8 / 8 + 1) * H * 128 bytes; glyph k at k * H.
    size_t section = size_t(2 * height * 128);
    // Sets the leftmost ink bits: ink 3 gives 0xFF << 5, cut to 0xE0. ink must lie in 0..8, as
    // more would make the shift count negative.
    uint8_t row = uint8_t(0xFF << (8 - ink));
    for (int part = 0; part < 2; ++part) {
        std::vector<uint8_t> glyphs(section, 0);
        for (int k = 0; k < 128; ++k)
            for (int r = 0; r < height; ++r) glyphs[size_t(k * height + r)] = row;
        out.insert(out.end(), glyphs.begin(), glyphs.end());
    }
    for (int k = 0; k < 256; ++k) out.push_back(uint8_t(advance));
    return out;
}
