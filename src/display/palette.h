// SPDX-License-Identifier: GPL-3.0-or-later
// The 256-colour palette of the screen: the one place through which colours reach the DAC.
// Fades go to and from black in a given number of steps (the program always uses 20); entries
// 224 to 239 are the program's own interface colours, the rest belong to the picture shown.
#pragma once

#include "formats/course_options.h"
#include "frame/fatal_error.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_BYTES = PALETTE_ENTRIES * 3;
constexpr int FADE_STEPS = 20;

// First entry and number of entries of the fixed interface colours.
constexpr int INTERFACE_FIRST_ENTRY = 224;
constexpr int INTERFACE_ENTRY_COUNT = 16;

// Names of the interface colours (palette indices).
enum InterfaceColour : uint8_t {
    COLOUR_RED = 224,
    COLOUR_YELLOW = 225,
    COLOUR_GREEN = 226,
    COLOUR_DARK_GREY = 227,
    COLOUR_WHITE = 228,
    COLOUR_PINK = 229,
    COLOUR_BLUE = 230,
    COLOUR_LIGHT_BLUE = 231,
    COLOUR_DARK_PURPLE = 232,
    COLOUR_LIGHT_ORANGE = 233,
    COLOUR_BROWN = 234,
    COLOUR_DARK_RED_BROWN = 235,
    COLOUR_NEAR_BLACK = 236,
    COLOUR_GREY = 237,
    COLOUR_DARK_BLUE = 238,
    COLOUR_KEY_FACE_GREY = 239,
};

// Red, green, blue in the DAC's 6-bit levels, for entries 224 to 239 in order: the program's
// own colours, which a course may replace one by one in its options file.
extern const uint8_t interface_colours[INTERFACE_ENTRY_COUNT][3];
// The levels of an interface entry (224 to 239) as a course with these options shows it.
std::array<uint8_t, 3> interface_levels(const CourseOptions& options, int entry);

// Writes byte_count bytes of colours to the DAC from first_entry on, inside a vertical
// retrace, so that consecutive uploads lie one display frame apart.
using PaletteUpload = void (*)(const uint8_t* bytes, int first_entry, int byte_count);

struct Palette {
    Palette();  // all black, faded; touches no hardware (it runs before main)

    uint8_t colours[PALETTE_BYTES];    // entry i at 3i, 3i+1, 3i+2: red, green, blue, 0..63
    uint8_t fade_copy[PALETTE_BYTES];  // working copy of the fades
    int16_t faded;                     // 1 after a fade-out until any entry changes
    int16_t entry_count;               // 256
    PaletteUpload upload;
};

// All operations below work on the program's one palette, display_state.palette
// (display/display_state.h).

// Stores the levels of one entry and clears `faded`; an index of 256 or more changes nothing.
void set_entry(int index, uint8_t red, uint8_t green, uint8_t blue);
// All 256 entries to the display (one upload, inside the retrace).
void upload_palette();
// Reads the 256 entries that the display shows into `colours`; `faded` stays as it was.
void read_display_palette();
// Dims the display to black in `steps` uploads, then restores `colours` without uploading.
// Does nothing while the palette is already faded.
void fade_out(int steps);
// Brings the display from black to `colours` in steps + 1 uploads; `faded` stays as it was.
void fade_in(int steps);
// Writes entries 224 to 239 of `colours` as the course shows them (does not upload).
void set_interface_colours();

// A fatal error that first fades the palette to black (nothing when it is already faded).
[[noreturn]] void fatal_error_after_fade(ErrorCode code);
[[noreturn]] void fatal_error_after_fade(ErrorCode code, const std::string& file,
                                         const std::string& problem);
