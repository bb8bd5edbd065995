// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "platform/headless_machine.h"
#include "platform/screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A machine that runs the given script.
HeadlessOptions with_script(const std::string& text) {
    HeadlessOptions options;
    options.has_script = true;
    options.script = parse_script(text);
    return options;
}

struct MachineFixture : ::testing::Test {
    HeadlessMachine machine;
    MachineInUse in_use{machine};
    MachineFixture() : machine(scripted()) {}
    static HeadlessOptions scripted() { return with_script("wait 100000\n"); }
};

using VirtualTime = MachineFixture;

TEST_F(VirtualTime, EveryPumpIsOneMillisecondAndRetracesAreOneFrameApart) {
    uint64_t t0 = machine.micros();
    uint64_t t1 = machine.micros();
    EXPECT_EQ(t1 - t0, 1000u);
    std::vector<uint64_t> starts;
    for (int i = 0; i < 71; ++i) {
        machine.wait_retrace();
        starts.push_back(machine.elapsed_micros());
    }
    // Each retrace wait ends on the next 1/70 s boundary (plus the pump after it).
    for (size_t i = 1; i < starts.size(); ++i) {
        uint64_t gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, 14285u);
        EXPECT_LE(gap, 14286u + 1000u);
    }
    machine.wait_retrace();
    EXPECT_TRUE(machine.in_retrace());
    machine.micros();
    EXPECT_FALSE(machine.in_retrace());
}

TEST_F(VirtualTime, ClockViewsAgree) {
    // The machine starts at 09:00:00.00.
    DosTime t = machine.time_of_day();
    EXPECT_EQ(t.hours, 9);
    EXPECT_EQ(t.minutes, 0);
    machine.advance(60ull * 1000000);
    t = machine.time_of_day();
    EXPECT_EQ(t.minutes, 1);
    uint32_t ticks = machine.bios_ticks();
    // 9:01:00.055 is 32460.055 s after midnight: that many seconds of 1193182 clocks in ticks
    // of 65536.
    EXPECT_EQ(ticks, static_cast<uint32_t>(32460055ull * 1193182 / 1000 / 65536));
    uint16_t c0 = machine.timer_counter();
    uint16_t c1 = machine.timer_counter();
    // One pump is 1 ms: the counter falls by about 1193 clocks.
    EXPECT_NEAR(static_cast<int>(static_cast<uint16_t>(c0 - c1)), 1193, 2);
}

