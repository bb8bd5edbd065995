// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <map>

#include "frame/fatal_error.h"
#include "text_input/text_input_support.h"

namespace {

// Checks how the on-screen keyboard arranges its keys, which extra keys it accepts, and how it is
// drawn, relabelled, folded and pressed. Layout tests set the letters and extra keys, lay a
// keyboard out, and turn the key boxes back into a text grid through cells_of and grid_of, so that
// a layout reads as a picture. Drawing tests start from a patterned screen and compare frames,
// labels and the fold icon pixel by pixel, and the area around the box with a copy taken before.
// Case mode, letters and extra keys shape the layout, so they must be set before the keyboard is
// made.
struct Cell {
    int row, column, width;
};

// Where each key sits, as (row, column, width in cells) of the grid at (25, 195).
std::map<uint8_t, Cell> cells_of(const OnScreenKeyboard& k) {
    std::map<uint8_t, Cell> cells;
    for (const KeyboardKey& key : k.keys) {
        // Grid cells are 22 pixels wide and 18 high, and a key starts 3 pixels into its column. A
        // key with x1 50 gives (50 - 25 - 3) / 22 = column 1; one with y1 177 gives (195 - 177) /
        // 18 - 1 = row 0, the top row.
        int column = (key.box.x1 - 25 - 3) / 22;
        int row = (195 - key.box.y1) / 18 - 1;
        // Integer division would hide a key that is a few pixels off, so the box is computed back
        // from the row and column and compared exactly.
        EXPECT_EQ(key.box.x1, 25 + 3 + 22 * column);
        EXPECT_EQ(key.box.y1, 195 - 18 * (row + 1));
        EXPECT_EQ(key.box.y2 - key.box.y1, 15);
        // A key ends 3 pixels short of its last cell: one cell spans 19 and two cells span 41, and
        // (41 + 3) / 22 gives 2 again.
        int width = (key.box.x2 - key.box.x1 + 3) / 22;
        EXPECT_EQ(key.box.x2, key.box.x1 + 22 * width - 3);
        // The map is keyed by character, so a second key with the same character would replace the
        // first.
        cells[key.character] = Cell{row, column, width};
    }
    return cells;
}

// The keyboard's grid row by row, a line a row and one character a cell: a letter key as its
// letter, the fold key '~', backspace '<', escape '!', enter '=', space '_', tab '>', shift '^',
// no key '.'.
std::string grid_of(const OnScreenKeyboard& k) {
    const std::map<uint8_t, char> symbols = {
        {KEY_FOLD, '~'},  {KEY_BACKSPACE, '<'}, {KEY_ESCAPE, '!'}, {KEY_ENTER, '='},
        {KEY_SPACE, '_'}, {KEY_TAB, '>'},       {KEY_SHIFT, '^'}};
    std::vector<std::string> grid(k.rows, std::string(k.columns, '.'));
    for (const auto& [character, cell] : cells_of(k)) {
        auto symbol = symbols.find(character);
        // A wide key fills each cell it covers. The at() calls throw if a key reaches beyond the
        // keyboard's rows or columns.
        for (int c = cell.column; c < cell.column + cell.width; ++c)
            grid.at(cell.row).at(c) = symbol == symbols.end() ? char(character) : symbol->second;
    }
    // The leading newline matches the raw strings in the tests, whose text starts on the line
    // after the opening bracket.
    std::string text = "\n";
    for (const std::string& row : grid) text += row + "\n";
    return text;
}

using LayoutTest = TextInputTest;

TEST_F(LayoutTest, UpperCaseAlphabetWithSpaceWithoutTab) {
    allow_key(' ');
    OnScreenKeyboard k = laid_out(letter_keyboard);
    EXPECT_EQ(k.columns, 8);
    EXPECT_EQ(k.rows, 5);
    // The box follows from the grid with a 3-pixel margin: x2 is 25 + 3 + 8 * 22 = 204 and y1 is
    // 195 - 3 - 5 * 18 = 102.
    EXPECT_EQ(k.box.x1, 25);
    EXPECT_EQ(k.box.y1, 102);
    EXPECT_EQ(k.box.x2, 204);
    EXPECT_EQ(k.box.y2, 195);
    EXPECT_EQ(k.keys.front().character, KEY_FOLD);
    // 26 letters plus fold, backspace, escape, enter and space.
    EXPECT_EQ(k.key_count, 31);
    // Letters row by row around the fixed keys; no tab, no shift.
    EXPECT_EQ(grid_of(k), R"(
~~ABCD<<
!!EFGHIJ
KLMNOPQR
STUVWX==
YZ______
)");
}

TEST_F(LayoutTest, MixedCaseWithTabHasShiftAndTab) {
    program_settings.case_mode = CaseMode::mixed;
    allow_key('\t');
    allow_key(' ');
    OnScreenKeyboard k = laid_out(letter_keyboard);
    EXPECT_EQ(k.columns, 7);
    EXPECT_EQ(k.rows, 6);
    // Lower-case letters only.
    EXPECT_EQ(grid_of(k), R"(
~~abc<<
!!defgh
>>ijklm
nopqrst
uvwxy==
^^z____
)");
}

TEST_F(LayoutTest, UpperCaseTakesEachCapitalOnce) {
    // The last two letters, e acute and e grave, both have the plain capital E, which the alphabet
    // already has. Three letters therefore share one key.
    set_letters("abcdefghijklmnopqrstuvwxyz\x82\x8a", "ABCDEFGHIJKLMNOPQRSTUVWXYZEE");
    OnScreenKeyboard k = laid_out(letter_keyboard);
    EXPECT_EQ(std::count_if(k.keys.begin(), k.keys.end(),
                            [](const KeyboardKey& key) { return key.character == 'E'; }),
              1);
    EXPECT_EQ(k.key_count, 30);  // 26 letters and four fixed keys, no space
}

// What a keyboard beside the screen offers: the keys' letters, and what shift makes of each
// where the course has capitals typed as such.
TEST_F(LayoutTest, LettersOfferedBesideTheScreen) {
    struct Case {
        CaseMode mode;
        const char *letters, *capitals;
    };
    // "\x82\x8a": e acute and e grave; their capital is a plain E in this language.
    for (const Case& c :
         {Case{CaseMode::upper, "ABCE", ""}, Case{CaseMode::mixed, "abc\x82\x8a", "ABCEE"}}) {
        // Upper case offers each capital once and nothing for shift. In mixed case the capitals
        // pair with the letters by position, so E must appear twice to serve both accented
        // letters.
        program_settings.case_mode = c.mode;
        set_letters("abc\x82\x8a", "ABCEE");
        EXPECT_EQ(keyboard_letters(), c.letters);
        EXPECT_EQ(keyboard_capitals(), c.capitals);
    }
}

TEST_F(LayoutTest, KeysNeverOverlapAndStayInTheBox) {
    const std::string pool = "abcdefghijklmnopqrstuvwxyz\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a"
                             "\x8b\x8c\x8d\x91\x93\x94\x95\x96\x97\x98\xa0\xa1\xa2\xa3\xa4";
    // The pool holds 51 letters, enough for the largest alphabet tried. Each size is laid out in
    // both case modes, with and without a tab key.
    for (CaseMode mode : {CaseMode::upper, CaseMode::mixed})
        for (bool tab : {false, true})
            for (int n = 12; n <= 49; ++n) {
                SCOPED_TRACE(testing::Message() << "letters " << n << " tab " << tab);
                program_settings.case_mode = mode;
                // Letters and capitals are the same string, so no two letters share a capital and
                // upper case also needs exactly n letter keys.
                set_letters(pool.substr(0, n).c_str(), pool.substr(0, n).c_str());
                // Zero resets the extra keys. Without it, a tab allowed in an earlier round would
                // still be there when tab is false.
                allow_key(0);
                allow_key(' ');
                if (tab) allow_key('\t');
                OnScreenKeyboard k = laid_out(letter_keyboard);
                int letters = 0;
                // A letter key is one cell wide, 22 - 3 = 19 pixels. The fixed keys are wider, so
                // this width picks out the letters.
                for (const KeyboardKey& key : k.keys) letters += key.box.x2 - key.box.x1 == 19;
                EXPECT_EQ(letters, n);
                for (size_t i = 0; i < k.keys.size(); ++i) {
                    const Box& a = k.keys[i].box;
                    // The comparisons are strict, so no key may touch the outline of the
                    // keyboard's box.
                    ASSERT_TRUE(a.x1 > k.box.x1 && a.x2 < k.box.x2 && a.y1 > k.box.y1 &&
                                a.y2 < k.box.y2);
                    for (size_t j = i + 1; j < k.keys.size(); ++j) {
                        const Box& b = k.keys[j].box;
                        // Two boxes are apart when one lies wholly to the left of, to the right
                        // of, below or above the other. Starting j at i + 1 tests each pair once.
                        ASSERT_TRUE(a.x2 < b.x1 || b.x2 < a.x1 || a.y2 < b.y1 || b.y2 < a.y1)
                            << "keys " << i << " and " << j;
                    }
                }
            }
}

TEST_F(LayoutTest, TinyAlphabetsStillLayOutEveryLetter) {
    const std::string pool = "abcdefghijk";
    for (CaseMode mode : {CaseMode::upper, CaseMode::mixed})
        for (size_t n = 0; n <= pool.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "letters " << n);
            program_settings.case_mode = mode;
            set_letters(pool.substr(0, n).c_str(), pool.substr(0, n).c_str());
            allow_key('\t');
            allow_key(' ');
            OnScreenKeyboard k = laid_out(letter_keyboard);
            EXPECT_EQ(k.keys.front().character, KEY_FOLD);
            int letters = 0;
            for (const KeyboardKey& key : k.keys) letters += key.box.x2 - key.box.x1 == 19;
            EXPECT_EQ(letters, static_cast<int>(n));
        }
}

