// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_test_support.h"

#include "display/display_state.h"
#include "display/image.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "support/display_pcx.h"
#include "support/shell_command.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// SetUp fills the whole screen with this value and expect_screen wants it back at each pixel
// outside the picture, so a stray write shows up as a wrong pixel.
constexpr uint8_t BACKGROUND = 0x55;

// A picture with runs of several lengths, single pixels, and values of 192 and more (which
// the encoding has to write as runs of one).
std::vector<uint8_t> pattern(int width, int height, int seed) {
    // x / 5 gives runs of five equal pixels and the factor 37 sets neighbouring runs apart: with
    // seed 1, row 0 starts with five pixels of 37, then five of 74, and columns 25 to 29 hold 222,
    // which is above 191.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = ((x / 5 + y * 3 + seed) * 37) % 256;
            // Breaks up the runs with single pixels. Where x * y is 0 the test depends on the seed
            // alone, so a seed divisible by 7 changes the whole first row and column, and another
            // seed leaves them as runs.
            if ((x * y + seed) % 7 == 0) v = (x + 2 * y + seed) % 256;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    return pixels;
}

// A literal pixel (below 192) for the hand-made streams.
uint8_t literal(size_t i) {
    // Neighbours differ by 13, and the remainder stays below 0xC0, so the byte stands for itself
    // and is never taken for a count. One byte is then exactly one pixel, which the streams below
    // rely on to place count bytes at chosen offsets.
    return static_cast<uint8_t>((i * 13 + i / 320) % 192);
}

int hook_calls = 0;
uint8_t pixel_under_pointer = 0;
// Notes what the first screen pixel holds at the moment of the call, so that a test can tell
// whether the hook ran before or after the drawing.
void noting_hook(int16_t, int16_t) {
    ++hook_calls;
    pixel_under_pointer = pc->video[0];
}

// The count includes the descriptor that the directory iterator itself holds. That one is there in
// each count, so two results can be compared, but a single result is one too high.
size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class ImageTest : public DisplayTest {
protected:
    // The machine has to exist before graphics are opened on it, and the fill comes last so that
    // it replaces whatever opening left on the screen.
    void SetUp() override {
        DisplayTest::SetUp();
        open_graphics();
        dir = scratch();
        std::memset(machine->video, BACKGROUND, SCREEN_BYTES);
    }

    void need_ffmpeg() {
        // A missing tool fails the test and does not skip it, so a run without the comparison
        // cannot pass for a complete one.
        if (!tool_available("ffmpeg")) GTEST_FAIL() << "ffmpeg is not installed";
    }

    std::string save(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir / name).string();
        write_bytes(path, bytes);
        return path;
    }

    // show_pcx on the file at offset; the record is returned still loaded.
    void show(const std::string& path, int x = 0, int y = 0, long offset = 0) {
        // The file is not closed here: show_pcx takes it over, and the tests that count
        // descriptors check that it closes it even when it shows nothing.
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::fseek(file, offset, SEEK_SET);
        // The record is started afresh without being released, so a test that shows a second
        // picture releases the first one itself.
        init_image(record);
        show_pcx(record, file, x, y);
    }

    std::vector<uint8_t> oracle(const std::string& path, int width, int height) {
        std::vector<uint8_t> indices;
        EXPECT_TRUE(ffmpeg_decode_indices(path, width, height, indices)) << path;
        // A failed decode is reported without ending the test, so the result is brought to full
        // size here to keep the callers' indexing within the vector.
        indices.resize(static_cast<size_t>(width) * height);
        return indices;
    }

    // The screen holds the oracle's top-left draw_width x draw_rows pixels at column x, row y,
    // and BACKGROUND everywhere else.
    void expect_screen(const std::vector<uint8_t>& picture, int picture_width, int x, int y,
                       int draw_width, int draw_rows) {
        // A draw_width of 0 puts no pixel inside, so the picture is never indexed and may be
        // empty. The tests use this form to check that the screen is untouched.
        int wrong = 0;
        for (int row = 0; row < 200; ++row)
            for (int column = 0; column < 320; ++column) {
                // Position within the picture. It is looked up with picture_width as the row
                // length, not draw_width, because a clipped picture keeps its full rows: for one
                // 40 wide drawn at x 300, screen column 319 of its second row is pixel 40 + 19.
                int c = column - x, r = row - y;
                bool inside = c >= 0 && c < draw_width && r >= 0 && r < draw_rows;
                uint8_t want =
                    inside ? picture[static_cast<size_t>(r) * picture_width + c] : BACKGROUND;
                // The counter goes up only on a mismatch. The first five are described and the
                // rest only counted, so that a picture that is wrong all over does not flood the
                // output.
                if (screen_at(column, row) != want && ++wrong <= 5)
                    ADD_FAILURE() << "column " << column << " row " << row << ": "
                                  << int(screen_at(column, row)) << " instead of " << int(want);
            }
        EXPECT_EQ(wrong, 0);
    }

    void TearDown() override {
        // The pieces come from the machine's heap, so they are given back before the base class
        // destroys the machine. Some tests have released the record already, so a second release
        // must do no harm.
        release_image(record);
        DisplayTest::TearDown();
    }

    fs::path dir;
    // Zeroed from the start because TearDown releases it even in tests that never load anything
    // into it.
    ImageRecord record{};
};

