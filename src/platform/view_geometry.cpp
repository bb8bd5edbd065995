// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view_geometry.h"

#include "platform/machine.h"

#include <cstdint>

namespace {
constexpr int ASPECT_W = 4, ASPECT_H = 3;
}  // namespace

ViewRect letterbox_4_3(int width, int height) {
    ViewRect r;
    if (width <= 0 || height <= 0) return r;
    // Cross-multiplied in 64 bits, so the comparison needs no rounding and cannot overflow. For
    // 1000 x 600, 3000 > 2400: the height decides, w is 600 * 4 / 3 = 800 and x is 100, with bars
    // left and right.
    if (static_cast<int64_t>(width) * ASPECT_H > static_cast<int64_t>(height) * ASPECT_W) {
        r.h = height;
        r.w = static_cast<int>(static_cast<int64_t>(height) * ASPECT_W / ASPECT_H);
    } else {
        r.w = width;
        r.h = static_cast<int>(static_cast<int64_t>(width) * ASPECT_H / ASPECT_W);
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

void window_to_kit(const ViewRect& view, int window_x, int window_y, int& kit_x, int& kit_y) {
    int column = 0, row = 0;
    if (view.w > 0 && view.h > 0) {
        int64_t dx = window_x - view.x, dy = window_y - view.y;
        // The clamps below hold only the upper end, so a point left of or above the picture is
        // caught here.
        column = dx < 0 ? 0 : static_cast<int>(dx * SCREEN_WIDTH / view.w);
        row = dy < 0 ? 0 : static_cast<int>(dy * SCREEN_HEIGHT / view.h);
    }
    if (column > SCREEN_WIDTH - 1) column = SCREEN_WIDTH - 1;
    if (row > SCREEN_HEIGHT - 1) row = SCREEN_HEIGHT - 1;
    kit_x = column;
    kit_y = SCREEN_HEIGHT - 1 - row;
}

void window_size_for_scale(int scale, int& width, int& height) {
    width = SCREEN_WIDTH * scale;
    // Derived from the width, 320 * 3 / 4 = 240, because the 200 rows are shown taller than they
    // are stored.
    height = SCREEN_WIDTH * ASPECT_H / ASPECT_W * scale;
}