TEST(MidnightClock, TicksStartAgainAfterMidnight) {
    HeadlessOptions options = with_script("wait 100000\n");
    options.start_time_of_day_us = 86400ull * 1000000 - 500000;  // half a second before midnight
    HeadlessMachine machine(options);
    EXPECT_GT(machine.bios_ticks(), TICKS_PER_DAY - 20);
    machine.advance(1000000);
    EXPECT_LT(machine.bios_ticks(), 20u);
    EXPECT_EQ(machine.time_of_day().hours, 0);
    // One roll-over only: from here the count only grows.
    uint32_t last = machine.bios_ticks();
    for (int i = 0; i < 2000; ++i) {
        uint32_t now = machine.bios_ticks();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST(MidnightClock, DosTimeMovesWithTheTicks) {
    HeadlessOptions options = with_script("wait 100000\n");
    HeadlessMachine machine(options);
    // The DOS time of day follows the BIOS count: it changes about every 55 ms, not every 10.
    int changes = 0;
    DosTime last = machine.time_of_day();
    for (int i = 0; i < 1000; ++i) {
        DosTime t = machine.time_of_day();
        if (t.hundredths != last.hundredths) ++changes;
        last = t;
    }
    EXPECT_NEAR(changes, 1000 / 55, 2);
}

int tick_calls = 0;
int max_depth = 0;
int depth = 0;
void counting_handler() {
    ++tick_calls;
    ++depth;
    if (depth > max_depth) max_depth = depth;
    // A handler that reads the clock pumps; no tick may start inside it.
    for (int i = 0; i < 200; ++i) pc->micros();
    --depth;
}

TEST_F(MachineFixture, TickHandlersRunEveryTickWithoutReentry) {
    tick_calls = max_depth = depth = 0;
    machine.add_tick_handler(counting_handler);
    machine.add_tick_handler(counting_handler);  // added once only
    uint64_t start = machine.elapsed_micros();
    while (machine.elapsed_micros() - start < 1000000) machine.micros();
    machine.remove_tick_handler(counting_handler);
    // 200 ms spent inside each handler swallow the ticks that fall due meanwhile.
    EXPECT_EQ(max_depth, 1);
    EXPECT_GE(tick_calls, 4);
    EXPECT_LE(tick_calls, 6);
    int before = tick_calls;
    for (int i = 0; i < 200; ++i) machine.micros();
    EXPECT_EQ(tick_calls, before);
}

void quick_handler() {
    ++tick_calls;
}

TEST_F(MachineFixture, AboutEighteenTicksASecond) {
    tick_calls = 0;
    machine.add_tick_handler(quick_handler);
    uint64_t start = machine.elapsed_micros();
    while (machine.elapsed_micros() - start < 10000000) machine.micros();
    machine.remove_tick_handler(quick_handler);
    EXPECT_NEAR(tick_calls, 182, 1);
}

// A machine that shows the moment a tick handler has said it waits for.
struct MomentMachine : HeadlessMachine {
    using HeadlessMachine::HeadlessMachine;
    using Machine::handler_wait_end_us;
};

struct Announcement {
    uint32_t steps;
    uint16_t high = 0;  // the counter's high byte when the handler said it
    uint64_t end_us = 0;
};
Announcement* announcement = nullptr;

void announcing_handler() {
    if (!announcement || announcement->end_us) return;
    announcement->high = static_cast<uint16_t>(pc->timer_counter() >> 8);
    pc->expect_count_steps(announcement->steps);
    announcement->end_us = static_cast<MomentMachine*>(pc)->handler_wait_end_us();
}

// The counter's high byte as a machine like the fixture's reads it at machine time `us`.
uint16_t high_byte_at(uint64_t us) {
    HeadlessMachine reader(with_script("wait 100000\n"));
    MachineInUse in_use(reader);
    reader.advance(us - HeadlessMachine::PUMP_STEP_US);  // the read's own pump takes the rest
    return static_cast<uint16_t>(reader.timer_counter() >> 8);
}

// The moment a tick handler says it waits for is the first microsecond at which the high byte
// has fallen that many times; said outside a handler, it is not taken.
TEST(HandlerWait, TheAnnouncedMomentIsWhenTheCountHasFallenThatOften) {
    for (uint32_t steps : {1u, 7u, 239u}) {
        MomentMachine machine(with_script("wait 100000\n"));
        MachineInUse in_use(machine);
        machine.expect_count_steps(steps);
        EXPECT_EQ(machine.handler_wait_end_us(), 0u);
        Announcement said{steps};
        announcement = &said;
        machine.add_tick_handler(announcing_handler);
        while (!said.end_us) machine.micros();
        machine.remove_tick_handler(announcing_handler);
        announcement = nullptr;
        EXPECT_EQ(machine.handler_wait_end_us(), 0u) << "the word outlives the handler";
        uint16_t fallen = static_cast<uint16_t>((said.high - steps) & 0xFF);
        EXPECT_EQ(high_byte_at(said.end_us), fallen) << steps;
        EXPECT_EQ(high_byte_at(said.end_us - 1), (fallen + 1) & 0xFF) << steps;
    }
}

TEST_F(MachineFixture, KeyboardBufferKeepsOrderAndDropsWhenFull) {
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(machine.push_key(static_cast<uint8_t>('a' + i)));
    EXPECT_TRUE(machine.push_extended_key(72));
    EXPECT_FALSE(machine.push_key('z'));
    EXPECT_FALSE(machine.push_extended_key(80));
    for (int i = 0; i < 14; ++i) EXPECT_EQ(machine.read_key(), 'a' + i);
    EXPECT_EQ(machine.read_key(), 0);
    EXPECT_EQ(machine.read_key(), 72);
    EXPECT_FALSE(machine.key_waiting());
    // With one place left an extended key does not fit at all.
    for (int i = 0; i < 15; ++i) machine.push_key('x');
    EXPECT_FALSE(machine.push_extended_key(72));
}

std::vector<std::pair<int, int>> hook_calls;
void recording_hook(int16_t x, int16_t y) {
    hook_calls.push_back({x, y});
}

TEST_F(MachineFixture, PointerHookAlternatesWithTheVisibilityCount) {
    hook_calls.clear();
    ASSERT_EQ(machine.mouse_reset(), -1);
    machine.set_pointer_hook(recording_hook);
    machine.set_pointer_limits(0, 32, 281, 199);
    machine.set_pointer_position(160, 100);
    machine.pointer_show();  // count 0: nothing
    EXPECT_TRUE(hook_calls.empty());
    machine.pointer_enable();
    machine.pointer_show();
    machine.pointer_show();  // already drawn
    ASSERT_EQ(hook_calls.size(), 1u);
    machine.pointer_enable();
    machine.pointer_disable();  // count 2 -> 1: stays drawn
    EXPECT_EQ(hook_calls.size(), 1u);
    machine.set_pointer_position(10, 40);  // moves while drawn: erase old, draw new
    ASSERT_EQ(hook_calls.size(), 3u);
    EXPECT_EQ(hook_calls[1], std::make_pair(160, 100));
    EXPECT_EQ(hook_calls[2], std::make_pair(10, 40));
    machine.pointer_disable();  // count 1 -> 0: erased
    ASSERT_EQ(hook_calls.size(), 4u);
    EXPECT_FALSE(machine.pointer_drawn());
    machine.set_pointer_position(500, -5);  // kept within the limits, not drawn
    EXPECT_EQ(hook_calls.size(), 4u);
    int16_t x, y;
    uint16_t b;
    machine.read_mouse(x, y, b);
    EXPECT_EQ(x, 281);
    EXPECT_EQ(y, 32);
}

TEST(MissingMouse, ResetDoesNotAnswer) {
    HeadlessMachine machine;
    machine.set_mouse_missing();
    EXPECT_EQ(machine.mouse_reset(), 0);
}

TEST(Script, CommandsRunInOrderAtTheirVirtualTime) {
    HeadlessOptions options = with_script("# a comment\n"
                                          "\n"
                                          "type Aé\n"
                                          "key enter\n"
                                          "key F1\n"
                                          "shift down\n"
                                          "wait 20\n"
                                          "click 100 50\n"
                                          "shift up\n"
                                          "wait 10\n");
    HeadlessMachine machine(options);
    MachineInUse in_use(machine);
    machine.set_pointer_limits(0, 32, 281, 199);
    EXPECT_EQ(machine.read_key(), 'A');
    EXPECT_EQ(machine.read_key(), 0x82);  // é in code page 850
    EXPECT_EQ(machine.read_key(), 13);
    EXPECT_EQ(machine.read_key(), 0);
    EXPECT_EQ(machine.read_key(), 59);
    EXPECT_TRUE(machine.shift_down());
    int16_t x, y;
    uint16_t buttons = 0;
    uint64_t start = machine.elapsed_micros();
    while (buttons == 0) machine.read_mouse(x, y, buttons);
    EXPECT_GE(machine.elapsed_micros() - start, 15000u);
    EXPECT_EQ(x, 100 - 37);
    EXPECT_EQ(y, 50 + 8);
    uint64_t pressed = machine.elapsed_micros();
    while (buttons != 0) machine.read_mouse(x, y, buttons);
    EXPECT_NEAR(static_cast<double>(machine.elapsed_micros() - pressed), 50000.0, 1500.0);
    // A button change holds 20 ms before the next command runs.
    EXPECT_TRUE(machine.shift_down());
    for (int i = 0; i < 20; ++i) machine.micros();
    EXPECT_FALSE(machine.shift_down());
    // The end of the script is a closed window: thrown once.
    EXPECT_THROW(for (;;) machine.micros(), WindowClosed);
    EXPECT_NO_THROW(machine.micros());
}

TEST(Script, ClickAfterClickIsTwoClicks) {
    HeadlessOptions options = with_script("click 100 100\nclick 200 100\nwait 100\n");
    HeadlessMachine machine(options);
    int presses = 0;
    uint16_t last = 0;
    int16_t x, y;
    uint16_t b;
    try {
        for (;;) {
            machine.read_mouse(x, y, b);
            if (b && !last) ++presses;
            last = b;
        }
    } catch (const WindowClosed&) {}
    EXPECT_EQ(presses, 2);
}

TEST(Script, BadLinesNameTheirLineNumber) {
    const char* bad[] = {"wait",          "wait x",         "jump 1",   "move 1",    "click a b",
                         "key nosuchkey", "shift sideways", "shot",     "shot ../x", "type",
                         "press now",     "settle 100",     "still 250"};
    for (const char* line : bad) {
        try {
            parse_script(std::string("wait 1\n\n") + line + "\n");
            ADD_FAILURE() << "accepted: " << line;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.line, 3) << line;
        }
    }
}

// A stand-in for a scene: it draws (in video memory or the DAC) until `changes_until_ms`, and
// reads the mouse from `polls_from_ms` until `polls_until_ms`, else only the clock. `command`
// is the script's last line: the pump after it ends finds the script over.
struct WaitCase {
    const char* what;
    const char* command;
    int changes_until_ms;
    bool changes_dac;
    int polls_from_ms, polls_until_ms;
    int earliest_ms, latest_ms;
};

constexpr int FOR_EVER = 100000000;

// The virtual time in ms at which the case's command ends.
double wait_time(HeadlessMachine& machine, const WaitCase& c) {
    MachineInUse in_use(machine);
    uint8_t level[3] = {0, 0, 0};
    try {
        for (;;) {
            double ms = static_cast<double>(machine.elapsed_micros()) / 1000.0;
            if (ms < c.changes_until_ms) {
                if (c.changes_dac) {
                    level[0] = static_cast<uint8_t>((level[0] + 1) & 63);
                    machine.dac_write(7, level, 3);
                } else {
                    ++machine.video_to_write()[static_cast<int>(ms) % SCREEN_BYTES];
                }
            }
            int16_t x, y;
            uint16_t buttons = 0;
            if (ms >= c.polls_from_ms && ms < c.polls_until_ms)
                machine.read_mouse(x, y, buttons);
            else
                machine.micros();
        }
    } catch (const WindowClosed&) {}
    return static_cast<double>(machine.elapsed_micros()) / 1000.0;
}

const WaitCase SETTLE_AND_STILL_CASES[] = {
    {"still at once, polling", "settle", 0, false, 0, FOR_EVER, 250, 252},
    {"drawing while polling", "settle", 400, false, 0, FOR_EVER, 650, 670},
    {"fading colours while polling", "settle", 400, true, 0, FOR_EVER, 650, 670},
    // One read after a wait on the clock is no wait for the player; reading on is.
    {"still but busy on the clock", "settle", 0, false, 1000, FOR_EVER, 1250, 1252},
    {"drawing, then busy on the clock", "settle", 300, false, 800, FOR_EVER, 1050, 1052},
    {"still at once, on the clock", "still", 0, false, 0, 0, 250, 252},
    {"a title drawn, then on the clock", "still", 400, false, 0, 0, 650, 670},
    {"a title faded in, then on the clock", "still", 400, true, 0, 0, 650, 670},
    // A still screen on which the program reads the mouse waits for the player: no title.
    {"still, reading the mouse, then on the clock", "still", 0, false, 0, 1000, 1248, 1252},
    {"reading the mouse, then a title faded in on the clock", "still", 1400, true, 0, 1000, 1650,
     1670},
};

// `settle` waits for a player's wait with a still screen, `still` for a still screen that the
// program shows by itself.
TEST(Script, SettleAndStillWaitForTheirStillScreen) {
    for (const WaitCase& c : SETTLE_AND_STILL_CASES) {
        HeadlessMachine machine(with_script(std::string(c.command) + "\n"));
        double at = wait_time(machine, c);
        EXPECT_GE(at, c.earliest_ms) << c.what;
        EXPECT_LE(at, c.latest_ms) << c.what;
    }
}

TEST(Script, WaitThatNeverEndsStopsTheScriptNamingItsLine) {
    const WaitCase cases[] = {
        {"drawing for ever while polling", "settle", FOR_EVER, false, 0, FOR_EVER, 0, 0},
        {"still, never reading the keyboard or the mouse", "settle", 0, false, FOR_EVER, FOR_EVER,
         0, 0},
        {"drawing for ever on the clock", "still", FOR_EVER, false, 0, 0, 0, 0},
        {"still, reading the mouse all the time", "still", 0, false, 0, FOR_EVER, 0, 0},
    };
    for (const WaitCase& c : cases) {
        HeadlessOptions options = with_script(std::string("wait 5\n") + c.command + "\n");
        options.script_name = "walk.script";
        options.settle_limit_us = 2000000;
        options.script_stopped = [](const std::string& message) {
            throw std::runtime_error(message);
        };
        HeadlessMachine machine(options);
        const std::string said =
            std::string("walk.script, line 2: the program ") +
            (c.command == std::string("settle") ? "did not come to wait for its player"
                                                : "showed no still screen of its own");
        try {
            wait_time(machine, c);
            ADD_FAILURE() << c.what << ": the wait ended";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(said), std::string::npos) << error.what();
            EXPECT_NEAR(static_cast<double>(machine.elapsed_micros()), 2005000.0, 2000.0) << c.what;
        }
    }
}

