// SPDX-License-Identifier: GPL-3.0-or-later
// Animation speed, from the chunk decoders to the whole player:
// - render_chunks over a long animation: 400 made-up frames of full-screen byte-run and delta
//   chunks, and the frames of every animation of the course one after the other;
// - one full-screen byte-run frame of the course against a 64,000-byte memcpy, and against
//   following its packets from one to the next without drawing them;
// - the whole player path (read from disk, decode, show on the headless machine) over every
//   animation of the course;
// - the palette upload (Machine::dac_write) against a copy of 768 bytes.
// The decoders run the inner loops this processor was given at start-up; the benchmarks whose
// names end in _portable run the portable ones instead, for comparison.
// `--fli=PATH` and `--course-fli=PATH` write the two long files, so that another decoder
// (ffmpeg -benchmark -i PATH -f null -) can be timed on the very same bytes.
// PARLASO_BENCH_COURSE names the course folder (default: the build's bundled course);
// PARLASO_BENCH_FLI an FLI file to decode instead of the made-up one.
#include "animation/animation.h"
#include "animation/chunk_loops.h"
#include "animation/chunks.h"
#include "animation/fli_writer.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/headless_machine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int FRAMES = 400;
constexpr size_t FLI_HEADER = 128;
constexpr size_t FRAME_HEADER = 16;

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A picture that moves a little every frame: diagonal bands (runs of a few pixels) over a
// slowly changing background, with a band of fine detail (short runs and literals).
Screen moving_picture(int k) {
    Screen s{};
    uint32_t noise = 99991u * static_cast<uint32_t>(k + 1);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t v = static_cast<uint8_t>((x + 2 * k) / 6 + y / 5);
            if (y >= 80 && y < 100) {
                noise = noise * 1664525u + 1013904223u;
                v = static_cast<uint8_t>((x + k) / 2 + (noise >> 31));
            }
            s[static_cast<size_t>(y * 320 + x)] = v;
        }
    }
    return s;
}

Bytes read_whole_file(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

std::string course_folder() {
    if (const char* given = std::getenv("PARLASO_BENCH_COURSE")) return given;
    return PARLASO_BENCH_DEFAULT_COURSE;
}

// The course's animations, by name, in the order of their names.
std::vector<std::string> course_animations() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(course_folder(), error)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.size() > 4 && (upper.ends_with(".CRT") || upper.ends_with(".NFL")))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr,
                     "no animations in %s (build the course, or set PARLASO_BENCH_COURSE)\n",
                     course_folder().c_str());
        std::exit(1);
    }
    return names;
}

// The counted frames of an FLI file (the ring frame left out), each with its header.
std::vector<Bytes> frames_of(const Bytes& file) {
    std::vector<Bytes> frames;
    if (file.size() < FLI_HEADER) return frames;
    size_t at = FLI_HEADER;
    for (int k = 0; k < u16(file.data() + 6) && at + FRAME_HEADER <= file.size(); ++k) {
        size_t size = u16(file.data() + at);
        if (size < FRAME_HEADER || at + size > file.size()) break;
        frames.emplace_back(file.begin() + static_cast<long>(at),
                            file.begin() + static_cast<long>(at + size));
        at += size;
    }
    return frames;
}

struct Animation {
    Bytes file;
    std::vector<size_t> frame_at;  // offset of each frame's header
};

Animation indexed(Bytes file) {
    Animation a;
    a.file = std::move(file);
    size_t at = FLI_HEADER;
    for (const Bytes& frame : frames_of(a.file)) {
        a.frame_at.push_back(at);
        at += frame.size();
    }
    return a;
}

const Animation& made_up_animation() {
    static Animation animation = [] {
        if (const char* given = std::getenv("PARLASO_BENCH_FLI"))
            return indexed(read_whole_file(given));
        std::vector<FliFrame> frames(FRAMES);
        Screen previous{};
        for (int k = 0; k < FRAMES; ++k) {
            Screen s = moving_picture(k);
            // Every other frame full-screen byte-run, the others deltas over the whole screen.
            frames[static_cast<size_t>(k)].chunks = {k % 2 == 0 ? byte_run_chunk(s)
                                                                : delta_chunk(previous, s)};
            previous = s;
        }
        frames[0].chunks.insert(
            frames[0].chunks.begin(),
            colour_chunk({{0, std::vector<std::array<uint8_t, 3>>(256, {{20, 30, 40}})}}));
        return indexed(fli_file(frames, 5));
    }();
    return animation;
}

