// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_rgb.h"

#include "platform/machine.h"

#include <cstring>

namespace {
// Turns a screen of colour numbers into true colour: the DAC's levels are widened once into a
// local table, and each pixel is then only a lookup.
void expand_levels(const uint8_t* dac, uint8_t* expanded) {
    for (int i = 0; i < DAC_BYTES; ++i) expanded[i] = dac_level_to_rgb(dac[i]);
}
}  // namespace

std::vector<uint8_t> screen_to_rgb(const uint8_t* video, const uint8_t* dac) {
    uint8_t expanded[DAC_BYTES];
    expand_levels(dac, expanded);
    std::vector<uint8_t> rgb(static_cast<size_t>(SCREEN_BYTES) * 3);
    uint8_t* out = rgb.data();
    // Three table bytes belong to each colour: number 5 starts at expanded[15].
    for (int i = 0; i < SCREEN_BYTES; ++i, out += 3) std::memcpy(out, expanded + video[i] * 3, 3);
    return rgb;
}

void screen_to_argb(const uint8_t* video, const uint8_t* dac, uint32_t* out) {
    uint8_t expanded[DAC_BYTES];
    expand_levels(dac, expanded);
    uint32_t colours[DAC_BYTES / 3];
    // Packed once per colour, not per pixel: levels 63, 0, 21 widen to 255, 0, 85 and give
    // 0xFFFF0055.
    for (int i = 0; i < DAC_BYTES / 3; ++i)
        colours[i] = 0xFF000000u | static_cast<uint32_t>(expanded[i * 3]) << 16 |
                     static_cast<uint32_t>(expanded[i * 3 + 1]) << 8 | expanded[i * 3 + 2];
    for (int i = 0; i < SCREEN_BYTES; ++i) out[i] = colours[video[i]];
}
