// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one way out of a problem it cannot recover from: a numbered message.
#pragma once

#include <cstdint>
#include <string>

// The codes of the fatal errors; each has its message (error_message). The program's exit status
// after any of them is 1.
enum class ErrorCode : int16_t {
    configuration = 1,
    phrase_file = 3,
    bad_file = 4,
    title_picture_file = 5,
    no_vga = 6,
    no_mouse_driver = 7,
    mouse_not_connected = 8,
    font_missing = 9,
    bad_font = 10,
    picture_missing = 11,
    bad_picture = 12,
    language_file = 13,
    bad_module_scene = 14,
    bad_navigation_file = 15,
    out_of_memory = 16,
    animation_missing = 17,
    pcx_picture = 18,
    house_unloadable = 19,
    scene_data = 20,
    corrupt_scene_files = 21,
    name_picture = 22,
    not_enough_memory = 24,
    version = 25,
    damaged_installation = 26,
};

// Thrown by fatal_error; main catches it, closes the graphics, restores the break handling,
// prints "\nError %d - %s\n" (nothing for code 0) and returns the status. Where a file is to
// blame, a line of standard error names it and says what was wrong with it: the DOS text alone
// often names the wrong file (code 18 says TITLE.PCX for every picture).
struct FatalError {
    int16_t code;
    std::string file;     // "" when no file is to blame
    std::string problem;  // what was wrong with the file
};

// Thrown when the usage text has been printed: the program ends with status 0.
struct UsageShown {};

// The problem of a file that is not there or cannot be opened.
extern const char* const cannot_open_problem;

[[noreturn]] void fatal_error(ErrorCode code);
[[noreturn]] void fatal_error(ErrorCode code, const std::string& file, const std::string& problem);

// Notes the error whose fade begins (fatal_error_after_fade, with the palette) as
// frame_state.fading.
void note_fading_fatal_error(ErrorCode code, const std::string& file, const std::string& problem);

// The message of a code, or "" for a code without one.
const char* error_message(int16_t code);