TEST(Script, NoScriptEndsAtTheFirstPump) {
    HeadlessMachine machine;
    EXPECT_THROW(machine.micros(), WindowClosed);
}

TEST(Script, UnreadKeysOverflowAfterASecond) {
    HeadlessOptions options = with_script("type abcdefghijklmnopqrstuvwxyz\nshot x\nwait 5000\n");
    HeadlessMachine machine(options);
    for (int i = 0; i < 1100; ++i) machine.micros();
    // The first sixteen went in; the rest waited a second and were dropped one by one.
    EXPECT_EQ(machine.read_key(), 'a');
}

// ---- the program waits for its player ---------------------------------------------------------

// A machine that counts what it is told of the player's waits, as the page's machine does.
struct ListeningMachine : HeadlessMachine {
    explicit ListeningMachine(HeadlessOptions options) : HeadlessMachine(std::move(options)) {
        tells_player_waits_ = true;
    }
    void player_waiting() override { ++told; }
    int told = 0;
};

// A stand-in for a scene that runs for `run_ms`: it draws until `draws_until_ms` and once more
// at `draws_at_ms`, and reads the mouse every `polls_every_ms` (0: never), else the clock.
struct PlayerWaitCase {
    const char* what;
    int draws_until_ms, draws_at_ms;
    int polls_every_ms;
    bool key_left_unread;
    int run_ms;
    std::vector<double> waits_ms;  // when "waiting for player" is traced
};

