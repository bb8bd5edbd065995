// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

// Paints shapes, text and colour emoji with cairo onto an in-memory ARGB canvas that can be
// written as a PNG. An emoji's code points are turned into one glyph through the font's character
// map or ligature table, its bitmap is copied into a cached cairo surface, and that surface is
// scaled and painted. Labels use text faces opened on first use. emoji_init has to succeed before
// emoji or text can appear, because it creates the FreeType library both need. Fonts and cache are
// plain globals shared by the drawing calls, and drawing_done releases them.
Canvas::Canvas(int width, int height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr = cairo_create(surface);
}
Canvas::~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
bool Canvas::save(const std::string& path) const {
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Rgb rgb(unsigned hex) {
    // Each byte becomes a fraction of 255 and bits above the low 24 are ignored: 0xFFD23F gives
    // 1.0, about 0.82 and about 0.25.
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}
void set_colour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}
void fill_rect(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
    set_colour(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}
void fill_round_rect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c) {
    set_colour(cr, c);
    // Without a new sub-path, cairo would draw a line from a leftover current point to the first
    // arc. The straight edges come from cairo joining the end of each arc to the start of the
    // next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void fill_circle(cairo_t* cr, double x, double y, double radius, Rgb c, double alpha) {
    set_colour(cr, c, alpha);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}
// The unit circle is stretched by the scale, so rx and ry must not be zero: cairo rejects such a
// matrix and the context stays in error.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, Rgb c, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore, already stretched. Setting the colour afterwards leaves it as
    // the current source, as the other fill helpers do.
    cairo_restore(cr);
    set_colour(cr, c, alpha);
    cairo_fill(cr);
}

void vertical_gradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so only this function's reference is
    // dropped here.
    cairo_pattern_destroy(p);
}

