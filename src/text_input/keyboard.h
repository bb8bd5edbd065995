// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen keyboard (folded into one key, or unfolded with the language's letters), the
// set of characters that input accepts, and the one-line text entry with a caret.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/kit.h"

// Key codes besides characters.
constexpr uint8_t KEY_SHIFT = 1;  // on the screen, mixed-case mode only
constexpr uint8_t KEY_FOLD = 2;   // fold or unfold the keyboard
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr uint8_t KEY_SPACE = 32;

struct KeyboardKey {
    Box box;  // kit coordinates, edges included
    uint8_t character;
};

enum KeyboardKind : int16_t { letter_keyboard = 0, yes_no_keyboard = 1 };

struct OnScreenKeyboard {
    std::vector<KeyboardKey> keys;  // the fold key is always the first
    int16_t key_count = 0;
    Box box = {0, 0, 0, 0};               // the unfolded keyboard
    uint8_t* saved_background = nullptr;  // the screen under box, from the DOS heap
    int16_t rows = 0, columns = 0;
    int16_t x = 0, y = 0;  // top-left corner
};

constexpr int EXTRA_KEYS_MAX = 9;
// Program-wide: the player's choice of folded or unfolded carries over to the next keyboard;
// keyboard_state.shift_pending makes the next accepted character a capital.
struct KeyboardState {
    int16_t unfolded = 0;
    int16_t shift_pending = 0;
    char extra_keys[EXTRA_KEYS_MAX + 1] = "\r\b";  // what allow_key(0) leaves
};
extern KeyboardState keyboard_state;
extern const uint8_t fold_key_icon[27];  // 18 x 9, one bit per pixel

// The letters the keyboard offers: the lower-case letters in mixed-case mode, else the
// capitals, each once.
std::string keyboard_letters();
// In mixed-case mode the capitals of keyboard_letters(), position by position (what shift
// makes of each); in upper-case mode, where no key shifts, empty.
std::string keyboard_capitals();

// 0 resets keyboard_state.extra_keys to enter and backspace; any other character is added (once,
// and only while there is room).
void allow_key(uint8_t character);
bool is_allowed_key(uint8_t character);
// Releases the fonts and puts the keyboard, the allowed keys and the clock back as they are
// before start-up.
void reset_text_input_state();

// Lays out the keys only (no drawing, no saved background): for tests and make_keyboard.
void lay_out_keyboard(OnScreenKeyboard* keyboard, int16_t kind, int16_t x, int16_t y);
// Saves the background and draws the keyboard, unfolded when keyboard_state.unfolded is set.
// Error 16 when the heap cannot hold the background. Every caller uses (25, 195).
OnScreenKeyboard* make_keyboard(int16_t kind, int16_t x, int16_t y);
// Folds it if unfolded (the folded box stays drawn) and releases it.
void destroy_keyboard(OnScreenKeyboard* keyboard);
// Frees a keyboard without drawing (nullptr does nothing).
void release_keyboard(OnScreenKeyboard* keyboard);

// Holds a keyboard while a wait runs, so that it is freed also when the run ends in the wait
// (window closed, script over). Clear `keyboard` after destroy_keyboard.
struct KeyboardHolder {
    OnScreenKeyboard* keyboard;
    ~KeyboardHolder() { release_keyboard(keyboard); }
};

void draw_unfolded(OnScreenKeyboard* keyboard);
void draw_folded_box(OnScreenKeyboard* keyboard);
void draw_folded(OnScreenKeyboard* keyboard);
void draw_key(const KeyboardKey& key);
void draw_face(const KeyboardKey& key, bool shifted);
void relabel(OnScreenKeyboard* keyboard, bool shifted);
// The key's character when (px, py) is on it, after showing it pressed until the button is
// released; else 0. Error 16 when the heap cannot hold the key face.
uint8_t press_key(const KeyboardKey& key, int16_t px, int16_t py);
// One click on the keyboard if the left button is down: the character of the key hit, or 0
// (also for the fold and shift keys, which act at once).
uint8_t poll_keyboard(OnScreenKeyboard* keyboard);
// Waits for one allowed character from the physical or the on-screen keyboard.
uint8_t get_key(OnScreenKeyboard* keyboard);

// Text entry at kit (x, y) in the current font with a caret "_", up to max_length - 1
// characters while the pen stays at or left of right_limit. Returns 0 (enter), 9 (tab) or
// 27 (escape); the buffer (max_length bytes) holds the typed text whatever the result.
int16_t edit_text(char* buffer, int16_t max_length, int16_t x, int16_t y, uint8_t colour,
                  int16_t right_limit);
