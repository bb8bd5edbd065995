// The program's one way out of a problem it cannot recover from: a numbered message.
#pragma once

#include <cstdint>

// Thrown by fatal_error; main catches it, closes the graphics, restores the break handling,
// prints "\nError %d - %s\n" (nothing for code 0) and returns the status.
struct FatalError {
    int16_t code;
};

// Thrown when the usage text has been printed: the program ends with status 0.
struct UsageShown {};

[[noreturn]] void fatal_error(int16_t code);
// Fades working_palette to black first (nothing when it is already faded).
[[noreturn]] void fatal_error_after_fade(int16_t code);

// The code of the fatal error whose fade is under way, or -1. A window closed during that
// fade must not turn the error into a normal end: main still reports it and saves nothing.
extern int16_t fatal_error_fading;

// The message of a code, or "" for a code without one.
const char* error_message(int16_t code);