namespace {
FT_Library library = nullptr;
FT_Face emoji_face = nullptr;
// Owns its surfaces. A null entry records that an emoji has no picture, so the font is not
// searched for it again.
std::map<std::u32string, cairo_surface_t*> emoji_cache;
// Index 0 is the regular face and 1 the bold one, here and in cairo_faces.
FT_Face text_faces[2] = {nullptr, nullptr};
cairo_font_face_t* cairo_faces[2] = {nullptr, nullptr};
std::vector<unsigned char> emoji_gsub;  // the font's glyph substitutions

// A big-endian 16-bit value of the substitution table, 0 past its end: a short or damaged
// table ends every loop below instead of reading beyond it.
unsigned gsub16(size_t at) {
    return at + 2 <= emoji_gsub.size() ? unsigned(emoji_gsub[at] << 8 | emoji_gsub[at + 1]) : 0;
}

// The index of a glyph in a coverage table, or -1.
long coverage_index(size_t coverage, unsigned glyph) {
    unsigned format = gsub16(coverage), count = gsub16(coverage + 2);
    for (unsigned k = 0; k < count; ++k) {
        // Format 1 lists single glyphs, 2 bytes each; format 2 lists ranges of 6 bytes: first
        // glyph, last glyph, index of the first.
        size_t at = coverage + 4 + (format == 1 ? 2 : 6) * k;
        if (format == 1 && gsub16(at) == glyph) return long(k);
        // With a range of 10 to 14 whose first index is 3, glyph 12 gives 3 + 12 - 10 = 5.
        if (format == 2 && glyph >= gsub16(at) && glyph <= gsub16(at + 2))
            return long(gsub16(at + 4) + glyph - gsub16(at));
    }
    return -1;
}

// The glyph that one ligature subtable makes of the glyphs, or 0.
unsigned ligature(size_t subtable, const std::vector<unsigned>& glyphs) {
    // The first glyph selects the ligature set, so glyphs must not be empty; emoji_glyph passes at
    // least two.
    long k = coverage_index(subtable + gsub16(subtable + 2), glyphs[0]);
    if (gsub16(subtable) != 1 || k < 0 || k >= long(gsub16(subtable + 4))) return 0;
    size_t set = subtable + gsub16(subtable + 6 + 2 * size_t(k));
    for (unsigned n = 0; n < gsub16(set); ++n) {
        size_t lig = set + gsub16(set + 2 + 2 * n);
        // The stored count includes the first glyph, but the stored list starts at the second:
        // three glyphs are compared at lig + 4 and lig + 6. Equal counts are required, so a
        // ligature for only the start of a sequence is not accepted.
        bool same = gsub16(lig + 2) == glyphs.size();
        for (size_t c = 1; same && c < glyphs.size(); ++c)
            same = gsub16(lig + 4 + 2 * (c - 1)) == glyphs[c];
        if (same) return gsub16(lig);
    }
    return 0;
}

// The glyph of an emoji: one code point through the character map, a sequence (a person with
// a job: person, zero-width joiner, a tool) through the font's ligatures. 0 when it has none.
unsigned emoji_glyph(const std::u32string& codes) {
    std::vector<unsigned> glyphs;
    for (char32_t c : codes) glyphs.push_back(FT_Get_Char_Index(emoji_face, c));
    // Index 0 is the font's missing glyph, so a single unmapped code point rejects the whole
    // sequence.
    if (glyphs.empty() || std::count(glyphs.begin(), glyphs.end(), 0u)) return 0;
    if (glyphs.size() == 1) return glyphs[0];
    // The table header keeps the offset of its lookup list at byte 8. With an empty table every
    // read gives 0 and the loop does not run, so sequences find nothing while single code points
    // still work.
    size_t lookups = gsub16(8);
    for (unsigned i = 0; i < gsub16(lookups); ++i) {
        size_t lookup = lookups + gsub16(lookups + 2 + 2 * i);
        if (gsub16(lookup) != 4) continue;  // ligature substitutions only
        for (unsigned s = 0; s < gsub16(lookup + 4); ++s)
            if (unsigned g = ligature(lookup + gsub16(lookup + 6 + 2 * s), glyphs)) return g;
    }
    return 0;
}

cairo_surface_t* emoji_picture(const std::u32string& codes) {
    auto found = emoji_cache.find(codes);
    if (found != emoji_cache.end()) return found->second;
    cairo_surface_t* s = nullptr;
    unsigned glyph = emoji_face ? emoji_glyph(codes) : 0;
    // Only colour bitmaps are accepted; a glyph that loads in another form leaves s null.
    if (glyph != 0 && FT_Load_Glyph(emoji_face, glyph, FT_LOAD_COLOR) == 0 &&
        emoji_face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        const FT_Bitmap& b = emoji_face->glyph->bitmap;
        s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(b.width), int(b.rows));
        unsigned char* dst = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        // Rows are copied one by one because cairo's stride and FreeType's pitch may differ. The
        // copy is needed since the next glyph load reuses the face's glyph slot.
        for (unsigned y = 0; y < b.rows; ++y)
            std::memcpy(dst + y * stride, b.buffer + y * b.pitch, b.width * 4);
        cairo_surface_mark_dirty(s);
    }
    emoji_cache[codes] = s;
    return s;
}

void load_substitutions() {
    FT_ULong length = 0;
    emoji_gsub.clear();
    // With a null buffer the call only reports the table's length; the second call reads the
    // bytes.
    if (FT_Load_Sfnt_Table(emoji_face, TTAG_GSUB, 0, nullptr, &length) != 0) return;
    emoji_gsub.resize(length);
    if (FT_Load_Sfnt_Table(emoji_face, TTAG_GSUB, 0, emoji_gsub.data(), &length) != 0)
        emoji_gsub.clear();
}

cairo_font_face_t* text_face(bool bold) {
    int k = bold ? 1 : 0;
    // A face that fails to open is not remembered, so the next call tries again.
    if (!cairo_faces[k]) {
        const char* path = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (FT_New_Face(library, path, 0, &text_faces[k]) != 0) return nullptr;
        cairo_faces[k] = cairo_ft_font_face_create_for_ft_face(text_faces[k], 0);
    }
    return cairo_faces[k];
}
}  // namespace

