// SPDX-License-Identifier: GPL-3.0-or-later
// The chunk decoders, against ffmpeg's decoding of the same files and against hand-made
// chunks for the rules where ffmpeg reads differently or refuses.
#include "animation/chunk_loops.h"
#include "animation/chunks.h"
#include "animation_support.h"
#include "display/display_state.h"
#include "display/palette.h"

#include <cstring>
#include <random>

namespace {

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Decodes the counted frames of an FLI file in memory one by one, as the player would, and
// hands each resulting screen and DAC to `check`.
template <typename Check>
void decode_each_frame(const Bytes& file, Check check) {
    int frames = u16(&file[6]);
    size_t at = 128;
    for (int k = 0; k < frames; ++k) {
        uint16_t size = u16(&file[at]);
        uint16_t count = u16(&file[at + 6]);
        chunk_cursor.next = &file[at + 16];
        ASSERT_TRUE(render_chunks(0, 199, count, &file[at] + size)) << "frame " << k;
        EXPECT_EQ(chunk_cursor.next, &file[at] + size) << "frame " << k;
        check(k);
        at += size;
    }
}

// Decodes one chunk at the start of the screen's current content.
bool decode(const Bytes& chunk, uint16_t first = 0, uint16_t last = 199) {
    chunk_cursor.first_row = first;
    chunk_cursor.last_row = last;
    chunk_cursor.next = chunk.data();
    return decode_chunk(chunk.data() + chunk.size());
}

class ChunkTest : public AnimationTest {};

// The file uses every chunk type and packet rule that ffmpeg reads the same way: full and
// partial palettes with skips and a count of 0, byte-run frames of long and short runs,
// deltas with repeat and literal packets, gaps bridged by empty packets, untouched lines
// with no packets, a single bottom row, an empty delta, copy and black chunks, chunk types
// without a decoder, and a frame without chunks.
Bytes oracle_file() {
    Screen s0 = pattern_screen(0);
    Screen s1 = s0;
    for (int x = 0; x < 320; x += 3) s1[10 * 320 + x] = 200;  // many small packets
    for (int x = 0; x < 40; ++x) s1[11 * 320 + 2 + x] = 9;    // one repeat
    s1[12 * 320 + 300] = 77;                                  // gap over 255
    for (int x = 0; x < 320; ++x) s1[150 * 320 + x] = static_cast<uint8_t>(x * 7);  // literals
    Screen s2 = pattern_screen(2);
    Screen black{};
    Screen s3 = black;
    for (int row = 50; row < 60; ++row)
        for (int x = 100; x < 200; ++x) s3[row * 320 + x] = static_cast<uint8_t>(row + x);
    Screen s4 = pattern_screen(3);
    Screen s7 = s4;
    for (int x = 0; x < 320; ++x) s7[199 * 320 + x] = static_cast<uint8_t>(255 - x);

    std::vector<FliFrame> frames(9);
    frames[0].chunks = {colour_chunk(full_palette(1)), byte_run_chunk(s0)};
    frames[1].chunks = {
        delta_chunk(s0, s1),
        colour_chunk({{10, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}},
                      {3, {{63, 0, 63}}}})};
    frames[2].chunks = {raw_chunk(14, {1, 2, 3, 4}), copy_chunk(s2), raw_chunk(18, Bytes(50, 0xAB)),
                        raw_chunk(99, {})};
    frames[3].chunks = {black_chunk(), delta_chunk(black, s3)};
    frames[4].chunks = {byte_run_chunk(s4, 2), colour_chunk(full_palette(7))};
    frames[5].chunks = {};
    frames[6].chunks = {delta_chunk(s4, s4), colour_chunk({})};
    frames[7].chunks = {delta_chunk(s4, s7)};
    Screen s8 = s7;
    s8[5 * 320 + 5] = 1;
    s8[180 * 320 + 319] = 2;
    frames[8].chunks = {delta_chunk(s7, s8), colour_chunk({{0, {{1, 1, 1}}}, {254, {{2, 2, 2}}}})};
    FliFrame ring;
    ring.chunks = {byte_run_chunk(s0)};
    return fli_file(frames, 5, &ring);
}

