// The SDL machine's window under the program's own code, measured from the inside:
//   bench_window FOLDER ANIMATION [IDLE_SECONDS]
// 1. a wait as a scene waits for a click (mouse, keys and the clock polled): processor time
//    and wake-ups a second;
// 2. ten fades out and in: the palette uploads from the trace, a step late when it missed the
//    retrace after the one before;
// 3. the animation played as the program plays it: each frame's time from the trace against
//    its due time and against the moment the player's tick rule shows it, and the processor
//    time of the whole process while it plays.
// Run it under a display (scripts/perf.sh starts Xvfb); SDL_RENDER_DRIVER chooses the renderer.
//   bench_window --stalls SECONDS
// measures, for comparison, how long the machine leaves a loop that never sleeps unrun.
#include "animation/animation.h"
#include "animation/fine_clock.h"
#include "display/palette.h"
#include "formats/little_endian.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/sdl_machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Usage {
    double cpu_s = 0;
    long switches = 0;
};

Usage usage_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    Usage r;
    r.cpu_s = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.switches = u.ru_nvcsw + u.ru_nivcsw;
    return r;
}

double share_of_core(const Usage& a, const Usage& b, double seconds) {
    return 100.0 * (b.cpu_s - a.cpu_s) / seconds;
}

struct Event {
    double ms;
    std::string name;
    long number;
};

std::vector<Event> read_trace(const std::string& path) {
    std::vector<Event> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Event e{0, "", -1};
        words >> e.ms >> e.name >> e.number;
        events.push_back(e);
    }
    return events;
}

void idle(double seconds) {
    Usage a = usage_now();
    uint64_t end = pc->elapsed_micros() + static_cast<uint64_t>(seconds * 1e6);
    int16_t x, y;
    uint16_t buttons;
    while (pc->elapsed_micros() < end) {
        pc->read_mouse(x, y, buttons);
        pc->key_waiting();
        pc->time_of_day();
    }
    Usage b = usage_now();
    std::printf("waiting for a click: %.2f %% of one core, %.0f wake-ups a second\n",
                share_of_core(a, b, seconds),
                static_cast<double>(b.switches - a.switches) / seconds);
}

void fades(const std::string& trace) {
    size_t before = read_trace(trace).size();
    for (int i = 0; i < 10; ++i) {
        for (int e = 0; e < 224; ++e)
            set_entry(e, static_cast<uint8_t>(e % 64), 30, static_cast<uint8_t>(63 - e % 64));
        fade_in(FADE_STEPS);
        fade_out(FADE_STEPS);
    }
    std::vector<Event> events = read_trace(trace);
    const double period_ms = 1000.0 / 70;
    int steps = 0, late = 0;
    double previous = -1;
    for (size_t i = before; i < events.size(); ++i) {
        if (events[i].name != "upload") continue;
        // A gap of several periods lies between two fades, not inside one.
        double gap = previous < 0 ? 0 : events[i].ms - previous;
        if (previous >= 0 && gap < 4 * period_ms) {
            ++steps;
            if (gap > 1.5 * period_ms) ++late;
        }
        previous = events[i].ms;
    }
    std::printf("fades: %d steps, %d late by a retrace or more\n", steps, late);
}

constexpr double MS_PER_FINE_UNIT = FINE_UNITS_PER_TICK * 1000.0 / PIT_HZ;

// The trace's time (ms since the machine started) of fine-clock reading 0. A reading is the
// time rounded down to its unit and the trace's clock is read after it, so each sample lies
// at or above the true origin: the least of many is within a small part of a unit.
double fine_clock_origin_ms() {
    double least = 1e300;
    for (int i = 0; i < 400; ++i) {
        uint32_t units = timer_read();
        double ms = static_cast<double>(pc->elapsed_micros()) / 1000.0;
        least = std::min(least, ms - units * MS_PER_FINE_UNIT);
    }
    return least;
}

// When the player shows a frame due at `due`: at once when the tick before finds it within
// its waiting reach, else at the next tick.
int64_t shown_at_units(int64_t due) {
    int64_t into_tick = due % FINE_UNITS_PER_TICK;
    return into_tick < WAIT_IN_HANDLER_UNITS ? due : due - into_tick + FINE_UNITS_PER_TICK;
}

struct Lateness {
    double worst = 0, median = 0, percentile_99 = 0, earliest = 0;
};

Lateness lateness(std::vector<double> late) {
    std::sort(late.begin(), late.end());
    return {late.back(), late[late.size() / 2], late[late.size() * 99 / 100], late.front()};
}