// Every animation of the course, one after the other, in one file: each starts with a whole
// screen, so the result decodes the same in any decoder.
const Animation& course_long_animation() {
    static Animation animation = [] {
        Bytes header;
        std::vector<Bytes> frames;
        for (const std::string& name : course_animations()) {
            Bytes file = read_whole_file(course_folder() + "/" + name);
            if (header.empty() && file.size() >= FLI_HEADER)
                header.assign(file.begin(), file.begin() + FLI_HEADER);
            for (Bytes& frame : frames_of(file)) frames.push_back(std::move(frame));
        }
        Bytes file = header;
        for (const Bytes& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
        uint32_t size = static_cast<uint32_t>(file.size());
        std::memcpy(file.data(), &size, 4);
        file[6] = static_cast<uint8_t>(frames.size());
        file[7] = static_cast<uint8_t>(frames.size() >> 8);
        return indexed(std::move(file));
    }();
    return animation;
}

bool render_frame(const uint8_t* frame) {
    chunk_cursor.next = frame + FRAME_HEADER;
    return render_chunks(0, 199, u16(frame + 6), frame + u16(frame));
}

void decode_all_frames(benchmark::State& state, const Animation& a) {
    HeadlessMachine machine;
    MachineInUse in_use(machine);
    int64_t frames = 0;
    for (auto _ : state) {
        for (size_t at : a.frame_at) benchmark::DoNotOptimize(render_frame(a.file.data() + at));
        benchmark::ClobberMemory();
        frames += static_cast<int64_t>(a.frame_at.size());
    }
    state.SetItemsProcessed(frames);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_render_chunks_long_animation(benchmark::State& state) {
    decode_all_frames(state, made_up_animation());
}
BENCHMARK(BM_render_chunks_long_animation)->Unit(benchmark::kMillisecond);

void BM_render_chunks_course_frames(benchmark::State& state) {
    decode_all_frames(state, course_long_animation());
}
BENCHMARK(BM_render_chunks_course_frames)->Unit(benchmark::kMillisecond);

// A benchmark run with the portable inner loops, whichever this processor was given.
template <void (*Benchmark)(benchmark::State&)>
void with_portable_loops(benchmark::State& state) {
    const ChunkLoops& chosen = chunk_loops();
    use_chunk_loops(portable_chunk_loops);
    Benchmark(state);
    use_chunk_loops(chosen);
}

void BM_render_chunks_course_frames_portable(benchmark::State& state) {
    with_portable_loops<BM_render_chunks_course_frames>(state);
}
BENCHMARK(BM_render_chunks_course_frames_portable)->Unit(benchmark::kMillisecond);

void BM_render_chunks_long_animation_portable(benchmark::State& state) {
    with_portable_loops<BM_render_chunks_long_animation>(state);
}
BENCHMARK(BM_render_chunks_long_animation_portable)->Unit(benchmark::kMillisecond);

// The course's frames that are one full-screen byte-run chunk (with or without colours).
std::vector<Bytes> course_byte_run_frames() {
    std::vector<Bytes> found;
    const Animation& a = course_long_animation();
    for (size_t at : a.frame_at) {
        const uint8_t* frame = a.file.data() + at;
        const uint8_t* chunk = frame + FRAME_HEADER;
        const uint8_t* end = frame + u16(frame);
        bool byte_run = false;
        for (int c = 0; c < u16(frame + 6) && chunk + 6 <= end; ++c, chunk += u16(chunk))
            if (u16(chunk + 4) == CHUNK_BYTE_RUN) byte_run = true;
        if (byte_run) found.emplace_back(frame, end);
    }
    return found;
}

// The time of one of the course's full-screen byte-run frames, the mean over all of them
// (items_per_second counts frames). Each is decoded once per round, as the player does: the
// same frame decoded again and again would teach the processor's branch guesses its packets
// (a fifth faster), while a frame's bytes read beforehand make no difference.
void BM_byte_run_frame(benchmark::State& state) {
    HeadlessMachine machine;
    MachineInUse in_use(machine);
    const std::vector<Bytes> frames = course_byte_run_frames();
    for (auto _ : state) {
        for (const Bytes& frame : frames) benchmark::DoNotOptimize(render_frame(frame.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_byte_run_frame)->Unit(benchmark::kMicrosecond);

void BM_byte_run_frame_portable(benchmark::State& state) {
    with_portable_loops<BM_byte_run_frame>(state);
}
BENCHMARK(BM_byte_run_frame_portable)->Unit(benchmark::kMicrosecond);

// The byte-run chunk's data within a frame.
const uint8_t* byte_run_data(const Bytes& frame) {
    const uint8_t* chunk = frame.data() + FRAME_HEADER;
    while (u16(chunk + 4) != CHUNK_BYTE_RUN) chunk += u16(chunk);
    return chunk + 6;
}

// Where the packets of a byte-run chunk end, followed from one to the next and nothing else:
// each packet's place depends on the one before, so a decoder of these frames can hardly be
// quicker. Returns the pixels the packets cover.
size_t follow_byte_run_packets(const uint8_t* p) {
    size_t pixels = 0;
    for (int row = 0; row < BYTE_RUN_LINES; ++row) {
        for (unsigned packets = *p++; packets > 0; --packets) {
            int size = static_cast<int8_t>(*p);
            // A branch, not a conditional move: while its guess holds, the next packet's
            // place is known before this one's first byte is read.
            if (size >= 0) {
                pixels += static_cast<size_t>(size);
                p += 2;
            } else {
                pixels -= static_cast<size_t>(size);
                p += 1 - size;
            }
        }
    }
    return pixels;
}

void BM_byte_run_packets_followed(benchmark::State& state) {
    const std::vector<Bytes> frames = course_byte_run_frames();
    std::vector<const uint8_t*> data;
    for (const Bytes& frame : frames) {
        data.push_back(byte_run_data(frame));
        if (follow_byte_run_packets(data.back()) != SCREEN_BYTES) {
            std::fprintf(stderr, "a byte-run frame of the course does not cover the screen\n");
            std::exit(1);
        }
    }
    for (auto _ : state) {
        for (const uint8_t* d : data) benchmark::DoNotOptimize(follow_byte_run_packets(d));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_byte_run_packets_followed)->Unit(benchmark::kMicrosecond);

// A copy of as many bytes as the screen (64,000) or the DAC (768) holds: what moving them
// costs at the least.
void BM_memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(static_cast<size_t>(state.range(0))), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_memcpy)->Arg(SCREEN_BYTES)->Arg(DAC_BYTES)->Unit(benchmark::kNanosecond);

// Every animation of the course as the program plays it: read from disk frame by frame,
// decoded at its due time on the headless machine (whose time passes at once), shown.
void BM_play_course_animations(benchmark::State& state) {
    HeadlessOptions options;
    options.script = parse_script("wait 100000000\n");
    options.has_script = true;
    HeadlessMachine machine(options);
    MachineInUse in_use(machine);
    program_settings.resource_path = course_folder() + "/";
    scan_resource_directory();
    std::vector<std::string> names = course_animations();
    for (auto _ : state)
        for (const std::string& name : names) play_crt(name.c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_play_course_animations)->Unit(benchmark::kMillisecond);

void BM_dac_write_768(benchmark::State& state) {
    HeadlessMachine machine;
    uint8_t levels[DAC_BYTES];
    for (int i = 0; i < DAC_BYTES; ++i) levels[i] = static_cast<uint8_t>(i);
    for (auto _ : state) {
        machine.dac_write(1, levels, sizeof levels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_dac_write_768)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("inner loops: %s\n", chunk_loops().name);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fli=", 6) == 0)
            write_file(argv[i] + 6, made_up_animation().file);
        else if (std::strncmp(argv[i], "--course-fli=", 13) == 0)
            write_file(argv[i] + 13, course_long_animation().file);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
