// SPDX-License-Identifier: GPL-3.0-or-later
// The play-through check of a built course: every scene of every language played to its end
// and every map spot clicked, by the program itself running headless.
#pragma once

#include <cstdio>
#include <string>

struct CheckOptions {
    std::string course_dir;  // a built course: PL.CFG, the .LNG files, the modules, ...
    std::string program;     // the program to run
    std::string work_dir;    // where the runs keep their files; empty: a fresh temporary folder
    bool keep = false;       // keep the runs' files also when every language passes
};

// Plays the course once per language and writes what was played, and each failure naming its
// file and its scene or spot, to `out`. 0 when every language passes, 1 when one fails.
int check_course(const CheckOptions& options, std::FILE* out);
