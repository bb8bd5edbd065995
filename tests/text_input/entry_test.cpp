#include "text_input/text_input_support.h"

namespace {

struct Entry {
    int16_t result;
    std::string text;
};

class EntryTest : public TextInputTest {
public:
    void SetUp() override {
        TextInputTest::SetUp();
        paint_background();
        allow_key(27);
        allow_key(' ');
    }

    void paint_background() {
        for (int i = 0; i < SCREEN_BYTES; ++i) pc->video[i] = static_cast<uint8_t>(i % 7 + 1);
    }

    // Runs one text entry at kit (5, 60) in green against the script.
    Entry run(const std::string& text, int16_t max_length = 40, int16_t right_limit = 319) {
        script("wait 10\n" + text + "\nwait 1000\n");  // keys before the entry are dropped
        std::vector<char> buffer(static_cast<size_t>(max_length), 'Z');
        int16_t result = edit_text(buffer.data(), max_length, 5, 60, 226, right_limit);
        return Entry{result, std::string(buffer.data())};
    }

    // A click on the middle of the key that types `character` on the keyboard this entry shows.
    std::string click_on(uint8_t character) {
        OnScreenKeyboard k = laid_out(letter_keyboard);
        for (const KeyboardKey& key : k.keys)
            if (key.character == character)
                return "click " + std::to_string((key.box.x1 + key.box.x2) / 2) + " " +
                       std::to_string((key.box.y1 + key.box.y2) / 2) + "\nwait 20\n";
        ADD_FAILURE() << "no key " << int(character);
        return "";
    }

    std::vector<uint8_t> png(const std::string& name) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(read_rgb_png((dir / (name + ".png")).string(), rgb, w, h)) << name;
        return rgb;
    }

    static std::vector<uint8_t> rgb_at(const std::vector<uint8_t>& rgb, int x, int y) {
        size_t at = static_cast<size_t>((kit_row(y) * 320 + x) * 3);
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }

    // The pixels of a kit box in a screenshot.
    static std::vector<uint8_t> region(const std::vector<uint8_t>& rgb, Box b) {
        std::vector<uint8_t> out;
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) {
                auto p = rgb_at(rgb, x, y);
                out.insert(out.end(), p.begin(), p.end());
            }
        return out;
    }
};

// Moves the pointer out of the way of the keyboard and the text before a screenshot.
const std::string AWAY = "move 318 40\nwait 5\n";
const std::vector<uint8_t> GREEN = {0, 255, 0};

TEST_F(EntryTest, TypedNameShowsWithItsCaretAndStaysWithoutIt) {
    std::vector<uint8_t> before = screen();
    Entry e = run("type ANNA\nwait 20\n" + AWAY + "shot typed_name\nkey enter");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.text, "ANNA");
    // The caret sits after the four capitals (7 pixels each) on its bottom ink row.
    auto shot = png("typed_name");
    for (int x = 5 + 28 + 1; x <= 5 + 28 + 5; ++x) EXPECT_EQ(rgb_at(shot, x, 61), GREEN) << x;
    // Afterwards: the text as draw_text puts it on the same background, no caret.
    std::vector<uint8_t> after = screen();
    std::copy(before.begin(), before.end(), pc->video);
    draw_text(5, 60, 226, "ANNA");
    for (int y = 55; y <= 75; ++y)
        for (int x = 0; x <= 60; ++x)
            ASSERT_EQ(after[kit_row(y) * 320 + x], pixel(x, y)) << x << "," << y;
}

TEST_F(EntryTest, ClickedLettersAndTheFoldKey) {
    Entry e = run(click_on(KEY_FOLD) + AWAY + "shot unfolded\n" + click_on('A') + click_on('B') +
                  click_on(KEY_ENTER));
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.text, "AB");
    EXPECT_EQ(keyboard_state.unfolded, 1);
    auto shot = png("unfolded");
    EXPECT_EQ(rgb_at(shot, 204, 102), (std::vector<uint8_t>{255, 255, 0}));

    // The next entry starts unfolded; folding it again works.
    paint_background();
    e = run(AWAY + "shot second_start\n" + click_on(KEY_FOLD) + AWAY + "shot refolded\n" +
            click_on('C') + "type D\nkey enter");
    EXPECT_EQ(e.text, "D");  // C is not on the folded keyboard
    EXPECT_EQ(keyboard_state.unfolded, 0);
    EXPECT_EQ(region(png("second_start"), Box{25, 102, 204, 195}),
              region(shot, Box{25, 102, 204, 195}));
    auto refolded = png("refolded");
    EXPECT_EQ(rgb_at(refolded, 204, 102), (std::vector<uint8_t>{0, 0, 0}));     // background again
    EXPECT_EQ(rgb_at(refolded, 72, 195), (std::vector<uint8_t>{255, 255, 0}));  // folded box
}

