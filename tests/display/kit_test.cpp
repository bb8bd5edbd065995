// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Checks the drawing kit by drawing into the emulated screen and reading machine->video back. Kit
// coordinates put y 0 on the bottom row, while video memory starts with the top row, so the
// fixture's helpers turn y into row 199 - y. Tests usually draw in a colour the screen does not
// yet hold, count its pixels and then probe single points; the image tests instead compare whole
// buffers with a model built in the test. The later tests cover memory use, the mouse pointer and
// the video mode.
class KitTest : public DisplayTest {
protected:
    // Every pixel of the screen in kit coordinates that has the colour, as "x,y".
    std::vector<std::pair<int, int>> pixels_of(uint8_t colour) const {
        // Walking y downwards visits the bytes in memory order, so the top row's pixels come first
        // in the list.
        std::vector<std::pair<int, int>> found;
        for (int y = 199; y >= 0; --y)
            for (int x = 0; x < 320; ++x)
                if (machine->video[(199 - y) * 320 + x] == colour) found.push_back({x, y});
        return found;
    }
    int count_of(uint8_t colour) const { return static_cast<int>(pixels_of(colour).size()); }
    // Does no range check, so callers must pass x 0..319 and y 0..199. Kit point (0, 0) is byte
    // 199 * 320 = 63680.
    uint8_t at(int x, int y) const { return machine->video[(199 - y) * 320 + x]; }
};

// Pointer hook that notes what the screen held when it was called.
int hook_calls = 0;
// Must be sampled inside the hook: by the time the drawing call returns, the pixel has already
// changed.
uint8_t pixel_seen_by_hook = 0;
void counting_hook(int16_t, int16_t) {
    ++hook_calls;
    // A plain function cannot reach the fixture's machine member, so it goes through the global
    // pc. Kit point (50, 50) is on screen row 149, byte 47730.
    pixel_seen_by_hook = pc->video[(199 - 50) * 320 + 50];
}

}  // namespace

TEST_F(KitTest, FillBoxUsesKitCoordinatesAndIncludesAllEdges) {
    // Both corners belong to the box: x 10..12 by y 20..21 is 3 * 2 = 6 pixels.
    fill_box(7, {10, 20, 12, 21});
    EXPECT_EQ(count_of(7), 6);
    for (int x = 10; x <= 12; ++x) {
        // screen_at counts rows from the top, unlike at(), so y 21 is row 199 - 21 = 178. Using it
        // here checks the flip without relying on the fixture's own conversion.
        EXPECT_EQ(screen_at(x, 178), 7);  // y 21
        EXPECT_EQ(screen_at(x, 179), 7);  // y 20
    }
}

TEST_F(KitTest, BoxesAreClippedToTheScreen) {
    struct Case {
        Box box;
        int pixels;
    } cases[] = {
        {{-5, -5, 2, 1}, 3 * 2},        // bottom-left corner
        {{315, 195, 400, 300}, 5 * 5},  // top-right corner
        {{-100, 10, 500, 10}, 320},     // wider than the screen
        {{320, 0, 330, 10}, 0},         // right of the screen
        {{0, 200, 10, 210}, 0},         // above it
        {{10, 10, 5, 20}, 0},           // x2 < x1: empty
    };
    for (const Case& c : cases) {
        // Without this the pixels of the case before would be counted again, as all cases use
        // colour 9.
        std::memset(machine->video, 0, SCREEN_BYTES);
        fill_box(9, c.box);
        EXPECT_EQ(count_of(9), c.pixels) << c.box.x1 << "," << c.box.y1;
    }
    std::memset(machine->video, 0, SCREEN_BYTES);
    // The edges are those of the unclipped box. Left and bottom lie at -1 and vanish; top and
    // right each keep 0..5. Clipping the box first and outlining the result would draw edges along
    // x 0 and y 0 and give 20 pixels instead of 11.
    outline_box(9, {-1, -1, 5, 5});
    EXPECT_EQ(count_of(9), 6 + 6 - 1);  // only the top and right edges, sharing a corner
}

TEST_F(KitTest, OutlineBoxDrawsOnlyTheFourEdges) {
    outline_box(3, {100, 50, 104, 53});
    // The box is 5 wide and 4 high: two full rows of 5, then the 2 rows between them with a pixel
    // at each side. Corners are counted once.
    EXPECT_EQ(count_of(3), 5 * 2 + 2 * 2);
    EXPECT_EQ(at(100, 50), 3);
    EXPECT_EQ(at(104, 53), 3);
    EXPECT_EQ(at(102, 51), 0);
    EXPECT_EQ(at(102, 53), 3);
}

