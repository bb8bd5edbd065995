// SPDX-License-Identifier: GPL-3.0-or-later
// FLI animations written, and read back with the program's own chunk decoders.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

// FLI animation of 320 x 200 frames sharing one palette. speed in 1/70 s.
Bytes encode_fli(const std::vector<std::vector<uint8_t>>& frames, const uint8_t palette[768],
                 int speed);
struct FliFrame {
    std::vector<uint8_t> pixels;  // 64000
    uint8_t palette[768] = {};    // 8-bit, widened from the 6-bit levels
    std::vector<int> chunk_types;
};
struct FliInfo {
    int frame_count = 0;
    int speed = 0;
    std::vector<FliFrame> frames;  // the counted frames (the ring frame is decoded, not kept)
};
bool decode_fli(const Bytes& data, FliInfo& info, std::string& error);