TEST_F(LayoutTest, YesNoKeyboardIsOneRowOfFourCells) {
    OnScreenKeyboard k = laid_out(yes_no_keyboard);
    EXPECT_EQ(k.key_count, 3);
    // Four cells in one row, two for the fold key and one each for y and n: x2 is 25 + 3 + 4 * 22
    // = 116 and y1 is 195 - 3 - 18 = 174.
    EXPECT_EQ(k.box.x1, 25);
    EXPECT_EQ(k.box.y1, 174);
    EXPECT_EQ(k.box.x2, 116);
    EXPECT_EQ(k.box.y2, 195);
    EXPECT_EQ(grid_of(k), "\n~~yn\n");
}

TEST(AllowKey, ResetsAddsOnceAndNeverOverflows) {
    // Zero is not added as a key; it sets the list back to enter and backspace, which are always
    // in it.
    allow_key(0);
    EXPECT_STREQ(keyboard_state.extra_keys, "\r\b");
    allow_key(27);
    allow_key(27);
    allow_key('\b');
    EXPECT_STREQ(keyboard_state.extra_keys, "\r\b\x1b");
    // The list holds nine characters. Three are taken, so the digits 1 to 6 fit and 7 to 9 are
    // dropped.
    for (char c : std::string("123456789")) allow_key(static_cast<uint8_t>(c));
    EXPECT_EQ(std::strlen(keyboard_state.extra_keys), 9u);
    // The literal is split because the digits would otherwise be read as part of the \x1b escape.
    EXPECT_STREQ(keyboard_state.extra_keys, "\r\b\x1b"
                                            "123456");
    // A key is allowed if it is a letter, a capital or in the extra list. The digit 9 was dropped
    // above, so it is refused.
    set_letters("ab", "AB");
    EXPECT_TRUE(is_allowed_key('a'));
    EXPECT_TRUE(is_allowed_key('B'));
    EXPECT_TRUE(is_allowed_key('\r'));
    EXPECT_FALSE(is_allowed_key('c'));
    EXPECT_FALSE(is_allowed_key('9'));
    // Zero also ends the list as a C string, so a search that counted the terminator as a
    // character would accept it.
    EXPECT_FALSE(is_allowed_key(0));
    allow_key(0);
    EXPECT_FALSE(is_allowed_key(27));
}

