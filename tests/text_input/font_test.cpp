// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "frame/fatal_error.h"
#include "text_input/text_input_support.h"

namespace {

using FontTest = TextInputTest;

// Checks that fonts load from PLF files, that damaged files and a full heap are refused with the
// right error code, and that characters, texts and saved glyph areas come out right on the screen.
// Tests write a font file or take the fixture's keyboard font, draw into video memory, and compare
// pixels, pen positions and widths with the fixture's own drawing and advances. Errors go through
// fatal_code_of, which turns a thrown FatalError into its code and gives -1 when the action
// returns normally. Case mode, letters and course options steer drawing and measuring, so they are
// set before each such call.
int16_t fatal_code_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const FatalError& e) {
        return e.code;
    }
    return -1;
}

// Draws one character on a screen filled with 9 and checks every pixel of the cell (and one
// pixel around it) against the fixture's drawing.
void expect_drawn_cell(const TextInputTest& t, int x, int y, int k, int width, int height) {
    for (int row = -1; row <= height; ++row) {
        for (int column = -1; column <= width; ++column) {
            // The loops run one pixel past the cell on every side. There ink is false, so the fill
            // value 9 must have survived.
            bool inside = row >= 0 && row < height && column >= 0 && column < width;
            bool ink = inside && test_font::ink(k, row, column, height);
            // Drawing rows count down from the top, while y grows upwards from the bottom of the
            // cell: with y 60 and height 9, row 0 is y 68 and row 8 is y 60.
            int kx = x + column, ky = y + height - 1 - row;
            ASSERT_EQ(t.pixel(kx, ky), ink ? 5 : 9)
                << "character " << k << " row " << row << " column " << column;
        }
    }
}

TEST_F(FontTest, LoadsBothSectionsAndAdvancesForEachCellShape) {
    program_settings.case_mode = CaseMode::mixed;
    struct Case {
        int width, height, char_count;
    };
    // The widths cover rows of one byte (7), two bytes (8 and 12) and three bytes (16). The cases
    // with 128 characters have no second glyph section.
    for (Case c : {Case{7, 9, 256}, Case{8, 10, 256}, Case{7, 9, 128}, Case{16, 12, 256},
                   Case{12, 7, 128}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.char_count);
        write_resource("T.PLF", test_font::make_plf({c.width, c.height, c.char_count}));
        Font* font = load_font("T.PLF");
        // A section holds 128 glyphs of width / 8 + 1 bytes a row. A 7x9 cell gives 1 * 9 * 128 =
        // 1152 bytes; an 8x10 cell gives 2 * 10 * 128 = 2560, since a width of exactly 8 already
        // takes the second byte.
        EXPECT_EQ(font->section_bytes, static_cast<uint32_t>((c.width / 8 + 1) * c.height * 128));
        EXPECT_EQ(font->cell[2], c.width - 1);
        EXPECT_EQ(font->cell[3], c.height - 1);
        EXPECT_EQ(font->glyphs_high != nullptr, c.char_count == 256);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(font->advances[k], k < c.char_count ? test_font::advance(k) : 0) << k;

        select_font(font);
        EXPECT_EQ(line_height(), c.height);
        // Codes from both halves, with the last of each (127 and 255). The screen is filled afresh
        // for each one, so ink from the character before cannot count.
        for (int k : {int('A'), int('q'), int('_'), 8, 127, 0x82, 0xE9, 255}) {
            std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
            int16_t pen = draw_char(40, 60, 5, static_cast<uint8_t>(k));
            if (k >= 128 && c.char_count < 256) {
                // No glyphs and no advance for the upper half: nothing drawn, pen stays.
                EXPECT_EQ(pen, 40);
                EXPECT_TRUE(std::all_of(pc->video, pc->video + SCREEN_BYTES,
                                        [](uint8_t v) { return v == 9; }));
                continue;
            }
            EXPECT_EQ(pen, 40 + test_font::advance(k));
            expect_drawn_cell(*this, 40, 60, k, c.width, c.height);
        }
        release_font(font);
    }
}