TEST_F(ChunkTest, EveryFrameMatchesFfmpegPixelByPixelAndColourByColour) {
    if (!ffmpeg_available()) GTEST_FAIL() << "ffmpeg is not installed";
    Bytes file = oracle_file();
    std::string path = dir + "/oracle.fli";
    write_file(path, file);
    std::vector<DecodedFrame> expected = ffmpeg_decode(path);
    ASSERT_EQ(expected.size(), 10u) << "nine counted frames and the ring frame";

    decode_each_frame(file, [&](int k) {
        const DecodedFrame& want = expected[static_cast<size_t>(k)];
        int wrong_pixels = 0;
        for (int i = 0; i < 64000; ++i) wrong_pixels += machine->video[i] != want.pixels[i];
        EXPECT_EQ(wrong_pixels, 0) << "frame " << k;
        EXPECT_TRUE(dac_rgb() == want.rgb) << "frame " << k;
    });
}

TEST_F(ChunkTest, ColourPacketsSetOnlyTheirEntriesAndOnlyTheDac) {
    std::memset(display_state.palette.colours, 33, sizeof display_state.palette.colours);
    uint8_t before[768];
    std::memcpy(before, machine->dac(), 768);
    ASSERT_TRUE(decode(chunk_bytes(
        colour_chunk({{10, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}},
                      {3, {{20, 21, 22}}}}))));
    for (int entry = 0; entry < 256; ++entry) {
        const uint8_t* got = machine->dac() + 3 * entry;
        if (entry >= 10 && entry <= 14) {
            int n = entry - 10;
            EXPECT_EQ(got[0], 3 * n + 1) << entry;
            EXPECT_EQ(got[2], 3 * n + 3) << entry;
        } else if (entry == 18) {
            EXPECT_EQ(got[1], 21);
        } else {
            EXPECT_EQ(std::memcmp(got, before + 3 * entry, 3), 0)
                << "entry " << entry << " changed";
        }
    }
    for (uint8_t level : display_state.palette.colours)
        ASSERT_EQ(level, 33) << "display_state.palette changed";
}

