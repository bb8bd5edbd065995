// SPDX-License-Identifier: GPL-3.0-or-later
// Support of the window tests: a private Xvfb started once per test program (DISPLAY points
// at it), shell commands, and captures of the window through ImageMagick's import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the private X server runs (Xvfb was found and started).
bool x_server_running();

bool tool_exists(const char* name);
bool run(const std::string& command);
// Standard output of the command, without its trailing newline.
std::string run_output(const std::string& command);
// Runs a command while the current machine (pc) pumps, as a program waiting for input does.
bool run_pumping(const std::string& command);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const;  // 0xRRGGBB
};
// Captures a window ("root" for the whole screen); false when import fails.
bool capture_window(const std::string& window, Image& image);

// A file name below PARLASO_TEST_TMP, unique to this process.
std::string scratch(const std::string& name);

// The 8-bit level of a 6-bit DAC entry, packed as 0xRRGGBB.
uint32_t expanded(int r, int g, int b);
