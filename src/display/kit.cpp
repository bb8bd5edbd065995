// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/kit.h"

#include "display/display_state.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Takes the mouse pointer off the screen while an operation touches it. The count goes back
// up on the way out; bringing the pointer back (pointer_show) is the caller's business.
struct PointerOff {
    PointerOff() { pc->pointer_disable(); }
    // Runs on every way out of the operation, so an early return after the guard still balances
    // the disable.
    ~PointerOff() { pc->pointer_enable(); }
    // A copy would call pointer_enable a second time for a single pointer_disable.
    PointerOff(const PointerOff&) = delete;
    PointerOff& operator=(const PointerOff&) = delete;
};

bool on_screen(int x, int y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

// Does no clipping: the caller must have checked x and y, or the reference lies outside the
// screen's bytes. Kit (0, 0) is byte 199 * 320 = 63680.
uint8_t& pixel_at(int x, int y) {
    return pc->video_to_write()[kit_row(y) * SCREEN_WIDTH + x];
}

void plot(uint8_t colour, int x, int y) {
    if (on_screen(x, y)) pixel_at(x, y) = colour;
}

// The part of a box that lies on the screen; false when none does.
bool clip_to_screen(const Box& box, int& x1, int& y1, int& x2, int& y2) {
    x1 = std::max<int>(box.x1, 0);
    y1 = std::max<int>(box.y1, 0);
    x2 = std::min<int>(box.x2, SCREEN_WIDTH - 1);
    y2 = std::min<int>(box.y2, SCREEN_HEIGHT - 1);
    return x1 <= x2 && y1 <= y2;
}

// The columns of a box's row that lie on the screen: [x1, x2] clipped; empty when first > last.
struct Columns {
    int first, last;
};

// A box from x -5 to 10 gives 0 to 10; one from 330 to 340 gives 330 to 319, which counts as
// empty.
Columns on_screen_columns(const Box& box) {
    return {std::max<int>(box.x1, 0), std::min<int>(box.x2, SCREEN_WIDTH - 1)};
}

void fill_clipped(uint8_t colour, const Box& box) {
    int x1, y1, x2, y2;
    if (!clip_to_screen(box, x1, y1, x2, y2)) return;
    for (int y = y1; y <= y2; ++y)
        std::memset(&pixel_at(x1, y), colour, static_cast<size_t>(x2 - x1 + 1));
}

// Bresenham's line, both end points included; pixels off the screen are dropped one by one,
// so the clipped line has exactly the pixels of the whole line that lie on the screen.
void line_pixels(uint8_t colour, int x1, int y1, int x2, int y2) {
    // dy is kept negative, so err weighs x steps against y steps in one number. From (0, 0) to (3,
    // 1), dx = 3, dy = -1 and err starts at 2; the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(colour, x1, y1);
        if (x1 == x2 && y1 == y2) return;
        // Taken once, before err changes: both tests must see the same value, and both may pass,
        // which gives a diagonal step.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void bitmap_pixels(uint8_t colour, int x, int y, const uint8_t* bitmap, int width, int height) {
    if (!bitmap || width <= 0 || height <= 0) return;
    int row_bytes = (width + 7) / 8;
    bool inside = x >= 0 && x + width <= SCREEN_WIDTH;  // then no column needs clipping
    for (int r = 0; r < height; ++r) {
        // Row 0 is the top one while y names the bottom: with height 8 at y = 10, row 0 lands on
        // 17 and row 7 on 10.
        int ky = y + height - 1 - r;
        if (ky < 0 || ky >= SCREEN_HEIGHT) continue;
        const uint8_t* row = bitmap + r * row_bytes;
        if (!inside) {
            for (int c = 0; c < width; ++c)
                if (row[c / 8] & (0x80 >> (c % 8))) plot(colour, x + c, ky);
            continue;
        }
        uint8_t* pixels = &pixel_at(x, ky);
        for (int b = 0; b < row_bytes; ++b) {
            unsigned bits = row[b];
            // Shifts the next bit up to the top and stops once no set bits remain, so a blank byte
            // costs nothing. For b = 1 and 0xA0 it colours columns 8 and 10.
            for (int c = b * 8; bits != 0; ++c, bits = (bits << 1) & 0xFF)
                if (bits & 0x80) pixels[c] = colour;
        }
    }
}

}  // namespace

// One block of the DOS heap: this record, then its pixels (top row first).
struct SavedArea {
    Box box;  // clipped to the screen
    uint8_t* pixels;
};

void open_graphics() {
    // A second call must not read the mode again, or VGA would replace the remembered mode and
    // close_graphics could not go back.
    if (display_state.kit.open) return;
    display_state.kit.previous_video_mode = pc->video_mode();
    pc->set_video_mode(VIDEO_MODE_VGA);
    display_state.kit.open = true;
}

void close_graphics() {
    if (!display_state.kit.open) return;
    display_state.kit.open = false;
    pc->set_video_mode(display_state.kit.previous_video_mode);
}

void fill_box(uint8_t colour, const Box& box) {
    PointerOff off;
    fill_clipped(colour, box);
}

void outline_box(uint8_t colour, const Box& box) {
    PointerOff off;
    // Each edge is clipped as a box of its own, so an edge off the screen vanishes instead of
    // being drawn along the border.
    fill_clipped(colour, {box.x1, box.y1, box.x2, box.y1});
    fill_clipped(colour, {box.x1, box.y2, box.x2, box.y2});
    fill_clipped(colour, {box.x1, box.y1, box.x1, box.y2});
    fill_clipped(colour, {box.x2, box.y1, box.x2, box.y2});
}