// ---- drawing ------------------------------------------------------------------------------

class KeyboardTest : public TextInputTest {
public:
    void SetUp() override {
        TextInputTest::SetUp();
        // The pattern uses only the values 1 to 97, so the background cannot be taken for the
        // keyboard's colours 0, 225, 227 and 239.
        for (int i = 0; i < SCREEN_BYTES; ++i) pc->video[i] = static_cast<uint8_t>(i % 97 + 1);
        allow_key(27);
        allow_key(' ');
    }

    // Each point (x, y in kit coordinates) has its colour.
    void expect_pixels(std::initializer_list<std::array<int, 3>> points) {
        for (const auto& [x, y, colour] : points) EXPECT_EQ(pixel(x, y), colour) << x << ", " << y;
    }

    // The label of a one-character key: the keyboard font's glyph in 225 on the face (239).
    void expect_label(const KeyboardKey& key, uint8_t shown) {
        const Box& b = key.box;
        // The label is centred by the advance of the character shown, not by its cell width, and
        // its 9 rows are centred in the key's height of 15.
        int x = (b.x1 + b.x2 - test_font::advance(shown)) / 2;
        int y = b.y1 + (15 - 9) / 2;
        for (int row = 0; row < 9; ++row)
            for (int column = 0; column < 7; ++column) {
                int kx = x + column, ky = y + 8 - row;
                // Only pixels on the face are compared. The outline and the shadow, which take two
                // pixels at the right and the bottom, are left out.
                if (kx < b.x1 + 1 || kx > b.x2 - 2 || ky < b.y1 + 2 || ky > b.y2 - 1) continue;
                ASSERT_EQ(pixel(kx, ky), test_font::ink(shown, row, column, 9) ? 225 : 239)
                    << "label " << int(shown) << " row " << row << " column " << column;
            }
    }

