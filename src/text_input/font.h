// Bitmap fonts (.PLF files) and the drawing and measuring of text in kit coordinates
// (x from the left, y upward from the bottom row).
#pragma once

#include <cstdint>

#include "display/kit.h"

// A font loaded from a .PLF file. Never released before the program ends.
struct Font {
    uint8_t* glyphs_low = nullptr;   // glyphs of characters 0 to 127: section_bytes bytes
    uint8_t* glyphs_high = nullptr;  // characters 128 to 255, or nullptr (128-character font)
    int16_t cell[4] = {0, 0, 0, 0};  // glyph box x1 = 0, y1 = 0, x2 = max_x, y2 = max_y
    uint8_t advances[256] = {};      // pen advance per character; unfilled ones are 0
    uint32_t section_bytes = 0;      // size of each glyph section as stored in the file
    int16_t char_count = 0;          // as the file declares it
    KitFont kit;                     // the same glyphs as the graphics kit draws them

    int16_t width() const { return static_cast<int16_t>(cell[2] + 1); }
    int16_t height() const { return static_cast<int16_t>(cell[3] + 1); }
    int16_t row_bytes() const { return static_cast<int16_t>((width() + 7) / 8); }
    // The glyph rows of a character, or nullptr when the font has no glyph for it.
    const uint8_t* glyph(uint8_t character) const;
};

// The three fonts of the program, loaded at start-up, and the one in use.
struct FontState {
    Font* small = nullptr;     // SMALL.PLF: labels on the navigation maps
    Font* keyboard = nullptr;  // SWKB.PLF: key labels of the on-screen keyboard
    Font* big = nullptr;       // BIG.PLF: everything else, and the current font by default
    // The font that draw_char, draw_text, text_width and line_height use.
    Font* current = nullptr;
};
extern FontState font_state;

// Opens the file through the resource lookup. Error 9 when it cannot be opened, 10 when the
// magic is wrong, the file ends before the sizes in its header or declares more than 256
// characters; error 16 when the heap cannot hold a glyph section.
Font* load_font(const char* name);
// The program keeps its fonts to the end; tools and tests give them back with this.
void release_font(Font* font);  // nullptr is allowed
void select_font(Font* font);

// Draws one character with the lower-left corner of its cell at (x, y); returns x plus the
// advance of the character drawn. In upper-case mode the language's capital is drawn; where a
// course folds letters, a letter without a capital is drawn as its language spells it among
// capitals (ß as SS).
int16_t draw_char(int16_t x, int16_t y, uint8_t colour, uint8_t character);
// The same, always one glyph: a key's label.
int16_t draw_glyph_char(int16_t x, int16_t y, uint8_t colour, uint8_t character);
// The pen advance of draw_char.
int16_t char_advance(uint8_t character);
void draw_text(int16_t x, int16_t y, uint8_t colour, const char* text);
int16_t text_width(const char* text);
int16_t line_height();

// The character as the screen shows it: to_language_upper in upper-case mode, else itself.
uint8_t displayed_char(uint8_t character);

// 1 when the texts are equal. In upper-case mode both are first converted in place to the
// language's capitals, so the callers' buffers hold the converted texts afterwards.
int16_t texts_match(char* a, char* b);
// texts_match, or, where the course folds letters, equal but for plain spellings of letters
// (rules/letter_folds.h). The buffers are converted as texts_match converts them.
bool answers_match(char* typed, char* text);

// The screen under the place where a character is about to be drawn: its advance plus one
// column wide, the cell height plus one row high.
struct GlyphArea {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t* buffer = nullptr;  // (x2 - x1 + 1) * (y2 - y1 + 1) bytes from the DOS heap
};

// Error 16 when the heap cannot hold the pixels.
GlyphArea* save_glyph_area(int16_t x, int16_t y, uint8_t character);
// Puts the pixels back and returns x1. The area stays the caller's: release it afterwards.
int16_t restore_glyph_area(const GlyphArea* area);
void release_glyph_area(GlyphArea* area);  // nullptr is allowed