// Encoded data of a full-screen picture in which count bytes are the last bytes of the first
// and the second 16000-byte piece.
std::vector<uint8_t> stream_with_counts_at_piece_ends() {
    // The top two bits mark a count byte and the low six hold the length. From here on the pixel
    // number runs ahead of the data offset, by 38 after this run.
    std::vector<uint8_t> data = {0xC0 | 40, 0x21};  // 40 pixels from 2 bytes
    size_t pixels = 40;
    // Fills up to an offset in the data, not to a pixel number, since it is the offset that
    // decides where a piece ends.
    auto literals_until = [&](size_t offset) {
        while (data.size() < offset) data.push_back(literal(pixels++));
    };
    // 15999 is the last offset of the first 16000-byte piece. The data before it gives 40 + 15997
    // = 16037 pixels, so the run of 5 lies inside row 50 and crosses no row end.
    literals_until(15999);
    data.push_back(0xC0 | 5);  // the run's value is the first byte of the second piece
    data.push_back(0x33);
    pixels += 5;
    literals_until(31999);
    data.push_back(0xC0 | 9);
    // This value has its own top bits set. A decoder that forgot the pending count at the change
    // of piece would take it for a new count of 48.
    data.push_back(0xF0);
    pixels += 9;
    while (pixels < 64000) data.push_back(literal(pixels++));
    return data;
}

}  // namespace

TEST_F(ImageTest, FullScreenPictureMadeByConvertLooksAsFfmpegDecodesIt) {
    need_ffmpeg();
    if (!tool_available("convert")) GTEST_FAIL() << "ImageMagick is not installed";
    std::vector<uint8_t> palette = dac_exact_palette(3);
    std::vector<uint8_t> indices = pattern(320, 200, 1), rgb;
    // The RGB picture is built from palette entries below 250 only, by taking the index modulo
    // 250.
    for (uint8_t i : indices)
        rgb.insert(rgb.end(), &palette[3 * (i % 250)], &palette[3 * (i % 250)] + 3);
    std::string path = (dir / "TITLE.PCX").string();
    ASSERT_TRUE(convert_rgb_to_pcx(rgb, 320, 200, path));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ffmpeg_decode_rgb(path, expected));
    // The indices are read back from the finished file and not taken from the pattern, because
    // convert may number the colours in its own order.
    std::vector<uint8_t> expected_indices = oracle(path, 320, 200);

    program_settings.resource_path = dir.string();
    scan_resource_directory();
    // The file was written as TITLE.PCX and is asked for in lower case, so the lookup in the
    // scanned folder has to ignore case.
    show_pcx_file("title.pcx");
    // The settings outlive the test, so the path is cleared and the folder list rebuilt before
    // later tests look for files.
    program_settings.resource_path.clear();
    scan_resource_directory();

    EXPECT_TRUE(machine->screen_rgb() == expected);
    expect_screen(expected_indices, 320, 0, 0, 320, 200);
    // show_pcx_file keeps no record for the caller, so all its pieces must have been given back by
    // now.
    EXPECT_EQ(machine->heap_used(), 0u);
}