    // Outline 0, shadow 227 along the bottom and the right, face 239.
    void expect_key_frame(const KeyboardKey& key) {
        const Box& b = key.box;
        // The four corners of the outline come first, then the two ends of the shadow, then two
        // opposite corners of the face, so a frame one pixel off is noticed.
        expect_pixels({{b.x1, b.y1, 0},
                       {b.x2, b.y2, 0},
                       {b.x1, b.y2, 0},
                       {b.x2, b.y1, 0},
                       {b.x1 + 1, b.y1 + 1, 227},
                       {b.x2 - 1, b.y2 - 1, 227},
                       {b.x1 + 1, b.y2 - 1, 239},
                       {b.x2 - 2, b.y1 + 2, 239}});
    }

    const KeyboardKey& key_of(const OnScreenKeyboard& k, uint8_t character) {
        for (const KeyboardKey& key : k.keys)
            if (key.character == character) return key;
        // This records the failure without stopping the test. A reference must still be returned,
        // so the first key stands in.
        ADD_FAILURE() << "no key " << int(character);
        return k.keys.front();
    }

    void expect_fold_icon(const KeyboardKey& fold) {
        int x = (fold.box.x1 + fold.box.x2 - 17) / 2;
        int y = (fold.box.y1 + fold.box.y2 - 8 + 1) / 2;
        for (int row = 0; row < 9; ++row)
            for (int column = 0; column < 18; ++column) {
                // Each icon row takes three bytes with the leftmost pixel in the highest bit: row
                // 2, column 10 is bit 5 of byte 2 * 3 + 1 = 7.
                bool ink = (fold_key_icon[row * 3 + column / 8] >> (7 - column % 8)) & 1;
                ASSERT_EQ(pixel(x + column, y + 8 - row), ink ? 225 : 239)
                    << "row " << row << " column " << column;
            }
        // The top row is solid, the second row only its two ends.
        EXPECT_EQ(pixel(x, y + 8), 225);
        // These points are fixed here and not read from fold_key_icon, so a changed table cannot
        // pass merely by agreeing with itself.
        EXPECT_EQ(pixel(x + 16, y + 8), 225);
        EXPECT_EQ(pixel(x + 1, y + 7), 239);
    }
};

TEST_F(KeyboardTest, FoldedKeyboardIsOneKeyInASmallBox) {
    std::vector<uint8_t> before = screen();
    OnScreenKeyboard* k = make_keyboard(letter_keyboard, 25, 195);
    shot("folded_upper");
    // Folded, the box is two cells wide and one high: 25 + 3 + 2 * 22 = 72 and 195 - 3 - 18 = 174.
    expect_pixels({{25, 174, 225}, {72, 195, 225}, {26, 175, 227}, {71, 194, 227}});
    expect_key_frame(k->keys.front());
    expect_fold_icon(k->keys.front());
    // Nothing outside the folded box changes.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x > 72 || y < 174) {
                ASSERT_EQ(pixel(x, y), before[kit_row(y) * 320 + x]);
            }
    destroy_keyboard(k);
}

