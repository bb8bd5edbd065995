// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots as PNG files: the screen as screen_to_rgb sees it.
#pragma once

#include "platform/screen_rgb.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes a 320 x 200 8-bit RGB PNG; false when the file cannot be written.
bool write_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// Encodes 8-bit RGBA pixels, rows from the top, as a PNG held in memory; false on failure.
bool encode_rgba_png(const std::vector<uint8_t>& rgba, int width, int height, std::string& png);
// Reads an 8-bit RGB or RGBA PNG as RGB (for tests and tools); false on failure.
bool read_rgb_png(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
