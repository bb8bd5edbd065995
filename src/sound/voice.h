// SPDX-License-Identifier: GPL-3.0-or-later
// The program's voice: the language's sound bank (LANGUAGE.SND) speaks the texts it holds on
// the machine's sound card. A course without a bank, or with a damaged one, is silent: the
// child never sees an error for it.
#pragma once

#include <initializer_list>

// Reads the bank of language_stem, found as every data file is; forgets any earlier one.
void load_voice();
// Says the lines one after another, as one sound that cuts whatever plays. Lines the bank does
// not hold (empty ones, a player's name) are passed over; when it holds none, nothing changes.
void speak_lines(std::initializer_list<const char*> lines);
inline void speak(const char* text) {
    speak_lines({text});
}
