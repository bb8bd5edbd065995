// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings from the environment (the PARLASO_* variables). Each takes exactly
// the values docs/headless.md lists: an unset or empty variable gives its default, and any other
// value ends the program with a line on standard error that names it, and status 2.
#pragma once

#include <cstdint>
#include <string>

// The value as given; empty when unset.
std::string setting_text(const char* name);

// A whole number written in digits alone (no sign, no spaces) from min to max.
uint64_t setting_number(const char* name, uint64_t fallback, uint64_t min, uint64_t max,
                        const char* allowed);

// 0 or 1.
bool setting_flag(const char* name, bool fallback);

// Ends the program: the value cannot be used; allowed says what can be.
[[noreturn]] void bad_setting(const char* name, const std::string& value, const char* allowed);
