// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "display/palette.h"
#include "text_input/input.h"

namespace {

// The pictures as drawn: '.' transparent, '=' white, '+' pink, 'X' red; top row first.
constexpr int CLICK_W = 44, CLICK_H = 18;
constexpr const char* CLICK_ART[CLICK_H] = {
    "==.==.==.==.==.==.==.==.==.==.==.==.==.==.==", "==.==.==.==.==.==.==.==.==.==.==.==.==.==.==",
    "..........................................==", ".==.==.==.==.==.==.==.==.==.==.==.==.==.====",
    ".==.==.==.==.==.==.==.==.==.==.==.==.==.====", "............................................",
    "..=====.==.==.==.==.==.==.==.==.==.==.=====.", "..=====.==.==.==.==.==.==.==.==.==.==.=====.",
    "............................................", "....======.=====================.======.....",
    "....======.==========+=+=+======.======.....", "...................+.+.+.+..................",
    "...................+.+.+.+.+................", "...................+.+.+.+.+................",
    "...................+++++++.+................", "...................+++++++++................",
    "...................++++++++.................", "....................+++++++.................",
};

constexpr int CROSS_W = 27, CROSS_H = 27;
constexpr const char* CROSS_ART[CROSS_H] = {
    "........................X..", ".......................XXX.", ".....X................XXXXX",
    "....XXX..............XXXXXX", "...XXXXX............XXXXXX.", "...XXXXXX..........XXXXXX..",
    "....XXXXXX.........XXXXX...", ".....XXXXXXX......XXXXXX...", "......XXXXXXX....XXXXXX....",
    ".......XXXXXXXX.XXXXXX.....", "........XXXXXXXXXXXX.......", ".........XXXXXXXXXXX.......",
    "...........XXXXXXXX........", "............XXXXXXX........", "...........XXXXXXXXX.......",
    "..........XXXXXXXXXXX......", ".........XXXXXX.XXXXXX.....", "........XXXXXX...XXXXXX....",
    ".......XXXXXX.....XXXXXX...", ".....XXXXXXX.......XXXXX...", "....XXXXXXX........XXXXXX..",
    "..XXXXXXXX..........XXXXX..", ".XXXXXXXX...........XXXXXX.", "XXXXXXX..............XXXXX.",
    "XXXXX................XXXXX.", ".XXX..................XXX..", "..X....................X...",
};

// A character without a case of its own, '.' included, becomes index 0 and so transparent.
constexpr uint8_t icon_index(char c) {
    switch (c) {
    case '=': return COLOUR_WHITE;
    case '+': return COLOUR_PINK;
    case 'X': return COLOUR_RED;
    default: return 0;
    }
}

// Turns the drawing into palette indices at compile time. Taking the art as an array of exactly H
// rows lets the compiler check the row count. Row r, column c lands at r * W + c: in the 27 wide
// cross, row 1, column 23 is an 'X' and becomes pixel 50, red.
template <int W, int H>
constexpr std::array<uint8_t, W * H> icon_pixels(const char* const (&art)[H]) {
    std::array<uint8_t, W * H> pixels{};
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) pixels[r * W + c] = icon_index(art[r][c]);
    return pixels;
}

// These arrays live as long as the program, so the pointers that click_icon and cross_icon keep
// into them stay valid.
constexpr auto CLICK_PIXELS = icon_pixels<CLICK_W, CLICK_H>(CLICK_ART);
constexpr auto CROSS_PIXELS = icon_pixels<CROSS_W, CROSS_H>(CROSS_ART);

// Measures each row up to its terminating zero. Without this check, a row one character short
// would have its terminator read as a transparent pixel, and a longer row would lose its right end
// unnoticed.
constexpr bool art_is_rectangular(const char* const* art, int w, int h) {
    for (int r = 0; r < h; ++r) {
        int n = 0;
        while (art[r][n]) ++n;
        if (n != w) return false;
    }
    return true;
}
static_assert(art_is_rectangular(CLICK_ART, CLICK_W, CLICK_H));
static_assert(art_is_rectangular(CROSS_ART, CROSS_W, CROSS_H));

