#include "platform/screen_rgb.h"

#include "platform/machine.h"

#include <cstring>

std::vector<uint8_t> screen_to_rgb(const uint8_t* video, const uint8_t* dac) {
    uint8_t expanded[DAC_BYTES];
    for (int i = 0; i < DAC_BYTES; ++i) expanded[i] = dac_level_to_rgb(dac[i]);
    std::vector<uint8_t> rgb(static_cast<size_t>(SCREEN_BYTES) * 3);
    uint8_t* out = rgb.data();
    for (int i = 0; i < SCREEN_BYTES; ++i, out += 3) std::memcpy(out, expanded + video[i] * 3, 3);
    return rgb;
}
