// The animation player on the headless machine: timing from the trace, the read-ahead and its
// lead, memory running out, malformed files, and the end of a run in the middle of a play.
#include "animation/animation.h"
#include "animation/chunks.h"
#include "animation/fine_clock.h"
#include "animation_support.h"
#include "frame/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double MS_PER_UNIT = 256.0 * 1000.0 / 1193182.0;

// Frames that change a band of the screen each time, full-screen byte-run and deltas mixed,
// with a palette in frame 0 and again halfway.
std::vector<FliFrame> moving_frames(int count, std::vector<Screen>* screens = nullptr) {
    std::vector<FliFrame> frames(static_cast<size_t>(count));
    Screen previous = pattern_screen(0);
    for (int k = 0; k < count; ++k) {
        Screen s = previous;
        for (int row = (k * 9) % 200, n = 0; n < 12; ++n, row = (row + 1) % 200)
            for (int x = 0; x < 320; ++x) s[row * 320 + x] = static_cast<uint8_t>(x + k * 13);
        if (k == 0) {
            frames[0].chunks = {colour_chunk(full_palette(3)), byte_run_chunk(s)};
        } else if (k % 5 == 0) {
            frames[static_cast<size_t>(k)].chunks = {byte_run_chunk(s)};
        } else {
            frames[static_cast<size_t>(k)].chunks = {delta_chunk(previous, s)};
        }
        if (k == count / 2)
            frames[static_cast<size_t>(k)].chunks.push_back(colour_chunk(full_palette(9)));
        if (screens) screens->push_back(s);
        previous = s;
    }
    return frames;
}

Bytes moving_file(int count, uint16_t speed, std::vector<Screen>* screens = nullptr) {
    FliFrame ring;
    ring.chunks = {black_chunk()};
    return fli_file(moving_frames(count, screens), speed, &ring);
}

class PlayerTest : public AnimationTest {
protected:
    // Frame numbers and times of the `frame` lines.
    std::vector<TraceLine> shown() const { return trace_of("frame"); }

    // Every frame from 2 on follows its predecessor by `units`, give or take what the tick
    // rule allows (a frame due in the last 16 units before a tick waits for that tick).
    void expect_steps_near(const std::vector<TraceLine>& frames, int units) {
        double step = units * MS_PER_UNIT;
        double worst = 0;
        for (size_t i = 2; i < frames.size(); ++i) {
            double gap = frames[i].ms - frames[i - 1].ms;
            worst = std::max(worst, std::fabs(gap - step));
            EXPECT_LE(std::fabs(gap - step), 16 * MS_PER_UNIT + 1.5)
                << "frame " << frames[i].number << " came " << gap << " ms after the previous one";
        }
        std::printf("steps of %.3f ms, off by at most %.3f ms\n", step, worst);
    }

    void expect_frames_in_order(const std::vector<TraceLine>& frames, int count) {
        ASSERT_EQ(frames.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) EXPECT_EQ(frames[static_cast<size_t>(k)].number, k);
    }
};

// The frames' own sizes in a file the writer made (frame 0 first, the ring frame not counted).
std::vector<size_t> frame_sizes(const Bytes& file) {
    std::vector<size_t> sizes;
    size_t at = 128;
    int count = file[6] | file[7] << 8;
    for (int k = 0; k < count; ++k) {
        size_t size = file[at] | file[at + 1] << 8;
        sizes.push_back(size);
        at += size;
    }
    return sizes;
}

// Frames of nearly equal size: every one a full-screen byte-run, every tenth a delta.
Bytes even_file(int count, uint16_t speed, std::vector<Screen>* screens = nullptr) {
    std::vector<FliFrame> frames(static_cast<size_t>(count));
    Screen previous{};
    for (int k = 0; k < count; ++k) {
        Screen s = pattern_screen(k);
        FliFrame& f = frames[static_cast<size_t>(k)];
        f.chunks = {byte_run_chunk(s)};
        if (k == 0) f.chunks.insert(f.chunks.begin(), colour_chunk(full_palette(2)));
        if (screens) screens->push_back(s);
        previous = s;
    }
    FliFrame ring;
    ring.chunks = {byte_run_chunk(pattern_screen(0))};
    return fli_file(frames, speed, &ring);
}

size_t paragraphs(size_t bytes) {
    return (bytes + 15) / 16 * 16;
}

// What a play through the four calls leaves to check.
struct Observed {
    int16_t started = 0, played = 0;                // what start and play returned
    int32_t final_due = 0;                          // the due time once the last frame is shown
    uint16_t delay = 0, lead = 0, frame_count = 0;  // the file's frame delay, the object's lead
};

