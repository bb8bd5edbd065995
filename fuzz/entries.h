// SPDX-License-Identifier: GPL-3.0-or-later
// The program's readers of outside data, each driven by one input of bytes: the file that
// the reader takes is replaced by the input inside a small, otherwise sound course, and the
// program's own code reads it. Used by the libFuzzer targets and by the test that replays the
// kept inputs. An entry returns 0; a fault is a crash, a hang or a sanitizer report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget fuzz_targets[];
extern const size_t fuzz_target_count;

// The code of the numbered error that ended the last run, 0 when none did.
extern int last_fuzz_error;

// A sound input for the target (the file as the course has it), to start a corpus from.
std::string fuzz_seed(const std::string& target);

// The entry of a target by name; nullptr when there is none.
const FuzzTarget* find_fuzz_target(const std::string& name);
