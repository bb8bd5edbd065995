// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a course source and builds the folder of data files the program reads.
#pragma once

#include "course_io.h"
#include "course_source.h"

#include <map>
#include <string>

// Every output file by its name, built in memory. Mistakes go into diag; when diag is not
// empty afterwards, the files must not be written. With a cache folder, the pictures and
// animations made from unchanged sources are taken from it, and what this build made is kept
// there (what no longer belongs to the course is removed).
void build_course_files(const CourseSource& course, std::map<std::string, Bytes>& files,
                        Diagnostics& diag, const std::string& cache_dir = "");

struct BuildOptions {
    std::string cache_dir;  // "" for none
    bool force = false;     // write into a folder that holds files no build made
};

// parse, check, build and (only when nothing is wrong) write into out_dir, removing what the
// last build there made and this one no longer makes. Prints the mistakes to stderr and
// returns the exit status.
int build_course(const std::string& source_dir, const std::string& out_dir,
                 const BuildOptions& options = {});
