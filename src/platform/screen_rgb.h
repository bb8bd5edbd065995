// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen shows: video memory seen through the DAC, each 6-bit level v as
// (v << 2) | (v >> 4), 320 x 200 pixels row by row.
#pragma once

#include <cstdint>
#include <vector>

// As RGB bytes.
std::vector<uint8_t> screen_to_rgb(const uint8_t* video, const uint8_t* dac);
// As 0xFFRRGGBB words, into out (320 x 200 of them).
void screen_to_argb(const uint8_t* video, const uint8_t* dac, uint32_t* out);
// One 6-bit DAC level as the screen shows it.
inline uint8_t dac_level_to_rgb(uint8_t level) {
    const uint8_t v = level & 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
