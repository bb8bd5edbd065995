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
// measures, for comparison, how long the machine leaves a loop that never sleeps unrun, and
//   bench_window --bare ANIMATION_FILE [SCALE]
// the processor time of a plain SDL program showing the same frames at the same times, in a
// window SDL scales to: 4:3 and SCALE times 320 wide (default 3, the machine's default window
// of 960 x 720), or with SCALE 1 the picture's own 320 x 200, which it only copies.
#include "animation/animation.h"
#include "animation/chunks.h"
#include "animation/fine_clock.h"
#include "display/palette.h"
#include "formats/fli.h"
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

#include <SDL.h>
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

// The frames of an animation file as a plain SDL program would show them: decoded with the
// program's own chunk decoders, converted through the palette, drawn by SDL's software
// renderer into a window of the size asked for, each at its due time (to the millisecond),
// with SDL's own wait between them.
struct BareScreen {
    uint8_t pixels[FLI_FRAME_BYTES] = {};
    uint32_t colours[256] = {};
};

void bare_colours(void* context, int index, const uint8_t* levels, size_t bytes) {
    auto* screen = static_cast<BareScreen*>(context);
    for (size_t k = 0; k + 2 < bytes; k += 3, ++index) {
        auto level = [&](size_t c) { return uint32_t((levels[k + c] & 63) * 255 / 63); };
        screen->colours[index & 0xFF] = 0xFF000000u | level(0) << 16 | level(1) << 8 | level(2);
    }
}

int bare(const char* path, int scale) {
    const int width = FLI_WIDTH * scale, height = scale == 1 ? FLI_HEIGHT : width * 3 / 4;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    if (file.size() < FLI_HEADER_BYTES) return std::fprintf(stderr, "%s: no animation\n", path), 1;
    const FliHeader header = decode_fli_header(file.data());
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, FLI_WIDTH, FLI_HEIGHT);
    if (!texture) return std::fprintf(stderr, "no window: %s\n", SDL_GetError()), 1;
    BareScreen screen;
    const ChunkTarget target{screen.pixels, bare_colours, &screen};
    std::vector<uint32_t> argb(FLI_FRAME_BYTES);
    const double delay_ms = 1000.0 * header.speed / 70.0;
    const Uint64 start = SDL_GetPerformanceCounter();
    const Usage u0 = usage_now();
    size_t at = FLI_HEADER_BYTES;
    for (unsigned n = 0; n < header.frame_count && at + FLI_FRAME_HEADER_BYTES <= file.size();
         ++n) {
        const FliFrameHeader frame = decode_fli_frame_header(&file[at]);
        const uint8_t* end = &file[0] + std::min(file.size(), at + frame.size);
        const uint8_t* chunk = &file[at + FLI_FRAME_HEADER_BYTES];
        ChunkSpan span;
        for (unsigned c = 0; c < frame.chunk_count && find_chunk(chunk, end, span); ++c) {
            decode_chunk_data(target, span, 0, FLI_HEIGHT - 1);
            chunk = span.end;
        }
        at += std::max<uint32_t>(frame.size, FLI_FRAME_HEADER_BYTES);
        for (int i = 0; i < FLI_FRAME_BYTES; ++i) argb[i] = screen.colours[screen.pixels[i]];
        for (;;) {
            double now_ms = 1000.0 * double(SDL_GetPerformanceCounter() - start) /
                            double(SDL_GetPerformanceFrequency());
            if (now_ms >= n * delay_ms) break;
            for (SDL_Event event; SDL_PollEvent(&event);) {}
            SDL_Delay(static_cast<Uint32>(std::max(1.0, n * delay_ms - now_ms)));
        }
        SDL_UpdateTexture(texture, nullptr, argb.data(), FLI_WIDTH * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    const double seconds =
        double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    std::printf("a plain SDL program showing the same %u frames in %.1f s in a window of %d x %d: "
                "%.2f %% of one core\n",
                header.frame_count, seconds, width, height,
                share_of_core(u0, usage_now(), seconds));
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--stalls") return stalls(std::atof(argv[2]));
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--bare")
        return bare(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 3);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_window FOLDER ANIMATION [IDLE_SECONDS]\n"
                             "       bench_window --stalls SECONDS\n"
                             "       bench_window --bare ANIMATION_FILE [SCALE]\n");
        return 2;
    }
    std::string trace = "/tmp/parlaso-bench-window-" + std::to_string(getpid()) + ".trace";
    SdlMachine machine;
    MachineInUse in_use(machine);
    machine.set_trace_file(trace);
    program_settings.resource_path = std::string(argv[1]) + "/";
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
