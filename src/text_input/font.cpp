/*
 * Loads bitmap fonts, and draws, measures and compares text. A loaded font belongs to the caller
 * and has to be selected before text can be drawn or measured with it; the selection is shared by
 * font_state and the graphics kit. In upper-case mode characters become capitals as they are drawn
 * or measured, so callers pass the text as it was written. Other calls save the screen under a
 * character and put it back later.
 */
#include "text_input/font.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "display/palette.h"
#include "formats/plf.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "rules/letter_folds.h"

// The drawing and measuring functions below read the selected font from here; without one they
// draw nothing and give a width or height of 0.
FontState font_state;

namespace {

// The graphics kit draws cells of at most 255 x 255 pixels.
constexpr int FONT_MAX_CELL = 255;

// The position is put back because load_font asks for the size after the header, with the sections
// still to be read. A result of -1 is less than what any font needs, so the font is refused.
long file_size(FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

[[noreturn]] void refuse_font(FILE* file, const char* name) {
    std::fclose(file);
    fatal_error_after_fade(ErrorCode::bad_font, name,
                           "it is cut short or does not begin with the font's magic number");
}

// The section comes from heap_alloc and has to go back through heap_free. A failure ends the
// program here, so callers need not test for null.
uint8_t* read_section(FILE* file, const char* name, uint32_t bytes) {
    auto* section = static_cast<uint8_t*>(heap_alloc(bytes));
    if (!section) {
        std::fclose(file);
        fatal_error_after_fade(ErrorCode::out_of_memory);
    }
    if (std::fread(section, 1, bytes, file) != bytes) {
        heap_free(section);
        refuse_font(file, name);
    }
    return section;
}

bool upper_case_mode() {
    return program_settings.case_mode == CaseMode::upper;
}

// Among capitals, a course that folds letters writes a letter without a capital as its
// language does (ß as SS); otherwise the letter is shown as it is.
const char* capitals_spelling(uint8_t character) {
    if (!upper_case_mode() || !language_data.course_options.fold_letters) return nullptr;
    const char c = static_cast<char>(character);
    // Only a character that the language's capitals leave unchanged goes on to the spelling table.
    // One with a capital of its own is handled by displayed_char.
    if (to_language_upper(c) != c) return nullptr;
    return capital_spelling(c, letter_folds(program_settings.language_stem));
}

}  // namespace

const uint8_t* Font::glyph(uint8_t character) const {
    const uint8_t* section = character < PLF_SECTION_GLYPHS ? glyphs_low : glyphs_high;
    if (!section) return nullptr;
    // The remainder is the glyph's place in its own section, where each glyph takes height() rows
    // of row_bytes() bytes.
    return section + (character % PLF_SECTION_GLYPHS) * height() * row_bytes();
}

Font* load_font(const char* name) {
    FILE* file = open_resource_file(name, 0);
    if (!file) fatal_error_after_fade(ErrorCode::font_missing, name, cannot_open_problem);

    uint8_t header[PLF_HEADER_BYTES];
    if (std::fread(header, 1, PLF_HEADER_BYTES, file) != PLF_HEADER_BYTES ||
        !decode_plf_header(header).magic_ok)
        refuse_font(file, name);
    const PlfHeader fields = decode_plf_header(header);
    int max_y = fields.max_y;
    int max_x = fields.max_x;
    int char_count = fields.char_count;
    // These numbers come from the file and set the sizes below, so they are checked first. The
    // largest max_x or max_y let through is 254, which gives a cell of 255 pixels.
    if (max_x < 0 || max_y < 0 || max_x >= FONT_MAX_CELL || max_y >= FONT_MAX_CELL ||
        char_count < 0 || char_count > PLF_MAX_CHARACTERS)
        refuse_font(file, name);

    int width = max_x + 1;
    int height = max_y + 1;
    // The whole stored section is read, its spare byte a row included.
    const uint32_t section_bytes = plf_section_bytes(width, height);
    // The header, the glyph sections and one advance byte for each character must all be there
    // before memory is taken for any of them.
    long needed = PLF_HEADER_BYTES +
                  static_cast<long>(section_bytes) * plf_section_count(char_count) + char_count;
    if (file_size(file) < needed) refuse_font(file, name);

    // The holder frees through release_font because a plain delete would not give the glyph
    // sections back to the heap.
    std::unique_ptr<Font, void (*)(Font*)> font(new Font, release_font);
    font->cell[0] = 0;
    font->cell[1] = 0;
    font->cell[2] = static_cast<int16_t>(max_x);
    font->cell[3] = static_cast<int16_t>(max_y);
    font->section_bytes = section_bytes;
    font->char_count = static_cast<int16_t>(char_count);
    font->glyphs_low = read_section(file, name, section_bytes);
    if (plf_section_count(char_count) == 2)
        font->glyphs_high = read_section(file, name, section_bytes);
    if (std::fread(font->advances, 1, static_cast<size_t>(char_count), file) !=
        static_cast<size_t>(char_count))
        refuse_font(file, name);
    std::fclose(file);

    // The kit shares the font's glyph memory and has no copy, so this part is usable only as long
    // as the font lives.
    font->kit.glyphs_low = font->glyphs_low;
    font->kit.glyphs_high = font->glyphs_high;
    font->kit.width = static_cast<int16_t>(width);
    font->kit.height = static_cast<int16_t>(height);
    return font.release();
}

void release_font(Font* font) {
    if (!font) return;
    // The selected font's glyph pointers are in the kit as well, so both are cleared before the
    // memory goes.
    if (font_state.current == font) {
        font_state.current = nullptr;
        select_kit_font(KitFont{});
    }
    heap_free(font->glyphs_low);
    heap_free(font->glyphs_high);
    delete font;
}

void select_font(Font* font) {
    font_state.current = font;
    if (font) select_kit_font(font->kit);
}

uint8_t displayed_char(uint8_t character) {
    if (!upper_case_mode()) return character;
    return static_cast<uint8_t>(to_language_upper(static_cast<char>(character)));
}

int16_t draw_glyph_char(int16_t x, int16_t y, uint8_t colour, uint8_t character) {
    if (!font_state.current) return x;
    uint8_t shown = displayed_char(character);
    draw_glyph(colour, x, y, shown);
    // The advance is that of the character shown, not the one passed in, so in upper-case mode x
    // moves by the width of the capital.
    return static_cast<int16_t>(x + font_state.current->advances[shown]);
}

// Each glyph starts where the last one ended. With ß spelled SS and an S that advances 8 pixels, a
// start at column 10 draws at 10 and 18 and returns 26.
int16_t draw_char(int16_t x, int16_t y, uint8_t colour, uint8_t character) {
    const char* spelled = capitals_spelling(character);
    if (!spelled) return draw_glyph_char(x, y, colour, character);
    for (const char* c = spelled; *c; ++c)
        x = draw_glyph_char(x, y, colour, static_cast<uint8_t>(*c));
    return x;
}

// This has to choose between spelling and single glyph just as draw_char does, or centred text and
// saved areas would not fit what is drawn.
int16_t char_advance(uint8_t character) {
    if (!font_state.current) return 0;
    const char* spelled = capitals_spelling(character);
    if (!spelled) return font_state.current->advances[displayed_char(character)];
    int16_t width = 0;
    for (const char* c = spelled; *c; ++c)
        width =
            static_cast<int16_t>(width + font_state.current->advances[displayed_char(uint8_t(*c))]);
    return width;
}

void draw_text(int16_t x, int16_t y, uint8_t colour, const char* text) {
    for (const char* c = text; *c; ++c) x = draw_char(x, y, colour, static_cast<uint8_t>(*c));
}

// The sum runs in int and is narrowed once at the end, so the width of the whole text has to fit
// in 16 bits.
int16_t text_width(const char* text) {
    if (!font_state.current) return 0;
    int width = 0;
    for (const char* c = text; *c; ++c) width += char_advance(static_cast<uint8_t>(*c));
    return static_cast<int16_t>(width);
}

int16_t line_height() {
    return font_state.current ? font_state.current->height() : 0;
}

// In upper-case mode both buffers are rewritten in capitals and stay that way after the call, so
// they must be writable and a caller who needs the original spelling has to keep a copy.
int16_t texts_match(char* a, char* b) {
    if (upper_case_mode()) {
        for (char* c = a; *c; ++c) *c = to_language_upper(*c);
        for (char* c = b; *c; ++c) *c = to_language_upper(*c);
    }
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

// Folding is tried only when the plain comparison fails and the course allows it. In upper-case
// mode it then works on text that texts_match has already turned into capitals.
bool answers_match(char* typed, char* text) {
    if (texts_match(typed, text)) return true;
    return language_data.course_options.fold_letters &&
           folded_equal(typed, text, letter_folds(program_settings.language_stem));
}

// The width comes from char_advance, so a letter spelled as two capitals is covered whole. The
// corners are stored with the pixels, so a later change of font does not move the area. The caller
// gives the result to release_glyph_area.
GlyphArea* save_glyph_area(int16_t x, int16_t y, uint8_t character) {
    int advance = char_advance(character);
    auto* area = new GlyphArea;
    area->x1 = x;
    area->y1 = y;
    area->x2 = static_cast<int16_t>(x + advance);
    area->y2 = static_cast<int16_t>(y + line_height());
    Box box = {area->x1, area->y1, area->x2, area->y2};
    area->buffer = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(image_bytes(box))));
    if (!area->buffer) {
        delete area;
        fatal_error_after_fade(ErrorCode::out_of_memory);
    }
    get_image(box, area->buffer);
    return area;
}

// The buffer is kept, so the same area can be put back again. The returned column is where the
// character began, ready for drawing another in its place.
int16_t restore_glyph_area(const GlyphArea* area) {
    put_image(Box{area->x1, area->y1, area->x2, area->y2}, area->buffer);
    return area->x1;
}

void release_glyph_area(GlyphArea* area) {
    if (!area) return;
    heap_free(area->buffer);
    delete area;
}
