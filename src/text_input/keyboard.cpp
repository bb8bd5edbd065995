// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_input/keyboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/palette.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "rules/course_rules.h"
#include "text_input/font.h"
#include "text_input/input.h"

// Shared by successive keyboards: make_keyboard opens folded or unfolded as the last one was left.
KeyboardState keyboard_state;

// 18 x 9, a stylised keyboard; three bytes a row, most significant bit leftmost.
const uint8_t fold_key_icon[27] = {
    0xFF, 0xFF, 0x80, 0x80, 0x00, 0x80, 0xBA, 0xAA, 0x80, 0x80, 0x00, 0x80, 0xBA, 0xAE,
    0x80, 0x80, 0x00, 0x80, 0xAA, 0xBE, 0x80, 0x80, 0x00, 0x80, 0xFF, 0xFF, 0x80,
};

namespace {

constexpr int16_t FOLD_ICON_WIDTH = 18;
constexpr int16_t FOLD_ICON_HEIGHT = 9;

constexpr uint8_t KEYBOARD_BACKGROUND = COLOUR_DARK_GREY;  // 227
constexpr uint8_t KEYBOARD_OUTLINE = COLOUR_YELLOW;        // 225
constexpr uint8_t KEY_OUTLINE = 0;
constexpr uint8_t KEY_SHADOW = COLOUR_DARK_GREY;    // 227
constexpr uint8_t KEY_FACE = COLOUR_KEY_FACE_GREY;  // 239
constexpr uint8_t KEY_LABEL = COLOUR_YELLOW;        // 225

// A cell is 22 pixels wide and 18 high: a key of 20 x 16 and a gap of 2.
constexpr int CELL_WIDTH = 22;
constexpr int CELL_HEIGHT = 18;
constexpr int KEY_HEIGHT = 16;
constexpr int KEYBOARD_MARGIN = 3;

constexpr uint8_t CARET = ENTRY_CARET[0];

bool upper_case_mode() {
    return program_settings.case_mode == CaseMode::upper;
}

// The way back through uint8_t keeps codes from 128 up positive, so that the result can index a
// font's 256 advances.
uint8_t language_upper(uint8_t character) {
    return static_cast<uint8_t>(to_language_upper(static_cast<char>(character)));
}

// Row 0 is the top row and y the keyboard's upper edge, so rows go down by subtracting. With x = 0
// and y = 200, a one-cell key at row 0, column 1 gets the inclusive box 25..44 by 182..197, which
// is 20 x 16. A key of two cells is 42 wide, because it also covers the gap between them.
KeyboardKey make_key(int16_t x, int16_t y, int row, int column, int width_cells,
                     uint8_t character) {
    int kx = x + KEYBOARD_MARGIN + CELL_WIDTH * column;
    int ky = y - CELL_HEIGHT * (row + 1);
    KeyboardKey key;
    key.box = Box{static_cast<int16_t>(kx), static_cast<int16_t>(ky),
                  static_cast<int16_t>(kx + CELL_WIDTH * width_cells - 3),
                  static_cast<int16_t>(ky + KEY_HEIGHT - 1)};
    key.character = character;
    return key;
}

void lay_out_letters(OnScreenKeyboard* keyboard, int16_t x, int16_t y) {
    bool mixed = !upper_case_mode();
    bool tab = is_allowed_key(KEY_TAB);
    std::string letters = keyboard_letters();
    const KeyboardGrid grid =
        choose_keyboard_grid(keyboard_cells(static_cast<int>(letters.size()), mixed, tab));
    keyboard->rows = static_cast<int16_t>(grid.rows);
    keyboard->columns = static_cast<int16_t>(grid.columns);

    // Cells taken by the fixed keys. With very few letters a fixed key may lie outside the
    // grid (the keys then overlap); it takes no cell then.
    std::vector<uint8_t> taken(static_cast<size_t>(grid.rows * grid.columns), 0);
    // Adds a fixed key and marks its cells. Clamping the columns keeps a key that sticks out at
    // the left or right from marking cells of a neighbouring row or outside the vector.
    auto fixed = [&](int row, int column, int width, uint8_t character) {
        keyboard->keys.push_back(make_key(x, y, row, column, width, character));
        if (row < 0 || row >= grid.rows) return;
        for (int c = std::max(column, 0); c < std::min(column + width, grid.columns); ++c)
            taken[static_cast<size_t>(row * grid.columns + c)] = 1;
    };
    // The fold key must be the first in the list: draw_folded_box draws keys.front(), and
    // poll_keyboard tests only key 0 while the keyboard is folded.
    fixed(0, 0, 2, KEY_FOLD);
    fixed(0, grid.columns - 2, 2, KEY_BACKSPACE);
    fixed(1, 0, 2, KEY_ESCAPE);
    fixed(grid.rows - 2, grid.columns - 2, 2, KEY_ENTER);
    if (tab) fixed(2, 0, 2, KEY_TAB);
    if (mixed) fixed(grid.rows - 1, 0, 2, KEY_SHIFT);

    size_t next = 0;
    // Letters fill the free cells in reading order. With 10 columns, cell 23 is row 2, column 3.
    // Letters left over after the last cell get no key.
    for (int cell = 0; cell < grid.rows * grid.columns && next < letters.size(); ++cell) {
        if (taken[static_cast<size_t>(cell)]) continue;
        keyboard->keys.push_back(make_key(x, y, cell / grid.columns, cell % grid.columns, 1,
                                          static_cast<uint8_t>(letters[next++])));
    }
    // The space bar covers the last grid.spare cells of the bottom row. Those cells are not marked
    // as taken, so the grid must be large enough for the letters to end before them.
    if (is_allowed_key(KEY_SPACE))
        keyboard->keys.push_back(
            make_key(x, y, grid.rows - 1, grid.columns - grid.spare, grid.spare, KEY_SPACE));
}

// One row of four cells: the fold key takes two, and the yes and no keys one each. The first
// character of each message is both the label and the character the key gives.
void lay_out_yes_no(OnScreenKeyboard* keyboard, int16_t x, int16_t y) {
    keyboard->rows = 1;
    keyboard->columns = 4;
    keyboard->keys.push_back(make_key(x, y, 0, 0, 2, KEY_FOLD));
    keyboard->keys.push_back(
        make_key(x, y, 0, 2, 1, static_cast<uint8_t>(language_data.messages[MESSAGE_YES][0])));
    keyboard->keys.push_back(
        make_key(x, y, 0, 3, 1, static_cast<uint8_t>(language_data.messages[MESSAGE_NO][0])));
}

// Hangs from the same upper left corner as the unfolded keyboard, so the fold key stays in place
// when the keyboard folds.
Box folded_box(const OnScreenKeyboard* keyboard) {
    return Box{keyboard->x, static_cast<int16_t>(keyboard->y - FOLDED_KEYBOARD_HEIGHT),
               static_cast<int16_t>(keyboard->x + FOLDED_KEYBOARD_WIDTH), keyboard->y};
}

// Draws the lower and right edges just inside the outline. draw_face leaves this row and column
// alone, which is why its box begins at y1 + 2 and ends at x2 - 2.
void draw_shadow(const Box& b) {
    draw_line(KEY_SHADOW, static_cast<int16_t>(b.x1 + 1), static_cast<int16_t>(b.y1 + 1),
              static_cast<int16_t>(b.x2 - 1), static_cast<int16_t>(b.y1 + 1));
    draw_line(KEY_SHADOW, static_cast<int16_t>(b.x2 - 1), static_cast<int16_t>(b.y2 - 1),
              static_cast<int16_t>(b.x2 - 1), static_cast<int16_t>(b.y1 + 1));
}

// The caller gives the buffer back with heap_free.
uint8_t* heap_buffer_or_fail(const Box& box) {
    auto* buffer = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(image_bytes(box))));
    if (!buffer) fatal_error_after_fade(ErrorCode::out_of_memory);
    return buffer;
}

}  // namespace