TEST_F(ChunkTest, ChunkTypesWithoutADecoderAreSkippedBySize) {
    Screen s = pattern_screen(5);
    Bytes frame;
    for (uint16_t type : {4, 7, 14}) {
        Bytes junk = chunk_bytes(raw_chunk(type, Bytes(301, static_cast<uint8_t>(type))));
        frame.insert(frame.end(), junk.begin(), junk.end());
    }
    Bytes copy = chunk_bytes(copy_chunk(s));
    frame.insert(frame.end(), copy.begin(), copy.end());
    uint8_t dac_before[768];
    std::memcpy(dac_before, machine->dac(), 768);

    chunk_cursor.next = frame.data();
    ASSERT_TRUE(render_chunks(0, 199, 4, frame.data() + frame.size()));
    EXPECT_EQ(chunk_cursor.next, frame.data() + frame.size());
    EXPECT_EQ(std::memcmp(machine->video, s.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(machine->dac(), dac_before, 768), 0);
}

// Every decoder that honours the row window draws exactly the window's rows as the full
// decode does and leaves the others alone.
TEST_F(ChunkTest, RowWindowLimitsEveryDecoderToItsRows) {
    Screen base = pattern_screen(8);
    Screen target = pattern_screen(9);
    struct Case {
        const char* name;
        FliChunk chunk;
    } cases[] = {
        {"byte-run", byte_run_chunk(target)},
        {"delta", delta_chunk(base, target)},
        {"copy", copy_chunk(target)},
        {"black", black_chunk()},
    };
    for (const auto& [first, last] : {std::pair{100, 199}, std::pair{0, 0}, std::pair{37, 120}}) {
        for (const Case& c : cases) {
            Bytes chunk = chunk_bytes(c.chunk);
            std::memcpy(machine->video, base.data(), 64000);
            ASSERT_TRUE(decode(chunk)) << c.name;
            Screen full;
            std::memcpy(full.data(), machine->video, 64000);

            std::memcpy(machine->video, base.data(), 64000);
            ASSERT_TRUE(decode(chunk, static_cast<uint16_t>(first), static_cast<uint16_t>(last)))
                << c.name;
            for (int row = 0; row < 200; ++row) {
                const Screen& want = row >= first && row <= last ? full : base;
                ASSERT_EQ(std::memcmp(machine->video + row * 320, want.data() + row * 320, 320), 0)
                    << c.name << " window " << first << "-" << last << " row " << row;
            }
        }
    }
}

// Rules that ffmpeg reads differently: a byte-run packet of size 0 still carries its byte,
// the packet count of a byte-run line is obeyed even when the packets do not fill the line,
// and a delta packet may run on into the next row.
TEST_F(ChunkTest, PacketCountsAndSizesAreTakenAsWritten) {
    std::memset(machine->video, 0xEE, 64000);
    Bytes data;
    // Line 0: three packets: size 0 with its byte, a run of 5, a copy of 2; the rest stays.
    data.insert(data.end(), {3, 0, 0x11, 5, 0x22, 0xFE, 0x33, 0x44});
    // Lines 1 to 199: no packets.
    data.insert(data.end(), 199, 0);
    ASSERT_TRUE(decode(chunk_bytes(raw_chunk(15, data))));
    const uint8_t want_line0[] = {0x22, 0x22, 0x22, 0x22, 0x22, 0x33, 0x44, 0xEE};
    EXPECT_EQ(std::memcmp(machine->video, want_line0, sizeof want_line0), 0);
    for (int i = 8; i < 64000; ++i) ASSERT_EQ(machine->video[i], 0xEE) << i;

    // A delta packet that starts near the end of row 5 runs on into row 6; an empty packet
    // (size 0) only moves the position on.
    Bytes wrap;
    put_u16(wrap, 5);
    put_u16(wrap, 1);
    wrap.insert(wrap.end(), {2, 255, 0, 60, static_cast<uint8_t>(-10), 0x66});
    ASSERT_TRUE(decode(chunk_bytes(raw_chunk(12, wrap))));
    for (int x = 0; x < 340; ++x)
        EXPECT_EQ(machine->video[5 * 320 + x], x >= 315 && x < 325 ? 0x66 : 0xEE) << x;
}

TEST_F(ChunkTest, DeltaWithoutLinesOrPacketsChangesNothing) {
    Screen s = pattern_screen(4);
    std::memcpy(machine->video, s.data(), 64000);
    Bytes no_lines;
    put_u16(no_lines, 0);
    put_u16(no_lines, 0);
    Bytes empty_lines;
    put_u16(empty_lines, 20);
    put_u16(empty_lines, 100);
    empty_lines.insert(empty_lines.end(), 100, 0);
    for (const Bytes& data : {no_lines, empty_lines}) {
        ASSERT_TRUE(decode(chunk_bytes(raw_chunk(12, data))));
        EXPECT_EQ(std::memcmp(machine->video, s.data(), 64000), 0);
    }
}

// Malformed chunks: the decoder draws what lies inside the bounds, stops at the first byte
// that would be read past the chunk or written past the screen, and reports it.
TEST_F(ChunkTest, MalformedChunksStopAtTheFirstByteOutOfBounds) {
    struct Case {
        const char* name;
        Bytes chunk;
        int drawn_from, drawn_to;  // pixels expected as 0x77 (the rest stays 0xEE)
        bool sound = false;
    };
    std::vector<Case> cases;
    {  // a byte-run copy packet longer than what is left of the chunk
        Bytes d = {1, static_cast<uint8_t>(-100)};
        d.insert(d.end(), 40, 0x77);
        cases.push_back({"byte-run copy past the chunk", chunk_bytes(raw_chunk(15, d)), 0, 40});
    }
    {  // a byte-run chunk that ends after 2 of its 200 lines
        Bytes d = {1, 100, 0x77, 1};
        cases.push_back({"byte-run lines missing", chunk_bytes(raw_chunk(15, d)), 0, 100});
    }
    {  // a delta repeat that would run past the screen's last pixel
        Bytes d;
        put_u16(d, 199);
        put_u16(d, 1);
        d.insert(d.end(), {1, 250, static_cast<uint8_t>(-100), 0x77});
        cases.push_back(
            {"delta past the screen", chunk_bytes(raw_chunk(12, d)), 199 * 320 + 250, 64000});
    }
    {  // lines below the screen lie outside every row window: read, not drawn, no fault
        Bytes d;
        put_u16(d, 250);
        put_u16(d, 1);
        d.insert(d.end(), {1, 0, static_cast<uint8_t>(-4), 0x77});
        cases.push_back({"delta below the screen", chunk_bytes(raw_chunk(12, d)), 0, 0, true});
    }
    {  // a delta claiming more lines than it holds
        Bytes d;
        put_u16(d, 0);
        put_u16(d, 3);
        d.insert(d.end(), {1, 2, 3, 0x77, 0x77, 0x77});
        cases.push_back({"delta lines missing", chunk_bytes(raw_chunk(12, d)), 2, 5});
    }
    {  // a delta packet whose skip byte is there but not its size
        Bytes d;
        put_u16(d, 0);
        put_u16(d, 1);
        d.insert(d.end(), {2, 0, static_cast<uint8_t>(-8), 0x77, 9});
        cases.push_back({"delta packet cut", chunk_bytes(raw_chunk(12, d)), 0, 8});
    }
    {  // a copy chunk of one and a half rows
        cases.push_back({"copy too short", chunk_bytes(raw_chunk(16, Bytes(480, 0x77))), 0, 480});
    }
    {  // a chunk size smaller than the chunk header
        FliChunk c = raw_chunk(15, {1, 10, 0x77});
        c.size_override = 4;
        cases.push_back({"size below the header", chunk_bytes(c), 0, 0});
    }
    {  // only part of a chunk header
        cases.push_back({"header cut", Bytes{20, 0, 0, 0}, 0, 0});
    }
    for (const Case& c : cases) {
        std::memset(machine->video, 0xEE, 64000);
        EXPECT_EQ(decode(c.chunk), c.sound) << c.name;
        for (int i = 0; i < 64000; ++i) {
            uint8_t want = i >= c.drawn_from && i < c.drawn_to ? 0x77 : 0xEE;
            ASSERT_EQ(machine->video[i], want) << c.name << " pixel " << i;
        }
    }
}

TEST_F(ChunkTest, MalformedColourChunksSetWholeColoursThatFit) {
    Bytes d;
    put_u16(d, 2);
    d.insert(d.end(), {4, 3, 10, 11, 12, 20, 21, 22, 30});  // the third colour is cut short
    uint8_t before[768];
    std::memcpy(before, machine->dac(), 768);
    EXPECT_FALSE(decode(chunk_bytes(raw_chunk(11, d))));
    const uint8_t set[] = {10, 11, 12, 20, 21, 22};
    EXPECT_EQ(std::memcmp(machine->dac(), before, 12), 0);
    EXPECT_EQ(std::memcmp(machine->dac() + 12, set, 6), 0);
    EXPECT_EQ(std::memcmp(machine->dac() + 18, before + 18, 768 - 18), 0);
}

TEST_F(ChunkTest, FrameWithMoreChunksCountedThanPresentStopsAfterTheLastOne) {
    Screen s = pattern_screen(6);
    Bytes frame = chunk_bytes(copy_chunk(s));
    chunk_cursor.next = frame.data();
    EXPECT_FALSE(render_chunks(0, 199, 2, frame.data() + frame.size()));
    EXPECT_EQ(std::memcmp(machine->video, s.data(), 64000), 0);
}

// Some writers overstate the last chunk's size: what the buffer holds is decoded, and only
// a chunk that would have to follow it fails.
TEST_F(ChunkTest, OverstatedChunkSizeDecodesWhatTheBufferHolds) {
    Screen s = pattern_screen(7);
    FliChunk c = byte_run_chunk(s);
    c.size_override = 65000;
    Bytes frame = chunk_bytes(c);
    chunk_cursor.next = frame.data();
    EXPECT_TRUE(render_chunks(0, 199, 1, frame.data() + frame.size()));
    EXPECT_EQ(std::memcmp(machine->video, s.data(), 64000), 0);
    chunk_cursor.next = frame.data();
    EXPECT_FALSE(render_chunks(0, 199, 2, frame.data() + frame.size()));
}

TEST_F(ChunkTest, PointerIsTakenOffTheScreenWhileAChunkIsDrawn) {
    static int hook_calls;
    hook_calls = 0;
    machine->set_pointer_hook([](int16_t, int16_t) { ++hook_calls; });
    machine->pointer_enable();
    machine->pointer_show();
    ASSERT_TRUE(machine->pointer_drawn());
    hook_calls = 0;
    ASSERT_TRUE(decode(chunk_bytes(black_chunk())));
    // Erased before the chunk, drawn again after it: the count is as it was.
    EXPECT_EQ(hook_calls, 2);
    EXPECT_TRUE(machine->pointer_drawn());
    EXPECT_EQ(machine->pointer_count(), 1);
}

}  // namespace