std::vector<double> traced_waits(const std::string& path) {
    std::vector<double> at;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.find(" waiting for player") != std::string::npos) at.push_back(std::stod(line));
    return at;
}

void run_scene(HeadlessMachine& machine, const PlayerWaitCase& c) {
    MachineInUse in_use(machine);
    if (c.key_left_unread) machine.push_key('a');
    for (;;) {
        int ms = static_cast<int>(machine.elapsed_micros() / 1000);
        if (ms >= c.run_ms) return;
        if (ms < c.draws_until_ms || ms == c.draws_at_ms) ++machine.video[ms % SCREEN_BYTES];
        int16_t x, y;
        uint16_t buttons;
        if (c.polls_every_ms > 0 && ms % c.polls_every_ms == 0)
            machine.read_mouse(x, y, buttons);
        else
            machine.micros();
    }
}

TEST(PlayerWait, AQuietStretchOfReadingInputIsTracedOnce) {
    const PlayerWaitCase cases[] = {
        {"still at once, polling", 0, -1, 1, false, 2000, {250}},
        {"drawing while polling", 400, -1, 1, false, 2000, {650}},
        {"a change after the wait begins another", 0, 1000, 1, false, 2000, {250, 1250}},
        {"reads a few milliseconds apart", 0, -1, 7, false, 1000, {250}},
        {"never reads input", 0, -1, 0, false, 2000, {}},
        {"reads too far apart", 0, -1, 150, false, 2000, {}},
        {"a key waits unread", 0, -1, 1, true, 2000, {}},
    };
    const std::string path = std::string(PARLASO_TEST_TMP) + "/player_wait.txt";
    std::filesystem::create_directories(PARLASO_TEST_TMP);
    for (const PlayerWaitCase& c : cases) {
        std::filesystem::remove(path);
        ListeningMachine machine(with_script("wait 100000\n"));
        machine.set_trace_file(path);
        run_scene(machine, c);
        machine.set_trace_file("");
        std::vector<double> waits = traced_waits(path);
        ASSERT_EQ(waits.size(), c.waits_ms.size()) << c.what;
        for (size_t i = 0; i < waits.size(); ++i)
            EXPECT_NEAR(waits[i], c.waits_ms[i], 20) << c.what;
        EXPECT_EQ(machine.told, static_cast<int>(c.waits_ms.size())) << c.what;
    }
}