std::string keyboard_letters() {
    // strnlen bounds the read, as a full field may have no terminating zero.
    if (!upper_case_mode())
        return std::string(
            language_data.lower_letters,
            strnlen(language_data.lower_letters, sizeof language_data.lower_letters));
    // A capital that stands more than once in the table gets one key, at its first place: "ABCA"
    // gives "ABC".
    std::string letters;
    for (size_t i = 0; i < sizeof language_data.upper_letters && language_data.upper_letters[i];
         ++i)
        if (letters.find(language_data.upper_letters[i]) == std::string::npos)
            letters += language_data.upper_letters[i];
    return letters;
}

// Has the order and length of keyboard_letters, so equal positions belong together. Empty in
// upper-case mode, where the keys already show capitals.
std::string keyboard_capitals() {
    if (upper_case_mode()) return "";
    std::string capitals = keyboard_letters();
    for (char& c : capitals) c = to_language_upper(c);
    return capitals;
}

// Frees the memory without touching the screen; destroy_keyboard folds the keyboard first.
void release_keyboard(OnScreenKeyboard* keyboard) {
    if (!keyboard) return;
    heap_free(keyboard->saved_background);
    delete keyboard;
}

// Character 0 resets the list to Enter and Backspace; another one is added once. When the list
// holds EXTRA_KEYS_MAX characters, further ones are dropped silently.
void allow_key(uint8_t character) {
    if (character == 0) {
        std::strcpy(keyboard_state.extra_keys, "\r\b");
        return;
    }
    size_t length = std::strlen(keyboard_state.extra_keys);
    if (std::strchr(keyboard_state.extra_keys, character) || length >= EXTRA_KEYS_MAX) return;
    keyboard_state.extra_keys[length] = static_cast<char>(character);
    keyboard_state.extra_keys[length + 1] = 0;
}

