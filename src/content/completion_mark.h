// The done mark: drawn after a map label and after a scene's title when everything behind it
// was done right. It is a character of the course's fonts, so a course draws its own sign there
// (the course tool draws a tick), in the interface green, the colour of a right answer.
#pragma once

#include "display/palette.h"

constexpr char COMPLETION_MARK_CHAR = '%';
constexpr const char* COMPLETION_MARK = "%";
constexpr const char* TITLE_COMPLETION_MARK = " %";  // after a scene's title
constexpr uint8_t COMPLETION_MARK_COLOUR = COLOUR_GREEN;