void draw_line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    PointerOff off;
    line_pixels(colour, x1, y1, x2, y2);
}

void draw_clipped_line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    PointerOff off;
    line_pixels(colour, x1, y1, x2, y2);
}

void put_pixel(uint8_t colour, int16_t x, int16_t y) {
    PointerOff off;
    plot(colour, x, y);
}

void draw_bitmap(uint8_t colour, int16_t x, int16_t y, const uint8_t* bitmap, int16_t width,
                 int16_t height) {
    PointerOff off;
    bitmap_pixels(colour, x, y, bitmap, width, height);
}

void draw_masked_image(int16_t x, int16_t y, const uint8_t* pixels, int16_t width, int16_t height) {
    PointerOff off;
    // These are columns of the picture, not of the screen. With x = -3 and width 10, columns 3 to
    // 9 are drawn at screen columns 0 to 6.
    const int first = std::max(0, -x), last = std::min<int>(width, SCREEN_WIDTH - x);
    if (first >= last) return;
    // The source pointer advances in the loop header so that rows skipped by continue are passed
    // over in the picture too.
    for (int r = 0; r < height; ++r, pixels += width) {
        const int ky = y + height - 1 - r;
        if (ky < 0 || ky >= SCREEN_HEIGHT) continue;
        // From the first column on the screen: a row pointer never leaves video memory.
        uint8_t* row = &pixel_at(x + first, ky);
        for (int c = first; c < last; ++c)
            if (pixels[c]) row[c - first] = pixels[c];
    }
}

void draw_glyph(uint8_t colour, int16_t x, int16_t y, uint8_t character) {
    const KitFont& f = display_state.kit.font;
    const uint8_t* section = character < 128 ? f.glyphs_low : f.glyphs_high;
    if (!section || f.width <= 0 || f.height <= 0) return;
    // For a 9 x 16 font this is 16 * 2 = 32 bytes, so character 130 starts at byte 2 * 32 = 64 of
    // glyphs_high.
    int glyph_bytes = f.height * ((f.width + 7) / 8);
    PointerOff off;
    bitmap_pixels(colour, x, y, section + (character % 128) * glyph_bytes, f.width, f.height);
}

void select_kit_font(const KitFont& font) {
    display_state.kit.font = font;
}

int32_t image_bytes(const Box& box) {
    if (box.x1 > box.x2 || box.y1 > box.y2) return 0;
    return (int32_t(box.x2) - box.x1 + 1) * (int32_t(box.y2) - box.y1 + 1);
}

void get_image(const Box& box, uint8_t* buffer) {
    // An empty box leaves the buffer untouched; save_area relies on this when nothing of its box
    // is on the screen.
    if (image_bytes(box) == 0) return;
    PointerOff off;
    const size_t width = size_t(box.x2 - box.x1 + 1);
    const Columns cols = on_screen_columns(box);
    // Counts y down because the buffer starts with the top row. The buffer moves on by the full
    // box width even for rows off the screen, which keeps the layout put_image expects.
    for (int y = box.y2; y >= box.y1; --y, buffer += width) {
        if (y < 0 || y >= SCREEN_HEIGHT || cols.first > cols.last) {
            std::memset(buffer, 0, width);
            continue;
        }
        // For a box from x -2 to 5, left is 2 and middle 6: two zero bytes, then six pixels, with
        // nothing after them.
        size_t left = size_t(cols.first - box.x1), middle = size_t(cols.last - cols.first + 1);
        std::memset(buffer, 0, left);
        std::memcpy(buffer + left, &pixel_at(cols.first, y), middle);
        std::memset(buffer + left + middle, 0, width - left - middle);
    }
}

void put_image(const Box& box, const uint8_t* buffer) {
    if (image_bytes(box) == 0) return;
    PointerOff off;
    const size_t width = size_t(box.x2 - box.x1 + 1);
    const Columns cols = on_screen_columns(box);
    // Unlike get_image, which must still zero the buffer, there is nothing to do when no column is
    // visible.
    if (cols.first > cols.last) return;
    for (int y = box.y2; y >= box.y1; --y, buffer += width)
        if (y >= 0 && y < SCREEN_HEIGHT)
            std::memcpy(&pixel_at(cols.first, y), buffer + (cols.first - box.x1),
                        size_t(cols.last - cols.first + 1));
}

SavedArea* save_area(const Box& box) {
    int x1, y1, x2, y2;
    Box clipped = {0, 0, -1, -1};  // nothing on the screen: an empty area
    if (clip_to_screen(box, x1, y1, x2, y2))
        clipped = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
    size_t bytes = static_cast<size_t>(image_bytes(clipped));
    // Even an empty area gets a block, so nullptr means only that the heap is spent.
    void* block = heap_alloc(sizeof(SavedArea) + bytes);
    if (!block) return nullptr;
    uint8_t* pixels = static_cast<uint8_t*>(block) + sizeof(SavedArea);
    SavedArea* area = new (block) SavedArea{clipped, pixels};
    get_image(clipped, area->pixels);
    return area;
}

// The area must not be used again afterwards: record and pixels share one block, so one heap_free
// releases both. Overlapping areas have to be restored in the reverse order of saving, or older
// pixels end up under newer ones.
void restore_area(SavedArea* area) {
    if (!area) return;
    put_image(area->box, area->pixels);
    heap_free(area);
}

bool point_in_box(const Box& box, int16_t x, int16_t y) {
    return box.x1 <= x && x <= box.x2 && box.y1 <= y && y <= box.y2;
}
