// SPDX-License-Identifier: GPL-3.0-or-later
// Rules that a course must satisfy and the program applies, as functions of their inputs
// alone: the program calls them with its language data and screen state, the course tool with
// a course's sources, so that both always agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The ten modules, in the order of their progress rows; each module's files carry its name.
constexpr int MODULE_COUNT = 10;
constexpr int MODULE_NAME_BYTES = 9;
extern const char module_names[MODULE_COUNT][MODULE_NAME_BYTES];

// Entries of a language's message list that the program picks by number. The name screen
// shows 0 to 2, the family sequence 3 to 38 (27 stays empty: it fills short caption groups);
// 48 is not used.
enum CourseMessage : int {
    MESSAGE_BOY_TOKEN = 39,   // an answer equal to it asks for the name of the player's boy
    MESSAGE_GIRL_TOKEN = 40,  // and this one for the girl's
    MESSAGE_RIGHT_ANSWER_IS = 41,
    MESSAGE_WRONG = 42,
    MESSAGE_TRY_AGAIN = 43,
    MESSAGE_SCENE_END = 44,
    MESSAGE_LEAVE_QUESTION = 45,
    MESSAGE_YES = 46,  // its first letter answers the leave question with yes
    MESSAGE_NO = 47,
    MESSAGE_NOTICE_FIRST_LINE = 49,  // the notice of a module finished, in the small font
    MESSAGE_NOTICE_SECOND_LINE = 50,
    MESSAGE_YOU_TYPED = 51,
    MESSAGE_LAST = MESSAGE_YOU_TYPED,
};

// The end of a scene shows message 44 centred on the answer strip, left of the click icon at
// SCENE_END_CLICK_X; a message that ends closer than SCENE_END_GAP pixels to it touches it.
constexpr int SCENE_END_CLICK_X = 270;
constexpr int SCENE_END_CLICK_Y = 6;
constexpr int SCENE_END_GAP = 4;
constexpr int scene_end_message_left(int width) {
    return (319 - width) / 2;
}

// HOUSE, module 0, holds the world map at node 1, the place where a new player begins at
// node 2 and the world map's destination 0 at node 34: it has at least 34 nodes.
constexpr int HOUSE_START_NODE = 2;
constexpr int HOUSE_DESTINATION_NODE = 34;

// The animations the family sequence plays, in their order.
constexpr int FAMILY_ANIMATION_COUNT = 8;
extern const char* const family_animations[FAMILY_ANIMATION_COUNT];

// The capital of c: the letter at c's place in upper_letters when c stands in lower_letters
// (first place) and upper_letters reaches that far, else c itself.
char language_upper(char c, const char* lower_letters, const char* upper_letters);
std::string language_upper(std::string text, const std::string& lower_letters,
                           const std::string& upper_letters);

// Whether a character is accepted from the keyboard: one of the language's letters in either
// case, or one of the extra keys that the current entry allows.
bool can_be_typed(uint8_t character, const std::string& lower_letters,
                  const std::string& upper_letters, const std::string& extra_keys);

// The letter grid of the on-screen keyboard. Its cells hold the fixed keys (fold, backspace,
// escape and enter, each two cells wide; shift in mixed case, tab when allowed) and the letters.
struct KeyboardGrid {
    int rows, columns, spare;
};
int keyboard_cells(int letters, bool mixed, bool tab);
// The on-screen keyboard lays out at most this many letters; more make its keys overlap.
constexpr int KEYBOARD_MAX_LETTERS = 49;
// The first number of columns from 6 on that leaves at least 3 spare cells, at least 2 cells
// left of them in the last row, and fewer rows than columns.
KeyboardGrid choose_keyboard_grid(int cells);
// The keyboard stands with its lower left corner at this kit point (y upward) in a picture
// scene and at the leave question. Folded, it is one key in a box this big, over the top left
// corner of the picture: the course keeps the items of its scenes out from under it.
constexpr int16_t KEYBOARD_X = 25, KEYBOARD_Y = 195;
constexpr int FOLDED_KEYBOARD_WIDTH = 47, FOLDED_KEYBOARD_HEIGHT = 21;
// The folded box on the screen, rows from the top: columns 25 to 72, rows 4 to 25.
constexpr int FOLDED_KEYBOARD_LEFT = KEYBOARD_X,
              FOLDED_KEYBOARD_RIGHT = KEYBOARD_X + FOLDED_KEYBOARD_WIDTH;