TEST_F(ImageTest, PictureIsDrawnWhileTheScreenIsBlackThenFadesIn) {
    // Static because the lambda below captures nothing and could not reach a local variable
    // otherwise.
    static std::vector<std::pair<uint8_t, uint8_t>> seen;  // video[0], DAC level of entry 9
    seen.clear();
    // Stands in for the palette upload: each call notes the first screen pixel and byte 27, which
    // is 3 * 9, the red of entry 9.
    display_state.palette.upload = [](const uint8_t* bytes, int, int) {
        seen.push_back({pc->video[0], bytes[27]});
    };
    set_entry(1, 1, 1, 1);
    std::vector<uint8_t> palette(768, 0);
    palette[27] = 252;  // entry 9 red: 63 on the DAC
    std::vector<uint8_t> pixels(16, 9);
    show(save("p.pcx", make_pcx(pixels, 4, 4, palette)));
    // 20 uploads fade the old screen out, and 21 follow once the picture is in video memory. The
    // first of those is still black and the last has the full level, 252 / 4 = 63.
    ASSERT_EQ(seen.size(), 41u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[i].first, BACKGROUND) << i;
    EXPECT_EQ(seen[19].second, 0);
    for (int i = 20; i < 41; ++i) EXPECT_EQ(seen[i].first, 9) << i;
    EXPECT_EQ(seen[20].second, 0);
    EXPECT_EQ(seen[40].second, 63);
}

TEST_F(ImageTest, CountByteAtTheEndOfAPieceTakesItsValueFromTheNextPiece) {
    need_ffmpeg();
    std::vector<uint8_t> data = stream_with_counts_at_piece_ends();
    // Guards the test itself: if the stream builder were changed so that these offsets no longer
    // held count bytes, the case would go untested without notice.
    ASSERT_EQ(data[15999] & 0xC0, 0xC0);
    ASSERT_EQ(data[31999] & 0xC0, 0xC0);
    std::string path = save(
        "pieces.pcx", make_pcx_from_data(pcx_header(320, 200, 320), data, dac_exact_palette(4)));
    show(path);
    // The stream is 63952 bytes long: three full pieces of 16000 and 15952 bytes in a fourth.
    EXPECT_EQ(record.piece_count, 4);
    EXPECT_EQ(record.piece_bytes[0], 16000);
    expect_screen(oracle(path, 320, 200), 320, 0, 0, 320, 200);
}

TEST_F(ImageTest, CountOfZeroWritesNothingAlsoAtTheEndOfAPiece) {
    need_ffmpeg();
    // 0xC0 is a run of no pixels; its value byte is used up all the same. One stands at the
    // start, one is the last byte of the first piece (its value the next piece's first byte).
    std::vector<uint8_t> data = {0xC0, 0x21, 0xC0 | 2, 0x22};
    // The four bytes above give only two pixels, both 0x22, so the numbering of the literals goes
    // on from 2.
    size_t pixels = 2;
    while (data.size() < 15999) data.push_back(literal(pixels++));
    data.push_back(0xC0);
    data.push_back(0x33);
    while (pixels < 64000) data.push_back(literal(pixels++));
    std::string path = save(
        "zero_runs.pcx", make_pcx_from_data(pcx_header(320, 200, 320), data, dac_exact_palette(7)));
    show(path);
    std::vector<uint8_t> picture = oracle(path, 320, 200);
    // Checks the oracle before relying on it: ffmpeg too must skip the empty run, or 0x21 would be
    // the first pixel.
    EXPECT_EQ(picture[0], 0x22);
    expect_screen(picture, 320, 0, 0, 320, 200);
}