// Half a second shown, a fifth hidden.
constexpr int32_t CLICK_SHOWN_HUNDREDTHS = 50;
constexpr int32_t CLICK_HIDDEN_HUNDREDTHS = 20;
constexpr int SPACE_KEY = 32;

}  // namespace

const IconImage click_icon = {CLICK_W, CLICK_H, CLICK_PIXELS.data()};
const IconImage cross_icon = {CROSS_W, CROSS_H, CROSS_PIXELS.data()};

// The icon starts hidden at (0, 0) and keeps only a pointer to the picture, which must outlive it.
Icon make_icon(const IconImage* image) {
    Icon icon;
    icon.image = image;
    return icon;
}

Icon* make_cross_icon() {
    auto* icon = new Icon(make_icon(&cross_icon));
    icon->on_heap = true;
    return icon;
}

// Changes the fields alone: a picture already on the screen stays where it was drawn until it is
// hidden and shown again.
void set_icon_position(Icon* icon, int16_t x, int16_t y) {
    icon->x = x;
    icon->y = y;
}

void show_icon(Icon* icon) {
    if (icon->visible) return;
    const IconImage& image = *icon->image;
    // Box corners are inclusive, so the saved area is one column and one row larger than the
    // picture: 45 x 19 for the 44 x 18 click icon.
    icon->saved = save_area(Box{icon->x, icon->y, static_cast<int16_t>(icon->x + image.width),
                                static_cast<int16_t>(icon->y + image.height)});
    // Without the saved pixels the picture could not be taken away again, so it is not drawn. The
    // icon still counts as hidden, and a later call tries again.
    if (!icon->saved) return;
    // The picture's bottom row lies one above the icon's y.
    draw_masked_image(icon->x, static_cast<int16_t>(icon->y + 1), image.pixels, image.width,
                      image.height);
    icon->visible = 1;
}

void hide_icon(Icon* icon) {
    if (!icon->visible) return;
    // Brings back the screen as it was at show_icon, so anything drawn over the box in the
    // meantime is lost.
    restore_area(icon->saved);
    icon->saved = nullptr;
    icon->visible = 0;
}

void destroy_icon(Icon* icon) {
    hide_icon(icon);
    // The caller's pointer to a heap icon is invalid from here on; other icons stay usable.
    if (icon->on_heap) delete icon;
}

namespace {

// Polls the left button until the phase is over; a click does not end it early.
bool button_during(int32_t hundredths) {
    bool clicked = false;
    int32_t end = clock_ticks() + hundredths;
    for (int32_t now = clock_ticks(); now < end && now != -1; now = clock_ticks())
        if (left_button_down()) clicked = true;
    return clicked;
}

// Takes every waiting key; true when one of them was the space bar.
bool space_typed() {
    bool space = false;
    while (key_waiting()) {
        int code = read_key();
        // The second code of an extended key must be taken too. Alt+D arrives as 0 and then 32,
        // which would otherwise pass for the space bar.
        if (code == 0)
            read_key();
        else if (code == SPACE_KEY)
            space = true;
    }
    return space;
}

bool click_phase(int32_t hundredths) {
    bool clicked = button_during(hundredths);
    // space_typed stands first so that it runs even after a click; the other way round, the short
    // circuit would leave typed keys waiting for the next reader.
    return space_typed() || clicked;
}

}  // namespace

void wait_for_click(int16_t x, int16_t y) {
    Icon icon = make_icon(&click_icon);
    set_icon_position(&icon, x, y);
    // A space typed before the icon appeared must not end the wait.
    flush_keys();
    for (;;) {
        show_icon(&icon);
        // The answer comes at the end of a phase, so a click can take up to half a second to have
        // its effect.
        if (click_phase(CLICK_SHOWN_HUNDREDTHS)) break;
        hide_icon(&icon);
        if (click_phase(CLICK_HIDDEN_HUNDREDTHS)) break;
    }
    hide_icon(&icon);  // all destroy_icon does to an icon that is not on the heap
}
