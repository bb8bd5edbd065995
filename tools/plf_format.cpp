// SPDX-License-Identifier: GPL-3.0-or-later
#include "plf_format.h"

#include "content/completion_mark.h"
#include "formats/plf.h"
#include "platform/codepage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

// Writes the header, then the glyph sections, then one advance byte per character. Each section is
// filled completely, so font.glyphs must hold an entry for every slot of every section, also past
// char_count, and each entry needs width times height bytes.
Bytes encode_plf(const PlfFont& font) {
    Bytes out(PLF_HEADER_BYTES);
    // The header holds the highest row and column index, not the size: a height of 16 is stored as
    // 15. decode_plf adds the one again.
    encode_plf_header(PlfHeader{true, font.height - 1, font.width - 1, font.char_count},
                      out.data());
    int row_bytes = plf_row_bytes(font.width);
    size_t section = plf_section_bytes(font.width, font.height);
    int sections = plf_section_count(font.char_count);
    for (int s = 0; s < sections; ++s) {
        Bytes part(section, 0);
        for (int k = 0; k < PLF_SECTION_GLYPHS; ++k) {
            const std::vector<uint8_t>& g = font.glyphs[s * PLF_SECTION_GLYPHS + k];
            size_t base = size_t(k) * font.height * row_bytes;
            // Eight pixels go into a byte, the leftmost in the highest bit. Column 10 lands in
            // byte 1 of its row with the mask 0x80 >> 2, which is 0x20. Unused bits at a row's end
            // stay zero.
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < font.width; ++x)
                    if (g[size_t(y) * font.width + x])
                        part[base + size_t(y) * row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        put_bytes(out, part);
    }
    for (int k = 0; k < font.char_count; ++k) put_u8(out, font.advances[k]);
    return out;
}

// Each check comes before the reads that depend on it: the length before the header, the header's
// ranges before the sizes computed from them, and the full length before glyphs and advances. On a
// false return the font may already hold the header's sizes, so it should not be used.
bool decode_plf(const Bytes& data, PlfFont& font, std::string& error) {
    if (data.size() < size_t(PLF_HEADER_BYTES) || !decode_plf_header(data.data()).magic_ok) {
        error = "not a font file (no \"fn\" magic)";
        return false;
    }
    const PlfHeader header = decode_plf_header(data.data());
    // The cast to unsigned comes before the addition, so a stored 0xFFFF becomes 65536 and fails
    // the range check below instead of turning into 0.
    font.height = int(uint16_t(header.max_y)) + 1;
    font.width = int(uint16_t(header.max_x)) + 1;
    font.char_count = int(uint16_t(header.char_count));
    if (font.char_count > PLF_MAX_CHARACTERS || font.width > 64 || font.height > 64) {
        error = "font header out of range";
        return false;
    }
    int row_bytes = plf_row_bytes(font.width);
    size_t section = plf_section_bytes(font.width, font.height);
    int sections = plf_section_count(font.char_count);
    // This length covers every read that follows. Extra bytes after the advances are accepted and
    // ignored.
    if (data.size() < PLF_HEADER_BYTES + section * sections + size_t(font.char_count)) {
        error = "font file ends early";
        return false;
    }
    // All 256 glyphs exist after decoding, blank where the file has none, so that a lookup by any
    // byte value is valid. The advances are cleared below for the same reason.
    font.glyphs.assign(256, std::vector<uint8_t>(size_t(font.width) * font.height, 0));
    for (int s = 0; s < sections; ++s) {
        size_t part = PLF_HEADER_BYTES + section * s;
        for (int k = 0; k < PLF_SECTION_GLYPHS; ++k) {
            size_t base = part + size_t(k) * font.height * row_bytes;
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < font.width; ++x)
                    font.glyphs[s * PLF_SECTION_GLYPHS + k][size_t(y) * font.width + x] =
                        (data[base + size_t(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
        }
    }
    std::memset(font.advances, 0, 256);
    std::memcpy(font.advances, &data[PLF_HEADER_BYTES + section * sections],
                size_t(font.char_count));
    return true;
}

// Adds up the advances of the text's bytes, taken in the font's own code page. The loop variable
// must be unsigned char: as a signed char, a byte above 127 would index before the array.
int plf_text_width(const PlfFont& font, const std::string& text) {
    int w = 0;
    for (unsigned char c : text) w += font.advances[c];
    return w;
}

namespace {
// A character's picture before it is fitted into the font's common cell. top counts the rows from
// the baseline up to the first row, so rows - top of them lie below the baseline; ink has one byte
// per pixel, row by row. Empty ink means nothing to draw, though the advance may still count.
struct RenderedGlyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> ink;
};

// Labels of the on-screen keyboard's special keys, drawn as small pictures ('#' is ink).
struct KeyLabel {
    // The character code whose glyph the picture replaces. All rows must be as long as the first,
    // from which key_label_glyph takes the width.
    int code;
    std::vector<const char*> rows;
};
const KeyLabel kKeyLabels[] = {
    {1, {"...#...", "..#.#..", ".#...#.", "#.....#", "##...##", ".#...#.", ".#...#.", ".#####."}},
    {8,
     {"...#.......", "..##.......", ".##########", "###########", ".##########", "..##.......",
      "...#......."}},
    {9,
     {"........#.#", "........###", "##########.", "###########", "##########.", "........###",
      "........#.#"}},
    {13,
     {"..........##", "..........##", "...#......##", "..##......##", ".###########",
      "############", ".###########", "..##........", "...#........"}},
    {32, {"#.........#", "#.........#", "###########"}},
};

// The done mark, a tick as tall as the capitals and no wider than the character it stands for
// (labels were laid out around that): a short stroke down to the bottom, a long one up to the
// top right.
RenderedGlyph tick_glyph(int cap_height, int advance) {
    RenderedGlyph g;
    // With a cap_height of 14 and an advance of 12, rows is 14, the width is the smaller of 16 and
    // 11, and the advance stays 12. Making top equal to rows puts the tick's bottom on the
    // baseline.
    g.rows = std::max(cap_height, 7);
    g.width = std::min(g.rows * 6 / 5, advance - 1);
    g.top = g.rows;
    g.advance = std::max(advance, g.width + 1);
    g.ink.assign(size_t(g.width) * g.rows, 0);
    double pen = std::max(1.0, g.rows / 9.0);
    double bx = g.width * 0.36, by = g.rows - 1 - pen;
    // Inks each pixel no further than pen from the line between the two points. t is the nearest
    // point's place along the line, and clamping it to 0 to 1 stops the stroke at its ends, which
    // come out round.
    auto stroke = [&](double x0, double y0, double x1, double y1) {
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                double dx = x1 - x0, dy = y1 - y0;
                double t =
                    std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
                if (ex * ex + ey * ey <= pen * pen) g.ink[size_t(y) * g.width + x] = 1;
            }
    };
    // The two strokes share the point (bx, by), so the tick has no gap. The outer ends are set in
    // by the pen's radius to keep their thickness inside the picture.
    stroke(pen, g.rows * 0.5, bx, by);
    stroke(bx, by, g.width - 1 - pen, pen);
    return g;
}
}  // namespace

namespace {
// A face with only fixed bitmap sizes gets the one nearest in height, the earlier one on a tie:
// for 15, a list of 14 and 16 gives 14. A scalable face is set to the size in pixels; the width of
// 0 makes it follow the height.
bool set_face_size(FT_Face face, int size) {
    if (face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face)) {
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - size) <
                std::abs(face->available_sizes[best].height - size))
                best = i;
        return FT_Select_Size(face, best) == 0;
    }
    return FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) == 0;
}