TEST_F(ImageTest, OddBytesPerLineIsRoundedUpAndOnlyTheWidthIsDrawn) {
    need_ffmpeg();
    std::vector<uint8_t> pixels = pattern(13, 6, 2);
    std::vector<uint8_t> data = pcx_encode(pixels, 13, 6, 14);  // rows as stored: 14 bytes
    std::vector<uint8_t> palette = dac_exact_palette(5);
    // Both files hold the same data in rows of 14 bytes, and only the header differs. Taking the
    // 13 literally would start row 1 one byte early and slant the picture. ffmpeg is given the
    // file whose header matches the data.
    std::string odd = save("odd.pcx", make_pcx_from_data(pcx_header(13, 6, 13), data, palette));
    std::string even = save("even.pcx", make_pcx_from_data(pcx_header(13, 6, 14), data, palette));
    show(odd);
    EXPECT_EQ(record.bytes_per_line, 14);
    expect_screen(oracle(even, 13, 6), 13, 0, 0, 13, 6);
}

TEST_F(ImageTest, PicturesAreClippedAtTheRightAndBottomEdges) {
    need_ffmpeg();
    std::string path = save("p40.pcx", make_pcx(pattern(40, 40, 3), 40, 40, dac_exact_palette(6)));
    std::vector<uint8_t> picture = oracle(path, 40, 40);
    // The expected size is what is left up to column 320 and row 200: at 300,190 that is 20 x 10.
    // The last case ends exactly on both edges and must not be clipped.
    struct Case {
        int x, y, width, rows;
    } cases[] = {{300, 0, 20, 40}, {0, 190, 40, 10}, {300, 190, 20, 10}, {280, 160, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        std::memset(machine->video, BACKGROUND, SCREEN_BYTES);
        show(path, c.x, c.y);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.rows, c.rows);
        expect_screen(picture, 40, c.x, c.y, c.width, c.rows);
        // The next show starts the record afresh, so the pieces of this one have to be given back
        // first.
        release_image(record);
    }
}

TEST_F(ImageTest, PositionsOffTheScreenLoadAndDrawNothing) {
    std::vector<uint8_t> data = pcx_encode(pattern(40, 40, 3), 40, 40, 40);
    std::string path = save("data.bin", data);
    struct Case {
        int x, y;
    } cases[] = {{320, 0}, {0, 200}, {400, 300}, {-1, 0}, {0, -5}};
    for (const Case& c : cases) {
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        init_image(record);
        load_image(record, file, static_cast<int32_t>(data.size()), 40, 40, 40, c.x, c.y);
        EXPECT_EQ(record.piece_count, 0) << c.x << "," << c.y;
        // A position still at 0 shows that load_image turned the place down before reading, not
        // after.
        EXPECT_EQ(std::ftell(file), 0) << "nothing of the data is read";
        std::fclose(file);
        draw_image(record, true);
        draw_image(record, false);
    }
    EXPECT_EQ(machine->heap_used(), 0u);
    expect_screen({}, 0, 0, 0, 0, 0);

    // A loaded picture moved off the screen draws nothing; moved back it draws again.
    FILE* file = std::fopen(path.c_str(), "rb");
    load_image(record, file, static_cast<int32_t>(data.size()), 40, 40, 40, 10, 10);
    std::fclose(file);
    // 320 is the first column past the right edge, so nothing is left to draw, but the loaded
    // pieces must be kept for the next move.
    set_image_position(record, 320, 10);
    draw_image(record, true);
    expect_screen({}, 0, 0, 0, 0, 0);
    // 320 - 310 leaves 10 columns and 200 - 195 leaves 5 rows. They have to be worked out from the
    // full picture size, since the previous position had clipped it to nothing.
    set_image_position(record, 310, 195);  // re-clipped to what fits
    draw_image(record, true);
    expect_screen(pattern(40, 40, 3), 40, 310, 195, 10, 5);
}

