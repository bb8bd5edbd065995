#include "platform/screen_rgb.h"

#include "platform/machine.h"

std::vector<uint8_t> screen_to_rgb(const uint8_t* video, const uint8_t* dac) {
    std::vector<uint8_t> rgb(static_cast<size_t>(SCREEN_BYTES) * 3);
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        for (int c = 0; c < 3; ++c) {
            uint8_t v = dac[video[i] * 3 + c] & 0x3F;
            rgb[static_cast<size_t>(i) * 3 + c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    }
    return rgb;
}