RenderedGlyph glyph_of_slot(const FT_GlyphSlot slot) {
    RenderedGlyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(slot->bitmap.width);
    g.rows = int(slot->bitmap.rows);
    // FreeType gives the advance in 64ths of a pixel, and adding 32 rounds it to the nearest whole
    // one: 500 becomes 532 >> 6, which is 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.ink.assign(size_t(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            // Rows are pitch bytes apart, which may be more than their pixels need. One-bit
            // bitmaps are unpacked from the highest bit; otherwise a byte is a pixel, and 128 or
            // more counts as ink.
            const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            bool on = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                          ? ((row[x / 8] >> (7 - x % 8)) & 1)
                          : row[x] >= 128;
            g.ink[size_t(y) * g.width + x] = on;
        }
    return g;
}

// Every code page 850 character the face has, one bit deep; false when it has no such size.
bool render_face(FT_Face face, int size, std::vector<RenderedGlyph>& glyphs) {
    if (!set_face_size(face, size)) return false;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // Codes below 32 are left for the key labels. A character that the face lacks or cannot load
    // keeps its blank entry with advance 0, and this is not an error.
    for (int code = 32; code < 256; ++code) {
        char32_t u = cp850_to_unicode(uint8_t(code));
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(u));
        // The slot's bitmap is replaced by the next load, so glyph_of_slot copies it at once.
        if (index != 0 &&
            !FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
            glyphs[code] = glyph_of_slot(face->glyph);
    }
    return true;
}

// The font file is read whole first, as every source is: a pipe or a device named as the
// font must not hold the build up.
bool render_font_file(const std::string& font_path, int size, std::vector<RenderedGlyph>& glyphs,
                      std::string& error) {
    // FreeType does not copy a font opened from memory, so these bytes must live until
    // FT_Done_Face.
    Bytes bytes;
    std::string why;
    if (!read_file(font_path, bytes, why)) {
        error = "cannot read the font " + font_path + ": " + why;
        return false;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    // FreeType calls return 0 for success, so the true branch is the failure. The face is released
    // before the library that owns it, and the library is released on both paths.
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face)) {
        error = "cannot open the font " + font_path;
    } else {
        ok = render_face(face, size, glyphs);
        if (!ok) error = "the font " + font_path + " has no size near " + std::to_string(size);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ok;
}

