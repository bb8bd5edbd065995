// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a full-screen PCX picture into video memory: read in pieces, decoded row by row.
// PARLASO_BENCH_PCX names the file (scripts/perf.sh passes the one it also gives ImageMagick);
// without it a picture of short and long runs is made here.
#include "display/image.h"
#include "platform/headless_machine.h"
#include "support/display_pcx.h"
#include "support/fixture_course.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

std::string picture_path() {
    if (const char* given = std::getenv("PARLASO_BENCH_PCX")) return given;
    std::vector<uint8_t> pixels(320 * 200);
    std::mt19937 random(1);
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1 + random() % 24;
        uint8_t colour = static_cast<uint8_t>(random());
        for (; run > 0 && i < pixels.size(); --run) pixels[i++] = colour;
    }
    std::string path = "/tmp/parlaso-bench.pcx";
    write_file_bytes(path, make_pcx(pixels, 320, 200, dac_exact_palette(1)));
    return path;
}

void decode_full_screen_pcx(benchmark::State& state) {
    HeadlessMachine machine;
    MachineInUse in_use(machine);
    machine.set_video_mode(VIDEO_MODE_VGA);
    std::string path = picture_path();
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        long length = std::ftell(file);
        std::fseek(file, PCX_HEADER_BYTES, SEEK_SET);
        ImageRecord record;
        init_image(record);
        load_image(record, file,
                   static_cast<int32_t>(length - PCX_HEADER_BYTES - PCX_PALETTE_BLOCK_BYTES), 320,
                   320, 200, 0, 0);
        draw_image(record, true);
        release_image(record);
        std::fclose(file);
        benchmark::DoNotOptimize(machine.video[SCREEN_BYTES - 1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode_full_screen_pcx)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
