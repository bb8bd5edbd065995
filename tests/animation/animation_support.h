// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the animation tests: a headless machine that keeps running, a scratch
// folder that is the resource path, the trace read back, and ffmpeg as the independent
// decoder of the files the tests write.
#pragma once

#include "fli_writer.h"
#include "platform/headless_machine.h"
#include "support/scoped_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One frame as ffmpeg decodes it: palette indices and the palette in 8-bit levels.
struct DecodedFrame {
    Screen pixels{};
    std::array<uint8_t, 768> rgb{};  // red, green, blue per entry
};

bool ffmpeg_available();
// Every frame ffmpeg emits for the file (the ring frame included, as one frame more).
std::vector<DecodedFrame> ffmpeg_decode(const std::string& path);
// A 6-bit DAC level as ffmpeg and the screenshots expand it.
inline uint8_t expand_level(uint8_t v) {
    return static_cast<uint8_t>(v << 2 | v >> 4);
}

struct TraceLine {
    double ms = 0;
    std::string event;
    int number = -1;  // the first argument, when there is one
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh machine (e.g. with another start time); the old one is dropped. The default
    // script keeps it running far longer than any animation here.
    void make_machine(HeadlessOptions options = {}, const std::string& script = "wait 100000000\n");
    // Writes the file into the scratch folder, which is the resource path.
    void put_file(const std::string& name, const Bytes& bytes);
    std::vector<TraceLine> trace() const;
    std::vector<TraceLine> trace_of(const std::string& event) const;
    // The DAC as 768 bytes of 8-bit levels.
    std::array<uint8_t, 768> dac_rgb() const;

    std::string dir;
    std::string trace_path;
    std::unique_ptr<ScopedMachine> machine;
};

// Screens that make the decoders work: stripes, gradients, noise.
Screen pattern_screen(int seed);
// A palette of 256 distinct colours for a seed.
std::vector<ColourPacket> full_palette(int seed);
