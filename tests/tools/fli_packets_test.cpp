// SPDX-License-Identifier: GPL-3.0-or-later
// The packets the course tool chooses for FLI lines: short rows of every kind, one to a line
// of a frame, must decode (in our reader and in ffmpeg) to exactly the pixels they came from,
// keep the format's limits, and come out in as few packets as the player should pay for.

#include "course_io.h"
#include "fli_format.h"
#include "formats/fli.h"
#include "mini_course.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Row = std::vector<uint8_t>;
constexpr uint8_t kGround = 9;  // the colour of every pixel no case paints

Row filled(uint8_t value) {
    return Row(FLI_WIDTH, value);
}

// Runs of `length` pixels, the colours taking turns.
Row runs(int length) {
    Row row(FLI_WIDTH);
    for (int x = 0; x < FLI_WIDTH; ++x) row[x] = uint8_t(20 + (x / length) % 5);
    return row;
}

Row noise(uint32_t seed) {
    Row row(FLI_WIDTH);
    for (uint8_t& p : row) {
        seed = seed * 1664525 + 1013904223;
        p = uint8_t(30 + (seed >> 24) % 200);
    }
    return row;
}

Row painted(Row row, int from, int to, uint8_t value) {
    for (int x = from; x < to; ++x) row[x] = value;
    return row;
}

// Ten changed pixels, `gap` unchanged ones between each two.
Row changed_with_gaps(int gap) {
    Row row = filled(kGround);
    for (int k = 0; k < 10; ++k) row[40 + k * (gap + 1)] = uint8_t(100 + k);
    return row;
}

// The packet count of each line of one chunk, every packet checked against the format's
// limits: lengths within 127, a byte-run line covering exactly its row.
struct ChunkLines {
    int type = 0;
    int first = 0;
    std::vector<int> packets;
};

ChunkLines read_pixel_chunk(const Bytes& fli, int frame) {
    ChunkLines out;
    size_t at = FLI_HEADER_BYTES;
    for (int f = 0; f < frame; ++f) at += get_u32(fli, at);
    size_t chunk = at + FLI_FRAME_HEADER_BYTES;
    for (unsigned k = 0; k < get_u16(fli, at + 6); ++k) {
        out.type = int(get_u16(fli, chunk + 4));
        if (out.type == CHUNK_BYTE_RUN || out.type == CHUNK_DELTA) break;
        chunk += get_u32(fli, chunk);
    }
    size_t p = chunk + CHUNK_HEADER_BYTES;
    int lines = FLI_HEIGHT;
    if (out.type == CHUNK_DELTA) {
        out.first = int(get_u16(fli, p));
        lines = int(get_u16(fli, p + 2));
        p += 4;
    } else if (out.type != CHUNK_BYTE_RUN) {
        ADD_FAILURE() << "frame " << frame << " has no byte-run or delta chunk";
        return out;
    }
    for (int y = 0; y < lines; ++y) {
        const int count = fli[p++];
        int covered = 0;
        for (int k = 0; k < count; ++k) {
            if (out.type == CHUNK_DELTA) covered += fli[p++];
            const int size = int8_t(fli[p++]);
            EXPECT_LE(size < 0 ? -size : size, 127) << "line " << out.first + y;
            const bool literal = out.type == CHUNK_DELTA ? size >= 0 : size < 0;
            const int n = size < 0 ? -size : size;
            p += literal ? size_t(n) : 1;
            covered += n;
        }
        if (out.type == CHUNK_BYTE_RUN) {
            EXPECT_EQ(covered, FLI_WIDTH) << "line " << y;
        }
        EXPECT_LE(covered, FLI_WIDTH) << "line " << out.first + y;
        out.packets.push_back(count);
    }
    return out;
}

struct LineCase {
    const char* what;
    Row before, after;  // a byte-run case is `before` alone, drawn as the first frame
    int packets;        // the packets of the line that draws the case
};