TEST_F(EntryTest, PressedKeyMovesAndComesBackExactly) {
    Box keyboard_box = {25, 102, 204, 195};
    keyboard_state.unfolded = 1;
    OnScreenKeyboard k = laid_out(letter_keyboard);
    Box a = k.keys[0].box;
    for (const KeyboardKey& key : k.keys)
        if (key.character == 'A') a = key.box;
    int cx = (a.x1 + a.x2) / 2, cy = (a.y1 + a.y2) / 2;
    std::string at = std::to_string(cx) + " " + std::to_string(cy);
    Entry e = run(AWAY + "shot up\nmove " + at +
                  "\npress\nwait 30\nmove 318 40\nwait 5\n"
                  "shot down\nrelease\nwait 20\nshot released\nkey enter");
    EXPECT_EQ(e.text, "A");
    auto up = png("up"), down = png("down"), released = png("released");
    const uint8_t* level = interface_colours[COLOUR_KEY_FACE_GREY - INTERFACE_FIRST_ENTRY];
    const uint8_t face_level = uint8_t((level[0] << 2) | (level[0] >> 4));
    const std::vector<uint8_t> face = {face_level, face_level, face_level};
    // Held down, the face is one pixel right and one down: the outline's top-left corner
    // shows inside it, the shadow is gone.
    EXPECT_EQ(rgb_at(up, a.x1 + 1, a.y2 - 1), face);
    EXPECT_EQ(rgb_at(down, a.x1 + 1, a.y2 - 1), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb_at(down, a.x2 - 1, a.y1 + 1), face);
    EXPECT_EQ(region(released, keyboard_box), region(up, keyboard_box));
}

TEST_F(EntryTest, BackspaceBringsBackTheExactPixels) {
    std::vector<uint8_t> start = screen();
    Entry with_c = run("type ABC\nkey backspace\nwait 20\n" + AWAY + "shot erased\nkey enter");
    std::vector<uint8_t> end_with_c = screen();
    std::copy(start.begin(), start.end(), pc->video);
    Entry without = run("type AB\nwait 20\n" + AWAY + "shot typed\nkey enter");
    EXPECT_EQ(with_c.text, "AB");
    EXPECT_EQ(without.text, "AB");
    EXPECT_EQ(png("erased"), png("typed"));  // the caret where C began, C gone
    EXPECT_EQ(end_with_c, screen());

    // Backspace on an empty text does nothing; all characters can be taken back.
    std::copy(start.begin(), start.end(), pc->video);
    Entry none = run("key backspace\ntype XY\nkey backspace\nkey backspace\nkey backspace\n"
                     "key enter");
    EXPECT_EQ(none.text, "");
    std::vector<uint8_t> after_empty = screen();
    std::copy(start.begin(), start.end(), pc->video);
    destroy_keyboard(make_keyboard(letter_keyboard, 25, 195));
    EXPECT_EQ(after_empty, screen());  // only the folded box is left
}

TEST_F(EntryTest, LengthAndRightLimits) {
    struct Case {
        const char* what;
        std::string keys;
        int16_t max_length, right_limit;
        std::string text;
    };
    std::string many(45, 'K');
    std::vector<Case> cases = {
        // One place of the buffer is the terminating NUL.
        {"39 of 45 fit in 40", "type " + many, 40, 319, std::string(39, 'K')},
        // The pen after the caret must be at or left of the limit: after C it is at 32.
        {"right limit", "type ABCDE", 40, 30, "ABC"},
        {"right limit at the pen", "type ABCDE", 40, 32, "ABCD"},
        {"a buffer of one byte", "type AB", 1, 319, ""},
        {"full, then backspace makes room", "type ABCD\nkey backspace\ntype XY", 4, 319, "ABX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint_background();
        Entry e = run(c.keys + "\nkey enter", c.max_length, c.right_limit);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.text, c.text);
    }
}

// What the course tool reckons the answer strip takes is what the entry takes, the 39
// characters of the buffer and the right edge alike, wherever the prompt ends.
TEST_F(EntryTest, TheAnswerStripTakesWhatTheCourseToolReckons) {
    std::array<int, 256> widths{};
    for (int ch = 1; ch < 256; ++ch) {
        const char one[2] = {static_cast<char>(ch), 0};
        widths[static_cast<size_t>(ch)] = text_width(one);
    }
    const int caret = text_width(ENTRY_CARET);
    const std::string text(45, 'K');
    for (int prompt_width : {0, 100, 250, 290, 300, 305}) {
        SCOPED_TRACE(prompt_width);
        paint_background();
        script("wait 10\ntype " + text + "\nkey enter\nwait 1000\n");
        char buffer[ANSWER_BYTES];
        edit_text(buffer, ANSWER_BYTES, static_cast<int16_t>(answer_entry_x(prompt_width)), 60, 226,
                  static_cast<int16_t>(answer_right_limit(caret)));
        EXPECT_EQ(std::strlen(buffer), answer_characters_taken(text, prompt_width, caret, widths));
    }
}

