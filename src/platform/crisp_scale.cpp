// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/crisp_scale.h"

#include "platform/machine.h"

#include <algorithm>
#include <cstring>

namespace {
// Two colours mixed channel by channel, two channels at a time; weight in 256ths of b.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
    if (weight == 0 || a == b) return a;
    uint32_t keep = 256 - weight;
    uint32_t red_blue = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
    uint32_t alpha_green =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return red_blue | alpha_green;
}
}  // namespace

int crisp_factor(int in, int out) {
    return in > 0 ? std::max(1, out / in) : 1;
}

// The smooth part samples the enlarged picture at each output pixel's centre, as a graphics
// card's linear filter does: inside one enlarged pixel the colour is that pixel's own.
std::vector<CrispScaler::Tap> CrispScaler::taps(int in, int out) {
    std::vector<Tap> result(static_cast<size_t>(std::max(out, 0)));
    int factor = crisp_factor(in, out);
    int64_t enlarged = static_cast<int64_t>(in) * factor;
    for (int i = 0; i < out; ++i) {
        // The centre of output pixel i in the enlarged picture, in 256ths of its pixels.
        int64_t centre = ((2 * i + 1) * enlarged * 256 / out - 256) / 2;
        if (centre < 0) centre = 0;
        int64_t left = centre >> 8;
        auto weight = static_cast<uint32_t>(centre & 255);
        int first = static_cast<int>(left / factor);
        int second = static_cast<int>(std::min(left + 1, enlarged - 1) / factor);
        result[static_cast<size_t>(i)] = {first, second == first ? 0u : weight};
    }
    return result;
}

void CrispScaler::widen(const uint32_t* row, uint32_t* out) const {
    for (const Run& run : runs_) {
        uint32_t colour = row[run.first];
        for (int i = 0; i < run.copies; ++i) *out++ = colour;
        if (run.next_weight) *out++ = mix(colour, row[run.first + 1], run.next_weight);
    }
}

// Rows are mixed at the screen's width, before they are enlarged: a third of the work at
// three times the width.
void CrispScaler::scale(const uint32_t* screen, int width, int height, uint32_t* out, int pitch) {
    if (width <= 0 || height <= 0) return;
    if (width != width_ || height != height_) {
        runs_.clear();
        for (const Tap& t : taps(SCREEN_WIDTH, width)) {
            if (runs_.empty() || runs_.back().first != t.first || runs_.back().next_weight)
                runs_.push_back({t.first, 0, 0});
            if (t.next_weight)
                runs_.back().next_weight = t.next_weight;
            else
                ++runs_.back().copies;
        }
        rows_ = taps(SCREEN_HEIGHT, height);
        wide_rows_.resize(static_cast<size_t>(width) * SCREEN_HEIGHT);
        mixed_row_.resize(SCREEN_WIDTH);
        width_ = width;
        height_ = height;
    }
    const size_t wide = static_cast<size_t>(width);
    for (int row = 0; row < SCREEN_HEIGHT; ++row)
        widen(screen + row * SCREEN_WIDTH, wide_rows_.data() + static_cast<size_t>(row) * wide);
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        uint32_t* line = out + static_cast<ptrdiff_t>(y) * pitch;
        if (t.next_weight) {
            const uint32_t* upper = screen + t.first * SCREEN_WIDTH;
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                mixed_row_[static_cast<size_t>(x)] =
                    mix(upper[x], upper[x + SCREEN_WIDTH], t.next_weight);
            widen(mixed_row_.data(), line);
        } else {
            std::memcpy(line, wide_rows_.data() + static_cast<size_t>(t.first) * wide,
                        wide * sizeof(uint32_t));
        }
    }
}