bool emoji_init(const std::string& font_path) {
    if (!library && FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, font_path.c_str(), 0, &emoji_face) != 0) return false;
    // A bitmap font needs one of its fixed sizes selected before glyphs load; draw_emoji scales
    // from that size.
    if (emoji_face->num_fixed_sizes > 0) FT_Select_Size(emoji_face, 0);
    load_substitutions();
    return true;
}

void drawing_done() {
    for (auto& [code, surface] : emoji_cache)
        if (surface) cairo_surface_destroy(surface);
    emoji_cache.clear();
    for (int k = 0; k < 2; ++k) {
        if (cairo_faces[k]) cairo_font_face_destroy(cairo_faces[k]);
        cairo_faces[k] = nullptr;
    }
    // Cairo's caches can still refer to the FreeType faces, so they are emptied after the cairo
    // objects are destroyed and before the faces are closed. The caller's canvases must be gone by
    // then too. The library goes last, as the faces belong to it.
    cairo_debug_reset_static_data();
    for (int k = 0; k < 2; ++k) {
        if (text_faces[k]) FT_Done_Face(text_faces[k]);
        text_faces[k] = nullptr;
    }
    if (emoji_face) FT_Done_Face(emoji_face);
    emoji_face = nullptr;
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

std::u32string emoji_codes(const std::string& stem) {
    std::u32string codes;
    const char* p = stem.c_str();
    // "1f9d1_200d_2695" gives three code points, each step skipping one '_'. In "1f415-34" the '-'
    // ends the loop after the first.
    for (char* end = nullptr;; p = end + 1) {
        char32_t c = char32_t(std::strtoul(p, &end, 16));
        // No hex digits were read, as with an empty stem or a trailing '_'. An empty result makes
        // draw_emoji return false.
        if (end == p) break;
        codes += c;
        if (*end != '_') break;
    }
    return codes;
}

int emoji_size(const std::string& stem, int fallback) {
    size_t dash = stem.find('-');
    return dash == std::string::npos ? fallback : std::atoi(stem.c_str() + dash + 1);
}

bool draw_emoji(cairo_t* cr, char32_t code, double x, double y, double size, double angle) {
    return draw_emoji(cr, std::u32string(1, code), x, y, size, angle);
}

bool draw_emoji(cairo_t* cr, const std::u32string& codes, double x, double y, double size,
                double angle) {
    cairo_surface_t* s = emoji_picture(codes);
    if (!s) return false;
    double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // The height sets the scale and the width follows: a 136 by 128 picture at size 64 is scaled
    // by 0.5 and becomes 68 wide.
    double scale = size / h;
    cairo_save(cr);
    // The origin moves to the picture's centre so that it turns about its middle. In that example,
    // at (0, 0), the centre is (34, 32), and the offset of (-68, -64) halved brings the unrotated
    // corner back to (0, 0).
    cairo_translate(cr, x + w * scale / 2, y + size / 2);
    cairo_rotate(cr, angle);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, s, -w / 2, -h / 2);
    // The filter belongs to the source pattern, which the line above replaces, so it has to be set
    // after it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

void draw_label(cairo_t* cr, const std::string& utf8, double x, double y, double size, Rgb c,
                bool bold, double outline) {
    cairo_font_face_t* face = text_face(bold);
    if (!face) return;
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    // Text is taken as a path so that the same shape can be stroked and then filled.
    cairo_text_path(cr, utf8.c_str());
    if (outline > 0) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
        cairo_set_line_width(cr, outline);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The path is kept for the fill, which covers the inner half of the stroke: an outline of
        // 6 shows about 3 pixels around the letters.
        cairo_stroke_preserve(cr);
    }
    set_colour(cr, c);
    cairo_fill(cr);
    cairo_restore(cr);
}

double label_width(cairo_t* cr, const std::string& utf8, double size, bool bold) {
    cairo_font_face_t* face = text_face(bold);
    if (!face) return 0;
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    cairo_restore(cr);
    // The advance is how far the pen moves, so trailing spaces count and a label's outline does
    // not. Without the font the result is 0, matching draw_label, which then draws nothing.
    return e.x_advance;
}