bool is_allowed_key(uint8_t character) {
    auto text = [](const char* field, size_t size) {
        return std::string(field, strnlen(field, size));
    };
    return can_be_typed(character,
                        text(language_data.lower_letters, sizeof language_data.lower_letters),
                        text(language_data.upper_letters, sizeof language_data.upper_letters),
                        text(keyboard_state.extra_keys, sizeof keyboard_state.extra_keys));
}

// Computes positions only and draws nothing. The box comes last because it depends on the rows and
// columns the layout chose. With 3 rows and 10 columns at (0, 200) it is 0..223 by 143..200, which
// leaves 3 pixels between each edge and the nearest keys.
void lay_out_keyboard(OnScreenKeyboard* keyboard, int16_t kind, int16_t x, int16_t y) {
    keyboard->keys.clear();
    keyboard->x = x;
    keyboard->y = y;
    if (kind == yes_no_keyboard)
        lay_out_yes_no(keyboard, x, y);
    else
        lay_out_letters(keyboard, x, y);
    keyboard->key_count = static_cast<int16_t>(keyboard->keys.size());
    keyboard->box =
        Box{x, static_cast<int16_t>(y - CELL_HEIGHT * keyboard->rows - KEYBOARD_MARGIN),
            static_cast<int16_t>(x + CELL_WIDTH * keyboard->columns + KEYBOARD_MARGIN), y};
}

OnScreenKeyboard* make_keyboard(int16_t kind, int16_t x, int16_t y) {
    auto* keyboard = new OnScreenKeyboard;
    lay_out_keyboard(keyboard, kind, x, y);
    keyboard->saved_background =
        static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(image_bytes(keyboard->box))));
    if (!keyboard->saved_background) {
        delete keyboard;
        fatal_error_after_fade(ErrorCode::out_of_memory);
    }
    // The copy must be taken before anything is drawn, and it covers the whole unfolded box even
    // when the keyboard opens folded. Folding puts this copy back, so whatever else was drawn
    // inside the box since then disappears.
    get_image(keyboard->box, keyboard->saved_background);
    if (keyboard_state.unfolded)
        draw_unfolded(keyboard);
    else
        draw_folded_box(keyboard);
    return keyboard;
}

void destroy_keyboard(OnScreenKeyboard* keyboard) {
    if (!keyboard) return;
    // The folded box stays on the screen after the keyboard is gone, and keyboard_state.unfolded
    // keeps its value for the next one.
    if (keyboard_state.unfolded) draw_folded(keyboard);
    release_keyboard(keyboard);
}

void draw_unfolded(OnScreenKeyboard* keyboard) {
    select_font(font_state.keyboard);
    fill_box(KEYBOARD_BACKGROUND, keyboard->box);
    outline_box(KEYBOARD_OUTLINE, keyboard->box);
    for (const KeyboardKey& key : keyboard->keys) draw_key(key);
    pointer_show();
    // The big font is current afterwards, whatever was selected before; edit_text relies on this
    // for the text it draws.
    select_font(font_state.big);
}

void draw_folded_box(OnScreenKeyboard* keyboard) {
    Box box = folded_box(keyboard);
    fill_box(KEYBOARD_BACKGROUND, box);
    outline_box(KEYBOARD_OUTLINE, box);
    select_font(font_state.keyboard);
    draw_key(keyboard->keys.front());
    select_font(font_state.big);
}

void draw_folded(OnScreenKeyboard* keyboard) {
    // The background goes back first, as it would otherwise wipe out the folded box, which lies
    // within it.
    put_image(keyboard->box, keyboard->saved_background);
    draw_folded_box(keyboard);
    pointer_show();
}

void draw_key(const KeyboardKey& key) {
    outline_box(KEY_OUTLINE, key.box);
    draw_shadow(key.box);
    draw_face(key, false);
}