TEST_F(ImageTest, TransparentDrawingLeavesThePictureUnderZeroPixels) {
    need_ffmpeg();
    std::string back =
        save("back.pcx", make_pcx(pattern(320, 200, 7), 320, 200, dac_exact_palette(7)));
    show(back);
    // Only the loaded data goes; the pixels stay in video memory as the background for the item.
    release_image(record);
    std::vector<uint8_t> background = oracle(back, 320, 200);

    std::vector<uint8_t> item = pattern(30, 20, 8);
    // Each third pixel becomes zero, and so do the whole rows 2, 7, 12 and 17, so gaps occur both
    // singly and over a full row.
    for (size_t i = 0; i < item.size(); ++i)
        if (i % 3 == 0 || (i / 30) % 5 == 2) item[i] = 0;
    std::string item_path = save("item.pcx", make_pcx(item, 30, 20, dac_exact_palette(8)));
    std::vector<uint8_t> decoded_item = oracle(item_path, 30, 20);
    auto load_item = [&] {
        FILE* file = std::fopen(item_path.c_str(), "rb");
        // load_image reads encoded data from the current position, so the header has to be skipped
        // first.
        std::fseek(file, PCX_HEADER_BYTES, SEEK_SET);
        init_image(record);
        // 5000 is more than the file has left, so the palette block is loaded along with the
        // pixels. Drawing has to stop after the 20 rows and not decode it.
        load_image(record, file, 5000, 30, 30, 20, 100, 50);
        std::fclose(file);
    };
    load_item();
    draw_image(record, false);
    int kept = 0;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 320; ++c) {
            bool inside = c >= 100 && c < 130 && r >= 50 && r < 70;
            uint8_t own = inside ? decoded_item[(r - 50) * 30 + (c - 100)] : 0;
            uint8_t want = own != 0 ? own : background[r * 320 + c];
            kept += inside && own == 0;
            ASSERT_EQ(screen_at(c, r), want) << c << "," << r;
        }
    // Makes sure that the picture really had transparent pixels, as the loop above would pass
    // without them too.
    EXPECT_GT(kept, 100);

    draw_image(record, true);  // opaque: the zeros are drawn too
    // The item's first pixel is zero, while the pattern behind it has 149 there, so only an opaque
    // draw can give 0.
    EXPECT_EQ(screen_at(100, 50), 0);
}

TEST_F(ImageTest, PaletteBlockWithoutTheMarkerKeepsTheOldColours) {
    need_ffmpeg();
    // A known colour in all entries, so that any entry taken from the file's unmarked block stands
    // out.
    for (int i = 0; i < 256; ++i) set_entry(i, 1, 2, 3);
    std::vector<uint8_t> pixels = pattern(50, 20, 9);
    std::vector<uint8_t> palette = dac_exact_palette(9);
    std::string marked = save("marked.pcx", make_pcx(pixels, 50, 20, palette));
    PcxFileOptions no_marker;
    no_marker.palette_marker = 0;
    std::string unmarked = save("unmarked.pcx", make_pcx(pixels, 50, 20, palette, no_marker));
    show(unmarked);
    expect_screen(oracle(marked, 50, 20), 50, 0, 0, 50, 20);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(machine->dac()[3 * i], 1);
        ASSERT_EQ(machine->dac()[3 * i + 1], 2);
        ASSERT_EQ(machine->dac()[3 * i + 2], 3);
    }
    release_image(record);
    show(marked);  // with the marker, the file's colours in 6-bit levels
    for (int i = 0; i < 768; ++i) ASSERT_EQ(machine->dac()[i], palette[i] / 4) << i;
}