class TimedPlayerTest : public PlayerTest {
protected:
    // Plays through the four calls, so that the schedule can be read off the object.
    Observed play_observed(const char* name, uint16_t lead = STANDARD_LEAD) {
        Observed o;
        Animation animation;
        open_animation(name, lead, &animation);
        AnimationCloser closer{&animation, 2};
        o.lead = animation.lead;
        o.frame_count = animation.frame_count;
        o.started = start_animation(&animation);
        if (o.started) o.played = play_animation(&animation);
        o.final_due = animation.due_time;
        o.delay = static_cast<uint16_t>(animation.header[16] | animation.header[17] << 8);
        return o;
    }

    // Machine time in ms of a fine-clock reading on the day the machine started.
    double units_to_ms(int64_t units) const {
        return static_cast<double>(units) * 256.0 * 1000.0 / 1193182.0 - start_of_day_ms;
    }

    // Each frame from 1 on is shown no earlier than its due time and no later than the tick
    // rule allows: a frame due in the last 16 units before a tick waits for that tick.
    void expect_on_schedule(const Observed& o, const std::vector<TraceLine>& frames) {
        const double latest = 16 * MS_PER_UNIT + 1.25;
        double worst = 0;
        for (size_t n = 1; n < frames.size(); ++n) {
            int64_t due =
                int64_t{o.final_due} - int64_t{o.frame_count - static_cast<int>(n)} * o.delay;
            double late = frames[n].ms - units_to_ms(due);
            worst = std::max(worst, late);
            EXPECT_GE(late, -0.25) << "frame " << n << " early";
            EXPECT_LE(late, latest) << "frame " << n << " late";
        }
        std::printf("latest frame: %.3f ms after its due time\n", worst);
    }

    // The headless machine's time of day at its start.
    double start_of_day_ms = static_cast<double>(HeadlessOptions{}.start_time_of_day_us) / 1000.0;
};

TEST_F(TimedPlayerTest, TwentyFramesAtSpeedTenComeAt660UnitStepsWithAnyMemory) {
    std::vector<Screen> screens;
    Bytes file = even_file(20, 10, &screens);
    put_file("WALK.CRT", file);
    std::vector<size_t> sizes = frame_sizes(file);
    size_t largest = paragraphs(*std::max_element(sizes.begin(), sizes.end()));
    size_t smallest = paragraphs(*std::min_element(sizes.begin(), sizes.end()));
    ASSERT_LT(2 * largest, 3 * smallest) << "the frames must be of about one size";
    size_t arrays;
    {
        Animation probe;
        open_animation("WALK.CRT", STANDARD_LEAD, &probe);
        arrays = machine->heap_used();
        close_animation(&probe, 2);
    }

    std::vector<DecodedFrame> expected;
    if (ffmpeg_available()) expected = ffmpeg_decode(dir + "/WALK.CRT");

    for (size_t budget : {SIZE_MAX, arrays + 2 * largest + 8}) {
        SCOPED_TRACE(budget == SIZE_MAX ? "no budget" : "room for two frames");
        make_machine();
        machine->set_heap_budget(budget);
        Observed o = play_observed("WALK.CRT");
        ASSERT_EQ(o.started, 1);
        EXPECT_EQ(o.played, 1);
        EXPECT_EQ(o.delay, 660);

        std::vector<TraceLine> frames = shown();
        expect_frames_in_order(frames, 20);
        expect_on_schedule(o, frames);
        expect_steps_near(frames, 660);
        EXPECT_EQ(std::memcmp(machine->video, screens.back().data(), 64000), 0);
        if (!expected.empty()) {
            EXPECT_EQ(std::memcmp(machine->video, expected[19].pixels.data(), 64000), 0);
            EXPECT_TRUE(dac_rgb() == expected[19].rgb);
        }
        EXPECT_EQ(machine->heap_used(), 0u);
        EXPECT_EQ(animation_state.current, nullptr);

        // Frame 1 comes only after the lead's frames were read; with room for two frames the
        // reading waits for shown frames to be released.
        std::vector<TraceLine> lines = trace();
        int read = 0, highest_shown = 0;
        for (const TraceLine& line : lines) {
            if (line.event == "read") {
                ++read;
                if (budget != SIZE_MAX) {
                    EXPECT_LE(line.number, highest_shown + 2) << "read too far ahead";
                }
            }
            if (line.event == "frame") {
                if (line.number == 1) {
                    EXPECT_GE(read, budget == SIZE_MAX ? 4 : 2);
                }
                highest_shown = line.number;
            }
        }
        EXPECT_EQ(read, 19);
    }
}

