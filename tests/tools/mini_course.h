// SPDX-License-Identifier: GPL-3.0-or-later
// A small course source written by the tests: one language, HOUSE with its 34 nodes (a world
// map, a section map, one picture scene with two items, link nodes), a closing animation.
#pragma once

#include "course_io.h"
#include "support/scratch_files.h"

#include <cstdint>
#include <string>

// Writes the course below dir (which is emptied first). The pictures use only colours whose
// 8-bit levels the program's 6-bit palette holds exactly (0 and 255), and at most a handful
// of them, so a build keeps every pixel unchanged.
void write_mini_course(const std::string& dir);

// A w x h PNG of two colours in a diagonal pattern, its top-left third transparent when asked;
// the folders above it are made.
void write_test_png(const std::string& path, int w, int h, uint32_t fill, uint32_t mark,
                    bool transparent_corner);

// The picture of a PNG file; one that cannot be read fails the test.
RgbaImage load_png(const std::string& path);
// Replaces the first occurrence of from by to in the file; false when from is not there.
bool replace_in_file(const std::string& path, const std::string& from, const std::string& to);
// The number of the first line of the file that holds text, or 0.
int line_of(const std::string& path, const std::string& text);

struct RunResult {
    int status = -1;
    std::string out, err;
};
RunResult run_tool(const std::string& arguments);
// Runs a shell command line, its output kept apart from the other tests'.
RunResult run_command(const std::string& command_line);
std::string scratch_dir(const std::string& name);
