// Screenshots: video memory seen through the DAC, each 6-bit level v as (v << 2) | (v >> 4).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> screen_to_rgb(const uint8_t* video, const uint8_t* dac);
// Writes a 320 x 200 8-bit RGB PNG; false when the file cannot be written.
bool write_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// Encodes 8-bit RGBA pixels, rows from the top, as a PNG held in memory; false on failure.
bool encode_rgba_png(const std::vector<uint8_t>& rgba, int width, int height, std::string& png);
// Reads an 8-bit RGB or RGBA PNG as RGB (for tests and tools); false on failure.
bool read_rgb_png(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