TEST_F(TimedPlayerTest, SpeedsBelowSixPlayAtTheShortestDelay) {
    for (uint16_t speed : {0, 3, 5, 6, 7, 10}) {
        SCOPED_TRACE(speed);
        make_machine();
        put_file("SPEED.CRT", moving_file(12, speed));
        Observed o = play_observed("SPEED.CRT");
        std::vector<TraceLine> frames = shown();
        expect_frames_in_order(frames, 12);
        int units = std::max<int>(speed, 6) * 66;
        EXPECT_EQ(o.delay, units);
        expect_on_schedule(o, frames);
        // Over ten steps the tick rule's few milliseconds average out.
        double mean = (frames[11].ms - frames[1].ms) / 10;
        EXPECT_NEAR(mean, units * MS_PER_UNIT, 0.5);
    }
}

TEST_F(TimedPlayerTest, OneAndTwoFrameFiles) {
    put_file("ONE.CRT", moving_file(1, 10));
    Observed one = play_observed("ONE.CRT");
    EXPECT_EQ(one.lead, 0);
    EXPECT_EQ(one.started, 1);
    EXPECT_EQ(one.played, 1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(trace_of("read").empty());

    make_machine();
    std::vector<Screen> screens;
    put_file("TWO.CRT", moving_file(2, 10, &screens));
    Observed two = play_observed("TWO.CRT");
    EXPECT_EQ(two.lead, 1);
    std::vector<TraceLine> frames = shown();
    expect_frames_in_order(frames, 2);
    // The handler was installed on the first pass, before frame 1 was read: frame 1 is due
    // one delay after the start, not after the read.
    expect_on_schedule(two, frames);
    EXPECT_NEAR(frames[1].ms - frames[0].ms, 660 * MS_PER_UNIT, 16 * MS_PER_UNIT + 2.5);
    EXPECT_EQ(std::memcmp(machine->video, screens[1].data(), 64000), 0);
}

TEST_F(PlayerTest, FilesThatCannotBeStartedEndTheProgramWithError17) {
    Bytes file = moving_file(10, 10);
    put_file("BIG.CRT", file);
    size_t frame0 = frame_sizes(file)[0];
    struct Case {
        const char* name;
        const char* file;
        size_t budget;
    } cases[] = {
        {"missing file", "NONE.CRT", SIZE_MAX},
        {"no memory for the arrays", "BIG.CRT", 64},
        {"frame 0 larger than the memory", "BIG.CRT", frame0},
    };
    for (const Case& c : cases) {
        make_machine();
        machine->set_heap_budget(c.budget);
        try {
            play_crt(c.file);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.code, 17) << c.name;
        }
        EXPECT_TRUE(shown().empty()) << c.name;
        EXPECT_EQ(machine->heap_used(), 0u) << c.name;
        EXPECT_EQ(animation_state.current, nullptr) << c.name;
    }
}

// A later frame that does not fit even when every other frame has been released would wait
// for memory forever: the animation ends before it. Smaller frames just wait their turn.
TEST_F(PlayerTest, FrameLargerThanAllTheMemoryEndsTheAnimationBeforeIt) {
    std::vector<FliFrame> frames = moving_frames(8);
    frames[0].chunks = {colour_chunk(full_palette(1)), black_chunk()};
    frames[5].chunks = {copy_chunk(pattern_screen(1))};
    Bytes file = fli_file(frames, 6);
    put_file("HUGE.CRT", file);
    std::vector<size_t> sizes = frame_sizes(file);
    size_t arrays;
    {
        Animation probe;
        open_animation("HUGE.CRT", STANDARD_LEAD, &probe);
        arrays = machine->heap_used();
        close_animation(&probe, 2);
    }
    size_t others = 0;
    for (size_t k = 0; k < sizes.size(); ++k)
        if (k != 5) others = std::max(others, paragraphs(sizes[k]));
    ASSERT_LT(2 * others, paragraphs(sizes[5]));
    machine->set_heap_budget(arrays + 2 * others);
    EXPECT_NO_THROW(play_crt("HUGE.CRT"));
    std::vector<TraceLine> got = shown();
    expect_frames_in_order(got, 5);
    EXPECT_EQ(machine->heap_used(), 0u);
}

