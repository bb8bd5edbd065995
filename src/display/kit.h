// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics kit: drawing on the 320 x 200 screen in kit coordinates, x from the left,
// y upward from the bottom row (screen row = 199 - y). Boxes include all four edges. Every
// operation that touches the screen takes the mouse pointer off first (pointer_disable before,
// pointer_enable after); the caller brings it back with pointer_show when it has finished.
#pragma once

#include <cstdint>

// A box in kit coordinates: x1 <= x2, y1 <= y2, y1 the lower edge; all edges belong to it.
struct Box {
    int16_t x1, y1, x2, y2;
};

// Screen row of a kit y.
constexpr int kit_row(int y) {
    return 199 - y;
}

// The kit's view of a bitmap font: glyph cells of width x height pixels, each glyph `height`
// rows, top row first, each row (width + 7) / 8 bytes, the most significant bit leftmost.
// The glyph of character k lies at byte (k mod 128) * height * ((width + 7) / 8) of
// glyphs_low (k < 128) or glyphs_high (k >= 128). glyphs_high may be nullptr: characters 128
// to 255 then draw nothing. The bytes are the font's own; select_kit_font copies this record,
// not the glyphs, so they must live as long as the font is selected.
struct KitFont {
    const uint8_t* glyphs_low = nullptr;
    const uint8_t* glyphs_high = nullptr;
    int16_t width = 0;   // cell width W (1 to 255)
    int16_t height = 0;  // cell height H (1 to 255)
};

// Switches to VGA mode 13h, remembering the mode that was current.
void open_graphics();
// Back to the remembered mode; nothing before open_graphics or when already closed.
void close_graphics();

void fill_box(uint8_t colour, const Box& box);     // clipped
void outline_box(uint8_t colour, const Box& box);  // the four edges, clipped
// A one-pixel line with both end points. draw_line is meant for points on the screen;
// pixels off the screen are dropped by both.
void draw_line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_clipped_line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void put_pixel(uint8_t colour, int16_t x, int16_t y);  // clipped
// A one-bit picture, rows top first, each (width + 7) / 8 bytes, MSB leftmost; set bits take
// the colour, clear bits leave the screen. Its lower-left pixel lands on (x, y). Clipped.
void draw_bitmap(uint8_t colour, int16_t x, int16_t y, const uint8_t* bitmap, int16_t width,
                 int16_t height);
// A picture of colour indices, rows top first, `width` bytes each; index 0 leaves the screen.
// Its lower-left pixel lands on (x, y). Clipped.
void draw_masked_image(int16_t x, int16_t y, const uint8_t* pixels, int16_t width, int16_t height);
// One character of the current kit font, its cell's lower-left pixel on (x, y). Clipped.
// Nothing without a selected font.
void draw_glyph(uint8_t colour, int16_t x, int16_t y, uint8_t character);
void select_kit_font(const KitFont& font);

// Bytes a get_image buffer of the box needs: (x2 - x1 + 1) * (y2 - y1 + 1), 0 for an empty box.
int32_t image_bytes(const Box& box);
// Copies the box's pixels into buffer, top row first, left to right. Pixels off the screen
// read as 0.
void get_image(const Box& box, uint8_t* buffer);
// Copies such a buffer back into a box of the same size (anywhere); pixels off the screen
// are dropped.
void put_image(const Box& box, const uint8_t* buffer);

// Saved screen pixels of a box (clipped to the screen), on the DOS heap.
struct SavedArea;
// nullptr when the DOS heap cannot hold the area.
SavedArea* save_area(const Box& box);
// Puts the pixels back where they came from and releases the area; nullptr does nothing.
void restore_area(SavedArea* area);

bool point_in_box(const Box& box, int16_t x, int16_t y);

// The kit's own state (display_state.kit).
struct KitState {
    bool open = false;
    int previous_video_mode = 0;  // the mode open_graphics found
    KitFont font;                 // the current font
};
