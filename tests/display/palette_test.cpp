// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_test_support.h"
#include "frame/language_data.h"

#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Checks the palette record, its fades and its way to the display hardware. Fade tests call
// record(), which replaces the palette's upload function with record_upload, so each upload lands
// in this list instead of on the machine and can be checked step by step. Tests of the DAC and of
// upload timing keep the palette's own upload function and look at the machine or its trace file.
// The list is shared by the tests, so it is emptied before each one.
std::vector<std::array<uint8_t, PALETTE_BYTES>> uploads;

void record_upload(const uint8_t* bytes, int first_entry, int byte_count) {
    EXPECT_EQ(first_entry, 0);
    EXPECT_EQ(byte_count, PALETTE_BYTES);
    // Taken by value, because a fade may reuse its buffer for the next step and a stored pointer
    // would then show later levels.
    std::array<uint8_t, PALETTE_BYTES> copy;
    std::copy(bytes, bytes + PALETTE_BYTES, copy.begin());
    uploads.push_back(copy);
}

class PaletteTest : public DisplayTest {
protected:
    void SetUp() override {
        // The base fixture goes first; a test that wants its uploads recorded calls record()
        // itself afterwards.
        DisplayTest::SetUp();
        uploads.clear();
    }
    void record() { display_state.palette.upload = record_upload; }
};

struct TraceLine {
    uint64_t us;
    std::string event;
};

// Expects lines of the form "12.345 upload 0 256": a time in milliseconds, then the event, which
// keeps its inner spaces.
std::vector<TraceLine> read_trace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string ms, rest;
        words >> ms;
        std::getline(words >> std::ws, rest);
        size_t dot = ms.find('.');
        // Joins the parts as whole numbers to avoid rounding: "12.345" gives 12 * 1000 + 345 =
        // 12345. This holds only with exactly three digits after the dot.
        uint64_t us = std::stoull(ms.substr(0, dot)) * 1000 + std::stoull(ms.substr(dot + 1));
        lines.push_back({us, rest});
    }
    return lines;
}

}  // namespace

TEST_F(PaletteTest, ConstructionIsBlackAndFadedWithoutTouchingTheMachine) {
    // The optional lets the palette be built inside the inner scope and examined after NoMachine
    // has ended.
    std::optional<Palette> constructed;
    {
        NoMachine none;  // construction runs before main, when no machine exists
        constructed.emplace();
    }
    const Palette& p = *constructed;
    EXPECT_EQ(p.faded, 1);
    EXPECT_EQ(p.entry_count, 256);
    for (uint8_t level : p.colours) ASSERT_EQ(level, 0);
    EXPECT_NE(p.upload, nullptr);
}

TEST_F(PaletteTest, SetEntryStoresLevelsAndClearsFadedOnlyForValidIndices) {
    struct Case {
        int index;
        bool stored;
    } cases[] = {{0, true}, {100, true}, {255, true}, {256, false}, {300, false}, {-1, false}};
    for (const Case& c : cases) {
        // A new palette starts black and faded, so each case shows only its own effect.
        display_state.palette = Palette();
        set_entry(c.index, 1, 2, 3);
        EXPECT_EQ(display_state.palette.faded, c.stored ? 0 : 1) << c.index;
        int stored = 0;
        // Summing all levels also finds a write to the wrong entry: a stored colour gives 1 + 2 +
        // 3 = 6, a refused index gives 0.
        for (int i = 0; i < PALETTE_BYTES; ++i) stored += display_state.palette.colours[i];
        EXPECT_EQ(stored, c.stored ? 6 : 0) << c.index;
        if (c.stored) {
            EXPECT_EQ(display_state.palette.colours[3 * c.index], 1);
            EXPECT_EQ(display_state.palette.colours[3 * c.index + 1], 2);
            EXPECT_EQ(display_state.palette.colours[3 * c.index + 2], 3);
        }
    }
}

