// SPDX-License-Identifier: GPL-3.0-or-later
// The chunk decoders' inner loops: every set this processor runs draws the bundled course's
// animations, whole and damaged, exactly as the portable loops do.
#include "animation/chunk_loops.h"
#include "animation/chunks.h"
#include "formats/fli.h"
#include "support/fixture_course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> course_animations() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(std::string(PARLASO_BUILD_DIR) + "/course")) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension == ".CRT" || extension == ".NFL") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A hash of the screen after every frame, the last screen and colours, and whether each chunk
// decoded whole.
struct Decoded {
    std::vector<uint64_t> screens;
    std::vector<uint8_t> last;
    std::vector<bool> results;
    std::array<uint8_t, 768> dac{};
};

uint64_t hash_of(const std::vector<uint8_t>& screen) {
    uint64_t h = 14695981039346656037u;
    for (uint8_t b : screen) h = (h ^ b) * 1099511628211u;
    return h;
}

void record_colours(void* context, int index, const uint8_t* levels, size_t bytes) {
    auto& dac = *static_cast<std::array<uint8_t, 768>*>(context);
    for (size_t i = 0; i < bytes; ++i) dac[(static_cast<size_t>(index) * 3 + i) % 768] = levels[i];
}

// Decodes the file's frames one after the other as the player does, within rows first to
// last, reading its sizes as they stand (a damaged file's among them) but never past its end.
Decoded decode_file(const std::vector<uint8_t>& file, const ChunkLoops& loops, uint16_t first,
                    uint16_t last) {
    use_chunk_loops(loops);
    Decoded out;
    std::vector<uint8_t> screen(SCREEN_BYTES, 0);
    const ChunkTarget target{screen.data(), record_colours, &out.dac};
    const uint8_t* file_end = file.data() + file.size();
    const uint8_t* frame = file.data() + FLI_HEADER_BYTES;
    while (file_end - frame >= FLI_FRAME_HEADER_BYTES) {
        const FliFrameHeader header = decode_fli_frame_header(frame);
        const uint8_t* frame_end =
            frame + std::min<size_t>(std::max<uint32_t>(header.size, FLI_FRAME_HEADER_BYTES),
                                     static_cast<size_t>(file_end - frame));
        const uint8_t* chunk = frame + FLI_FRAME_HEADER_BYTES;
        ChunkSpan span;
        for (int k = 0; k < header.chunk_count && find_chunk(chunk, frame_end, span); ++k) {
            out.results.push_back(decode_chunk_data(target, span, first, last));
            chunk = span.end;
        }
        out.screens.push_back(hash_of(screen));
        frame = frame_end;
    }
    out.last = screen;
    return out;
}

// Restores the loops chosen at start-up when a test ends.
class AnimationLoops : public ::testing::Test {
protected:
    void TearDown() override { use_chunk_loops(chosen); }
    const ChunkLoops& chosen = chunk_loops();
};

// Runs every set of loops on the file and compares each with the portable loops.
void expect_same_everywhere(const std::vector<uint8_t>& file, const std::string& what,
                            uint16_t first = 0, uint16_t last = 199) {
    const Decoded want = decode_file(file, portable_chunk_loops, first, last);
    for (const ChunkLoops* loops : runnable_chunk_loops()) {
        const Decoded got = decode_file(file, *loops, first, last);
        ASSERT_EQ(got.screens.size(), want.screens.size()) << what << ", " << loops->name;
        for (size_t k = 0; k < want.screens.size(); ++k)
            ASSERT_EQ(got.screens[k], want.screens[k])
                << what << ", " << loops->name << ": frame " << k << " differs";
        EXPECT_TRUE(got.last == want.last) << what << ", " << loops->name;
        EXPECT_EQ(got.results, want.results) << what << ", " << loops->name;
        EXPECT_EQ(got.dac, want.dac) << what << ", " << loops->name;
    }
}

TEST_F(AnimationLoops, TheWidestLoopsThisProcessorRunsAreChosen) {
    ASSERT_FALSE(runnable_chunk_loops().empty());
    EXPECT_EQ(&chosen, runnable_chunk_loops().back());
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("bmi2")) {
        EXPECT_NE(&chosen, &portable_chunk_loops) << "this processor has the wide loops' needs";
    }
#endif
}

TEST_F(AnimationLoops, EveryLoopsDrawTheCourseAnimationsAlike) {
    const std::vector<std::string> paths = course_animations();
    ASSERT_GE(paths.size(), 10u) << "the bundled course's animations";
    for (const std::string& path : paths) {
        const std::vector<uint8_t> file = read_file_bytes(path);
        expect_same_everywhere(file, fs::path(path).filename().string());
        // A window of rows, as a caller may ask for.
        expect_same_everywhere(file, fs::path(path).filename().string() + " in rows 37 to 150", 37,
                               150);
    }
}

// The course's animations with bytes changed at random and cut short, as a fuzzer would
// make them: every set of loops stops where the portable ones stop and draws what they draw.
TEST_F(AnimationLoops, EveryLoopsDrawDamagedAnimationsAlike) {
    const std::vector<std::string> paths = course_animations();
    ASSERT_GE(paths.size(), 10u) << "the bundled course's animations";
    std::mt19937 random(36);
    for (size_t i = 0; i < paths.size(); i += 3) {
        const std::vector<uint8_t> whole = read_file_bytes(paths[i]);
        for (int round = 0; round < 4; ++round) {
            std::vector<uint8_t> file = whole;
            for (int change = 0; change < 40; ++change) {
                size_t at = FLI_HEADER_BYTES + random() % (file.size() - FLI_HEADER_BYTES);
                file[at] = static_cast<uint8_t>(random());
            }
            if (round % 2 == 1)
                file.resize(FLI_HEADER_BYTES + random() % (file.size() - FLI_HEADER_BYTES));
            expect_same_everywhere(file, fs::path(paths[i]).filename().string() + ", round " +
                                             std::to_string(round));
        }
    }
}

}  // namespace
