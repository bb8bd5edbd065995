// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tones.h"

#include <cmath>

namespace {
constexpr double PI = 3.14159265358979323846;
}

std::vector<int16_t> sine_wave(double hz, double seconds, int rate, int amplitude) {
    // The product is cut to whole samples: 0.5 s at 11025 a second gives 5512.
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(amplitude * std::sin(2 * PI * hz * static_cast<double>(i) / rate));
    return samples;
}

double strength_at(const int16_t* samples, size_t count, int rate, double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        double phase = 2 * PI * hz * static_cast<double>(i) / rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    // Joining the cosine and sine sums makes the result independent of the tone's phase. Over
    // whole periods a sine of amplitude 10000 gives about 5000; no samples give 0 instead of a
    // division by zero.
    return count ? std::sqrt(re * re + im * im) / static_cast<double>(count) : 0;
}