TEST_F(ImageTest, PicturesNotOf8BitsInOnePlaneShowNothingAndAreClosed) {
    need_ffmpeg();
    std::vector<std::string> files;
    // 16 colours as four planes of one bit, and as one plane of four bits.
    for (int layout = 0; layout < 2; ++layout) {
        // Both layouts need 8 bytes for a row of 16 pixels: four planes of 2 bytes, or one plane
        // of 8.
        int bits = layout == 0 ? 1 : 4, planes = layout == 0 ? 4 : 1;
        int bpl = layout == 0 ? 2 : 8;  // 16 pixels a row
        std::vector<uint8_t> header = pcx_header(16, 8, bpl, bits, planes);
        for (int i = 0; i < 16; ++i) header[16 + 3 * i] = static_cast<uint8_t>(i * 16);
        std::vector<uint8_t> rows = pattern(bpl * planes, 8, 10 + layout);
        std::vector<uint8_t> file = header;
        std::vector<uint8_t> data = pcx_encode(rows, bpl * planes, 8, bpl * planes);
        file.insert(file.end(), data.begin(), data.end());
        std::string path = save("sixteen" + std::to_string(layout) + ".pcx", file);
        std::vector<uint8_t> rgb;
        // ffmpeg must accept the file, which shows that it is turned down for its layout and not
        // because it is broken.
        ASSERT_TRUE(ffmpeg_decode_rgb(path, rgb)) << "a picture that ffmpeg takes: " << path;
        files.push_back(path);
    }
    if (tool_available("convert")) {
        std::vector<uint8_t> rgb(20 * 10 * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
        std::string path = (dir / "truecolour.pcx").string();
        // This one has three planes, so that the number of planes is tested as well as the bits
        // per pixel.
        ASSERT_TRUE(convert_rgb_to_pcx(rgb, 20, 10, path, ""));  // three planes
        files.push_back(path);
    }
    std::string trace = (dir / "trace.txt").string();
    machine->set_trace_file(trace);
    set_entry(3, 10, 20, 30);
    // Copied after set_entry, so that the comparison at the end covers an entry that is not black.
    Palette before = display_state.palette;
    size_t descriptors = open_descriptors();
    for (const std::string& path : files) {
        show(path);
        EXPECT_EQ(record.piece_count, 0) << path;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    expect_screen({}, 0, 0, 0, 0, 0);
    EXPECT_EQ(fs::file_size(trace), 0u) << "no uploads";
    EXPECT_EQ(0, std::memcmp(before.colours, display_state.palette.colours, PALETTE_BYTES));
    EXPECT_EQ(display_state.palette.faded, 0);
}

TEST_F(ImageTest, NothingIsShownWhileTheScreenIsNotInGraphicsMode) {
    close_graphics();
    std::string path = save("p.pcx", make_pcx(pattern(8, 8, 1), 8, 8, dac_exact_palette(1)));
    set_entry(0, 5, 5, 5);
    size_t descriptors = open_descriptors();
    // Filled again because closing graphics may have changed the screen since SetUp.
    std::memset(machine->video, BACKGROUND, SCREEN_BYTES);
    show(path);
    EXPECT_EQ(open_descriptors(), descriptors);
    expect_screen({}, 0, 0, 0, 0, 0);
    EXPECT_EQ(display_state.palette.faded, 0);
    EXPECT_EQ(display_state.palette.colours[0], 5);
}

TEST_F(ImageTest, RowsLongerThanTheLineBufferShowTheirFirst320Pixels) {
    need_ffmpeg();
    std::string path =
        save("wide.pcx", make_pcx(pattern(400, 12, 11), 400, 12, dac_exact_palette(11)));
    // Each row decodes to 400 pixels, of which 80 have to be read and dropped; otherwise the next
    // row would start in the middle of this one.
    show(path);
    EXPECT_EQ(record.width, 320);
    std::vector<uint8_t> picture = oracle(path, 400, 12);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 320; ++c)
            ASSERT_EQ(screen_at(c, r), picture[r * 400 + c]) << c << "," << r;
    EXPECT_EQ(screen_at(0, 12), BACKGROUND);
}

TEST_F(ImageTest, RunPastTheEndOfARowIsCutThere) {
    need_ffmpeg();
    // Row 0: six single pixels, then a run of 20 where only 10 bytes are missing.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 0xC0 | 20, 7};
    // These rows follow the overlong run directly. If its 10 surplus pixels spilled over, all
    // three would be shifted.
    std::vector<uint8_t> rest = pcx_encode(pattern(16, 3, 12), 16, 3, 16);
    data.insert(data.end(), rest.begin(), rest.end());
    std::string path = save("long_run.pcx",
                            make_pcx_from_data(pcx_header(16, 4, 16), data, dac_exact_palette(12)));
    show(path);
    expect_screen(oracle(path, 16, 4), 16, 0, 0, 16, 4);
    EXPECT_EQ(screen_at(15, 0), 7);
}

TEST_F(ImageTest, TruncatedDataDrawsTheWholeRowsItHolds) {
    // Row 0 of 24 single pixels, row 1 of 24 single pixels, then half of row 2 and a count
    // byte whose value the data no longer holds.
    std::vector<uint8_t> data;
    // The values stay below 100, so each byte is a pixel of its own: 60 bytes make two rows of 24
    // and 12 pixels of a third.
    for (int i = 0; i < 48 + 12; ++i) data.push_back(static_cast<uint8_t>(i % 100));
    data.push_back(0xC0 | 3);
    std::string path = save("short.bin", data);
    FILE* file = std::fopen(path.c_str(), "rb");
    init_image(record);
    // Asks for 100000 bytes and ten rows where the file has 61 bytes, so the piece has to record
    // what was really read.
    load_image(record, file, 100000, 24, 24, 10, 0, 0);
    std::fclose(file);
    EXPECT_EQ(record.piece_count, 1);
    EXPECT_EQ(record.piece_bytes[0], static_cast<int16_t>(data.size()));
    draw_image(record, true);
    std::vector<uint8_t> two_rows(data.begin(), data.begin() + 48);
    expect_screen(two_rows, 24, 0, 0, 24, 2);
}

TEST_F(ImageTest, HeadersThatDoNotFitTheirDataNeverDrawOutsideThePicturesPlace) {
    // Encoded data of 64000 pixels, whatever the header claims.
    std::vector<uint8_t> data = pcx_encode(pattern(320, 200, 15), 320, 200, 320);
    struct Case {
        int width, height, bytes_per_line, x, y;
        int drawn_width, drawn_rows;  // the place that may change
    } cases[] = {
        {320, 200, 0, 0, 0, 0, 0},         // rows of no bytes: nothing
        {320, 200, 65535, 0, 0, 320, 0},   // rows longer than all the data: none complete
        {65536, 65536, 4, 0, 0, 4, 200},   // huge picture of narrow rows
        {400, 10, 320, 100, 195, 220, 5},  // wider than the rows it has
    };
    // Only the outside of the allowed place is checked, since what such a header draws inside it
    // is left open. For the last case the place is 320 - 100 = 220 columns by 200 - 195 = 5 rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " bpl " << c.bytes_per_line);
        std::memset(machine->video, BACKGROUND, SCREEN_BYTES);
        std::string path =
            save("hostile.pcx", make_pcx_from_data(pcx_header(c.width, c.height, c.bytes_per_line),
                                                   data, dac_exact_palette(15)));
        show(path, c.x, c.y);
        for (int row = 0; row < 200; ++row)
            for (int column = 0; column < 320; ++column) {
                bool may_change = column >= c.x && column < c.x + c.drawn_width && row >= c.y &&
                                  row < c.y + c.drawn_rows;
                if (!may_change) {
                    ASSERT_EQ(screen_at(column, row), BACKGROUND) << column << "," << row;
                }
            }
        release_image(record);
    }
}

