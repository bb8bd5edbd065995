// SPDX-License-Identifier: GPL-3.0-or-later
// The screen that tells the player the progress could not be saved: the course's words
// (PLOPTS.CFG, save-failed), or the program's own in English, on a black screen until a click
// or the space bar; then the screen and the colours are as they were.
#pragma once

#include <string>
#include <vector>

// The lines shown: the course's when it gives them.
std::vector<std::string> save_notice_lines();
// Shows them; nothing when no graphics are open.
void show_save_notice();
