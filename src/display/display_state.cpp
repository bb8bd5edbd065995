// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/display_state.h"

// Holds the program's one display state and resets it by assigning a fresh value.
DisplayState display_state;

void reset_display_state() {
    display_state = DisplayState{};
}