TEST_F(ImageTest, WhenTheHeapRunsOutTheRowsOfTheLoadedPiecesAreDrawn) {
    need_ffmpeg();
    std::string path = save("pieces.pcx", make_pcx_from_data(pcx_header(320, 200, 320),
                                                             stream_with_counts_at_piece_ends(),
                                                             dac_exact_palette(4)));
    // Room for one piece and a little more, so that the second allocation fails.
    machine->set_heap_budget(IMAGE_PIECE_BYTES + 100);
    show(path);
    EXPECT_EQ(record.piece_count, 1);
    // The first piece ends inside row 50 (its last byte a count byte): rows 0 to 49 are drawn.
    expect_screen(oracle(path, 320, 200), 320, 0, 0, 320, 50);
}

TEST_F(ImageTest, PictureInsideALargerFileIsReadFromTheCurrentPosition) {
    need_ffmpeg();
    std::vector<uint8_t> palette = dac_exact_palette(14);
    std::vector<uint8_t> pcx = make_pcx(pattern(64, 48, 14), 64, 48, palette);
    std::string alone = save("alone.pcx", pcx);
    // Read from the start of the file, these would pass for runs of one, so using offset 0 instead
    // of the current position gives a wrong picture.
    std::vector<uint8_t> container(1000, 0xC1);  // in front: count bytes all of them
    container.insert(container.end(), pcx.begin(), pcx.end());
    show(save("container.nav", container), 0, 0, 1000);
    expect_screen(oracle(alone, 64, 48), 64, 0, 0, 64, 48);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(machine->dac()[i], palette[i] / 4) << i;
}