// Redraws the inside of a key, leaving outline and shadow, so relabel can use it alone. The
// keyboard font must be selected by the caller.
void draw_face(const KeyboardKey& key, bool shifted) {
    const Box& b = key.box;
    uint8_t label = shifted ? language_upper(key.character) : key.character;
    fill_box(KEY_FACE, Box{static_cast<int16_t>(b.x1 + 1), static_cast<int16_t>(b.y1 + 2),
                           static_cast<int16_t>(b.x2 - 2), static_cast<int16_t>(b.y2 - 1)});
    if (key.character == KEY_FOLD) {
        // Centres the 18 pixel icon: in a fold key from 3 to 44 it starts at (47 - 17) / 2 = 15
        // and ends at 32, with 12 columns free on each side.
        draw_bitmap(KEY_LABEL, static_cast<int16_t>((b.x1 + b.x2 - 17) / 2),
                    static_cast<int16_t>((b.y1 + b.y2 - 8 + 1) / 2), fold_key_icon, FOLD_ICON_WIDTH,
                    FOLD_ICON_HEIGHT);
        return;
    }
    // The advance is that of the character draw_glyph_char will show, which in upper-case mode can
    // differ from the label. In a box from 25 to 44, an advance of 8 puts the label at (69 - 8) /
    // 2 = 30.
    int advance = font_state.current ? font_state.current->advances[displayed_char(label)] : 0;
    draw_glyph_char(static_cast<int16_t>((b.x1 + b.x2 - advance) / 2),
                    static_cast<int16_t>(b.y1 + (15 - line_height()) / 2), KEY_LABEL, label);
}

// While the keyboard is folded no letter keys are on the screen, so there is nothing to redraw.
void relabel(OnScreenKeyboard* keyboard, bool shifted) {
    select_font(font_state.keyboard);
    if (keyboard_state.unfolded)
        for (const KeyboardKey& key : keyboard->keys) draw_face(key, shifted);
    pointer_show();
    select_font(font_state.big);
}

// Shows the key pressed for as long as the button is held, then returns its character, or 0 at
// once when the point is outside. The pressed box is the face box moved one pixel right and one
// down; both must have the same size because they share one buffer.
uint8_t press_key(const KeyboardKey& key, int16_t px, int16_t py) {
    if (!point_in_box(key.box, px, py)) return 0;
    const Box& b = key.box;
    Box face = {b.x1, static_cast<int16_t>(b.y1 + 2), static_cast<int16_t>(b.x2 - 2), b.y2};
    Box pressed = {static_cast<int16_t>(b.x1 + 1), static_cast<int16_t>(b.y1 + 1),
                   static_cast<int16_t>(b.x2 - 1), static_cast<int16_t>(b.y2 - 1)};
    uint8_t* buffer = heap_buffer_or_fail(face);
    get_image(face, buffer);
    put_image(pressed, buffer);
    pointer_show();
    // Waiting for the release makes one press give one character.
    while (left_button_down()) {}
    put_image(face, buffer);
    heap_free(buffer);
    // The moved picture covered the shadow's row and column, which lie outside the face box just
    // put back.
    draw_shadow(b);
    // Bring the pointer back at once: a key that input does not accept is followed by no
    // drawing that would show it again.
    pointer_show();
    return key.character;
}

// Handles the fold and shift keys itself and returns 0 for them, so the caller sees only
// characters to be typed. It does not wait unless a key is hit.
uint8_t poll_keyboard(OnScreenKeyboard* keyboard) {
    int16_t x, y;
    uint16_t buttons;
    read_hot_spot(x, y, buttons);
    if (!(buttons & LEFT_BUTTON)) return 0;
    uint8_t character = 0;
    size_t keys = keyboard_state.unfolded ? keyboard->keys.size() : 1;
    // The first key hit wins. Where keys overlap, that is the one added earlier, so fixed keys go
    // before letters.
    for (size_t k = 0; k < keys && !character; ++k) character = press_key(keyboard->keys[k], x, y);
    if (character == KEY_FOLD) {
        if (keyboard_state.unfolded)
            draw_folded(keyboard);
        else
            draw_unfolded(keyboard);
        keyboard_state.unfolded = !keyboard_state.unfolded;
        return 0;
    }
    if (character == KEY_SHIFT) {
        keyboard_state.shift_pending = !keyboard_state.shift_pending;
        relabel(keyboard, keyboard_state.shift_pending);
        return 0;
    }
    return character;
}

