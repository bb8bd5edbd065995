// SPDX-License-Identifier: GPL-3.0-or-later
// The display's state as one value: the graphics kit's mode and font, the palette with its
// fades, and where the image decoder stands.
#pragma once

#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"

struct DisplayState {
    KitState kit{};
    Palette palette;         // the one palette of the program: all black, faded, before start-up
    ImageDecoder decoder{};  // the one image decoder: only one image is drawn at a time
};
extern DisplayState display_state;

// The display as it is before start-up.
void reset_display_state();
