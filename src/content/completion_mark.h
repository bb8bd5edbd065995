// SPDX-License-Identifier: GPL-3.0-or-later
// The done mark: drawn after a map label and after a scene's title when everything behind it
// was done right. It is a character of the course's fonts, so a course may draw its own sign
// there (the course tool can draw a tick), and its colour is the interface red unless the
// course's options choose another.
#pragma once

#include "display/palette.h"
#include "formats/course_options.h"

constexpr char COMPLETION_MARK_CHAR = '%';
constexpr const char* COMPLETION_MARK = "%";
constexpr const char* TITLE_COMPLETION_MARK = " %";  // after a scene's title

inline uint8_t completion_mark_colour(const CourseOptions& options) {
    return options.done_mark_colour.value_or(COLOUR_RED);
}