TEST_F(KitTest, LinesIncludeBothEndPoints) {
    struct Case {
        // The expected count is the longer of the two distances plus one. From (20, 30) to (10,
        // 27) that is 10 + 1 = 11, and the line also runs right to left and downwards.
        int x1, y1, x2, y2, pixels;
    } cases[] = {{5, 5, 15, 5, 11}, {5, 5, 5, 0, 6}, {0, 0, 9, 9, 10}, {20, 30, 10, 27, 11}};
    for (const Case& c : cases) {
        std::memset(machine->video, 0, SCREEN_BYTES);
        draw_line(4, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(count_of(4), c.pixels);
        EXPECT_EQ(at(c.x1, c.y1), 4);
        EXPECT_EQ(at(c.x2, c.y2), 4);
    }
    std::memset(machine->video, 0, SCREEN_BYTES);
    draw_line(4, 0, 0, 9, 9);
    // With the count of 10 checked above, this shows that an exact diagonal has no steps or gaps.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(at(i, i), 4);
}

TEST_F(KitTest, ClippedLineKeepsExactlyThePixelsOnTheScreen) {
    // Of the 21 points from -10 to 10, those from 0 to 10 are on the screen, which leaves 11.
    draw_clipped_line(6, -10, -10, 10, 10);
    EXPECT_EQ(count_of(6), 11);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(at(i, i), 6);
    std::memset(machine->video, 0, SCREEN_BYTES);
    // Point i is (300 + i, 190 + i). The top edge at y 199 stops it after i = 9, before the right
    // edge at x 319 would.
    draw_clipped_line(6, 300, 190, 400, 290);
    EXPECT_EQ(count_of(6), 10);
    draw_clipped_line(6, -5, 300, -5, -300);  // wholly off the screen
    // The screen was not cleared, so the 10 pixels of the previous line remain and the off-screen
    // line must add none.
    EXPECT_EQ(count_of(6), 10);
}

TEST_F(KitTest, PutPixelWritesOnlyOnTheScreen) {
    // Two opposite corners are the extreme valid points; the three calls after them each go one
    // past the right, left or top edge.
    put_pixel(8, 0, 0);
    put_pixel(8, 319, 199);
    put_pixel(8, 320, 0);
    put_pixel(8, -1, 5);
    put_pixel(8, 5, 200);
    EXPECT_EQ(count_of(8), 2);
    EXPECT_EQ(screen_at(0, 199), 8);
    EXPECT_EQ(screen_at(319, 0), 8);
}

TEST_F(KitTest, BitmapLandsWithItsLowerLeftPixelOnThePointAndClearBitsLeaveTheScreen) {
    // 10 x 3: two bytes a row, most significant bit leftmost.
    const uint8_t bitmap[] = {0x80, 0x40,   // top row: columns 0 and 9
                              0xFF, 0xC0,   // middle row: all ten
                              0x00, 0x40};  // bottom row: column 9
    // A background other than 0 tells a clear bit that leaves the screen alone from one that
    // paints black.
    fill_box(1, {0, 0, 319, 199});
    draw_bitmap(5, 50, 60, bitmap, 10, 3);
    // The first bitmap row is the top one, at y 60 + 2 = 62. Column 9 is the second bit of a row's
    // second byte, 0x40, and lands on x 59.
    EXPECT_EQ(count_of(5), 2 + 10 + 1);
    EXPECT_EQ(at(50, 62), 5);
    EXPECT_EQ(at(59, 62), 5);
    EXPECT_EQ(at(51, 62), 1);
    EXPECT_EQ(at(59, 60), 5);
    EXPECT_EQ(at(50, 60), 1);
    // Across the right and top edges: clipped, not wrapped.
    draw_bitmap(6, 315, 198, bitmap, 10, 3);
    // The top row would be at y 200 and the bottom row's only ink at x 324, so both disappear.
    EXPECT_EQ(count_of(6), 5);  // middle row, columns 315..319 on row 199
    // Column 5 of the middle row would be x 320 on y 199; written without clipping it would fall
    // on the next byte, which is (0, 198).
    EXPECT_EQ(at(0, 198), 1);
}

TEST_F(KitTest, GlyphsComeFromTheSelectedFont) {
    // W = 7, H = 9: one byte a glyph row, 9 bytes a glyph.
    std::vector<uint8_t> low(128 * 9, 0), high(128 * 9, 0);
    // A glyph starts at character * height in its table, and its rows run from the top down. 0xFE
    // sets the 7 leftmost bits, so x 30..36 on y 48.
    low[65 * 9 + 0] = 0xFE;  // 'A': the top row all ink
    low[65 * 9 + 8] = 0x80;  // bottom row: the leftmost pixel
    // The second table begins at character 128, so 200 is its glyph 72. Row 4 is y 40 + 8 - 4 =
    // 44, and 0x10 is the fourth bit from the left, x 33.
    high[(200 - 128) * 9 + 4] = 0x10;
    KitFont font{low.data(), high.data(), 7, 9};
    select_kit_font(font);
    draw_glyph(2, 30, 40, 'A');
    EXPECT_EQ(count_of(2), 8);
    EXPECT_EQ(at(30, 48), 2);
    EXPECT_EQ(at(36, 48), 2);
    EXPECT_EQ(at(37, 48), 0);
    EXPECT_EQ(at(30, 40), 2);
    draw_glyph(3, 30, 40, 200);
    EXPECT_EQ(count_of(3), 1);
    EXPECT_EQ(at(33, 44), 3);

    select_kit_font(KitFont{low.data(), nullptr, 7, 9});
    draw_glyph(4, 100, 100, 200);  // a 128-character font has no glyph for it
    EXPECT_EQ(count_of(4), 0);

    // W = 8: still one byte a row.
    std::vector<uint8_t> wide(128 * 2, 0);
    // Character 1, lower row, rightmost pixel. If a row took 8 / 8 + 1 = 2 bytes, the glyph would
    // be looked for at byte 4 instead of 2 and this pixel would be missed.
    wide[1 * 2 + 1] = 0x01;
    select_kit_font(KitFont{wide.data(), nullptr, 8, 2});
    draw_glyph(5, 0, 0, 1);
    EXPECT_EQ(at(7, 0), 5);
    EXPECT_EQ(count_of(5), 1);
}

TEST_F(KitTest, GetAndPutImageCopyBoxesAnywhere) {
    // Neighbouring bytes differ, and 320 is no multiple of 251, so a copy shifted by a column or a
    // row does not match.
    for (int i = 0; i < SCREEN_BYTES; ++i) machine->video[i] = static_cast<uint8_t>(i * 7 % 251);
    Box from = {10, 10, 19, 14};
    std::vector<uint8_t> buffer(static_cast<size_t>(image_bytes(from)));
    // Width and height count both edges, 10 * 5, with no header bytes. It is an ASSERT because the
    // lines below index up to byte 49.
    ASSERT_EQ(buffer.size(), 50u);
    get_image(from, buffer.data());
    EXPECT_EQ(buffer[0], at(10, 14));  // top row first
    EXPECT_EQ(buffer[49], at(19, 10));
    put_image({200, 100, 209, 104}, buffer.data());
    for (int dy = 0; dy < 5; ++dy)
        for (int dx = 0; dx < 10; ++dx) ASSERT_EQ(at(200 + dx, 100 + dy), at(10 + dx, 10 + dy));
}

TEST_F(KitTest, ImageBoxesPartlyOffTheScreenReadZerosAndDropPixels) {
    std::memset(machine->video, 9, SCREEN_BYTES);
    Box edge = {318, 198, 321, 201};  // 4 x 4, of which 2 x 2 on the screen
    // Filled with a value that is neither 9 nor 0, so the 12 zeros counted below must have been
    // written by get_image.
    std::vector<uint8_t> buffer(16, 0xAA);
    get_image(edge, buffer.data());
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 9), 4);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 12);
    std::vector<uint8_t> fives(16, 5);
    put_image(edge, fives.data());
    EXPECT_EQ(count_of(5), 4);
}

