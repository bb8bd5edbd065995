// SPDX-License-Identifier: GPL-3.0-or-later
// PLOPTS.CFG: what a course chooses beyond the DOS program's files, as text lines of a keyword
// and its values. A course without the file is played exactly as the DOS program played it.
//
//   # a comment; blank lines are passed over
//   colour 224 63 16 16   an interface colour (224 to 239) as red, green, blue (0 to 63)
//   done-mark 226         the colour of the done mark on the maps and the scene titles
//   fold-letters yes      letters differing only by an accent, an umlaut or ß count as the
//                         same when a typed answer is compared (yes or no)
//   journal no            keep no answers journal for this course (yes or no)
//   save-failed Text|More what the window says when the player's progress could not be
//                         saved, in the course's language: lines split at "|" (code page
//                         850, as the language files); the program's English otherwise
//
// Keywords are in any letter case; a line the reader does not understand is reported with its
// number, and the rest of the file still counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr const char* COURSE_OPTIONS_FILE = "PLOPTS.CFG";
constexpr size_t COURSE_OPTIONS_MAX_BYTES = 64 * 1024;
constexpr int OPTIONS_FIRST_COLOUR = 224;
constexpr int OPTIONS_COLOUR_COUNT = 16;
constexpr int OPTIONS_MAX_LEVEL = 63;

struct OptionColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const OptionColour&) const = default;
};

struct CourseOptions {
    // Entry 224 + i when given; the program's own colour otherwise.
    std::array<std::optional<OptionColour>, OPTIONS_COLOUR_COUNT> colours{};
    std::optional<uint8_t> done_mark_colour;  // palette index; the program's red otherwise
    bool fold_letters = false;
    bool journal = true;
    // The correction after two wrong tries writes the answer with its article ("DIE KAROTTE");
    // the program's own correction writes the word past the article alone.
    bool correction_article = false;
    std::vector<std::string> save_failed_lines;  // empty: the program's own words
    bool operator==(const CourseOptions&) const = default;
};

struct CourseOptionsProblem {
    int line = 0;  // from 1
    std::string message;
};

// Parses the whole text; what it cannot understand goes to `problems` and changes nothing.
CourseOptions parse_course_options(const std::string& text,
                                   std::vector<CourseOptionsProblem>& problems);
// The text that parses back to `options`, with only what differs from a course without the
// file (empty when nothing does).
std::string format_course_options(const CourseOptions& options);