TEST_F(EntryTest, KeysThatAreNotAllowedAndExtendedKeysAreIgnored) {
    struct Case {
        const char* what;
        std::string keys;
        int16_t result;
        std::string text;
    };
    std::vector<Case> cases = {
        {"digits, signs and extended keys",
         "type A1?b\nkey up\nkey f1\nkey home\ntype C\nkey enter", 0, "AbC"},
        {"tab is not allowed here", "type A\nkey tab\nkey enter", 0, "A"},
        {"escape ends the entry", "type XY\nkey esc\ntype Z", 27, "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint_background();
        Entry e = run(c.keys);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.text, c.text);
    }
    allow_key('\t');
    Entry e = run("type AB\nkey tab");
    EXPECT_EQ(e.result, 9);
    EXPECT_EQ(e.text, "AB");

    // Without escape among the extra keys its key on the screen does nothing either.
    allow_key(0);
    e = run(click_on(KEY_FOLD) + click_on(KEY_ESCAPE) + "shot after_escape\n" + click_on('Q') +
            click_on(KEY_ENTER));
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.text, "Q");
    // The pointer is back after the ignored key: the tip of its hand (entry 233) lies one row
    // below the click point.
    OnScreenKeyboard k = laid_out(letter_keyboard);
    Box escape = k.keys[2].box;
    ASSERT_EQ(k.keys[2].character, KEY_ESCAPE);
    EXPECT_EQ(
        rgb_at(png("after_escape"), (escape.x1 + escape.x2) / 2, (escape.y1 + escape.y2) / 2 - 1),
        (std::vector<uint8_t>{255, 158, 125}));
}

TEST_F(EntryTest, AnExtendedKeyWhoseScanCodeIsThatOfSpaceTypesNothing) {
    AltDAtTick alt_d(2);  // during the entry
    Entry e = run("type A\nwait 300\ntype B\nkey enter");
    EXPECT_GE(alt_d.ticks(), 2);
    EXPECT_EQ(e.text, "AB");  // space is allowed here, but no space was typed
}

TEST_F(EntryTest, ShiftKeyOnTheScreenShiftsOneLetter) {
    program_settings.case_mode = CaseMode::mixed;
    Box keyboard_box = {25, 102, 204, 195};
    Entry e = run(click_on(KEY_FOLD) + AWAY + "shot before\n" + click_on(KEY_SHIFT) + AWAY +
                  "shot shifted\n" + click_on('a') + AWAY + "shot after\n" + click_on('b') +
                  click_on(KEY_ENTER));
    EXPECT_EQ(e.text, "Ab");
    EXPECT_EQ(keyboard_state.shift_pending, 0);
    auto before = png("before"), shifted = png("shifted"), after = png("after");
    EXPECT_NE(region(shifted, keyboard_box), region(before, keyboard_box));
    EXPECT_EQ(region(after, keyboard_box), region(before, keyboard_box));  // small letters again

    // Shift clicked twice cancels itself.
    paint_background();
    e = run(click_on(KEY_SHIFT) + click_on(KEY_SHIFT) + click_on('c') + "key enter");
    EXPECT_EQ(e.text, "c");
}

TEST_F(EntryTest, PhysicalShiftShiftsTheNextKeyOnce) {
    program_settings.case_mode = CaseMode::mixed;
    struct Case {
        const char* what;
        std::string keys;
        std::string text;
    };
    std::vector<Case> cases = {
        {"press and release, then two letters", "shift down\nwait 10\nshift up\ntype ab", "Ab"},
        {"held for a long time toggles once", "shift down\nwait 400\nshift up\ntype ab", "Ab"},
        {"pressed twice cancels",
         "shift down\nwait 10\nshift up\nwait 10\nshift down\nwait 10\n"
         "shift up\ntype ab",
         "ab"},
        {"upper-case letters stay", "shift down\nwait 10\nshift up\ntype Bc", "Bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint_background();
        Entry e = run(c.keys + "\nkey enter");
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(keyboard_state.shift_pending, 0);
    }
    // A physical shift followed by a click on a letter.
    paint_background();
    Entry e = run("shift down\nwait 10\nshift up\nwait 10\n" + click_on(KEY_FOLD) + click_on('d') +
                  "key enter");
    EXPECT_EQ(e.text, "D");
}

}  // namespace
