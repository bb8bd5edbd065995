// The animation player on the headless machine: timing from the trace, the read-ahead and its
// lead, memory running out, malformed files, and the end of a run in the middle of a play.
#include "animation/animation.h"
#include "animation/chunks.h"
#include "animation/fine_clock.h"
#include "animation_support.h"
#include "frame/fatal_error.h"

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

    // Every frame from 1 on follows its predecessor by `units`, within a millisecond.
    void expect_steps(const std::vector<TraceLine>& frames, int units)
    {
        double step = units * MS_PER_UNIT;
        for (size_t i = 2; i < frames.size(); ++i) {
            double gap = frames[i].ms - frames[i - 1].ms;
            EXPECT_LE(std::fabs(gap - step), 1.0) << "frame " << frames[i].number << " came "
                                                  << gap << " ms after the previous one";
        }
    }

    void expect_frames_in_order(const std::vector<TraceLine>& frames, int count)
    {
        ASSERT_EQ(frames.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) EXPECT_EQ(frames[static_cast<size_t>(k)].number, k);
    }
};

TEST_F(PlayerTest, TwentyFramesAtSpeedTenComeAt660UnitStepsAfterTheLead)
{
    std::vector<Screen> screens;
    put_file("WALK.CRT", moving_file(20, 10, &screens));
    play_crt("WALK.CRT");

    std::vector<TraceLine> frames = shown();
    expect_frames_in_order(frames, 20);
    expect_steps(frames, 660);
    for (const TraceLine& line : trace()) {
        std::printf("%.3f %s %d\n", line.ms, line.event.c_str(), line.number);
    }

    // Frame 1 only after frames 1 to 4 were read.
    std::vector<TraceLine> lines = trace();
    size_t frame1 = 0;
    while (frame1 < lines.size() && !(lines[frame1].event == "frame" && lines[frame1].number == 1)) ++frame1;
    int read_before = 0;
    for (size_t i = 0; i < frame1; ++i) read_before += lines[i].event == "read";
    EXPECT_GE(read_before, 4);
    EXPECT_EQ(std::memcmp(machine->video, screens.back().data(), 64000), 0);
    EXPECT_EQ(current_animation, nullptr);
    EXPECT_EQ(machine->heap_used(), 0u);
}

}  // namespace
