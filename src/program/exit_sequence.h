// The program's goodbye: the closing animation, a fade, and the credits box on the text screen.
#pragma once

#include <string>

constexpr int CREDITS_ROWS = 22;
constexpr int CREDITS_COLUMNS = 80;

// Clears the screen, plays CLOSE.CRT, fades out, closes the graphics and writes the credits box.
void play_exit_sequence();
// Only the box, for a run that ends without the animation (the window was closed).
void show_credits();
// The 22 rows of the credits box, each exactly 80 characters of code page 437.
const char* credits_line(int row);
// The box as UTF-8 text, one row a line, as it goes to standard output.
std::string credits_text_utf8();
