// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/fatal_error.h"

#include "frame/frame_state.h"

namespace {
// Indexed by code; codes without a message are never raised.
const char* const error_messages[27] = {
    "",
    "Invalid Configuration File",
    "",
    "Invalid .PHR file.",
    "Invalid file.",
    "Invalid PL.PIC file.",
    "VGA graphics error.",
    "Mouse driver not installed.",
    "Mouse not connected.",
    "Can't find font file.",
    "Bad Magic in font file.",
    "Missing .PIC file.",
    "Bad Magic in .PIC file.",
    "Couldn't load the requested language file.",
    "Invalid scene found in module file.",
    "Bad Magic in Navigation file.",
    "Unexpected Memory Overflow.",
    "Animation file missing.",
    "Error with TITLE.PCX",
    "Unable to load House section.",
    "Error with Scene Data File.",
    "Fatal Program error - corrupt scene files.",
    "Error with PLNAME.PCX File.",
    "",
    "Not enough free memory to run Parlaso!",
    "Parlaso Version Number: 3.02",
    "Fatal error with Parlaso Files - Please reinstall !",
};
}  // namespace

const char* const cannot_open_problem = "it is missing or cannot be opened";

const char* error_message(int16_t code) {
    // The table has 27 entries, so 0 to 26 pass; 27, or the -1 that frame_state.fading holds when
    // no error is noted, would index outside it and gets the empty text instead. A new code needs
    // its table entry too.
    if (code < 0 || code >= static_cast<int16_t>(sizeof error_messages / sizeof *error_messages))
        return "";
    return error_messages[code];
}

void fatal_error(ErrorCode code) {
    fatal_error(code, "", "");
}

void fatal_error(ErrorCode code, const std::string& file, const std::string& problem) {
    // Throwing unwinds the stack up to main's catch, so locals of the callers are destroyed on the
    // way and nothing after the call runs.
    throw FatalError{static_cast<int16_t>(code), file, problem};
}

void note_fading_fatal_error(ErrorCode code, const std::string& file, const std::string& problem) {
    // Only recorded, not thrown: control returns to the caller so that the fade can run. A second
    // call replaces the first error, and the note stays until reset_frame_state.
    frame_state.fading = FatalError{static_cast<int16_t>(code), file, problem};
}