TEST_F(FontTest, RefusesMissingWrongAndShortFiles) {
    script("wait 100000");  // the fatal errors fade the screen
    std::vector<uint8_t> good = test_font::make_plf();
    // The cut points below follow the layout of the good file: 8 bytes of header, two sections of
    // 1152 bytes, then the advances. So 8 + 500 ends inside the first section and 8 + 1152 + 1000
    // inside the second.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> too_many = good;
    too_many[6] = 1;  // 257 characters
    too_many[7] = 1;
    std::vector<uint8_t> negative = good;
    negative[5] = 0xFF;  // max_x below 0
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t code;
    };
    std::vector<Case> cases = {
        {"wrong magic", test_font::make_plf({7, 9, 256, false}), 10},
        {"empty", {}, 10},
        {"header only", cut(8), 10},
        {"ends in the first section", cut(8 + 500), 10},
        {"ends in the second section", cut(8 + 1152 + 1000), 10},
        {"ends in the advances", cut(good.size() - 1), 10},
        {"more than 256 characters", too_many, 10},
        {"negative cell", negative, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_resource("BAD.PLF", c.bytes);
        EXPECT_EQ(fatal_code_of([] { load_font("BAD.PLF"); }), c.code);
    }
    // A file that is not there has its own code, 9, apart from the 10 of a file that is there but
    // cannot be used.
    EXPECT_EQ(fatal_code_of([] { load_font("NONE.PLF"); }), 9);
    // The fatal error fades the screen first.
    EXPECT_EQ(display_state.palette.faded, 1);
}

TEST_F(FontTest, NoHeapForAGlyphSectionIsError16) {
    script("wait 10000");
    // Only 1000 bytes are left to allocate. Code 16 tells this failure from a missing file (9) and
    // a bad one (10).
    pc->set_heap_budget(pc->heap_used() + 1000);
    EXPECT_EQ(fatal_code_of([] { load_font("BIG.PLF"); }), 16);
}

TEST_F(FontTest, UpperCaseModeDrawsAndMeasuresTheLanguagesCapitals) {
    select_font(font_state.keyboard);
    set_letters("abc\x82", "ABC\x90");  // e acute -> E acute (code page 850)
    std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
    program_settings.case_mode = CaseMode::upper;
    // The capitals A, B and C advance 21 together, but a, b and c only 18 (checked below in mixed
    // case), so measuring the wrong case would show.
    EXPECT_EQ(text_width("abc\x82"), 21 + test_font::advance(0x90));
    EXPECT_EQ(text_width("abc\x82"), text_width("ABC\x90"));
    draw_text(10, 50, 5, "a\x82");
    std::vector<uint8_t> lower = screen();
    std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
    draw_text(10, 50, 5, "A\x90");
    EXPECT_EQ(screen(), lower);
    EXPECT_EQ(draw_char(10, 50, 5, 'a'), 10 + test_font::advance('A'));
    // A character that is not a letter of the language stays itself.
    EXPECT_EQ(draw_char(10, 50, 5, 'x'), 10 + test_font::advance('x'));

    program_settings.case_mode = CaseMode::mixed;
    EXPECT_EQ(text_width("abc"), 18);
    EXPECT_EQ(text_width(""), 0);
    EXPECT_EQ(draw_char(10, 50, 5, 'a'), 10 + test_font::advance('a'));
}

// Where the course folds letters, ß (which has no capital) is drawn and measured as SS among
// capitals; in mixed case, in a course that does not fold letters and on a key it stays ß.
TEST_F(FontTest, SharpSIsWrittenSsAmongCapitalsWhereTheCourseFoldsLetters) {
    select_font(font_state.keyboard);
    set_letters("fu\xE1", "FU\xE1");
    program_settings.language_stem = "DEUTSCH";
    struct Case {
        CaseMode mode;
        bool fold;
        const char* drawn_as;
    };
    // Each text is drawn and measured under the case's settings, then compared with drawn_as. Only
    // upper case together with folding gives SS.
    for (const Case& c :
         {Case{CaseMode::upper, true, "FUSS"}, Case{CaseMode::upper, false, "FU\xE1"},
          Case{CaseMode::mixed, true, "fu\xE1"}}) {
        language_data.course_options.fold_letters = c.fold;
        program_settings.case_mode = c.mode;
        std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
        draw_text(10, 50, 5, "fu\xE1");
        const std::vector<uint8_t> drawn = screen();
        const int16_t width = text_width("fu\xE1");
        // The reference is drawn in mixed case without folding, so that drawn_as appears letter
        // for letter and is not converted itself.
        program_settings.case_mode = CaseMode::mixed;
        language_data.course_options.fold_letters = false;
        std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
        draw_text(10, 50, 5, c.drawn_as);
        EXPECT_EQ(drawn, screen()) << c.drawn_as;
        EXPECT_EQ(width, text_width(c.drawn_as)) << c.drawn_as;
    }
    language_data.course_options.fold_letters = true;
    program_settings.case_mode = CaseMode::upper;
    // draw_glyph_char keeps the sharp s even with upper case and folding both on, the settings
    // that make draw_text write SS.
    EXPECT_EQ(draw_glyph_char(10, 50, 5, '\xE1'), 10 + test_font::advance(0xE1));
    language_data.course_options.fold_letters = false;
    program_settings.language_stem.clear();
}

