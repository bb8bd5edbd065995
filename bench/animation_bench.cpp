// Decoding speed of render_chunks over a long animation of full-screen byte-run and delta
// frames. `bench_animation --fli=PATH` also writes the animation to PATH, so that another
// decoder (ffmpeg -benchmark -i PATH -f null -) can be timed on the very same file.
// PARLASO_BENCH_FLI names an FLI file to decode instead of the one made here.
#include "animation/chunks.h"
#include "animation/fli_writer.h"
#include "platform/headless_machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FRAMES = 400;

// A picture that moves a little every frame: diagonal bands (runs of a few pixels) over a
// slowly changing background, with a band of fine detail (short runs and literals).
Screen moving_picture(int k)
{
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

struct Animation {
    Bytes file;
    std::vector<size_t> frame_at;  // offset of each frame's header
};

Bytes read_whole_file(const char* path)
{
    Bytes bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

const Animation& long_animation()
{
    static Animation animation = [] {
        std::vector<FliFrame> frames(FRAMES);
        Screen previous{};
        for (int k = 0; k < FRAMES; ++k) {
            Screen s = moving_picture(k);
            // Every other frame full-screen byte-run, the others deltas over the whole screen.
            frames[static_cast<size_t>(k)].chunks = {k % 2 == 0 ? byte_run_chunk(s) : delta_chunk(previous, s)};
            previous = s;
        }
        frames[0].chunks.insert(frames[0].chunks.begin(), colour_chunk({{0, std::vector<std::array<uint8_t, 3>>(
                                                                              256, {{20, 30, 40}})}}));
        Animation a;
        a.file = fli_file(frames, 5);
        if (const char* given = std::getenv("PARLASO_BENCH_FLI")) a.file = read_whole_file(given);
        int count = a.file.size() >= 128 ? a.file[6] | a.file[7] << 8 : 0;
        size_t at = 128;
        for (int k = 0; k < count && at + 16 <= a.file.size(); ++k) {
            size_t size = static_cast<size_t>(a.file[at] | a.file[at + 1] << 8);
            if (size < 16 || at + size > a.file.size()) break;
            a.frame_at.push_back(at);
            at += size;
        }
        return a;
    }();
    return animation;
}

void BM_render_chunks_long_animation(benchmark::State& state)
{
    HeadlessMachine machine;
    pc = &machine;
    const Animation& a = long_animation();
    int64_t frames = 0;
    for (auto _ : state) {
        for (size_t at : a.frame_at) {
            const uint8_t* frame = a.file.data() + at;
            uint16_t size = static_cast<uint16_t>(frame[0] | frame[1] << 8);
            uint16_t count = static_cast<uint16_t>(frame[6] | frame[7] << 8);
            chunk_pointer = frame + 16;
            bool sound = render_chunks(0, 199, count, frame + size);
            benchmark::DoNotOptimize(sound);
        }
        benchmark::ClobberMemory();
        frames += static_cast<int64_t>(a.frame_at.size());
    }
    state.SetItemsProcessed(frames);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    pc = nullptr;
}
BENCHMARK(BM_render_chunks_long_animation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fli=", 6) == 0)
            write_file(argv[i] + 6, long_animation().file);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
