// SPDX-License-Identifier: GPL-3.0-or-later
// The base's own state as one value: what the resource path holds and the fatal error whose
// fade is under way.
#pragma once

#include "frame/fatal_error.h"

#include <string>
#include <vector>

struct FrameState {
    // The resource path's files in the order the folder listed them, at most
    // RESOURCE_NAME_SLOTS (scan_resource_directory).
    std::vector<std::string> resource_names;
    // The fatal error whose fade is under way (note_fading_fatal_error); code -1 when none. A
    // window closed during that fade must not turn the error into a normal end: main still
    // reports it and saves nothing.
    FatalError fading{-1, "", ""};
};
extern FrameState frame_state;

// The base as it is before start-up.
void reset_frame_state();
