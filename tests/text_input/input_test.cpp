// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_input/text_input_support.h"

namespace {

// The two pictures as the documentation draws them: '.' 0, '=' 228, '+' 229, 'X' 224.
const char* const CLICK_DRAWING[18] = {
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
const char* const CROSS_DRAWING[27] = {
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

int drawing_index(char c) {
    return c == '=' ? 228 : c == '+' ? 229 : c == 'X' ? 224 : 0;
}

class InputTest : public TextInputTest {
public:
    void SetUp() override {
        TextInputTest::SetUp();
        for (int i = 0; i < SCREEN_BYTES; ++i) pc->video[i] = static_cast<uint8_t>(i % 11 + 1);
    }

    // Every pixel of the picture at kit (x, y): rows y + 1 to y + h, the drawing's ink or the
    // screen as it was; the row y and the column x + w unchanged.
    void expect_picture(const char* const* drawing, int w, int h, int x, int y,
                        const std::vector<uint8_t>& before) {
        for (int r = 0; r <= h; ++r)
            for (int j = 0; j <= w; ++j) {
                int ky = y + h - r;
                int at = kit_row(ky) * 320 + x + j;
                int ink = r < h && j < w ? drawing_index(drawing[r][j]) : 0;
                ASSERT_EQ(pc->video[at], ink ? ink : before[at]) << "row " << r << " column " << j;
            }
    }
};

TEST_F(InputTest, IconsShowExactlyAsDrawnAndHideWithoutATrace) {
    std::vector<uint8_t> before = screen();
    Icon click = make_icon(&click_icon);
    set_icon_position(&click, 5, 180);
    show_icon(&click);
    EXPECT_EQ(click.visible, 1);
    expect_picture(CLICK_DRAWING, 44, 18, 5, 180, before);
    show_icon(&click);  // shown already: nothing
    expect_picture(CLICK_DRAWING, 44, 18, 5, 180, before);
    hide_icon(&click);
    EXPECT_EQ(click.visible, 0);
    EXPECT_EQ(screen(), before);
    hide_icon(&click);
    EXPECT_EQ(screen(), before);

    Icon* cross = make_cross_icon();
    set_icon_position(cross, 290, 0);
    show_icon(cross);
    expect_picture(CROSS_DRAWING, 27, 27, 290, 0, before);
    shot("cross_icon");
    destroy_icon(cross);  // hidden and released
    EXPECT_EQ(screen(), before);
}

TEST_F(InputTest, IconWithoutMemoryIsNotShown) {
    std::vector<uint8_t> before = screen();
    pc->set_heap_budget(pc->heap_used());
    Icon click = make_icon(&click_icon);
    show_icon(&click);
    EXPECT_EQ(click.visible, 0);
    EXPECT_EQ(screen(), before);
    destroy_icon(&click);
}

TEST(Clock, CountsHundredthsAcrossMidnight) {
    HeadlessOptions options;
    options.has_script = true;
    options.start_time_of_day_us = (23ull * 3600 + 59 * 60 + 59) * 1000000 + 500000;
    HeadlessMachine machine(options);
    MachineInUse in_use(machine);
    machine.append_script(parse_script("wait 100000"));
    start_clock();
    int32_t t0 = clock_ticks();
    EXPECT_LE(t0, 1);
    machine.advance(2000000);  // past midnight
    // The DOS time of day moves in BIOS ticks (about 5.5 hundredths each), and the BIOS day
    // of 0x1800B0 ticks is 16 hundredths short of the full day that is added at midnight.
    int32_t t1 = clock_ticks();
    EXPECT_NEAR(t1, 200 + 16, 6);
    machine.advance(1230000);
    int32_t t2 = clock_ticks();
    EXPECT_NEAR(t2 - t1, 123, 6);
}

TEST_F(InputTest, FlushKeysDropsEverythingWaiting) {
    script("wait 1000");
    pc->push_key('a');
    pc->push_extended_key(72);
    pc->push_key('b');
    flush_keys();
    EXPECT_FALSE(key_waiting());
}

// The DOS time of day, and with it clock_ticks, moves in BIOS ticks of about 55 ms.
constexpr int CLOCK_STEP_MS = 55;

class ClickWaitTest : public InputTest {
public:
    // Runs wait_for_click at (5, 180) against the script; the time it took in ms.
    int run(const std::string& text) {
        script(text + "\nwait 5000\n");
        uint64_t start = pc->elapsed_micros();
        wait_for_click(5, 180);
        return static_cast<int>((pc->elapsed_micros() - start) / 1000);
    }

    // A new machine set up as for a test of its own, so that each case starts at time 0.
    void fresh_machine() {
        TearDown();
        SetUp();
    }

    std::vector<uint8_t> png(const std::string& name) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(read_rgb_png((dir / (name + ".png")).string(), rgb, w, h)) << name;
        return rgb;
    }
};

TEST_F(ClickWaitTest, IconBlinksUntilSpaceAndLeavesNoTrace) {
    std::vector<uint8_t> before = screen();
    pc->push_key(' ');  // typed before the wait: thrown away
    int ms = run("wait 300\nshot shown\nwait 300\nshot hidden\nwait 200\nshot shown_again\n"
                 "type x\nkey up\nkey f1\nwait 800\ntype  ");
    // Space came at 1.6 s, in the fifth phase (shown), which ends at 1.9 s; each of the five
    // phases may last up to one clock step (55 ms) longer.
    EXPECT_GE(ms, 1890);
    EXPECT_LE(ms, 1920 + 5 * CLOCK_STEP_MS);
    EXPECT_EQ(screen(), before);
    // White at the top-left of the picture while it is shown, the screen's own colour while
    // it is hidden.
    size_t at = static_cast<size_t>((kit_row(198) * 320 + 5) * 3);
    EXPECT_EQ(png("shown")[at], 255);
    EXPECT_NE(png("hidden")[at], 255);
    EXPECT_EQ(png("shown_again")[at], 255);
}

TEST_F(ClickWaitTest, AnExtendedKeyWhoseScanCodeIsThatOfSpaceDoesNotEndIt) {
    AltDAtTick alt_d(4);  // 0.2 s into the wait
    int ms = run("wait 1600\nclick 100 100");
    EXPECT_GE(alt_d.ticks(), 4);
    // Not the end of the first phase (0.5 s): the click in the fifth phase (to 1.9 s) ends it.
    EXPECT_GE(ms, 1890);
    EXPECT_LE(ms, 1920 + 5 * CLOCK_STEP_MS);
}

TEST_F(ClickWaitTest, AClickIsNoticedAtTheEndOfItsPhase) {
    struct Case {
        const char* what;
        std::string script;
        int end_ms;
        int phases;  // phases up to its end, each up to one clock step longer
    };
    std::vector<Case> cases = {
        {"short click in the first shown phase", "wait 100\nclick 100 100", 500, 1},
        {"click in the hidden phase", "wait 560\nclick 100 100", 700, 2},
        {"held down across the phase end", "wait 450\npress\nwait 200\nrelease", 500, 1},
        {"space in the second shown phase", "wait 900\ntype  ", 1200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        int ms = run(c.script);
        EXPECT_GE(ms, c.end_ms - 10);
        EXPECT_LE(ms, c.end_ms + c.phases * CLOCK_STEP_MS + 10);
    }
}

}  // namespace
