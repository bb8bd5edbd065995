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
std::vector<FliFrame> moving_frames(int count, std::vector<Screen>* screens = nullptr)
{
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
        if (k == count / 2) frames[static_cast<size_t>(k)].chunks.push_back(colour_chunk(full_palette(9)));
        if (screens) screens->push_back(s);
        previous = s;
    }
    return frames;
}

Bytes moving_file(int count, uint16_t speed, std::vector<Screen>* screens = nullptr)
{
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
    void expect_steps_near(const std::vector<TraceLine>& frames, int units)
    {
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

    void expect_frames_in_order(const std::vector<TraceLine>& frames, int count)
    {
        ASSERT_EQ(frames.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) EXPECT_EQ(frames[static_cast<size_t>(k)].number, k);
    }
};


// The frames' own sizes in a file the writer made (frame 0 first, the ring frame not counted).
std::vector<size_t> frame_sizes(const Bytes& file)
{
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
Bytes even_file(int count, uint16_t speed, std::vector<Screen>* screens = nullptr)
{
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

size_t paragraphs(size_t bytes) { return (bytes + 15) / 16 * 16; }

struct Observed {
    int16_t started = 0;
    int16_t played = 0;
    int32_t final_due = 0;
    uint16_t delay = 0;
    uint16_t lead = 0;
    uint16_t frame_count = 0;
};

class TimedPlayerTest : public PlayerTest {
protected:
    // Plays through the four calls, so that the schedule can be read off the object.
    Observed play_observed(const char* name, uint16_t lead = STANDARD_LEAD)
    {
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
    double units_to_ms(int64_t units) const
    {
        return static_cast<double>(units) * 256.0 * 1000.0 / 1193182.0 - start_of_day_ms;
    }

    // Each frame from 1 on is shown no earlier than its due time and no later than the tick
    // rule allows: a frame due in the last 16 units before a tick waits for that tick.
    void expect_on_schedule(const Observed& o, const std::vector<TraceLine>& frames)
    {
        const double latest = 16 * MS_PER_UNIT + 1.25;
        double worst = 0;
        for (size_t n = 1; n < frames.size(); ++n) {
            int64_t due = int64_t{o.final_due} - int64_t{o.frame_count - static_cast<int>(n)} * o.delay;
            double late = frames[n].ms - units_to_ms(due);
            worst = std::max(worst, late);
            EXPECT_GE(late, -0.25) << "frame " << n << " early";
            EXPECT_LE(late, latest) << "frame " << n << " late";
        }
        std::printf("latest frame: %.3f ms after its due time\n", worst);
    }

    double start_of_day_ms = 9.0 * 3600 * 1000;
};

TEST_F(TimedPlayerTest, TwentyFramesAtSpeedTenComeAt660UnitStepsWithAnyMemory)
{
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
        EXPECT_EQ(machine->heap_used(), 0u);
        EXPECT_EQ(current_animation, nullptr);

        // Frame 1 comes only after the lead's frames were read; with room for two frames the
        // reading waits for shown frames to be released.
        std::vector<TraceLine> lines = trace();
        int read = 0, highest_shown = 0;
        for (const TraceLine& line : lines) {
            if (line.event == "read") {
                ++read;
                if (budget != SIZE_MAX) EXPECT_LE(line.number, highest_shown + 2) << "read too far ahead";
            }
            if (line.event == "frame") {
                if (line.number == 1) EXPECT_GE(read, budget == SIZE_MAX ? 4 : 2);
                highest_shown = line.number;
            }
        }
        EXPECT_EQ(read, 19);
    }
}
