// The SDL machine's window under the program's own code, measured from the inside:
//   bench_window FOLDER ANIMATION [IDLE_SECONDS]
// 1. a wait as a scene waits for a click (mouse, keys and the clock polled): processor time
//    and wake-ups a second;
// 2. ten fades out and in: the palette uploads from the trace, a step late when it missed the
//    retrace after the one before;
// 3. the animation played as the program plays it: each frame's time from the trace against
//    its due time, and the processor time of the whole process while it plays.
// Run it under a display (scripts/perf.sh starts Xvfb); SDL_RENDER_DRIVER chooses the renderer.
#include "animation/animation.h"
#include "display/palette.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/sdl_machine.h"

#include <algorithm>
#include <cmath>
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

// The frame delay of an FLI file in milliseconds, as the player computes it.
double frame_delay_ms(const std::string& path) {
    unsigned char header[18] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(header, 1, sizeof header, f) != sizeof header) header[16] = header[17] = 0;
        std::fclose(f);
    }
    unsigned speed = std::max(6u, static_cast<unsigned>(header[16] | header[17] << 8));
    return speed * 66 * 256 * 1000.0 / PIT_HZ;
}

void animation(const std::string& folder, const std::string& name, const std::string& trace) {
    size_t before = read_trace(trace).size();
    Usage a = usage_now();
    uint64_t start = pc->elapsed_micros();
    play_crt(name.c_str());
    double seconds = static_cast<double>(pc->elapsed_micros() - start) / 1e6;
    Usage b = usage_now();
    std::vector<double> shown;
    std::vector<Event> events = read_trace(trace);
    for (size_t i = before; i < events.size(); ++i)
        if (events[i].name == "frame" && events[i].number >= 1) shown.push_back(events[i].ms);
    if (shown.size() < 2) {
        std::printf("animation %s: too few frames\n", name.c_str());
        return;
    }
    // Frame n (from 1 on) is due one delay after frame n - 1 was due: the schedule is fixed by
    // the frame that came earliest against it.
    double delay = frame_delay_ms(folder + "/" + name), offset = shown[0];
    for (size_t n = 0; n < shown.size(); ++n)
        offset = std::min(offset, shown[n] - static_cast<double>(n) * delay);
    std::vector<double> late;
    double worst_step = 0;
    for (size_t n = 0; n < shown.size(); ++n) {
        late.push_back(shown[n] - offset - static_cast<double>(n) * delay);
        if (n > 0) worst_step = std::max(worst_step, std::abs(shown[n] - shown[n - 1] - delay));
    }
    // On a machine shared with other work the worst frame says more about the others than
    // about the program: the median and the 99th percentile are given beside it.
    std::sort(late.begin(), late.end());
    std::printf("animation %s: %zu frames in %.1f s, at most %.2f ms after the due time (median "
                "%.2f ms, 99 %% "
                "within %.2f ms; steps within %.2f ms of %.2f ms), %.1f %% of one core\n",
                name.c_str(), shown.size() + 1, seconds, late.back(), late[late.size() / 2],
                late[late.size() * 99 / 100], worst_step, delay, share_of_core(a, b, seconds));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER ANIMATION [IDLE_SECONDS]\n");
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
        animation(argv[1], argv[2], trace);
    } catch (const WindowClosed&) {
        std::fprintf(stderr, "the window was closed\n");
    }
    machine.set_video_mode(VIDEO_MODE_TEXT);
    if (!std::getenv("BENCH_WINDOW_KEEP_TRACE")) std::remove(trace.c_str());
    return 0;
}
