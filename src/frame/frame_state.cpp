// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_state.h"

FrameState frame_state;

void reset_frame_state() {
    // The member defaults apply, so fading.code becomes -1, not 0.
    frame_state = FrameState{};
}
