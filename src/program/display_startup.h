// Bringing the machine from the text screen to the program's working state: mouse driver,
// VGA mode 13h, interface colours, the title picture, the program's pointer and the fonts.
#pragma once

#include <cstdint>

// Errors 7 (no mouse driver), 6 (no VGA), 18 (no TITLE.PCX), 9 and 10 (fonts).
void start_display_and_input();
// Error 6 when the video mode is not 13h.
void check_video_mode();

// The pointer picture: 38 x 32 pixels stored as runs of a 16-bit skip, a 16-bit count and
// that many palette indices.
constexpr int POINTER_WIDTH = 38;
constexpr int POINTER_HEIGHT = 32;
constexpr int POINTER_RUN_COUNT = 48;
extern const uint8_t* const pointer_image;
extern const int pointer_image_bytes;

// Installed as the mouse layer's hook: each call toggles the pointer, the first one draws.
void pointer_hook(int16_t x, int16_t y);
// Saves the 38 x 32 block whose top-left pixel is at kit (x, y) and draws the picture there;
// nothing when already drawn.
void draw_pointer(int16_t x, int16_t y);
// Puts the saved block back; nothing when not drawn.
void erase_pointer();
// Not drawn, and the hook's next call draws: the state before the hook is installed.
void reset_pointer_state();