// Each pixel of the buffer against the screen pixel it stands for, past every edge.
TEST_F(KitTest, ImagesPastEachEdgeKeepEveryPixelInItsPlace) {
    // One box past each side, one past all four, and one wholly off the left. The largest is 324 *
    // 204 = 66096 bytes, more than 16 bits can count.
    const Box boxes[] = {{-3, 50, 4, 53},    {315, 50, 322, 53}, {10, -2, 13, 3},
                         {10, 197, 13, 202}, {-2, -2, 321, 201}, {-9, 10, -1, 12}};
    for (const Box& box : boxes) {
        // Levels run from 1 to 251 and are never 0, so a 0 in the buffer can only stand for a
        // pixel off the screen.
        for (int i = 0; i < SCREEN_BYTES; ++i)
            machine->video[i] = static_cast<uint8_t>(1 + i % 251);
        std::vector<uint8_t> screen(machine->video, machine->video + SCREEN_BYTES);
        std::vector<uint8_t> buffer(size_t(image_bytes(box)), 0xEE);
        get_image(box, buffer.data());
        // Buffer index, stepped for off-screen pixels too; it hides the fixture's at() inside this
        // loop.
        size_t at = 0;
        for (int y = box.y2; y >= box.y1; --y)
            for (int x = box.x1; x <= box.x2; ++x, ++at) {
                bool on = x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
                ASSERT_EQ(buffer[at], on ? screen[size_t(kit_row(y) * SCREEN_WIDTH + x)] : 0)
                    << box.x1 << "," << box.y1 << ": pixel " << x << "," << y;
            }
        // A fresh pattern, so that put_image has to change the screen and a call that did nothing
        // would fail.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
        put_image(box, buffer.data());
        at = 0;
        for (int y = box.y2; y >= box.y1; --y)
            for (int x = box.x1; x <= box.x2; ++x, ++at)
                if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
                    screen[size_t(kit_row(y) * SCREEN_WIDTH + x)] = buffer[at];
        // Comparing the whole screen also catches bytes written outside the box.
        ASSERT_TRUE(std::equal(screen.begin(), screen.end(), machine->video))
            << box.x1 << "," << box.y1;
    }
}