RenderedGlyph key_label_glyph(const KeyLabel& label) {
    RenderedGlyph g;
    g.rows = int(label.rows.size());
    g.width = int(std::strlen(label.rows[0]));
    g.left = 0;
    // One more than the rows, which lifts the picture one row above the baseline; the advance
    // likewise leaves one blank column after it.
    g.top = g.rows + 1;
    g.advance = g.width + 1;
    g.ink.resize(size_t(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) g.ink[size_t(y) * g.width + x] = label.rows[y][x] == '#';
    return g;
}

// Escape: the letters E, s, c side by side.
RenderedGlyph escape_glyph(const std::vector<RenderedGlyph>& glyphs) {
    RenderedGlyph esc;
    // The first pass finds the highest top and the lowest bottom of the three letters, so that
    // they can share a baseline in one picture.
    int top = 0, bottom = 0;
    for (char c : std::string("Esc")) {
        top = std::max(top, glyphs[uint8_t(c)].top);
        bottom = std::max(bottom, glyphs[uint8_t(c)].rows - glyphs[uint8_t(c)].top);
    }
    int x = 0;
    // The second pass places each letter by the advances before it: with advances 8, 7 and 6 they
    // start at 0, 8 and 15, and the picture is 21 wide with an advance of 22. The pointers lead
    // into glyphs, which must not change while they are used.
    std::vector<std::pair<int, const RenderedGlyph*>> parts;
    for (char c : std::string("Esc")) {
        parts.push_back({x, &glyphs[uint8_t(c)]});
        x += glyphs[uint8_t(c)].advance;
    }
    esc.width = std::max(1, x);
    esc.rows = std::max(1, top + bottom);
    esc.top = top;
    esc.advance = x + 1;
    esc.ink.assign(size_t(esc.width) * esc.rows, 0);
    for (auto& [px, g] : parts)
        for (int y = 0; y < g->rows; ++y)
            for (int gx = 0; gx < g->width; ++gx) {
                int tx = px + g->left + gx, ty = top - g->top + y;
                // Ink that falls outside the picture is cut off, such as that of a letter reaching
                // left of the start.
                if (tx >= 0 && tx < esc.width && ty >= 0 && ty < esc.rows &&
                    g->ink[size_t(y) * g->width + gx])
                    esc.ink[size_t(ty) * esc.width + tx] = 1;
            }
    return esc;
}

// The glyphs in cells of one size, on one baseline.
void lay_out_cells(const std::vector<RenderedGlyph>& glyphs, PlfFont& font) {
    // The cell must hold the tallest part above the baseline and the deepest part below it, which
    // may come from different glyphs. With an ascent of 12, a glyph of 9 rows and top 6 has a
    // descent of 3, so the cell is 15 high and the glyph fills rows 6 to 14.
    int ascent = 0, descent = 0, width = 1;
    for (const RenderedGlyph& g : glyphs) {
        if (g.ink.empty()) continue;
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.rows - g.top);
        // A negative left is taken as 0 here and when drawing, so such a glyph moves right instead
        // of losing its first columns.
        width = std::max(width, std::max(0, g.left) + g.width);
    }
    font.width = width;
    font.height = std::max(1, ascent + descent);
    font.char_count = 256;
    font.glyphs.assign(256, std::vector<uint8_t>(size_t(font.width) * font.height, 0));
    std::memset(font.advances, 0, 256);
    for (int code = 0; code < 256; ++code) {
        const RenderedGlyph& g = glyphs[code];
        // The format has one byte per advance, hence the clamp. It is set for blank glyphs too,
        // which is how a space keeps its width.
        font.advances[code] = uint8_t(std::clamp(g.advance, 0, 255));
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                int tx = std::max(0, g.left) + x, ty = ascent - g.top + y;
                if (tx < font.width && ty >= 0 && ty < font.height &&
                    g.ink[size_t(y) * g.width + x])
                    font.glyphs[code][size_t(ty) * font.width + tx] = 1;
            }
    }
}
}  // namespace

bool render_plf(const std::string& font_path, int size, bool keyboard, PlfFont& font,
                std::string& error) {
    // One entry per byte value, since the code below indexes by character code whether or not the
    // font has the character.
    std::vector<RenderedGlyph> glyphs(256);
    if (!render_font_file(font_path, size, glyphs, error)) return false;
    if (keyboard) {
        for (const KeyLabel& label : kKeyLabels) glyphs[label.code] = key_label_glyph(label);
        // Built from the font's own E, s and c, so it must come after the rendering; the key
        // labels above do not replace those letters.
        glyphs[27] = escape_glyph(glyphs);
    } else {
        // The height of X gives the capitals' height. Without an X, three quarters of the size is
        // used, so 16 gives 12, and a mark character without an advance gets that height plus 2.
        int cap = glyphs[uint8_t('X')].ink.empty() ? size * 3 / 4 : glyphs[uint8_t('X')].top;
        int advance = glyphs[uint8_t(COMPLETION_MARK_CHAR)].advance;
        glyphs[uint8_t(COMPLETION_MARK_CHAR)] = tick_glyph(cap, advance > 0 ? advance : cap + 2);
    }
    // This comes last because the cell size must take in the replaced glyphs as well as those from
    // the font.
    lay_out_cells(glyphs, font);
    return true;
}