// The animation played through the player's four calls, so that its schedule can be read off
// the object: frame n (from 1 on) is due final_due - (frame_count - n) delays. Each frame's
// time in the trace is measured against its due time and against the moment the player's
// tick rule shows it, which is what the machine alone answers for.
void animation(const std::string& name, const std::string& trace) {
    size_t before = read_trace(trace).size();
    const double origin_ms = fine_clock_origin_ms();
    Animation a;
    open_animation(name.c_str(), STANDARD_LEAD, &a);
    AnimationCloser closer{&a, 2};
    Usage u0 = usage_now();
    uint64_t start = pc->elapsed_micros();
    if (!start_animation(&a) || !play_animation(&a)) {
        std::printf("animation %s: cannot be played\n", name.c_str());
        return;
    }
    double seconds = static_cast<double>(pc->elapsed_micros() - start) / 1e6;
    Usage u1 = usage_now();
    std::vector<double> shown;
    std::vector<Event> events = read_trace(trace);
    for (size_t i = before; i < events.size(); ++i)
        if (events[i].name == "frame" && events[i].number >= 1) shown.push_back(events[i].ms);
    const int64_t delay = load_u16(a.header + FLI_AT_SPEED);
    if (shown.size() + 1 != a.frame_count || shown.empty()) {
        std::printf("animation %s: %zu of %u frames in the trace\n", name.c_str(), shown.size() + 1,
                    a.frame_count);
        return;
    }
    std::vector<double> after_due, after_rule;
    int deferred = 0;
    for (size_t n = 1; n < a.frame_count; ++n) {
        int64_t due = int64_t{a.due_time} - int64_t(a.frame_count - n) * delay;
        int64_t by_rule = shown_at_units(due);
        deferred += by_rule != due;
        after_due.push_back(shown[n - 1] - (origin_ms + due * MS_PER_FINE_UNIT));
        after_rule.push_back(shown[n - 1] - (origin_ms + by_rule * MS_PER_FINE_UNIT));
    }
    Lateness d = lateness(after_due), r = lateness(after_rule);
    // On a machine shared with other work the worst frame says more about the others than
    // about the program: the median and the 99th percentile are given beside it.
    std::printf("animation %s: %u frames in %.1f s, %.1f %% of one core; after the player's "
                "moment (the due time, or the next tick for %d frames due in a tick's last %d "
                "units): at most %.2f ms, median %.2f ms, 99 %% within %.2f ms, the earliest "
                "%.2f ms; after the due time: at most %.2f ms, 99 %% within %.2f ms\n",
                name.c_str(), a.frame_count, seconds, share_of_core(u0, u1, seconds), deferred,
                static_cast<int>(FINE_UNITS_PER_TICK) - WAIT_IN_HANDLER_UNITS, r.worst, r.median,
                r.percentile_99, r.earliest, d.worst, d.percentile_99);
}

// What the machine itself does to a program that never sleeps: a loop that only reads the
// clock, and the gaps between its reads. Gaps of milliseconds are time the process was not
// run at all (the virtual machine's host, interrupts), which no waiting strategy can avoid.
int stalls(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto previous = Clock::now();
    int over_half = 0, over_two = 0;
    double longest = 0;
    while (previous < end) {
        auto now = Clock::now();
        double gap = std::chrono::duration<double, std::milli>(now - previous).count();
        over_half += gap > 0.5;
        over_two += gap > 2;
        longest = std::max(longest, gap);
        previous = now;
    }
    std::printf("a loop that only reads the clock, %.0f s: %d gaps over 0.5 ms, %d over 2 ms, "
                "the longest %.2f ms\n",
                seconds, over_half, over_two, longest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--stalls") return stalls(std::atof(argv[2]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER ANIMATION [IDLE_SECONDS]\n"
                             "       bench_window --stalls SECONDS\n");
        return 2;
    }
    std::string trace = "/tmp/parlaso-bench-window-" + std::to_string(getpid()) + ".trace";
    SdlMachine machine;
    MachineInUse in_use(machine);
    machine.set_trace_file(trace);
    resource_path = std::string(argv[1]) + "/";
    scan_resource_directory();
    machine.set_video_mode(VIDEO_MODE_VGA);
    if (machine.video_mode() != VIDEO_MODE_VGA) {
        std::fprintf(stderr, "no window: %s\n", machine.display_error().c_str());
        return 1;
    }
    try {
        pc->micros();
        idle(argc > 3 ? std::atof(argv[3]) : 5.0);
        fades(trace);
        animation(argv[2], trace);
    } catch (const WindowClosed&) {
        std::fprintf(stderr, "the window was closed\n");
    }
    machine.set_video_mode(VIDEO_MODE_TEXT);
    if (!std::getenv("BENCH_WINDOW_KEEP_TRACE")) std::remove(trace.c_str());
    return 0;
}