constexpr int FOLDED_KEYBOARD_TOP_ROW = 199 - KEYBOARD_Y;
constexpr int FOLDED_KEYBOARD_BOTTOM_ROW = FOLDED_KEYBOARD_TOP_ROW + FOLDED_KEYBOARD_HEIGHT;

// Every hit test uses the pointer position plus (37, -8): the tip of the pointing hand.
constexpr int16_t HOT_SPOT_DX = 37;
constexpr int16_t HOT_SPOT_DY = -8;
// The pointer is kept within these limits (kit coordinates, y upward), so that a click lands
// within them moved by the hot spot's offset.
constexpr int16_t POINTER_LIMIT_X1 = 0, POINTER_LIMIT_Y1 = 32;
constexpr int16_t POINTER_LIMIT_X2 = 281, POINTER_LIMIT_Y2 = 199;
constexpr int CLICK_REACH_X1 = POINTER_LIMIT_X1 + HOT_SPOT_DX,
              CLICK_REACH_Y1 = POINTER_LIMIT_Y1 + HOT_SPOT_DY;
constexpr int CLICK_REACH_X2 = POINTER_LIMIT_X2 + HOT_SPOT_DX,
              CLICK_REACH_Y2 = POINTER_LIMIT_Y2 + HOT_SPOT_DY;

// A text entry shows the caret after the typed text and takes one more character while fewer
// than max_length - 1 are in and the caret ends at or left of right_limit.
constexpr char ENTRY_CARET[] = "_";
bool entry_takes_more(int length, int max_length, int caret_end, int right_limit);
// The answer strip's entry starts one pixel after the prompt and stops a caret's width short
// of the screen's right edge.
constexpr int ANSWER_BYTES = 40;
int answer_entry_x(int prompt_width);
int answer_right_limit(int caret_width);
// How many characters of `text` (code page 850) the answer strip takes after a prompt of that
// width; `widths` gives the width the font draws each character with.
size_t answer_characters_taken(const std::string& text, int prompt_width, int caret_width,
                               const std::array<int, 256>& widths);

// A scene's progress byte: bit 7 its done mark, bits 0 to 6 its finished runs.
constexpr uint8_t PROGRESS_DONE = 0x80;
constexpr uint8_t PROGRESS_COUNT_MASK = 0x7F;
constexpr uint8_t PROGRESS_COUNT_MAX = 127;
// A picture scene run to its end: its byte counts one run more (up to the limit) and carries
// the done mark when every item was answered right, losing it otherwise.
uint8_t progress_after_run(uint8_t byte, bool all_right);
// A total of the player's record grown by `more` (never by less than nothing), held at the
// largest number it can hold.
int32_t add_saturating(int32_t total, int32_t more);

// An article that ends with an apostrophe ("l'") is elided: the language writes it joined to
// its word, where a course's answers keep a space after every article ("l' oeuf").
bool is_elided_article(const std::string& word);
// An answer as the language writes it: a first word that is an elided article joined to the
// word after it ("l'oeuf"); any other answer as it is.
std::string joined_elision(const std::string& answer);

// The black box a map label is drawn on (kit coordinates, edges included): from 2 pixels left
// of the label's place and one line up, to the end of the text and its completion mark.
struct LabelBox {
    int x1, y1, x2, y2;
};
LabelBox map_label_box(int x, int y, int text_width, int mark_width, int line_height);