namespace {

// The rules of the byte-run and delta chunks, pixel by pixel, as plainly as they can be
// written: every pixel is written in order until the first byte that would be read past the
// data or written past the screen. The decoders' block moves must give the same screen.
struct PlainDecoder {
    uint8_t* screen;
    const uint8_t* end;

    bool run(size_t pos, const uint8_t*& p, int size, bool draw, bool repeat) {
        size_t n = static_cast<size_t>(size < 0 ? -size : size);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* from = repeat ? p : p + i;
            if (from >= end) return false;
            if (!draw) continue;
            if (pos + i >= 64000) return false;
            screen[pos + i] = *from;
        }
        if (repeat ? p >= end : static_cast<size_t>(end - p) < n) return false;
        p += repeat ? 1 : n;
        return true;
    }
    bool byte_run(const uint8_t* p, uint16_t first, uint16_t last) {
        for (size_t row = 0; row < 200; ++row) {
            if (p >= end) return false;
            size_t pos = row * 320;
            bool draw = row >= first && row <= last;
            for (unsigned packets = *p++; packets > 0; --packets) {
                if (p >= end) return false;
                int size = static_cast<int8_t>(*p++);
                if (!run(pos, p, size, draw, size >= 0)) return false;
                pos += static_cast<size_t>(size < 0 ? -size : size);
            }
        }
        return true;
    }
    bool delta(const uint8_t* p, uint16_t first, uint16_t last) {
        if (end - p < 4) return false;
        size_t row = u16(p);
        unsigned lines = u16(p + 2);
        p += 4;
        for (; lines > 0; --lines, ++row) {
            if (p >= end) return false;
            size_t pos = row * 320;
            bool draw = row >= first && row <= last;
            for (unsigned packets = *p++; packets > 0; --packets) {
                if (end - p < 2) return false;
                pos += p[0];
                int size = static_cast<int8_t>(p[1]);
                p += 2;
                if (!run(pos, p, size, draw, size < 0)) return false;
                pos += static_cast<size_t>(size < 0 ? -size : size);
            }
        }
        return true;
    }
};