TEST_F(PaletteTest, FadeOutDimsTruncatingThenBlackAndKeepsThePictureColours) {
    record();
    set_entry(5, 63, 10, 0);
    fade_out(20);
    // Upload i holds level * (19 - i) / 20 with the fraction dropped. The first red is 63 * 19 /
    // 20 = 59.85, so 59, and the last is 0. Entry 5 starts at byte 15.
    const int red[20] = {59, 56, 53, 50, 47, 44, 40, 37, 34, 31,
                         28, 25, 22, 18, 15, 12, 9,  6,  3,  0};
    const int green[20] = {9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0};
    ASSERT_EQ(uploads.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(uploads[i][15], red[i]) << "upload " << i;
        EXPECT_EQ(uploads[i][16], green[i]) << "upload " << i;
    }
    for (uint8_t level : uploads.back()) ASSERT_EQ(level, 0);
    EXPECT_EQ(display_state.palette.faded, 1);
    // The fade scales copies; the stored colours must survive for fade_in to return to them.
    EXPECT_EQ(display_state.palette.colours[15], 63);
    EXPECT_EQ(display_state.palette.colours[16], 10);
}

// Every byte value through every step, against the truncating product.
TEST_F(PaletteTest, FadeStepsScaleEveryLevelTruncating) {
    for (int steps : {2, 7, 20, 64}) {
        record();
        uploads.clear();
        // 7 and 256 share no factor, so any 256 bytes in a row take every value once, including
        // those above 63.
        for (int i = 0; i < PALETTE_BYTES; ++i)
            display_state.palette.colours[i] = static_cast<uint8_t>(i * 7);
        // The levels were written directly, not through set_entry, so the flag has to be cleared
        // by hand or fade_out would upload nothing.
        display_state.palette.faded = 0;
        fade_out(steps);
        ASSERT_EQ(uploads.size(), size_t(steps));
        for (int u = 0; u + 1 < steps; ++u) {
            // The numerator falls from steps - 1. With 7 steps the first upload has k = 6, and
            // level 255 becomes 1530 / 7 = 218.
            int k = steps - 1 - u;
            for (int i = 0; i < PALETTE_BYTES; ++i) {
                int level = static_cast<uint8_t>(i * 7);
                ASSERT_EQ(uploads[u][i], level * k / steps)
                    << "steps " << steps << ", k " << k << ", level " << level;
            }
        }
    }
}

TEST_F(PaletteTest, FadeInPassesFromBlackToFullColourInTwentyOneUploads) {
    record();
    set_entry(5, 63, 10, 0);
    fade_out(20);
    // Drops the 20 uploads of the fade out, which was needed only to reach the faded state.
    uploads.clear();
    fade_in(20);
    // One more than the steps, as both ends are sent: numerators 0 to 20.
    ASSERT_EQ(uploads.size(), 21u);
    EXPECT_EQ(uploads[0][15], 0);
    EXPECT_EQ(uploads[1][15], 3);    // 63 * 1 / 20
    EXPECT_EQ(uploads[19][15], 59);  // 63 * 19 / 20
    EXPECT_EQ(uploads[20][15], 63);
    EXPECT_EQ(uploads[20][16], 10);
    EXPECT_EQ(display_state.palette.faded, 1);  // fade_in leaves it as it was
    EXPECT_EQ(display_state.palette.colours[15], 63);
}

TEST_F(PaletteTest, FadeOutAfterFadeInDoesNothingUntilAnEntryChanges) {
    record();
    set_entry(7, 40, 40, 40);
    fade_out(20);
    fade_in(20);
    uploads.clear();
    fade_out(20);
    // fade_in did not clear faded, so fade_out still takes the screen for black and returns
    // without uploading.
    EXPECT_TRUE(uploads.empty());
    // Any stored entry clears faded, even a black one, and that alone lets the next fade run.
    set_entry(0, 0, 0, 0);
    fade_out(20);
    EXPECT_EQ(uploads.size(), 20u);
}