// The machine sees the player's wait by the time a settle ends, and no wait where a title
// shows by itself.
TEST(PlayerWait, ASettleEndsWhereTheWaitIsTraced) {
    const std::string path = std::string(PARLASO_TEST_TMP) + "/settle_wait.txt";
    std::filesystem::create_directories(PARLASO_TEST_TMP);
    for (const WaitCase& c : SETTLE_AND_STILL_CASES) {
        std::filesystem::remove(path);
        HeadlessMachine machine(with_script(std::string(c.command) + "\n"));
        machine.set_trace_file(path);
        double end = wait_time(machine, c);
        machine.set_trace_file("");
        std::vector<double> waits = traced_waits(path);
        if (c.command == std::string("settle")) {
            ASSERT_EQ(waits.size(), 1u) << c.what;
            EXPECT_LE(waits[0], end) << c.what;
            EXPECT_GE(waits[0], end - 1) << c.what;
        } else if (c.polls_until_ms == 0) {
            EXPECT_TRUE(waits.empty()) << c.what;
        }
    }
}

TEST(Screenshot, DacLevelsExpandToEightBits) {
    HeadlessMachine machine;
    uint8_t colours[] = {63, 0, 32, 1, 2, 3};
    machine.dac_write(5, colours, 6);
    machine.video[0] = 5;
    machine.video[SCREEN_BYTES - 1] = 6;
    std::vector<uint8_t> rgb = machine.screen_rgb();
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], (32 << 2) | (32 >> 4));
    EXPECT_EQ(rgb[rgb.size() - 3], 4);
    EXPECT_EQ(rgb[rgb.size() - 1], 12);
    std::filesystem::create_directories(PARLASO_TEST_TMP);
    std::string path = std::string(PARLASO_TEST_TMP) + "/shot.png";
    ASSERT_TRUE(write_rgb_png(path, rgb, 320, 200));
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png(path, back, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(back, rgb);
}

