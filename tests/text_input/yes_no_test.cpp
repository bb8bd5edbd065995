// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "display/display_state.h"
#include "display/palette.h"
#include "scenes/yes_no.h"
#include "text_input/text_input_support.h"

namespace {

class YesNoTest : public TextInputTest {
public:
    int16_t ask(const std::string& text) {
        script("wait 600\n" + text + "\nwait 2000\n");
        return ask_yes_no();
    }
};

// The keys of the small keyboard at (25, 195): yes at cell 2, no at cell 3 of the one row.
// Whether the screenshot pixel at byte offset at shows the interface red.
bool red_at(const std::vector<uint8_t>& rgb, size_t at) {
    const uint8_t* level = interface_colours[COLOUR_RED - INTERFACE_FIRST_ENTRY];
    for (int k = 0; k < 3; ++k)
        if (rgb[at + k] != uint8_t((level[k] << 2) | (level[k] >> 4))) return false;
    return true;
}

const std::string UNFOLD = "click 48 185\nwait 20\n";
const std::string CLICK_YES = "click 81 185\nwait 20\n";
const std::string CLICK_NO = "click 103 185\nwait 20\n";

TEST_F(YesNoTest, AnsweredByEitherLetterCaseOrByClick) {
    struct Case {
        const char* what;
        CaseMode mode;
        std::string input;
        int16_t answer;
    };
    std::vector<Case> cases = {
        {"y", CaseMode::upper, "type y", 1},
        {"Y", CaseMode::upper, "type Y", 1},
        {"n", CaseMode::upper, "type n", 0},
        {"N", CaseMode::upper, "type N", 0},
        {"n in mixed case", CaseMode::mixed, "type n", 0},
        {"Y in mixed case", CaseMode::mixed, "type Y", 1},
        {"click on yes", CaseMode::upper, UNFOLD + CLICK_YES, 1},
        {"click on no", CaseMode::upper, UNFOLD + CLICK_NO, 0},
        {"yes key while folded does nothing", CaseMode::upper, CLICK_YES + "type n", 0},
        {"other keys, extended keys and clicks beside change nothing", CaseMode::upper,
         "type xq1 ?\nkey up\nkey f1\nkey enter\nclick 150 100\nwait 20\n" + UNFOLD +
             "click 60 150\nwait 20\ntype y",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_settings.case_mode = c.mode;
        keyboard_state.unfolded = 0;
        set_entry(0, 0, 0, 0);  // lit again, as the next scene would leave it
        EXPECT_EQ(ask(c.input), c.answer);
        EXPECT_EQ(display_state.palette.faded, 1);
        const uint8_t* dac = pc->dac();
        EXPECT_TRUE(std::all_of(dac, dac + 768, [](uint8_t v) { return v == 0; }));
    }
}

TEST_F(YesNoTest, SameLetterForBothMeansYes) {
    set_message(46, "oui");
    set_message(47, "Ok");
    EXPECT_EQ(ask("type O"), 1);
}

TEST_F(YesNoTest, QuestionInRedInTheMiddleAndTheSmallKeyboard) {
    EXPECT_EQ(ask("shot question\n" + UNFOLD + "move 318 40\nwait 5\nshot unfolded\ntype n"), 0);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png((dir / "question.png").string(), rgb, w, h));
    // "QUIT (Y/N) ?" in upper-case mode: its red pixels lie between the centred pen
    // positions, on rows 95 to 104 of the big font.
    select_font(font_state.big);
    int width = text_width("Quit (y/n) ?");
    EXPECT_EQ(width, text_width("QUIT (Y/N) ?"));
    int left = (319 - width) / 2;
    int red = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            size_t at = static_cast<size_t>((kit_row(y) * 320 + x) * 3);
            if (red_at(rgb, at)) {
                ++red;
                EXPECT_GE(x, left);
                EXPECT_LT(x, left + width + 8);  // the last glyph may reach past its advance
                EXPECT_GE(y, 95);
                EXPECT_LE(y, 104);
            }
        }
    EXPECT_GT(red, 40);
    // The 'Q' as the big font draws it, at the left end.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 8; ++column) {
            size_t at = static_cast<size_t>((kit_row(95 + 9 - row) * 320 + left + column) * 3);
            EXPECT_EQ(red_at(rgb, at), test_font::ink('Q', row, column, 10))
                << row << "," << column;
        }
    // The folded box of the small keyboard at the top left; unfolded it ends at x 116.
    size_t corner = static_cast<size_t>((kit_row(174) * 320 + 25) * 3);
    EXPECT_EQ(rgb[corner], 255);
    EXPECT_EQ(rgb[corner + 1], 255);
    ASSERT_TRUE(read_rgb_png((dir / "unfolded.png").string(), rgb, w, h));
    size_t right = static_cast<size_t>((kit_row(174) * 320 + 116) * 3);
    EXPECT_EQ(rgb[right], 255);
    EXPECT_EQ(rgb[right + 1], 255);
}

}  // namespace

namespace {

TEST_F(YesNoTest, KeysTypedBeforeTheQuestionAreDiscarded) {
    // The yes typed while the screen fades out is flushed; only the later no counts.
    script("type y\nwait 600\ntype n\nwait 2000\n");
    EXPECT_EQ(ask_yes_no(), 0);
}

TEST_F(YesNoTest, TheScanCodeOfAnExtendedKeyIsNeverTakenAsALetter) {
    // The up key comes as 0 and 72, the code of 'H'.
    set_message(46, "Hai");
    set_message(47, "Iie");
    EXPECT_EQ(ask("key up\nwait 100\ntype i"), 0);
}

TEST_F(YesNoTest, InMixedCaseTheLettersStandAsTheMessagesGiveThem) {
    program_settings.case_mode = CaseMode::mixed;
    EXPECT_EQ(ask("move 318 40\nwait 5\nshot question\ntype Y"), 1);  // the pointer aside
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png((dir / "question.png").string(), rgb, w, h));
    // What the question should look like, drawn alone on a black screen.
    std::memset(pc->video, 0, SCREEN_BYTES);
    select_font(font_state.big);
    const char* expected = "Quit (y/n) ?";
    ASSERT_NE(text_width(expected), text_width("Quit (Y/N) ?"));
    draw_text(static_cast<int16_t>((319 - text_width(expected)) / 2), 95, COLOUR_RED, expected);
    int differences = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 0; x < 320; ++x) {
            size_t at = static_cast<size_t>((kit_row(y) * 320 + x) * 3);
            bool red_shown = red_at(rgb, at);
            bool red_drawn = pc->video[kit_row(y) * 320 + x] == COLOUR_RED;
            if (red_shown != red_drawn) ++differences;
        }
    EXPECT_EQ(differences, 0);
}

}  // namespace