// A frame read late (here: the machine stalls for 600 ms) is shown at the first tick after
// it is ready; the frames after it come one per tick until the schedule is met again, and
// none is dropped.
TEST_F(TimedPlayerTest, LateFramesCatchUpOnePerTick) {
    static HeadlessMachine* stalled_machine;
    static bool stalled;
    stalled_machine = machine.get();
    stalled = false;
    machine->add_tick_handler([] {
        if (!stalled && animation_state.current && animation_state.current->next_frame == 6) {
            stalled = true;
            stalled_machine->advance(600000);
        }
    });
    put_file("LATE.CRT", moving_file(20, 10));
    Observed o = play_observed("LATE.CRT");
    ASSERT_TRUE(stalled);
    std::vector<TraceLine> frames = shown();
    expect_frames_in_order(frames, 20);

    const double tick_ms = 65536 * 1000.0 / 1193182.0;
    const double latest = 16 * MS_PER_UNIT + 1.25;
    int late_frames = 0;
    bool previous_late = false;
    for (int n = 1; n < 20; ++n) {
        int64_t due = int64_t{o.final_due} - int64_t{20 - n} * o.delay;
        double late = frames[static_cast<size_t>(n)].ms - units_to_ms(due);
        EXPECT_GE(late, -0.25) << "frame " << n << " early";
        if (late > latest) {
            // Overdue after an overdue frame: shown at the next tick, not a delay later.
            ++late_frames;
            if (previous_late) {
                EXPECT_LE(frames[static_cast<size_t>(n)].ms - frames[static_cast<size_t>(n) - 1].ms,
                          tick_ms + 1.5)
                    << "frame " << n;
            }
            EXPECT_LE(n, 10) << "frame " << n << " is still behind its schedule";
        }
        previous_late = late > latest;
    }
    EXPECT_GE(late_frames, 4);
}