// Lines of random packets: mostly short runs that fill a row, some rows far longer than a
// row, now and then data cut short.
Bytes random_lines(std::mt19937& random, size_t lines, bool with_skips) {
    Bytes d;
    for (size_t line = 0; line < lines; ++line) {
        bool long_line = random() % 8 == 0;
        unsigned packets = long_line ? 40 + random() % 40 : random() % 60;
        d.push_back(static_cast<uint8_t>(packets));
        for (unsigned k = 0; k < packets; ++k) {
            if (with_skips)
                d.push_back(static_cast<uint8_t>(random() % 3 == 0 ? random() % 40 : 0));
            int n = long_line ? static_cast<int>(random() % 256) - 128
                              : static_cast<int>(random() % 25) - 12;
            d.push_back(static_cast<uint8_t>(n));
            bool literal = with_skips ? n >= 0 : n < 0;
            size_t bytes = literal ? static_cast<size_t>(n < 0 ? -n : n) : 1;
            for (size_t b = 0; b < bytes; ++b) d.push_back(static_cast<uint8_t>(random()));
        }
    }
    return d;
}

// Decodes the data as a delta or byte-run chunk into a screen that starts as `before`, and
// compares the screen and the result with the plain decoder's. The screen has exactly the
// size of video memory, so that the address sanitizer shows any access past it; a second one
// with guard bytes after it shows a write past it in any build.
::testing::AssertionResult draws_as_plain(const std::vector<uint8_t>& before, const Bytes& data,
                                          bool delta, uint16_t first, uint16_t last) {
    constexpr uint8_t GUARD = 0xC3;
    std::vector<uint8_t> expected = before, video = before, guarded = before;
    guarded.resize(64000 + 256, GUARD);
    const uint8_t* end = data.data() + data.size();
    PlainDecoder plain{expected.data(), end};
    bool want =
        delta ? plain.delta(data.data(), first, last) : plain.byte_run(data.data(), first, last);
    const ChunkSpan span{delta ? uint16_t{CHUNK_DELTA} : uint16_t{CHUNK_BYTE_RUN}, data.data(),
                         end};
    bool got = decode_chunk_data(ChunkTarget{video.data(), nullptr, nullptr}, span, first, last);
    decode_chunk_data(ChunkTarget{guarded.data(), nullptr, nullptr}, span, first, last);
    if (got != want) return ::testing::AssertionFailure() << "returned " << got;
    for (size_t i = 0; i < guarded.size(); ++i) {
        uint8_t should = i < 64000 ? expected[i] : GUARD;
        if (guarded[i] != should || (i < 64000 && video[i] != should))
            return ::testing::AssertionFailure() << "pixel " << i;
    }
    return ::testing::AssertionSuccess();
}

