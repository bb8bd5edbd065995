// SPDX-License-Identifier: GPL-3.0-or-later
// Geometry of the screen in a window or a page, shared by the machines that show one.
#pragma once

// Where the 320 x 200 screen lies in an area of width x height: the largest 4:3 rectangle,
// centred (each screen pixel 1.2 times as high as wide), black bars around it.
struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};
ViewRect letterbox_4_3(int width, int height);

// The screen pixel under a window point, in kit coordinates (x from the left, y upward from
// the bottom row); points outside the picture go to its nearest edge.
void window_to_kit(const ViewRect& view, int window_x, int window_y, int& kit_x, int& kit_y);

// Window size for a scale: 320 * scale wide, 240 * scale high.
void window_size_for_scale(int scale, int& width, int& height);
