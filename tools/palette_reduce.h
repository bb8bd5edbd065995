// SPDX-License-Identifier: GPL-3.0-or-later
// Reducing the course's pictures to one palette of the colours a picture may use.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

// Palette entries a course picture may use: 1 to 223 and 240 to 255. Entry 0 is black and the
// transparent colour of images drawn with colour 0 left out; 224 to 239 are the program's
// fixed interface colours.
bool picture_may_use(int index);

// A 6-bit level as an 8-bit one: (v << 2) | (v >> 4), so that dividing by 4 gives v again.
uint8_t widen6(int level6);

// One palette for all the images given (pixels with alpha below 128 do not count), in 6-bit
// levels widened to 8 bits as (v << 2) | (v >> 4), so the program's divide by 4 gives v.
// Deterministic for the same images.
void reduce_to_palette(const std::vector<const RgbaImage*>& images, uint8_t palette[768]);
// Keeps the colour reductions that the calling thread asks for on that thread alone (the
// build gives each of its own threads one picture or animation at a time).
void reduce_colours_on_this_thread_only();
// Nearest colour of the palette for every pixel, among the entries picture_may_use allows.
// Pixels with alpha below 128 become 0 when transparent is set, else they are taken on black.
IndexedImage map_to_palette(const RgbaImage& image, const uint8_t palette[768], bool transparent);