// Tries the shift keys, then the typed keys, then the on-screen keyboard, until one gives an
// allowed character. The permission is checked on the character before it is raised to a capital.
uint8_t get_key(OnScreenKeyboard* keyboard) {
    uint8_t character = 0;
    do {
        if (shift_keys_down()) {
            keyboard_state.shift_pending = !keyboard_state.shift_pending;
            relabel(keyboard, keyboard_state.shift_pending);
            // Without this wait, a held shift key would toggle the state again on every turn of
            // the loop.
            while (shift_keys_down()) {}
            character = 0;
        } else if (key_waiting()) {
            int code = read_key();
            // The scan code is thrown away, and the character stays 0, so the loop goes on:
            // extended keys have no effect.
            if (code == 0) read_key();
            character = static_cast<uint8_t>(code);
        } else {
            character = poll_keyboard(keyboard);
        }
    } while (character == 0 || !is_allowed_key(character));
    // Shift works for one character only, and the labels then return to their plain form.
    if (keyboard_state.shift_pending) {
        character = language_upper(character);
        keyboard_state.shift_pending = 0;
        relabel(keyboard, false);
    }
    return character;
}

namespace {

// The glyph areas of a text entry: one per character on the screen and one for the caret.
struct EntryAreas {
    // Entry i belongs to buffer[i]; edit_text adds to and removes from both together.
    std::vector<GlyphArea*> characters;
    GlyphArea* caret = nullptr;
    // Frees the saved pixels without putting them back, so the entered text stays on the screen.
    ~EntryAreas() {
        for (GlyphArea* area : characters) release_glyph_area(area);
        release_glyph_area(caret);
    }
};

// Saves the screen under a caret at x and draws it; returns the pen position after it.
int16_t put_caret(EntryAreas& areas, int16_t x, int16_t y, uint8_t colour) {
    // Overwrites the pointer, so the previous caret must have been taken away first.
    areas.caret = save_glyph_area(x, y, CARET);
    return draw_char(x, y, colour, CARET);
}

// Takes the caret away and returns where it began.
int16_t take_caret(EntryAreas& areas) {
    int16_t x = restore_glyph_area(areas.caret);
    release_glyph_area(areas.caret);
    areas.caret = nullptr;
    return x;
}

}  // namespace

// Enter gives 0, Tab and Escape their own codes; the text typed so far stays in the buffer in each
// case. The buffer is kept zero-terminated after every change, so it needs room for one byte
// beyond the last character accepted.
int16_t edit_text(char* buffer, int16_t max_length, int16_t x, int16_t y, uint8_t colour,
                  int16_t right_limit) {
    flush_keys();
    KeyboardHolder holder{make_keyboard(letter_keyboard, KEYBOARD_X, KEYBOARD_Y)};
    pointer_enable();
    pointer_show();

    EntryAreas areas;
    int16_t pen = put_caret(areas, x, y, colour);
    int n = 0;
    if (max_length > 0) buffer[0] = 0;
    int16_t result = 0;
    for (;;) {
        pointer_show();
        uint8_t ch = get_key(holder.keyboard);
        if (ch == KEY_ENTER || ch == KEY_TAB || ch == KEY_ESCAPE) {
            result = ch == KEY_ENTER ? 0 : ch;
            break;
        }
        if (ch == KEY_BACKSPACE) {
            if (n == 0) continue;
            // Areas go back in the reverse order of saving. Each is one column wider than its
            // advance, so the caret's area holds a column of the last character's area; restored
            // the other way round, it would bring back part of the deleted character.
            take_caret(areas);
            GlyphArea* last = areas.characters.back();
            areas.characters.pop_back();
            int16_t start = restore_glyph_area(last);
            release_glyph_area(last);
            buffer[--n] = 0;
            pen = put_caret(areas, start, y, colour);
        } else if (entry_takes_more(n, max_length, pen, right_limit)) {
            // The caret goes before the area is saved; otherwise a later Backspace would bring its
            // pixels back.
            int16_t at = take_caret(areas);
            areas.characters.push_back(save_glyph_area(at, y, ch));
            int16_t after = draw_char(at, y, colour, ch);
            buffer[n++] = static_cast<char>(ch);
            buffer[n] = 0;
            pen = put_caret(areas, after, y, colour);
        }
    }
    take_caret(areas);
    pointer_disable();
    destroy_keyboard(holder.keyboard);
    // The keyboard is already released, so the holder must not keep pointing at it.
    holder.keyboard = nullptr;
    return result;
}

void reset_text_input_state() {
    // The three pointers must be different fonts or nullptr, as each is released in turn. The
    // current font is one of them, so the whole state is cleared afterwards, and fonts must be
    // loaded again before text is drawn.
    for (Font* font : {font_state.small, font_state.keyboard, font_state.big}) release_font(font);
    font_state = FontState{};
    keyboard_state = KeyboardState{};
    clock_state = ClockState{};
}