TEST_F(FontTest, TextsMatchConvertsInPlaceOnlyInUpperCaseMode) {
    struct Case {
        CaseMode mode;
        const char* a;
        const char* b;
        int16_t match;
        const char* a_after;
    };
    // The "hous" case shows that the first text is converted even when the two do not match. In
    // mixed case it stays as it was and the comparison is exact.
    for (Case c : {Case{CaseMode::upper, "house", "HOUSE", 1, "HOUSE"},
                   Case{CaseMode::upper, "hous", "HOUSE", 0, "HOUS"},
                   Case{CaseMode::upper, "h1", "H1", 1, "H1"},
                   Case{CaseMode::mixed, "house", "HOUSE", 0, "house"},
                   Case{CaseMode::mixed, "House", "House", 1, "House"}}) {
        SCOPED_TRACE(c.a);
        program_settings.case_mode = c.mode;
        // The texts are copied into writable arrays because texts_match may change them in place,
        // which a string literal does not allow.
        char a[40], b[40];
        std::strcpy(a, c.a);
        std::strcpy(b, c.b);
        EXPECT_EQ(texts_match(a, b), c.match);
        EXPECT_STREQ(a, c.a_after);
    }
}

TEST_F(FontTest, TextAcrossTheScreenEdgesIsClippedNotWrapped) {
    std::fill(pc->video, pc->video + SCREEN_BYTES, 9);
    // 'M' has ink in every one of its five columns and rows; its cell is at columns 315-321.
    draw_text(315, 195, 5, "MM");
    int inked = 0;
    // Ink that wrapped round would land left of column 316 or below row 3, so each inked pixel is
    // checked for both. The count afterwards makes sure that something was drawn at all.
    for (int row = 0; row < SCREEN_HEIGHT; ++row)
        for (int column = 0; column < SCREEN_WIDTH; ++column)
            if (pc->video[row * SCREEN_WIDTH + column] == 5) {
                ++inked;
                EXPECT_GE(column, 316);
                EXPECT_LE(row, 3);
            }
    EXPECT_GT(inked, 0);
}

TEST_F(FontTest, GlyphAreaCoversTheAdvanceAndTheRowAboveAndRestoresExactly) {
    // Neighbouring bytes differ and the pattern repeats every 251 bytes, not every 320, so an area
    // put back one pixel or one row off would not match.
    for (int i = 0; i < SCREEN_BYTES; ++i) pc->video[i] = static_cast<uint8_t>(i * 7 % 251);
    std::vector<uint8_t> before = screen();
    GlyphArea* area = save_glyph_area(100, 80, 'W');
    EXPECT_EQ(area->x1, 100);
    EXPECT_EQ(area->y1, 80);
    EXPECT_EQ(area->x2, 100 + test_font::advance('W'));
    EXPECT_EQ(area->y2, 80 + 10);
    draw_char(100, 80, 224, 'W');
    EXPECT_NE(screen(), before);
    // Restoring returns the left edge of the area, the x at which the character was drawn. It does
    // not release the area; that is a call of its own.
    EXPECT_EQ(restore_glyph_area(area), 100);
    EXPECT_EQ(screen(), before);
    release_glyph_area(area);

    script("wait 10000");
    // With the budget equal to what is in use, no further allocation can succeed.
    pc->set_heap_budget(pc->heap_used());
    EXPECT_EQ(fatal_code_of([] { save_glyph_area(0, 0, 'W'); }), 16);
}

}  // namespace