// Malformed files end their animation cleanly after the last frame that could be shown.
TEST_F(PlayerTest, MalformedFilesEndTheAnimationCleanly) {
    std::vector<FliFrame> frames = moving_frames(10);
    FliFrame ring;
    ring.chunks = {black_chunk()};
    auto file_with = [&](auto change) {
        std::vector<FliFrame> f = frames;
        change(f);
        return fli_file(f, 6, &ring);
    };
    Bytes good = fli_file(frames, 6, &ring);
    Bytes no_frames = fli_file(frames, 6, &ring, 0);
    size_t frame4_at = 128;
    for (size_t k = 0; k < 4; ++k) frame4_at += frame_bytes(frames[k]).size();

    struct Case {
        const char* name;
        Bytes file;
        int shown;  // frames 0 to shown - 1 appear
    };
    std::vector<Case> cases = {
        {"frame size below 16", file_with([](auto& f) { f[4].size_override = 12; }), 4},
        {"chunk size past the frame", file_with([](auto& f) {
             f[4].chunks.push_back(black_chunk());
             f[4].chunks[0].size_override = 60000;
         }),
         5},
        {"more chunks counted than present",
         file_with([](auto& f) { f[4].chunk_count_override = 5; }), 5},
        {"packet past the chunk", file_with([](auto& f) {
             f[4].chunks = {raw_chunk(15, {1, static_cast<uint8_t>(-120), 1, 2, 3})};
         }),
         5},
        {"file ends inside frame 4",
         Bytes(good.begin(), good.begin() + static_cast<long>(frame4_at) + 100), 5},
        {"file ends after frame 3",
         Bytes(good.begin(), good.begin() + static_cast<long>(frame4_at)), 4},
        {"frame count 0", fli_file(frames, 6, &ring, 0), 0},
        {"header cut short", Bytes(good.begin(), good.begin() + 100), 0},
        {"empty file", Bytes(), 0},
        {"header only, frame count 0", Bytes(no_frames.begin(), no_frames.begin() + 128), 0},
        {"frame 0 size below 16", file_with([](auto& f) { f[0].size_override = 3; }), 0},
        {"frame count beyond the file", fli_file(frames, 6, &ring, 15), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_machine();
        put_file("BAD.CRT", c.file);
        try {
            play_crt("BAD.CRT");
        } catch (const FatalError& e) {
            ADD_FAILURE() << "error " << e.code;
        } catch (const WindowClosed&) {
            ADD_FAILURE() << "the animation did not end";
        }
        std::vector<TraceLine> got = shown();
        ASSERT_EQ(got.size(), static_cast<size_t>(c.shown)) << c.name;
        for (int k = 0; k < c.shown; ++k)
            EXPECT_EQ(got[static_cast<size_t>(k)].number, k) << c.name;
        EXPECT_EQ(machine->heap_used(), 0u) << c.name;
        EXPECT_EQ(animation_state.current, nullptr) << c.name;
    }
}

// The run ends (the script is over) while an animation plays: everything is released and the
// handler is gone, so nothing draws afterwards.
TEST_F(PlayerTest, EndOfRunDuringPlayLeavesNothingBehind) {
    make_machine({}, "wait 700\n");
    put_file("LONG.CRT", moving_file(30, 10));
    EXPECT_THROW(play_crt("LONG.CRT"), WindowClosed);
    EXPECT_GT(shown().size(), 2u);
    EXPECT_LT(shown().size(), 30u);
    EXPECT_EQ(machine->heap_used(), 0u);
    EXPECT_EQ(animation_state.current, nullptr);
    EXPECT_EQ(animation_state.tick_busy, 0);

    // A frame that any installed handler would show at once.
    Bytes black = chunk_bytes(black_chunk());
    uint8_t* buffers[1] = {black.data()};
    int16_t ready[1] = {1}, was_shown[1] = {0};
    uint16_t counts[1] = {1}, bytes[1] = {static_cast<uint16_t>(black.size())};
    Animation bait;
    bait.frame_count = bait.end_frame = 1;
    bait.buffers = buffers;
    bait.ready = ready;
    bait.shown = was_shown;
    bait.chunk_counts = counts;
    bait.chunk_bytes = bytes;
    bait.due_time = 0;
    bait.header[16] = 0x94;
    bait.header[17] = 0x02;
    std::memset(machine->video, 0xEE, 64000);
    animation_state.current = &bait;
    for (int i = 0; i < 200; ++i) machine->pump();
    animation_state.current = nullptr;
    EXPECT_EQ(was_shown[0], 0);
    EXPECT_EQ(machine->video[0], 0xEE);
}

// The fine clock restarts at midnight. An animation that plays across it must not wait a day
// for its next frame: it goes on at its steps. (The machine's tick count steps back a second
// time at the true midnight, about 3 ticks after the BIOS day of 0x1800B0 ticks has ended;
// that costs one frame those 3 ticks once.)
TEST_F(TimedPlayerTest, AnimationAcrossMidnightGoesOn) {
    HeadlessOptions options;
    options.start_time_of_day_us = 24ull * 3600 * 1000000 - 1500000;  // 23:59:58.5
    make_machine(options, "wait 20000\n");  // far more than the animation needs
    put_file("NIGHT.CRT", moving_file(20, 10));
    EXPECT_NO_THROW(play_crt("NIGHT.CRT"));
    std::vector<TraceLine> frames = shown();
    expect_frames_in_order(frames, 20);
    const double step = 660 * MS_PER_UNIT, slack = 16 * MS_PER_UNIT + 1.5;
    const double tick_ms = 65536 * 1000.0 / 1193182.0;
    int long_steps = 0;
    for (size_t i = 2; i < frames.size(); ++i) {
        double gap = frames[i].ms - frames[i - 1].ms;
        EXPECT_GE(gap, step - slack) << i;
        EXPECT_LE(gap, step + 3 * tick_ms + slack) << i;
        long_steps += gap > step + slack;
    }
    EXPECT_LE(long_steps, 1);
}

TEST(FineClock, TwoReadsOneMillisecondApartDifferByFourOrFiveUnits) {
    HeadlessOptions options;
    options.script = parse_script("wait 100000\n");
    options.has_script = true;
    HeadlessMachine m(options);
    MachineInUse in_use(m);
    timer_start();
    for (int i = 0; i < 300; ++i) {
        uint32_t a = timer_read();
        uint32_t b = timer_read();  // two pumps later: 2 ms
        uint32_t d = b - a;
        if (d > 100) continue;  // the rare read across a tick boundary
        EXPECT_GE(d, 8u);
        EXPECT_LE(d, 10u);
        uint32_t c = timer_read_after(b);  // one pump later: 1 ms
        EXPECT_GE(c - b, 4u);
        EXPECT_LE(c - b, 5u);
    }
    // The counter alone follows the clock across a tick boundary.
    uint32_t t = timer_read();
    for (int i = 0; i < 200; ++i) {
        uint32_t next = timer_read_after(t);
        ASSERT_GE(next - t, 4u);
        ASSERT_LE(next - t, 5u);
        t = next;
    }
}

}  // namespace