TEST(Dac, IndexWrapsAndLevelsAreSixBits) {
    HeadlessMachine machine;
    uint8_t colours[] = {0xFF, 1, 2, 3, 4, 5};
    machine.dac_write(255, colours, 6);
    uint8_t back[6];
    machine.dac_read(255, back, 6);
    EXPECT_EQ(back[0], 0x3F);
    EXPECT_EQ(machine.dac()[0], 3);
}

TEST(Dac, WriteLongerThanTheDacWrapsAgainInOrder) {
    HeadlessMachine machine;
    auto level = [](size_t i) { return static_cast<uint8_t>(i % 61); };
    std::vector<uint8_t> levels(DAC_BYTES + 6);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = level(i);
    machine.dac_write(1, levels.data(), levels.size());
    // Entry 1 on takes the first bytes, then the index wraps and entries 0 to 2 take the last
    // nine: entry 1 ends with the later of its two writes.
    EXPECT_EQ(machine.dac()[3 * 255 + 2], level(DAC_BYTES - 4));
    EXPECT_EQ(machine.dac()[0], level(DAC_BYTES - 3));
    EXPECT_EQ(machine.dac()[3], level(DAC_BYTES));
    EXPECT_EQ(machine.dac()[8], level(DAC_BYTES + 5));
    EXPECT_EQ(machine.dac()[9], level(6));
    uint8_t back[DAC_BYTES + 6];
    machine.dac_read(1, back, sizeof back);
    EXPECT_EQ(back[0], level(DAC_BYTES));
    EXPECT_EQ(back[DAC_BYTES - 3], machine.dac()[0]);
    EXPECT_EQ(back[DAC_BYTES + 5], machine.dac()[8]);
}