// A 5 x 3 picture with holes, drawn past each edge: each pixel where put_pixel would put it,
// index 0 leaving the screen as it was.
TEST_F(KitTest, MaskedImagesPastEachEdgeKeepEveryPixelInItsPlace) {
    const uint8_t picture[] = {7, 0,  8,  0,  9,  // top row
                               0, 10, 11, 12, 0, 13, 14, 0, 15, 16};
    // The first point is wholly inside and the last four wholly outside. At (-3, -2) just the last
    // two columns of the top row are on the screen, and one of them is a hole, so a single pixel,
    // the 9 at (1, 0), is drawn.
    const int points[][2] = {{100, 100}, {-2, 50}, {317, 50}, {10, 198}, {10, -1}, {-3, -2},
                             {318, 199}, {-5, 50}, {320, 50}, {10, 200}, {10, -3}};
    for (const auto& point : points) {
        const int x = point[0], y = point[1];
        for (int i = 0; i < SCREEN_BYTES; ++i)
            machine->video[i] = static_cast<uint8_t>(100 + i % 97);
        // Builds the expected screen. Row 0 of the picture is its top, hence y + 2 - r, and
        // put_pixel drops whatever falls outside.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                if (picture[r * 5 + c])
                    put_pixel(picture[r * 5 + c], int16_t(x + c), int16_t(y + 2 - r));
        std::vector<uint8_t> expected(machine->video, machine->video + SCREEN_BYTES);
        // Puts the same background back, so that only draw_masked_image's own work is compared.
        for (int i = 0; i < SCREEN_BYTES; ++i)
            machine->video[i] = static_cast<uint8_t>(100 + i % 97);
        draw_masked_image(int16_t(x), int16_t(y), picture, 5, 3);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), machine->video)) << x << "," << y;
    }
}

TEST_F(KitTest, SavedAreasComeBackWhereTheyWereAndGiveTheirMemoryBack) {
    // Levels stay below 13, so none can be mistaken for the fill colour 200.
    for (int i = 0; i < SCREEN_BYTES; ++i) machine->video[i] = static_cast<uint8_t>(i % 13);
    std::vector<uint8_t> before(machine->video, machine->video + SCREEN_BYTES);
    SavedArea* area = save_area({300, 190, 330, 210});  // partly off the screen
    ASSERT_NE(area, nullptr);
    fill_box(200, {0, 0, 319, 199});
    // Must bring back the 20 * 10 visible pixels and free the area, so area is not to be used
    // after this.
    restore_area(area);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= 300 && y >= 190;
            ASSERT_EQ(at(x, y), inside ? before[(199 - y) * 320 + x] : 200) << x << "," << y;
        }
    EXPECT_EQ(machine->heap_used(), 0u);
    restore_area(nullptr);
}