// Frame 0 draws every case's `before` row by byte runs, frame 1 changes them to `after` by a
// delta, one case to a line; the rest of the screen keeps the ground colour.
void check_cases(const std::vector<LineCase>& cases, bool byte_run, const std::string& name) {
    std::vector<Row> frames(2, Row(FLI_FRAME_BYTES, kGround));
    for (size_t y = 0; y < cases.size(); ++y) {
        std::copy(cases[y].before.begin(), cases[y].before.end(),
                  frames[0].begin() + long(y) * FLI_WIDTH);
        std::copy(cases[y].after.begin(), cases[y].after.end(),
                  frames[1].begin() + long(y) * FLI_WIDTH);
    }
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t((i * 29) % 64 * 4);
    const Bytes fli = encode_fli(frames, palette, 5);

    const ChunkLines lines = read_pixel_chunk(fli, byte_run ? 0 : 1);
    ASSERT_EQ(lines.type, byte_run ? CHUNK_BYTE_RUN : CHUNK_DELTA);
    for (size_t y = 0; y < cases.size(); ++y) {
        const int at = int(y) - lines.first;
        const int got = at >= 0 && at < int(lines.packets.size()) ? lines.packets[at] : 0;
        EXPECT_EQ(got, cases[y].packets) << cases[y].what;
    }
    if (!byte_run) read_pixel_chunk(fli, 2);  // the ring frame keeps the limits too

    FliInfo info;
    std::string error;
    ASSERT_TRUE(decode_fli(fli, info, error)) << error;
    for (int f = 0; f < 2; ++f)
        for (size_t y = 0; y < cases.size(); ++y)
            EXPECT_TRUE(std::equal(frames[f].begin() + long(y) * FLI_WIDTH,
                                   frames[f].begin() + long(y + 1) * FLI_WIDTH,
                                   info.frames[f].pixels.begin() + long(y) * FLI_WIDTH))
                << cases[y].what << ", frame " << f;

    if (!tool_available("ffmpeg")) GTEST_FAIL() << "ffmpeg is not installed";
    const std::string dir = scratch_dir(name);
    ASSERT_TRUE(write_file(dir + "/a.fli", fli));
    // Each of ffmpeg's frames is the indexed pixels, then its palette of 1,024 bytes.
    ASSERT_EQ(std::system(("ffmpeg -v error -i " + dir + "/a.fli -f rawvideo -pix_fmt pal8 " + dir +
                           "/p.raw")
                              .c_str()),
              0);
    Bytes indexed;
    ASSERT_TRUE(read_file(dir + "/p.raw", indexed));
    ASSERT_GE(indexed.size(), size_t(2) * (FLI_FRAME_BYTES + 1024));
    for (int f = 0; f < 2; ++f) {
        const uint8_t* got = &indexed[size_t(f) * (FLI_FRAME_BYTES + 1024)];
        int wrong = 0;
        for (size_t i = 0; i < size_t(FLI_FRAME_BYTES); ++i) wrong += got[i] != frames[f][i];
        EXPECT_EQ(wrong, 0) << "ffmpeg frame " << f;
    }
}

}  // namespace

// The old rule (a run of three or more pixels is replicated) gave a packet to every run of
// three; a run is now replicated only where it pays for its packet, a byte-run packet
// weighing more than a delta's.
TEST(FliPackets, ByteRunLines) {
    const Row n = noise(3);
    check_cases(
        {
            {"one colour: runs of at most 127", filled(4), filled(4), 3},
            {"alternating pixels", runs(1), runs(1), 3},
            {"runs of 3 (107 packets by the old rule)", runs(3), runs(3), 3},
            {"runs of 4 (80 by the old rule)", runs(4), runs(4), 3},
            {"runs of 16 ride in literals (20 packets at a delta's weight)", runs(16), runs(16), 3},
            {"runs of 32: each its own packet", runs(32), runs(32), 10},
            {"noise with short runs inside", painted(painted(n, 50, 54, 7), 200, 203, 8), n, 3},
            {"a run of 12 inside noise rides in the literal (4 packets at a delta's weight)",
             painted(n, 100, 112, 7), n, 3},
            {"a run of 40 inside noise: its own packet", painted(n, 100, 140, 7), n, 4},
            {"a long run inside noise", painted(n, 100, 227, 7), n, 3},
            {"a run of 128 inside noise: its last pixel rides in the literal",
             painted(n, 100, 228, 7), n, 3},
            {"a run of 2 at the line's end", painted(filled(4), 318, 320, 5), filled(4), 4},
            {"254 then 66", painted(filled(4), 254, 320, 5), filled(4), 3},
        },
        true, "fli_byte_run_lines");
}

// The old rule ended a changed stretch at three unchanged pixels; a stretch now swallows a
// gap as long as a packet of its own would cost.
TEST(FliPackets, DeltaLines) {
    const Row g = filled(kGround);
    std::vector<LineCase> cases = {
        {"unchanged", g, g, 0},
        {"one pixel", g, painted(g, 160, 161, 1), 1},
        {"the last pixel: a skip longer than 255", g, painted(g, 319, 320, 1), 2},
        {"the first and the last pixel", g, painted(painted(g, 0, 1, 1), 319, 320, 2), 3},
        {"a run of 200: replicated in two", g, painted(g, 60, 260, 3), 2},
        {"the whole line: 127 + 127 + 66", g, filled(4), 3},
        {"noise over the whole line", g, noise(5), 3},
    };
    // Gaps of 1 to 4 are carried as literal bytes (the old rule split at gaps of 3 and 4);
    // from 5 on each changed pixel is its own packet, as before.
    for (int gap : {1, 2, 3, 4}) cases.push_back({"gaps", g, changed_with_gaps(gap), 1});
    for (int gap : {6, 8, 20}) cases.push_back({"wide gaps", g, changed_with_gaps(gap), 10});
    check_cases(cases, false, "fli_delta_lines");
}
