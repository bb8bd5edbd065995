// SPDX-License-Identifier: GPL-3.0-or-later
// PL.CFG: the course's default language (the stem of its files) and its case keyword, UPPER
// or MIXED in any letter case, in either order, separated by white space.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The longest stem of a language's files (its .LNG, .PHR and .USR), as the command line and
// PL.CFG give it.
constexpr size_t LANGUAGE_STEM_MAX = 9;

struct CourseConfig {
    std::string language;
    bool upper_case = false;
};

// From the file's first two words; false when neither is a case keyword.
bool parse_course_config(const std::string& first, const std::string& second, CourseConfig& config);
// Reads the first two words as the program always has (each of up to 9 characters; a longer
// word goes on as the next) and parses them.
bool read_course_config(std::FILE* file, CourseConfig& config);
