// SPDX-License-Identifier: GPL-3.0-or-later
// Pure tones for the tests of sound, and how strongly a sound holds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A sine of hz at rate samples a second.
std::vector<int16_t> sine_wave(double hz, double seconds, int rate, int amplitude = 10000);

// The size of the sound's component at hz (one bin of the Fourier transform, per sample):
// half the amplitude for a sine of exactly that pitch.
double strength_at(const int16_t* samples, size_t count, int rate, double hz);
inline double strength_at(const std::vector<int16_t>& samples, int rate, double hz) {
    return strength_at(samples.data(), samples.size(), rate, hz);
}