TEST_F(KitTest, SaveAreaGivesNoneWhenTheHeapIsSpent) {
    // The first request cannot fit, while the second needs 100 bytes of pixels and does. The final
    // check shows that the failed request kept nothing.
    machine->set_heap_budget(1000);
    EXPECT_EQ(save_area({0, 0, 99, 99}), nullptr);  // 10000 bytes
    SavedArea* small = save_area({0, 0, 9, 9});
    EXPECT_NE(small, nullptr);
    restore_area(small);
    EXPECT_EQ(machine->heap_used(), 0u);
}

TEST_F(KitTest, DrawingTakesThePointerOffFirstAndLeavesTheCountAsItWas) {
    machine->set_pointer_hook(counting_hook);
    machine->pointer_enable();
    machine->pointer_show();
    ASSERT_TRUE(machine->pointer_drawn());
    // Set to zero only now, so calls made while the pointer was being enabled and shown do not
    // count.
    hook_calls = 0;
    // The box covers (50, 50), the point the hook samples.
    fill_box(77, {40, 40, 60, 60});
    EXPECT_EQ(hook_calls, 1);          // erased ...
    EXPECT_EQ(pixel_seen_by_hook, 0);  // ... before the box was drawn
    EXPECT_FALSE(machine->pointer_drawn());
    EXPECT_EQ(machine->pointer_count(), 1);
    EXPECT_EQ(at(50, 50), 77);

    // Every operation that touches the screen does the same.
    std::vector<uint8_t> buffer(4);
    const uint8_t bits[] = {0xFF};
    std::vector<uint8_t> glyphs(128, 0xFF);
    // One byte per glyph, all ink, so draw_glyph has something to draw for 'x'.
    select_kit_font(KitFont{glyphs.data(), nullptr, 8, 1});
    auto operations = std::vector<std::function<void()>>{
        [] {
            outline_box(1, {0, 0, 5, 5});
        },
        [] { draw_line(1, 0, 0, 5, 5); },
        [] { draw_clipped_line(1, 0, 0, 5, 5); },
        [] { put_pixel(1, 3, 3); },
        [&] { draw_bitmap(1, 0, 0, bits, 8, 1); },
        [&] { draw_masked_image(0, 0, bits, 1, 1); },
        [] { draw_glyph(1, 0, 0, 'x'); },
        [&] {
            get_image({0, 0, 1, 1}, buffer.data());
        },
        [&] {
            put_image({0, 0, 1, 1}, buffer.data());
        },
        [] {
            restore_area(save_area({0, 0, 1, 1}));
        },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        // Each operation leaves the pointer erased, so it has to be shown again. The count is
        // still 1 afterwards, so repeated shows do not add up.
        machine->pointer_show();
        ASSERT_TRUE(machine->pointer_drawn());
        operations[i]();
        EXPECT_FALSE(machine->pointer_drawn()) << "operation " << i;
        EXPECT_EQ(machine->pointer_count(), 1) << "operation " << i;
    }
    machine->pointer_disable();
}

TEST_F(KitTest, PointInBoxIncludesTheEdges) {
    Box box = {10, 20, 30, 40};
    // Two opposite corners and the middle are inside; the other four points lie one step past each
    // side.
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true},  {30, 40, true},  {20, 30, true}, {9, 30, false},
                 {31, 30, false}, {20, 19, false}, {20, 41, false}};
    for (const Case& c : cases)
        EXPECT_EQ(point_in_box(box, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(KitTest, CloseGraphicsRestoresTheModeOnlyOnceAndOnlyAfterOpen) {
    close_graphics();
    EXPECT_EQ(machine->video_mode(), VIDEO_MODE_TEXT);
    open_graphics();
    EXPECT_EQ(machine->video_mode(), VIDEO_MODE_VGA);
    EXPECT_TRUE(display_state.kit.open);
    close_graphics();
    EXPECT_EQ(machine->video_mode(), VIDEO_MODE_TEXT);
    // Sets the mode behind the kit's back: a second close that still acted would switch to text
    // and be noticed.
    machine->set_video_mode(VIDEO_MODE_VGA);
    close_graphics();  // the second time does nothing
    EXPECT_EQ(machine->video_mode(), VIDEO_MODE_VGA);
}
