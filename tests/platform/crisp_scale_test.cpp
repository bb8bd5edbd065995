// SPDX-License-Identifier: GPL-3.0-or-later
// The crisp enlargement of the screen for the window: hard pixel edges, and a mixed colour
// only on the seams the whole-number enlargement cannot place.
#include "platform/crisp_scale.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Taps = std::vector<CrispScaler::Tap>;

bool operator==(const CrispScaler::Tap& a, const CrispScaler::Tap& b) {
    return a.first == b.first && a.next_weight == b.next_weight;
}

TEST(CrispScale, TapsMixOnlyOnTheSeamsTheWholeFactorLeaves) {
    struct Case {
        int in, out;
        Taps want;
    } cases[] = {
        {2, 4, {{0, 0}, {0, 0}, {1, 0}, {1, 0}}},            // a whole multiple: copies only
        {2, 5, {{0, 0}, {0, 0}, {0, 128}, {1, 0}, {1, 0}}},  // the middle pixel half and half
        {2, 3, {{0, 0}, {0, 128}, {1, 0}}},                  // below twice: as a linear scale
        {3, 3, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        Taps got = CrispScaler::taps(c.in, c.out);
        ASSERT_EQ(got.size(), c.want.size()) << c.in << " to " << c.out;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.want[i])
                << c.in << " to " << c.out << ", pixel " << i << ": " << got[i].first << " + "
                << got[i].next_weight << "/256";
    }
}

// Screen pixels each of their own colour, so that every output pixel tells where it came from.
std::vector<uint32_t> numbered_screen() {
    std::vector<uint32_t> screen(SCREEN_BYTES);
    for (int row = 0; row < SCREEN_HEIGHT; ++row)
        for (int col = 0; col < SCREEN_WIDTH; ++col)
            screen[static_cast<size_t>(row * SCREEN_WIDTH + col)] =
                0xFF000000u | static_cast<uint32_t>(row) << 16 |
                static_cast<uint32_t>(col & 0xFF) << 8 | static_cast<uint32_t>(col >> 8);
    return screen;
}

uint32_t screen_at(const std::vector<uint32_t>& screen, int col, int row) {
    return screen[static_cast<size_t>(row * SCREEN_WIDTH + col)];
}

std::vector<uint32_t> scaled(const std::vector<uint32_t>& screen, int w, int h, int pitch) {
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0x12345678u);
    CrispScaler scaler;
    scaler.scale(screen.data(), w, h, out.data(), pitch);
    return out;
}

// A pixel that lies wholly inside one pixel of the screen enlarged by the whole factor has
// that pixel's colour; where the rest of the scale is more than a fifth, a seam may mix two
// window pixels, but no more (a smooth scale would mix nearly every pixel); the pitch beyond
// the width is left alone.
TEST(CrispScale, EveryWindowSizeKeepsHardEdges) {
    const std::vector<uint32_t> numbered = numbered_screen();
    std::vector<uint32_t> checks(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; ++i)
        checks[static_cast<size_t>(i)] =
            (i / SCREEN_WIDTH + i % SCREEN_WIDTH) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    const int seams_across = SCREEN_WIDTH - 1, seams_down = SCREEN_HEIGHT - 1;
    struct Size {
        int w, h, most_mixed_columns, most_mixed_rows;
    } sizes[] = {
        {960, 600, 0, 0},
        {960, 720, 0, 2 * seams_down},
        {1000, 750, 2 * seams_across, 2 * seams_down},
        {1440, 1080, 2 * seams_across, 2 * seams_down},
        {640, 480, 0, 2 * seams_down},
        {333, 250, 2 * seams_across, 2 * seams_down},
    };
    // Where in its screen pixel a window pixel's centre lies, and whether all of the window
    // pixel falls inside that pixel enlarged k times.
    auto inside = [](double centre, int k) {
        double f = centre - static_cast<int>(centre);
        return k > 1 && f > 0.5 / k + 0.01 && f < (k - 0.5) / k - 0.01;
    };
    for (const Size& s : sizes) {
        const int pitch = s.w + 7;
        std::vector<uint32_t> out = scaled(numbered, s.w, s.h, pitch);
        int wrong = 0;
        for (int y = 0; y < s.h; ++y) {
            double row = (y + 0.5) * SCREEN_HEIGHT / s.h;
            for (int x = 0; x < s.w; ++x) {
                double col = (x + 0.5) * SCREEN_WIDTH / s.w;
                if (!inside(row, s.h / SCREEN_HEIGHT) || !inside(col, s.w / SCREEN_WIDTH)) continue;
                uint32_t want = screen_at(numbered, static_cast<int>(col), static_cast<int>(row));
                if (out[static_cast<size_t>(y * pitch + x)] != want) ++wrong;
            }
            for (int x = s.w; x < pitch; ++x)
                if (out[static_cast<size_t>(y * pitch + x)] != 0x12345678u) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << s.w << "x" << s.h;

        out = scaled(checks, s.w, s.h, pitch);
        auto is_mixed = [&](int x, int y) {
            uint32_t c = out[static_cast<size_t>(y * pitch + x)];
            return c != 0xFFFFFFFFu && c != 0xFF000000u;
        };
        // The first output row and column are the screen's unmixed: what mixes there are seams
        // of the other axis.
        int mixed_columns = 0, mixed_rows = 0;
        for (int x = 0; x < s.w; ++x) mixed_columns += is_mixed(x, 0);
        for (int y = 0; y < s.h; ++y) mixed_rows += is_mixed(0, y);
        EXPECT_LE(mixed_columns, s.most_mixed_columns) << s.w << "x" << s.h;
        EXPECT_LE(mixed_rows, s.most_mixed_rows) << s.w << "x" << s.h;
    }
}

// Where two rows meet at 720 window rows for 200 screen rows, the colour lies between theirs.
TEST(CrispScale, SeamPixelsMixTheirTwoNeighbours) {
    std::vector<uint32_t> screen(SCREEN_BYTES, 0xFF0000FFu);  // blue
    for (int i = SCREEN_BYTES / 2; i < SCREEN_BYTES; ++i)
        screen[static_cast<size_t>(i)] = 0xFFFF0000u;  // red
    std::vector<uint32_t> out(960 * 720);
    CrispScaler scaler;
    scaler.scale(screen.data(), 960, 720, out.data(), 960);
    int mixed = 0;
    for (int y = 0; y < 720; ++y) {
        uint32_t c = out[static_cast<size_t>(y * 960 + 480)];
        if (y < 355) {
            EXPECT_EQ(c, 0xFF0000FFu) << y;
        } else if (y >= 361) {
            EXPECT_EQ(c, 0xFFFF0000u) << y;
        }
        if (c == 0xFF0000FFu || c == 0xFFFF0000u) continue;
        ++mixed;
        // Red and blue add up to the whole level; no green, full alpha.
        EXPECT_EQ((c >> 24), 0xFFu);
        EXPECT_EQ((c >> 8) & 0xFF, 0u);
        EXPECT_NEAR(static_cast<int>((c >> 16 & 0xFF) + (c & 0xFF)), 255, 1) << y;
    }
    EXPECT_GE(mixed, 1);
    EXPECT_LE(mixed, 2);
}

}  // namespace
