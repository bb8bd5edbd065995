// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL machine over a real X server: a private Xvfb is started for these tests, the window
// is captured with ImageMagick's import, and mouse and keyboard come from xdotool.
#include "platform/sdl_machine.h"
#include "support/disk_audio.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void pump_for_ms(uint64_t ms) {
    uint64_t end = pc->micros() + ms * 1000;
    while (pc->micros() < end) {}
}

// Pumps until the condition holds or a second and a half has passed.
template <typename Condition>
bool pump_until(Condition condition) {
    uint64_t end = pc->micros() + 1500000;
    while (pc->micros() < end)
        if (condition()) return true;
    return false;
}

struct KeyCase {
    const char* xdotool;
    std::vector<int> codes;
};

// A machine with its window open, the current machine while it lives.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_server_running()) GTEST_FAIL() << "Xvfb is not available";
        if (!tool_exists("xdotool") || !tool_exists("import"))
            GTEST_FAIL() << "xdotool or import missing";
    }

    void open(SdlOptions options = {}) {
        in_use_.reset();
        machine_ = std::make_unique<SdlMachine>(options);
        in_use_ = std::make_unique<MachineInUse>(*machine_);
        pc->set_video_mode(VIDEO_MODE_VGA);
        ASSERT_EQ(pc->video_mode(), VIDEO_MODE_VGA) << pc->display_error();
        window_id_ = run_output("timeout 5 xdotool search --sync --onlyvisible --name Parlaso");
        ASSERT_FALSE(window_id_.empty());
        pump_for_ms(100);
    }
    Image capture(const std::string& what) {
        pump_for_ms(100);
        Image image;
        if (!capture_window(what, image)) ADD_FAILURE() << "no capture of " << what;
        return image;
    }
    void focus_and_point(int x, int y) {
        ASSERT_TRUE(run("xdotool mousemove --window " + window_id_ + " " + std::to_string(x) + " " +
                        std::to_string(y) + " windowfocus --sync " + window_id_));
        pump_for_ms(50);
    }
    // The keys that have arrived; waits up to 3 s for `expected` of them (a loaded machine
    // delivers X events late), then 100 ms more for any that should not be there.
    std::vector<int> read_keys(size_t expected = 0) {
        std::vector<int> codes;
        for (int waited = 0; waited < 3000 && codes.size() < expected; waited += 20) {
            pump_for_ms(20);
            while (pc->key_waiting()) codes.push_back(pc->read_key());
        }
        pump_for_ms(100);
        while (pc->key_waiting()) codes.push_back(pc->read_key());
        return codes;
    }
    // xdotool lends a key for a character the layout lacks only for a moment; on a loaded
    // machine the window may look the key up after it was given back and see nothing. Such a
    // lost key is typed again (never a wrong one: a wrong code fails at once).
    void expect_typed(const std::vector<KeyCase>& cases) {
        for (const KeyCase& c : cases) {
            std::vector<int> got;
            for (int attempt = 0; attempt < 3 && got.empty(); ++attempt) {
                ASSERT_TRUE(run_pumping(std::string("xdotool ") + c.xdotool));
                got = read_keys(c.codes.size());
            }
            EXPECT_EQ(got, c.codes) << c.xdotool;
        }
    }

    std::unique_ptr<SdlMachine> machine_;
    std::unique_ptr<MachineInUse> in_use_;  // goes before the machine
    std::string window_id_;
};

// ---- geometry ------------------------------------------------------------------------------

