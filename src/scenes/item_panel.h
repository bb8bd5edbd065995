// SPDX-License-Identifier: GPL-3.0-or-later
// The answer strip and the item panel of a picture scene, sized from the item image. The
// program draws them from these rules, and the course tool uses the same rules to keep the
// things drawn into a picture out from under the panel of the items asked after them.
//
// Screen rows count from 0 at the top; kit y counts upward from 0 at the bottom row (199).
#pragma once

#include <algorithm>

constexpr int ANSWER_STRIP_TOP = 30;  // kit y of the strip's top edge: rows 169 to 199
constexpr int ITEM_PANEL_MIN = 100;   // the panel's least width and height
constexpr int ITEM_PANEL_MARGIN = 20;

constexpr int item_panel_width(int image_width) {
    return std::max(image_width + ITEM_PANEL_MARGIN, ITEM_PANEL_MIN);
}
constexpr int item_panel_height(int image_height) {
    return std::max(image_height + ITEM_PANEL_MARGIN, ITEM_PANEL_MIN);
}
// The panel runs from this column to 319 and from kit y 0 to this kit y.
constexpr int item_panel_left(int image_width) {
    return 319 - item_panel_width(image_width);
}
constexpr int item_panel_kit_top(int image_height) {
    return item_panel_height(image_height) + ANSWER_STRIP_TOP;
}
// The panel's top row on the screen (it reaches down to row 199).
constexpr int item_panel_top_row(int image_height) {
    return 199 - item_panel_kit_top(image_height);
}

// Where the item image stands inside the panel: a small one centred in the 100 x 100 area above
// the strip, a large one 10 pixels in from the right edge and 10 rows above the strip.
constexpr int item_image_column(int image_width) {
    return image_width < 80 ? 319 - (image_width + 100) / 2 : 309 - image_width;
}
constexpr int item_image_row(int image_height) {
    return image_height < 80 ? 169 - (image_height + 100) / 2 : 159 - image_height;
}
