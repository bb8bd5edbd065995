// Mouse and keyboard input: the pointer rules, the key and clock primitives, icons (small
// pictures that can be shown and taken away again) and the standard wait for a click.
#pragma once

#include <cstdint>

#include "display/kit.h"
#include "rules/course_rules.h"

constexpr uint16_t LEFT_BUTTON = 1;

// The mouse layer (kit coordinates). The pointer is drawn only while the count is above 0.
void read_mouse(int16_t& x, int16_t& y, uint16_t& buttons);     // the pointer position
void read_hot_spot(int16_t& x, int16_t& y, uint16_t& buttons);  // position + (37, -8)
bool left_button_down();
void pointer_enable();   // count + 1
void pointer_disable();  // count - 1; erases a drawn pointer when it reaches 0
void pointer_show();     // draws the pointer when the count is above 0 and it is not drawn

// Keyboard: codes are code page 850 characters; 0 introduces an extended key whose scan code
// follows as the next code.
bool key_waiting();
int read_key();          // waits when no key is waiting
bool shift_keys_down();  // either shift key held
void flush_keys();       // drops every waiting key, extended ones with both codes

// Hundredths of a second since the clock was started, from the DOS time of day; a day is
// added when the time of day has passed midnight since. -1 would mean no time is available.
int32_t clock_ticks();
// Takes the time of day as the clock's zero. clock_ticks starts the clock itself when this
// has not been called.
void start_clock();
struct ClockState {
    int32_t start_hundredths = 0;  // time of day at the clock's zero
    bool started = false;
};
extern ClockState clock_state;
// Busy wait of the given hundredths (ends at once when clock_ticks gives -1).
void wait_hundredths(int32_t hundredths);

// A picture of palette indices, rows top first; index 0 is transparent.
struct IconImage {
    int16_t width;
    int16_t height;
    const uint8_t* pixels;
};

extern const IconImage click_icon;  // 44 x 18: a keyboard with a hand under it
extern const IconImage cross_icon;  // 27 x 27: a red cross

struct Icon {
    int16_t visible = 0;
    const IconImage* image = nullptr;
    int16_t x = 0, y = 0;        // occupies columns x .. x+w-1, kit rows y+1 .. y+h
    SavedArea* saved = nullptr;  // the screen under the box (x, y)-(x+w, y+h) while shown
    bool on_heap = false;        // made by make_cross_icon: destroy_icon releases it
};

Icon make_icon(const IconImage* image);
Icon* make_cross_icon();
void set_icon_position(Icon* icon, int16_t x, int16_t y);
void show_icon(Icon* icon);     // nothing when already shown or when the heap is full
void hide_icon(Icon* icon);     // nothing when not shown
void destroy_icon(Icon* icon);  // hides it; releases an icon made on the heap

// Returns when the left button was down or space was typed, while click_icon blinks at kit
// (x, y): 0.5 s shown, 0.2 s hidden. The screen under the icon is as before afterwards.
void wait_for_click(int16_t x, int16_t y);
