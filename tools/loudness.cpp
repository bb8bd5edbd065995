// SPDX-License-Identifier: GPL-3.0-or-later
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Measures how loud 16-bit mono samples are and scales them to the common voice level. Each sample
// goes through two filters and is squared; the squares are averaged over overlapping blocks, and
// the blocks are averaged twice, the second time without those far under the first average. The
// scaling measures first, then applies one gain to the whole sound, limited by its highest sample.
// The filters are made anew for each measurement, so nothing carries over from one sound to the
// next.
constexpr double ABSOLUTE_GATE_LUFS = -70.0;
constexpr double RELATIVE_GATE_LU = -10.0;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    // z1 and z2 carry the past of the sound, so samples must come in order and one Biquad serves
    // one sound. z1 is worked out from the old z2, so it has to be set before z2.
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two filters of the K-weighting, from their analogue forms at any rate: a shelf of +4 dB
// above about 1.7 kHz (the head), then a high pass at 38 Hz.
Biquad head_shelf(int rate) {
    const double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    const double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad high_pass(int rate) {
    const double k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    // The first three add up to 0, so a constant offset in the samples fades out of the
    // measurement.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// A mean of 0 has no logarithm; minus infinity lies under every gate.
double lufs(double mean_square) {
    return mean_square > 0 ? -0.691 + 10.0 * std::log10(mean_square) : -HUGE_VAL;
}

}  // namespace

double integrated_loudness(const std::vector<int16_t>& samples, int rate) {
    if (rate <= 0) return ABSOLUTE_GATE_LUFS;
    // At 48000 Hz a block is 19200 samples and a step 4800, so neighbouring blocks share three
    // quarters of their samples.
    const size_t block = static_cast<size_t>(rate) * 4 / 10, step = block / 4;
    // The squares of the weighted sound, with silence after a sound shorter than a block.
    std::vector<double> squares(std::max(samples.size(), block), 0.0);
    Biquad shelf = head_shelf(rate), pass = high_pass(rate);
    for (size_t i = 0; i < squares.size(); ++i) {
        double x = pass.run(shelf.run(i < samples.size() ? samples[i] / 32768.0 : 0.0));
        squares[i] = x * x;
    }
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= squares.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) sum += squares[i];
        const double mean = sum / static_cast<double>(block);
        if (lufs(mean) > ABSOLUTE_GATE_LUFS) blocks.push_back(mean);
    }
    auto gated_mean = [&](double gate) {
        double sum = 0;
        size_t n = 0;
        for (double b : blocks)
            if (lufs(b) > gate) sum += b, ++n;
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    const double ungated = gated_mean(ABSOLUTE_GATE_LUFS);
    if (ungated <= 0) return ABSOLUTE_GATE_LUFS;
    // A first mean of -20 LUFS puts the gate at -30, and a block at -35 no longer counts. The
    // loudest block is never under the first mean, so some block is left.
    return lufs(gated_mean(lufs(ungated) + RELATIVE_GATE_LU));
}

std::vector<int16_t> at_voice_loudness(const std::vector<int16_t>& samples, int rate) {
    const double loudness = integrated_loudness(samples, rate);
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Near silence is returned as it is, not blown up to voice level; a peak of 0 would also make
    // the division below one by zero.
    if (loudness <= ABSOLUTE_GATE_LUFS || peak == 0) return samples;
    // The smaller gain wins: a sound at -29 LUFS asks for 6 dB, about 2.0, but a peak of 20000
    // allows only 26029 / 20000, about 1.30.
    const double gain = std::min(std::pow(10.0, (VOICE_LOUDNESS_LUFS - loudness) / 20.0),
                                 32768.0 * std::pow(10.0, VOICE_PEAK_DBFS / 20.0) / peak);
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(samples[i] * gain), -32768L, 32767L));
    return out;
}