TEST_F(PaletteTest, TraceShowsTwentyUploadsOneFrameApartAndASecondFadeUploadsNothing) {
    std::string trace = (scratch() / "trace.txt").string();
    machine->set_trace_file(trace);
    set_entry(1, 63, 63, 63);
    fade_out(20);
    // Adds no lines to the trace, as the first fade has set faded; the count of 20 below depends
    // on it.
    fade_out(20);
    std::vector<TraceLine> lines = read_trace(trace);
    ASSERT_EQ(lines.size(), 20u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].event, "upload 0 256");
        // A frame lasts about 14285.7 microseconds: 14285 * 70 / 1000000 is 0 and 14286 gives 1.
        // Comparing frame numbers allows an upload to fall anywhere within its frame.
        if (i > 0) {
            // Each upload lies in the next 1/70 s display frame after the one before.
            uint64_t frame = lines[i].us * 70 / 1000000, previous = lines[i - 1].us * 70 / 1000000;
            EXPECT_EQ(frame, previous + 1) << "upload " << i;
        }
    }
    // The display shows black, the record still the picture's colours.
    for (int i = 0; i < DAC_BYTES; ++i) ASSERT_EQ(machine->dac()[i], 0);
    EXPECT_EQ(display_state.palette.colours[3], 63);
}

TEST_F(PaletteTest, UploadWritesAllEntriesToTheDac) {
    // The three formulas make swapped channels visible, and i / 4 separates entries whose i % 64
    // is equal: entry 6 is 6, 1, 57 and entry 70 is 6, 17, 57.
    for (int i = 0; i < 256; ++i) set_entry(i, i % 64, (i / 4) % 64, 63 - i % 64);
    upload_palette();
    EXPECT_EQ(0, std::memcmp(machine->dac(), display_state.palette.colours, DAC_BYTES));
}

TEST_F(PaletteTest, ReadDisplayPaletteTakesTheDacAndLeavesFaded) {
    uint8_t levels[DAC_BYTES];
    // Levels stay within 0..60, and as 61 is no multiple of 3, a shift by one byte or one entry
    // would show.
    for (int i = 0; i < DAC_BYTES; ++i) levels[i] = static_cast<uint8_t>(i % 61);
    machine->dac_write(0, levels, DAC_BYTES);
    read_display_palette();
    EXPECT_EQ(0, std::memcmp(display_state.palette.colours, levels, DAC_BYTES));
    // Unlike set_entry, reading the colours back does not clear the flag.
    EXPECT_EQ(display_state.palette.faded, 1);
}

TEST_F(PaletteTest, InterfaceColoursFillEntries224To239WithoutUploading) {
    record();
    set_interface_colours();
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(display_state.palette.faded, 0);
    // Points into the live palette, so the checks after the second set_interface_colours see the
    // new levels through it.
    const uint8_t* c = display_state.palette.colours;
    struct Case {
        int entry, r, g, b;
    } cases[] = {{224, 63, 0, 0},   {225, 63, 63, 0},  {226, 0, 63, 0},   {227, 24, 24, 24},
                 {228, 63, 63, 63}, {229, 63, 27, 32}, {230, 0, 31, 63},  {231, 31, 55, 63},
                 {232, 14, 0, 28},  {233, 63, 39, 31}, {234, 28, 21, 14}, {235, 28, 14, 14},
                 {236, 5, 5, 5},    {237, 28, 28, 28}, {238, 0, 0, 42},   {239, 33, 33, 33}};
    for (const Case& e : cases) {
        EXPECT_EQ(c[3 * e.entry], e.r) << e.entry;
        EXPECT_EQ(c[3 * e.entry + 1], e.g) << e.entry;
        EXPECT_EQ(c[3 * e.entry + 2], e.b) << e.entry;
    }
    // The entries on either side of the range must stay black.
    EXPECT_EQ(c[3 * 223] + c[3 * 223 + 1] + c[3 * 223 + 2], 0);
    EXPECT_EQ(c[3 * 240] + c[3 * 240 + 1] + c[3 * 240 + 2], 0);

    // A course's options replace the entries they name and no other.
    language_data.course_options.colours[227 - INTERFACE_FIRST_ENTRY] = OptionColour{8, 9, 10};
    set_interface_colours();
    // language_data is global, so the override is taken out again before it can reach other tests.
    // The palette already holds its colours.
    language_data.course_options = CourseOptions();
    // Packs the three levels into one number for a single comparison: 8 * 10000 + 9 * 100 + 10 =
    // 80910.
    EXPECT_EQ(c[3 * 227] * 10000 + c[3 * 227 + 1] * 100 + c[3 * 227 + 2], 80910);
    EXPECT_EQ(c[3 * 224], 63);
    EXPECT_EQ(c[3 * 228 + 1], 63);
}