TEST(DosHeap, BudgetRefusesAndFreeingGivesBack) {
    HeadlessMachine machine;
    machine.set_heap_budget(10240 * 2);
    void* a = machine.heap_alloc(10240);
    void* b = machine.heap_alloc(10240);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(machine.heap_alloc(1), nullptr);
    machine.heap_free(a);
    void* c = machine.heap_alloc(10000);
    EXPECT_NE(c, nullptr);
    machine.heap_free(b);
    machine.heap_free(c);
    machine.heap_free(nullptr);
    EXPECT_EQ(machine.heap_used(), 0u);
}

// A reader's heap takes the program's blocks while it is in use, with the machine taken away;
// afterwards the machine is back and its heap was never touched.
TEST(DosHeap, AHeapInUseTakesTheBlocksAndTheMachineAway) {
    HeadlessMachine machine;
    MachineInUse machine_in_use(machine);
    DosHeap reading;
    void* on_machine = heap_alloc(100);
    {
        HeapInUse in_use(reading);
        EXPECT_EQ(pc, nullptr);
        void* block = heap_alloc(100);
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(reading.used(), 112u);
        heap_free(on_machine);  // not this heap's: it stays the machine's
        heap_free(block);
        EXPECT_EQ(reading.used(), 0u);
        reading.set_budget(16);
        EXPECT_EQ(heap_alloc(17), nullptr);
    }
    EXPECT_EQ(pc, &machine);
    EXPECT_EQ(machine.heap_used(), 112u);
    heap_free(on_machine);
    EXPECT_EQ(machine.heap_used(), 0u);
    pc = nullptr;
    EXPECT_EQ(heap_alloc(1), nullptr);  // no heap at all: memory is out
    pc = &machine;
}

TEST(DosHeap, BlocksCountInParagraphs) {
    HeadlessMachine machine;
    void* a = machine.heap_alloc(17);
    void* b = machine.heap_alloc(0);
    EXPECT_EQ(machine.heap_used(), 48u);
    machine.heap_free(a);
    machine.heap_free(b);
}

#ifdef PARLASO_EXACT_HEAP_BLOCKS
// The paragraph rounding is only arithmetic: the sanitizers see a block's exact end.
TEST(DosHeapDeathTest, AByteReadPastABlockIsSeen) {
    EXPECT_DEATH(
        {
            HeadlessMachine machine;
            volatile uint8_t* block = static_cast<volatile uint8_t*>(machine.heap_alloc(17));
            std::printf("%d\n", block[17]);
        },
        "heap-buffer-overflow");
}
#endif

TEST(Trace, LinesCarryMillisecondsWithThreeDecimals) {
    std::filesystem::create_directories(PARLASO_TEST_TMP);
    std::string path = std::string(PARLASO_TEST_TMP) + "/trace.txt";
    std::filesystem::remove(path);
    HeadlessOptions options = with_script("wait 1000\n");
    HeadlessMachine machine(options);
    machine.set_trace_file(path);
    machine.advance(1234567);
    machine.speaker_on(2946);  // 405 Hz
    machine.speaker_off();
    machine.set_trace_file("");
    std::ifstream in(path);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(a, "1234.567 tone 405");
    EXPECT_EQ(b, "1234.567 tone off");
}

TEST(CodePage, RoundTripsAndBoxCharacters) {
    EXPECT_EQ(utf8_to_cp850("Grüße ñ €"), std::string("Gr\x81\xE1\x65 \xA4 "));
    EXPECT_EQ(cp850_to_utf8("\x81\xA4"), "üñ");
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "╔═╗");
    for (int c = 32; c < 256; ++c)
        EXPECT_EQ(unicode_to_cp850(cp850_to_unicode(static_cast<uint8_t>(c))), c);
}