void draw_random_chunks_as_plain() {
    std::mt19937 random(20);
    std::vector<uint8_t> screen(64000);
    for (int round = 0; round < 400; ++round) {
        bool delta = round % 2 == 1;
        Bytes data;
        if (delta) {
            uint16_t first_line =
                static_cast<uint16_t>(random() % 8 == 0 ? 190 + random() % 20 : random() % 100);
            uint16_t lines = static_cast<uint16_t>(random() % 120);
            put_u16(data, first_line);
            put_u16(data, lines);
            Bytes body = random_lines(random, lines, true);
            data.insert(data.end(), body.begin(), body.end());
        } else {
            data = random_lines(random, 200, false);
        }
        if (random() % 4 == 0) data.resize(random() % (data.size() + 1));
        uint16_t first = 0, last = 199;
        if (random() % 3 == 0) {
            first = static_cast<uint16_t>(random() % 200);
            last = static_cast<uint16_t>(first + random() % (220 - first));
        }
        for (int i = 0; i < 64000; ++i) screen[i] = static_cast<uint8_t>(random());
        ASSERT_TRUE(draws_as_plain(screen, data, delta, first, last)) << "round " << round;
    }
}

// Runs the check with each set of inner loops this processor runs, then puts back the chosen
// ones.
void with_each_loops(void (*check)()) {
    const ChunkLoops& chosen = chunk_loops();
    for (const ChunkLoops* loops : runnable_chunk_loops()) {
        SCOPED_TRACE(loops->name);
        use_chunk_loops(*loops);
        check();
    }
    use_chunk_loops(chosen);
}

}  // namespace