TEST_F(ImageTest, MissingEmptyOrCutPictureIsFatalError18AfterAFade) {
    struct Case {
        const char* what;
        bool present;
        size_t bytes;  // of a sound picture's start
    };
    const std::vector<uint8_t> sound = make_pcx(pattern(16, 8, 3), 16, 8, dac_exact_palette(3));
    // The cut file has 100 of the 128 header bytes, so opening it succeeds and only reading the
    // header comes up short.
    for (const Case& c :
         {Case{"missing", false, 0}, Case{"empty", true, 0}, Case{"header cut", true, 100}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "PLNAME.PCX");
        if (c.present)
            save("PLNAME.PCX", std::vector<uint8_t>(sound.begin(), sound.begin() + long(c.bytes)));
        std::string trace = (dir / (std::string("trace-") + c.what + ".txt")).string();
        machine->set_trace_file(trace);
        set_entry(0, 30, 30, 30);
        // The previous case leaves this flag at 1. It is cleared so that each case has a fade of
        // its own to count.
        display_state.palette.faded = 0;
        program_settings.resource_path = dir.string();
        scan_resource_directory();
        // Stays at -1 when nothing is thrown, so the check below fails in that case too.
        int16_t code = -1;
        try {
            show_pcx_file("PLNAME.PCX");
        } catch (const FatalError& e) {
            code = e.code;
        }
        program_settings.resource_path.clear();
        scan_resource_directory();
        EXPECT_EQ(code, 18);
        EXPECT_EQ(display_state.palette.faded, 1);
        std::ifstream in(trace);
        int uploads = 0;
        for (std::string line; std::getline(in, line);)
            uploads += line.find("upload") != std::string::npos;
        // One complete fade-out, the same 20 steps as before a picture that does load, and no
        // fade-in after it.
        EXPECT_EQ(uploads, 20);
    }
}

TEST_F(ImageTest, DrawingAnImageTakesThePointerOffFirst) {
    std::vector<uint8_t> data = pcx_encode(std::vector<uint8_t>(16, 9), 4, 4, 4);
    std::string path = save("data.bin", data);
    FILE* file = std::fopen(path.c_str(), "rb");
    init_image(record);
    load_image(record, file, static_cast<int32_t>(data.size()), 4, 4, 4, 0, 0);
    std::fclose(file);
    machine->set_pointer_hook(noting_hook);
    machine->pointer_enable();
    machine->pointer_show();
    // Reset only after the pointer is shown, so that the count covers the drawing alone.
    hook_calls = 0;
    draw_image(record, true);
    EXPECT_EQ(hook_calls, 1);
    // The hook still saw the old pixel, so the pointer came off before the first write. Had it
    // come off afterwards, this would be 9.
    EXPECT_EQ(pixel_under_pointer, BACKGROUND);
    EXPECT_FALSE(machine->pointer_drawn());
    EXPECT_EQ(machine->pointer_count(), 1);
    EXPECT_EQ(screen_at(0, 0), 9);
    machine->pointer_disable();
}