TEST(DosFiles, NamesAreFoundInAnyCaseAndHiddenEntriesAreNotListed) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(PARLASO_TEST_TMP) / "dosfiles";
    fs::remove_all(dir);
    fs::create_directories(dir / "SUB.PCX");
    std::ofstream(dir / "title.pcx") << "x";
    std::ofstream(dir / ".HIDDEN") << "x";
    // A link counts as what it leads to: a course folder may be made of links.
    fs::create_symlink("title.pcx", dir / "LINKED.PCX");
    fs::create_directory_symlink("SUB.PCX", dir / "LINKDIR.PCX");
    fs::create_symlink("missing.pcx", dir / "DANGLING.PCX");
    EXPECT_EQ(list_regular_files(dir.string()),
              (std::vector<std::string>{"LINKED.PCX", "title.pcx"}));
    EXPECT_EQ(find_file_nocase(dir.string(), "TITLE.PCX"), (dir / "title.pcx").string());
    EXPECT_EQ(find_file_nocase(dir.string(), "sub.pcx"), "");
    EXPECT_EQ(find_file_nocase(dir.string(), ".hidden"), "");
}

// Lookups find what the folder holds at the moment they are made, whatever it held at the
// lookups before: each step changes the folder, then asks for names as the program does.
TEST(DosFiles, LookupsFollowTheFolderAsItChanges) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(PARLASO_TEST_TMP) / "dosfiles_changing";
    const fs::path elsewhere = fs::path(PARLASO_TEST_TMP) / "dosfiles_elsewhere";
    for (const fs::path& d : {dir, elsewhere, fs::path(dir.string() + ".old")}) {
        fs::remove_all(d);
        fs::create_directories(d);
    }
    auto make = [](const fs::path& path) { std::ofstream(path) << "x"; };
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<const char*, const char*>> finds;  // name, entry ("": none)
    } steps[] = {
        {"two names in different case: the first in byte order",
         [&] {
             make(dir / "Apple.txt");
             make(dir / "APPLE.TXT");
         },
         {{"apple.TXT", "APPLE.TXT"}, {"Apple.txt", "Apple.txt"}, {"PEAR.DAT", ""}}},
        {"a file made after a lookup", [&] { make(dir / "pear.dat"); }, {{"PEAR.DAT", "pear.dat"}}},
        {"a file removed", [&] { fs::remove(dir / "APPLE.TXT"); }, {{"apple.TXT", "Apple.txt"}}},
        {"a file renamed",
         [&] { fs::rename(dir / "pear.dat", dir / "plum.dat"); },
         {{"PEAR.DAT", ""}, {"PLUM.DAT", "plum.dat"}}},
        {"a file made a folder",
         [&] {
             fs::remove(dir / "plum.dat");
             fs::create_directory(dir / "plum.dat");
         },
         {{"PLUM.DAT", ""}}},
        {"a link whose file is elsewhere, not there yet",
         [&] { fs::create_symlink(elsewhere / "target.dat", dir / "LINK.DAT"); },
         {{"link.dat", ""}}},
        {"its file made", [&] { make(elsewhere / "target.dat"); }, {{"link.dat", "LINK.DAT"}}},
        {"its file removed", [&] { fs::remove(elsewhere / "target.dat"); }, {{"link.dat", ""}}},
        {"another folder under the same name",
         [&] {
             fs::remove_all(dir.string() + ".old");
             fs::rename(dir, dir.string() + ".old");
             fs::create_directories(dir);
             make(dir / "kiwi.bin");
         },
         {{"KIWI.BIN", "kiwi.bin"}, {"apple.txt", ""}}},
    };
    for (const auto& step : steps) {
        step.change();
        for (const auto& [name, entry] : step.finds)
            EXPECT_EQ(find_file_nocase(dir.string(), name),
                      *entry ? (dir / entry).string() : std::string())
                << step.what << ": " << name;
    }
}

}  // namespace