TEST_F(ChunkTest, BlockMovesDrawWhatPixelByPixelDecodingDraws) {
    with_each_loops(draw_random_chunks_as_plain);
}

// Packets as long as packets can be, in the data and on the screen: delta lines of them cut
// at every length near their end and starting at every place of the bottom rows, byte-run
// lines of the longest literals cut at every length. The quick paths for packets well inside
// both must hand over to the careful ones in time.
Bytes longest_delta_packets(unsigned packets) {
    Bytes d;
    for (unsigned k = 0; k < packets; ++k) {
        switch (k % 3) {
        case 0: d.insert(d.end(), {255, static_cast<uint8_t>(-128), 0x5A}); break;
        case 1:  // a literal of 127 bytes right after the run
            d.insert(d.end(), {0, 127});
            for (int b = 0; b < 127; ++b) d.push_back(static_cast<uint8_t>(b));
            break;
        default: d.insert(d.end(), {255, 3, 0xA1, 0xA2, 0xA3}); break;
        }
    }
    return d;
}

Bytes one_delta_line(uint16_t row, unsigned packets, const Bytes& body) {
    Bytes d;
    put_u16(d, row);
    put_u16(d, 1);
    d.push_back(static_cast<uint8_t>(packets));
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

void draw_longest_packets_as_plain() {
    std::mt19937 random(4);
    std::vector<uint8_t> screen(64000);
    for (uint8_t& pixel : screen) pixel = static_cast<uint8_t>(random());
    for (uint16_t row : {0, 120}) {
        for (unsigned packets : {1u, 2u, 24u}) {
            Bytes data = one_delta_line(row, packets, longest_delta_packets(packets));
            for (size_t cut = data.size() > 400 ? data.size() - 400 : 0; cut <= data.size();
                 ++cut) {
                Bytes part(data.begin(), data.begin() + static_cast<long>(cut));
                ASSERT_TRUE(draws_as_plain(screen, part, true, 0, 199))
                    << "row " << row << ", " << packets << " packets, cut at " << cut;
            }
        }
    }
    // From row 196 on, empty packets (a skip and no pixels) lead to the place.
    for (size_t place = 0; place <= 4 * 320; ++place) {
        Bytes body;
        for (size_t k = 0; k < place / 255; ++k) body.insert(body.end(), {255, 0});
        body.insert(body.end(), {static_cast<uint8_t>(place % 255), 0});
        Bytes longest = longest_delta_packets(9);
        body.insert(body.end(), longest.begin(), longest.end());
        Bytes data = one_delta_line(196, static_cast<unsigned>(place / 255 + 10), body);
        ASSERT_TRUE(draws_as_plain(screen, data, true, 0, 199))
            << "from pixel " << place << " of row 196";
    }
    Bytes rows;  // each row two literals of 128 pixels and a run of 64
    for (int row = 0; row < 3; ++row) {
        rows.push_back(3);
        for (int k = 0; k < 2; ++k) {
            rows.push_back(static_cast<uint8_t>(-128));
            for (int b = 0; b < 128; ++b) rows.push_back(static_cast<uint8_t>(row + k + b));
        }
        rows.insert(rows.end(), {64, 0x3C});
    }
    for (size_t cut = 0; cut <= rows.size(); ++cut) {
        Bytes part(rows.begin(), rows.begin() + static_cast<long>(cut));
        ASSERT_TRUE(draws_as_plain(screen, part, false, 0, 199)) << "byte-run cut at " << cut;
    }
}

TEST_F(ChunkTest, LongestPacketsAtTheEndOfTheDataAndOfTheScreen) {
    with_each_loops(draw_longest_packets_as_plain);
}