TEST_F(KeyboardTest, UnfoldedKeyboardShowsEveryKeyAndFoldsBackToTheBackground) {
    std::vector<uint8_t> before = screen();
    // make_keyboard takes the folded or unfolded state from here, so it is set before the call.
    keyboard_state.unfolded = 1;
    OnScreenKeyboard* k = make_keyboard(letter_keyboard, 25, 195);
    shot("unfolded_upper");
    expect_pixels({{25, 102, 225}, {204, 195, 225}, {204, 102, 225}, {26, 103, 227}});
    // The pixels just right of the box and just below it must still show the background.
    EXPECT_EQ(pixel(205, 150), before[kit_row(150) * 320 + 205]);
    EXPECT_EQ(pixel(100, 101), before[kit_row(101) * 320 + 100]);
    for (const KeyboardKey& key : k->keys) expect_key_frame(key);
    expect_fold_icon(k->keys.front());
    for (uint8_t c :
         {uint8_t('A'), uint8_t('M'), uint8_t('Z'), KEY_ENTER, KEY_ESCAPE, KEY_BACKSPACE})
        expect_label(key_of(*k, c), c);

    // Destroying an unfolded keyboard puts back the background that the large box covered, all but
    // the area of the folded box.
    destroy_keyboard(k);
    EXPECT_EQ(keyboard_state.unfolded, 1);  // the player's choice stays
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x > 72 || y < 174) {
                ASSERT_EQ(pixel(x, y), before[kit_row(y) * 320 + x]);
            }
    EXPECT_EQ(pixel(25, 174), 225);  // the folded box stays drawn
}

TEST_F(KeyboardTest, MixedCaseLayoutWithTabAndShiftOnTheScreen) {
    program_settings.case_mode = CaseMode::mixed;
    allow_key('\t');
    keyboard_state.unfolded = 1;
    OnScreenKeyboard* k = make_keyboard(letter_keyboard, 25, 195);
    shot("unfolded_mixed");
    for (uint8_t c : {uint8_t('a'), uint8_t('q'), KEY_TAB, KEY_SHIFT})
        expect_label(key_of(*k, c), c);
    keyboard_state.shift_pending = 1;
    relabel(k, true);
    shot("unfolded_mixed_shifted");
    expect_label(key_of(*k, 'a'), 'A');
    // The shift is still pending here, yet the labels go back to lower case: the second argument
    // decides what relabel shows.
    relabel(k, false);
    expect_label(key_of(*k, 'a'), 'a');
    keyboard_state.shift_pending = 0;
    destroy_keyboard(k);
}

TEST_F(KeyboardTest, NoHeapForTheBackgroundOrAPressedKeyIsError16) {
    script("wait 100000");
    // Even the folded box covers 48 * 22 = 1056 pixels, more than the 1000 bytes left, so its
    // background cannot be saved.
    pc->set_heap_budget(pc->heap_used() + 1000);
    int16_t code = -1;
    try {
        make_keyboard(letter_keyboard, 25, 195);
    } catch (const FatalError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 16);

    // The limit is lifted to make the keyboard and then closed at what is in use, so that the next
    // allocation to fail is the one for the pressed key.
    pc->set_heap_budget(SIZE_MAX);
    OnScreenKeyboard* k = make_keyboard(letter_keyboard, 25, 195);
    pc->set_heap_budget(pc->heap_used());
    // The first error left the palette marked as faded. That mark and the code are reset so that
    // the second error is judged by itself and not by an old 16.
    display_state.palette.faded = 0;
    code = -1;
    try {
        // The point (40, 185) lies on the fold key, which spans x 28 to 69 and y 177 to 192.
        press_key(k->keys.front(), 40, 185);
    } catch (const FatalError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 16);
    EXPECT_EQ(press_key(k->keys.front(), 10, 10), 0);  // a miss needs no memory
    destroy_keyboard(k);
}

}  // namespace