// What the desktop reads off the window: the class that the menu entry's StartupWMClass names,
// the program's icon, and the smallest size, kept once the renderer is made.
TEST_F(WindowTest, TheWindowCarriesItsClassIconAndMinimumSize) {
    if (!tool_exists("xprop")) GTEST_FAIL() << "xprop missing";
    open();
    EXPECT_EQ(run_output("xprop -id " + window_id_ + " WM_CLASS"),
              "WM_CLASS(STRING) = \"parlaso\", \"parlaso\"");
    const std::string icon = run_output("xprop -id " + window_id_ + " _NET_WM_ICON | head -1");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon;
    const std::string hints = run_output("xprop -id " + window_id_ + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 320 by 240"), std::string::npos) << hints;
}

TEST(SdlGeometry, ScreenKeepsFourToThreeInAnyWindow) {
    struct Case {
        int w, h;
        ViewRect want;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {800, 1000, {0, 200, 800, 600}},
        {321, 240, {0, 0, 320, 240}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewRect r = letterbox_4_3(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
    int w = 0, h = 0;
    window_size_for_scale(3, w, h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
}

TEST(SdlGeometry, WindowPointsBecomeKitPointsClampedToTheScreen) {
    ViewRect view{240, 0, 1440, 1080};  // a 1920 x 1080 full screen
    struct Case {
        int wx, wy, kx, ky;
    } cases[] = {
        {240, 0, 0, 199},                         // top-left pixel of the picture
        {240 + 1439, 1079, 319, 0},               // bottom-right
        {240 + 450 + 2, 270 + 3, 100, 199 - 50},  // 4.5 x 5.4 window points per pixel
        {10, 500, 0, 199 - 92},                   // in the left bar
        {1900, -20, 319, 199},                    // right bar, above the window
        {1000, 5000, 168, 0},
    };
    for (const Case& c : cases) {
        int kx = -1, ky = -1;
        window_to_kit(view, c.wx, c.wy, kx, ky);
        EXPECT_EQ(kx, c.kx) << c.wx << "," << c.wy;
        EXPECT_EQ(ky, c.ky) << c.wx << "," << c.wy;
    }
}

// ---- no display ----------------------------------------------------------------------------

TEST(SdlMachineNoDisplay, VgaModeFailsWithAReason) {
    std::string saved_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    std::string saved_driver = getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "";
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    {
        SdlMachine m;
        MachineInUse in_use(m);
        m.set_video_mode(VIDEO_MODE_VGA);
        EXPECT_EQ(m.video_mode(), VIDEO_MODE_TEXT);
        EXPECT_FALSE(m.display_error().empty());
        // The machine still runs without its window: the clock moves, no input comes.
        uint64_t t = m.micros();
        EXPECT_FALSE(m.key_waiting());
        EXPECT_GE(m.micros(), t);
    }
    if (!saved_display.empty()) setenv("DISPLAY", saved_display.c_str(), 1);
    if (!saved_driver.empty()) setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
}

// ---- the picture ---------------------------------------------------------------------------

// Top half: one-pixel columns alternating white and a dark green; bottom half: blue on the
// left, red on the right.
void draw_pattern(Machine& m) {
    const uint8_t dac[] = {0, 0, 0, 63, 63, 63, 1, 32, 0, 63, 0, 0, 0, 0, 63};
    m.dac_write(0, dac, sizeof dac);
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        for (int col = 0; col < SCREEN_WIDTH; ++col) {
            uint8_t c = row < 100 ? static_cast<uint8_t>(1 + col % 2) : (col < 160 ? 4 : 3);
            m.video_to_write()[row * SCREEN_WIDTH + col] = c;
        }
    }
}

TEST_F(WindowTest, ShowsTheScreenCrisplyAtFourToThreeThroughTheDac) {
    open();
    int w = 0, h = 0;
    machine_->window_size(w, h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    draw_pattern(*pc);
    Image image = capture(window_id_);
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);
    const uint32_t white = expanded(63, 63, 63), green = expanded(1, 32, 0);
    const uint32_t red = expanded(63, 0, 0), blue = expanded(0, 0, 63);
    // Every window column of the top half is exactly its screen column's colour: three
    // window pixels per screen pixel, hard edges.
    int wrong = 0;
    for (int x = 0; x < 960; ++x)
        for (int y : {10, 180, 340})
            if (image.at(x, y) != (x / 3 % 2 == 0 ? white : green)) ++wrong;
    EXPECT_EQ(wrong, 0);
    // 200 rows fill 720 window rows: the split at row 100 lies at window row 360.
    EXPECT_NE(image.at(30, 355), blue);
    EXPECT_EQ(image.at(30, 366), blue);
    EXPECT_EQ(image.at(30, 719), blue);
    EXPECT_EQ(image.at(3 * 160 + 1, 600), red);
    EXPECT_EQ(image.at(3 * 159 + 1, 600), blue);

    // A change shows up on the next retrace without anything else happening.
    for (int i = 100 * SCREEN_WIDTH; i < SCREEN_BYTES; ++i) pc->video_to_write()[i] = 1;
    pc->wait_retrace();
    pc->wait_retrace();
    Image after = capture(window_id_);
    ASSERT_EQ(after.width, 960);
    EXPECT_EQ(after.at(30, 600), white);
}

// In a window of another shape the picture keeps 4:3 between black bars.
TEST_F(WindowTest, LetterboxesAWindowOfAnotherShape) {
    open();
    draw_pattern(*pc);
    ASSERT_TRUE(
        run("xdotool windowmove " + window_id_ + " 0 0 windowsize " + window_id_ + " 1200 720"));
    EXPECT_TRUE(pump_until([&] {
        int w = 0, h = 0;
        machine_->window_size(w, h);
        return w == 1200 && h == 720;
    }));
    Image image = capture(window_id_);
    ASSERT_EQ(image.width, 1200);
    ASSERT_EQ(image.height, 720);
    // 960 x 720 from x 120: black columns 0-119 and 1080-1199.
    EXPECT_EQ(image.at(60, 600), 0u);
    EXPECT_EQ(image.at(1140, 600), 0u);
    EXPECT_EQ(image.at(125, 600), expanded(0, 0, 63));
    EXPECT_EQ(image.at(1075, 600), expanded(63, 0, 0));
    EXPECT_EQ(image.at(120 + 3 * 10 + 1, 100), expanded(63, 63, 63));
    EXPECT_EQ(image.at(120 + 3 * 11 + 1, 100), expanded(1, 32, 0));
    // And the system mouse maps through the same rectangle: window (421, 181) is screen
    // column 100, row 50.
    ASSERT_TRUE(run("xdotool mousemove --window " + window_id_ + " 421 181"));
    EXPECT_TRUE(pump_until([&] {
        int16_t x, y;
        uint16_t b;
        pc->read_mouse(x, y, b);
        return x == 100 - Machine::CLICK_DX && y == 149 - Machine::CLICK_DY;
    }));
}

// At window sizes that are whole multiples of the screen and ones that are not, drawn by the
// software renderer and by OpenGL: the picture keeps 4:3 between black bars, the middle of
// every screen pixel shows that pixel's colour, and only the seams between pixels mix (a
// smooth scale would mix nearly every window pixel of alternating columns).
TEST_F(WindowTest, StaysCrispAndFourToThreeAtAnySize) {
    struct Case {
        const char* driver;
        int w, h;
        ViewRect view;
    } cases[] = {
        {"", 1000, 750, {0, 0, 1000, 750}},       {"", 1100, 700, {83, 0, 933, 700}},
        {"", 640, 800, {0, 160, 640, 480}},       {"opengl", 1100, 700, {83, 0, 933, 700}},
        {"opengl", 640, 800, {0, 160, 640, 480}},
    };
    const uint32_t white = expanded(63, 63, 63), green = expanded(1, 32, 0);
    const uint32_t red = expanded(63, 0, 0), blue = expanded(0, 0, 63);
    for (const Case& c : cases) {
        std::string label = std::string(*c.driver ? c.driver : "chosen") + " " +
                            std::to_string(c.w) + "x" + std::to_string(c.h);
        if (*c.driver)
            setenv("SDL_RENDER_DRIVER", c.driver, 1);
        else
            unsetenv("SDL_RENDER_DRIVER");
        open();
        unsetenv("SDL_RENDER_DRIVER");
        draw_pattern(*pc);
        ASSERT_TRUE(run("xdotool windowmove " + window_id_ + " 0 0 windowsize " + window_id_ + " " +
                        std::to_string(c.w) + " " + std::to_string(c.h)));
        EXPECT_TRUE(pump_until([&] {
            int w = 0, h = 0;
            machine_->window_size(w, h);
            return w == c.w && h == c.h;
        })) << label;
        Image image = capture(window_id_);
        ASSERT_EQ(image.width, c.w) << label;
        ASSERT_EQ(image.height, c.h) << label;
        const ViewRect& v = c.view;
        auto window_x = [&](int column) {
            return v.x + (2 * column + 1) * v.w / (2 * SCREEN_WIDTH);
        };
        auto window_y = [&](int row) { return v.y + (2 * row + 1) * v.h / (2 * SCREEN_HEIGHT); };
        int wrong = 0, mixed = 0;
        for (int column = 0; column < SCREEN_WIDTH; ++column)
            if (image.at(window_x(column), window_y(50)) != (column % 2 ? green : white)) ++wrong;
        for (int x = v.x; x < v.x + v.w; ++x) {
            uint32_t colour = image.at(x, window_y(50));
            if (colour != white && colour != green) ++mixed;
        }
        EXPECT_EQ(wrong, 0) << label;
        EXPECT_LE(mixed, 2 * (SCREEN_WIDTH - 1)) << label;
        // The picture's edges lie where 4:3 puts them; black beyond them.
        EXPECT_EQ(image.at(v.x, window_y(150)), blue) << label;
        EXPECT_EQ(image.at(v.x + v.w - 1, window_y(150)), red) << label;
        EXPECT_EQ(image.at(window_x(159), window_y(150)), blue) << label;
        EXPECT_EQ(image.at(window_x(160), window_y(150)), red) << label;
        EXPECT_EQ(image.at(window_x(0), v.y), white) << label;
        EXPECT_EQ(image.at(window_x(0), v.y + v.h - 1), blue) << label;
        if (v.x > 0) {
            EXPECT_EQ(image.at(v.x - 1, c.h / 2), 0u) << label;
            EXPECT_EQ(image.at(v.x + v.w, c.h / 2), 0u) << label;
        }
        if (v.y > 0) {
            EXPECT_EQ(image.at(c.w / 2, v.y - 1), 0u) << label;
            EXPECT_EQ(image.at(c.w / 2, v.y + v.h), 0u) << label;
        }
    }
}

TEST_F(WindowTest, F11AndAltEnterSwitchFullScreen) {
    open();
    focus_and_point(480, 360);
    ASSERT_TRUE(run("xdotool key F11"));
    EXPECT_TRUE(pump_until([&] { return machine_->fullscreen(); }));
    ASSERT_TRUE(run("xdotool key alt+Return"));
    EXPECT_TRUE(pump_until([&] { return !machine_->fullscreen(); }));
    // Neither switch reaches the program as a key.
    EXPECT_EQ(read_keys(), std::vector<int>{});

    machine_.reset();
    SdlOptions options;
    options.fullscreen = true;
    open(options);
    EXPECT_TRUE(machine_->fullscreen());
}

// ---- the mouse -----------------------------------------------------------------------------

TEST_F(WindowTest, SystemMouseIsTheClickPoint) {
    open();
    auto pointer_is = [&](int x, int y) {
        return pump_until([&] {
            int16_t px, py;
            uint16_t b;
            pc->read_mouse(px, py, b);
            return px == x && py == y;
        });
    };
    // Window (301, 181) is screen column 100, row 50: kit (100, 149), so the pointer sits
    // at (63, 157).
    focus_and_point(301, 181);
    EXPECT_TRUE(pointer_is(63, 157));
    // Within the start-up limits the pointer stops at the edge.
    pc->set_pointer_limits(0, 32, 281, 199);
    focus_and_point(959, 719);
    EXPECT_TRUE(pointer_is(281, 32));
    focus_and_point(301, 181);
    EXPECT_TRUE(pointer_is(63, 157));

    int16_t x, y;
    uint16_t buttons = 0;
    ASSERT_TRUE(run("xdotool mousedown 1"));
    EXPECT_TRUE(pump_until([&] {
        pc->read_mouse(x, y, buttons);
        return buttons == 1;
    }));
    ASSERT_TRUE(run("xdotool mouseup 1"));
    EXPECT_TRUE(pump_until([&] {
        pc->read_mouse(x, y, buttons);
        return buttons == 0;
    }));

    // A quick click whose press and release arrive in one pump is still seen by a later
    // read, even when a clock read pumped first.
    ASSERT_TRUE(run("xdotool click 3"));
    usleep(50000);
    pc->micros();
    pc->read_mouse(x, y, buttons);
    EXPECT_EQ(buttons, 2);
    EXPECT_TRUE(pump_until([&] {
        pc->read_mouse(x, y, buttons);
        return buttons == 0;
    }));
}

// ---- the keyboard --------------------------------------------------------------------------

TEST_F(WindowTest, TypedKeysArriveAsPcCodes) {
    run("setxkbmap us");
    open();
    focus_and_point(480, 360);
    // xdotool types a character that the layout lacks (é, ü) by lending it a spare key.
    const std::vector<KeyCase> cases = {
        {"type 'aB 1'", {'a', 'B', ' ', '1'}},
        {"type 'é'", {130}},
        {"type 'ü'", {129}},
        {"type '€x'", {'x'}},  // code page 850 has no euro sign
        {"key Return Escape BackSpace Tab space KP_Enter", {13, 27, 8, 9, 32, 13}},
        {"key Up Down Left Right Home End Prior",
         {0, 72, 0, 80, 0, 75, 0, 77, 0, 71, 0, 79, 0, 73}},
        {"key Next Insert Delete F1 F10", {0, 81, 0, 82, 0, 83, 0, 59, 0, 68}},
    };
    expect_typed(cases);
    ASSERT_TRUE(run("xdotool keydown Shift_R"));
    EXPECT_TRUE(pump_until([] { return pc->shift_down(); }));
    ASSERT_TRUE(run("xdotool keyup Shift_R"));
    EXPECT_TRUE(pump_until([] { return !pc->shift_down(); }));
}

// With a Spanish keyboard: dead keys compose, the ñ key types ñ.
TEST_F(WindowTest, DeadKeysAndNationalKeysType) {
    if (!tool_exists("setxkbmap")) GTEST_FAIL() << "setxkbmap missing";
    ASSERT_TRUE(run("setxkbmap es"));
    open();
    focus_and_point(480, 360);
    const std::vector<KeyCase> cases = {
        {"type 'ñç'", {164, 135}},
        {"key shift+ntilde", {165}},
        {"key dead_acute e dead_diaeresis u dead_grave a dead_acute E", {130, 129, 133, 144}},
    };
    expect_typed(cases);
    run("setxkbmap us");
}

// ---- closing -------------------------------------------------------------------------------

TEST_F(WindowTest, ClosingEndsTheRunOnce) {
    open();
    // The window system's quit request (SDL turns a termination signal into the same one).
    kill(getpid(), SIGTERM);
    bool thrown = false;
    try {
        pump_for_ms(500);
    } catch (const WindowClosed&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    // The program goes on to its farewell: later pumps do not throw again.
    EXPECT_NO_THROW(pump_for_ms(20));
    pc->set_video_mode(VIDEO_MODE_TEXT);
    EXPECT_EQ(run_output("xdotool search --onlyvisible --name Parlaso"), "");
}

// ---- time ----------------------------------------------------------------------------------

uint64_t own_cpu_jiffies() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= stat.size(); ++i) {
        if (i == stat.size() || stat[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += stat[i];
        }
    }
    // utime and stime are fields 14 and 15 of the line; fields[0] is field 3.
    return std::stoull(fields[11]) + std::stoull(fields[12]);
}

// A wait for a click costs almost no processor time. PARLASO_POLL_SECONDS makes it longer
// for a measurement by hand.
TEST_F(WindowTest, PollingLoopGivesTheProcessorAway) {
    open();
    draw_pattern(*pc);
    pump_for_ms(100);
    int seconds = getenv("PARLASO_POLL_SECONDS") ? std::atoi(getenv("PARLASO_POLL_SECONDS")) : 2;
    if (seconds < 1) seconds = 1;
    long hz = sysconf(_SC_CLK_TCK);
    uint64_t start_cpu = own_cpu_jiffies();
    uint64_t start = pc->micros();
    uint64_t end = start + static_cast<uint64_t>(seconds) * 1000000;
    uint64_t polls = 0;
    int16_t x, y;
    uint16_t buttons;
    while (pc->micros() < end) {
        pc->time_of_day();
        pc->read_mouse(x, y, buttons);
        pc->key_waiting();
        ++polls;
    }
    uint64_t cpu = own_cpu_jiffies() - start_cpu;
    double share = 100.0 * static_cast<double>(cpu) / static_cast<double>(hz) / seconds;
    std::printf("polling for %d s: %llu polls, %.2f %% of one core\n", seconds,
                static_cast<unsigned long long>(polls), share);
    // A loop that spun would take the whole core; how little a wait costs is measured by
    // scripts/perf.sh, which a loaded machine or a sanitizer build cannot upset.
    EXPECT_LT(share, 25.0);
    // Still polling often enough to notice a click at once.
    EXPECT_GT(polls, static_cast<uint64_t>(seconds) * 40);
}

// A program that only polls the mouse and the keyboard lets the machine sleep until an event;
// a screen it changed meanwhile is still shown, without a read of the clock.
TEST_F(WindowTest, AChangeIsShownWhileTheProgramPollsOnlyInput) {
    open();
    draw_pattern(*pc);
    int16_t x, y;
    uint16_t buttons;
    auto poll_input_for_ms = [&](uint64_t ms) {
        uint64_t end = pc->elapsed_micros() + ms * 1000;
        while (pc->elapsed_micros() < end) {
            pc->read_mouse(x, y, buttons);
            pc->key_waiting();
        }
    };
    poll_input_for_ms(300);
    std::memset(pc->video_to_write(), 3, SCREEN_BYTES);
    poll_input_for_ms(300);
    Image image;
    ASSERT_TRUE(capture_window(window_id_, image));
    EXPECT_EQ(image.at(100, 100), expanded(63, 0, 0));
    EXPECT_EQ(image.at(900, 700), expanded(63, 0, 0));
}

TEST_F(WindowTest, RetraceWaitsEndOnTheSeventiethsOfASecond) {
    open();
    uint64_t start = pc->micros();
    for (int i = 0; i < 35; ++i) pc->wait_retrace();
    uint64_t elapsed = pc->micros() - start;
    // Half a second, give or take one period and the scheduler.
    EXPECT_GE(elapsed, 480000u);
    EXPECT_LT(elapsed, 540000u);

    // Asked for shortly before a retrace by a program that polls (so the pumps nap), the
    // wait ends at that retrace, not at the one after.
    int late = 0;
    for (int lead_us = 300; lead_us <= 4000; lead_us += 300) {
        pump_for_ms(60);
        uint64_t boundary = (pc->elapsed_micros() * 70 / 1000000 + 2) * 1000000 / 70;
        while (pc->micros() + static_cast<uint64_t>(lead_us) < boundary) {}
        uint64_t asked = pc->elapsed_micros();
        uint64_t next = (asked * 70 / 1000000 + 1) * 1000000 / 70;
        pc->wait_retrace();
        // A lost retrace costs a whole period (14.3 ms); a busy scheduler a little.
        if (pc->elapsed_micros() >= next + 5000) ++late;
    }
    // A lost retrace would make nearly every one of the 13 waits late; a loaded machine may
    // make one or two late by itself.
    EXPECT_LE(late, 2);
}

// ---- timer ticks -----------------------------------------------------------------------------

struct TickLog {
    int calls = 0;
    uint64_t longest_read_us = 0;
} tick_log;

void timed_handler() {
    ++tick_log.calls;
    uint64_t before = pc->elapsed_micros();
    pc->bios_ticks();
    pc->timer_counter();
    tick_log.longest_read_us = std::max(tick_log.longest_read_us, pc->elapsed_micros() - before);
}

TEST(SdlMachineTicks, HandlersRunAtTheirTicksAndReadTheClockAtOnce) {
    SdlMachine m;
    MachineInUse in_use(m);
    tick_log = {};
    m.add_tick_handler(timed_handler);
    uint64_t end = m.elapsed_micros() + 1000000;
    while (m.elapsed_micros() < end) m.key_waiting();
    m.remove_tick_handler(timed_handler);
    // 18.2 ticks a second: none is slept through while the program only polls the keyboard.
    EXPECT_GE(tick_log.calls, 16);
    EXPECT_LE(tick_log.calls, 19);
    // A handler that reads the clock (to wait for a moment within its tick) gets it at once,
    // not at the next tick 55 ms later.
    EXPECT_LT(tick_log.longest_read_us, 25000u);
}

// ---- the speaker ---------------------------------------------------------------------------

template <typename Play>
std::vector<int16_t> played_sound(const std::string& name, Play play) {
    return played_through_disk_audio(scratch(name), play);
}

TEST(SdlSpeaker, PlaysASquareWaveOfTheTone) {
    std::vector<int16_t> samples = played_sound("speaker.raw", [](SdlMachine& m) {
        m.speaker_on(1193);  // 1000 Hz
        EXPECT_TRUE(m.sound_open());
        EXPECT_EQ(m.tone_hz(), 1000u);
        pump_for_ms(400);
        m.speaker_off();
        pump_for_ms(100);
    });
    // Count the wave's rising edges in its first 0.25 s.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;
    ASSERT_GT(samples.size(), first + 12000);
    int rising = 0;
    for (size_t i = first + 1; i < first + 12000; ++i) {
        EXPECT_TRUE(samples[i] == SPEAKER_AMPLITUDE || samples[i] == -SPEAKER_AMPLITUDE) << i;
        if (samples[i] > 0 && samples[i - 1] < 0) ++rising;
    }
    EXPECT_NEAR(rising, 250, 2);
}

// The sound card's recording is added to the speaker's wave in one stream: a steady level of
// 3000 lifts the square wave by 3000 while it plays, and no longer.
TEST(SdlSpeaker, MixesARecordingIntoTheSquareWave) {
    std::vector<int16_t> samples = played_sound("mixed.raw", [](SdlMachine& m) {
        m.speaker_on(1193);
        pump_for_ms(100);
        m.play_sound("steady", std::vector<int16_t>(16000, 3000), 16000);
        EXPECT_TRUE(m.sound_playing());
        pump_for_ms(300);
        m.stop_sound();
        pump_for_ms(200);
        m.speaker_off();
    });
    size_t mixed = 0, plain_after = 0, other = 0;
    for (int16_t v : samples) {
        if (v == SPEAKER_AMPLITUDE + 3000 || v == 3000 - SPEAKER_AMPLITUDE) {
            ++mixed;
        } else if (v == SPEAKER_AMPLITUDE || v == -SPEAKER_AMPLITUDE) {
            if (mixed > 0) ++plain_after;
        } else if (v != 0) {
            ++other;
        }
    }
    // About 0.3 s mixed, then the wave alone for about 0.2 s.
    EXPECT_GT(mixed, 9000u);
    EXPECT_LT(mixed, 20000u);
    EXPECT_GT(plain_after, 4000u);
    EXPECT_EQ(other, 0u);
}

TEST(SdlSpeaker, StaysSilentWhenNoSoundDeviceOpens) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SdlMachine m;
        MachineInUse in_use(m);
        EXPECT_NO_THROW(m.speaker_on(2000));
        EXPECT_FALSE(m.sound_open());
        m.speaker_off();
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
