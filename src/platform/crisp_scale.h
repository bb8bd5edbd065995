// SPDX-License-Identifier: GPL-3.0-or-later
// The screen enlarged for a window or a page without blurring its pixels: along each axis
// first by the largest whole factor that fits (hard edges), then smoothly to the size asked
// for, so that only the seams between two screen pixels take a mixed colour.
#pragma once

#include <cstdint>
#include <vector>

class CrispScaler {
public:
    // Writes the 320 x 200 pixels of screen (0xAARRGGBB, row by row) as width x height
    // pixels into out, pitch pixels from one row to the next.
    void scale(const uint32_t* screen, int width, int height, uint32_t* out, int pitch);

    // Where each output pixel takes its colour from along one axis of `in` pixels: the source
    // pixel `first` and, in 256ths, how much of the one after it.
    struct Tap {
        int first;
        uint32_t next_weight;
    };
    static std::vector<Tap> taps(int in, int out);

private:
    void widen(const uint32_t* row, uint32_t* out) const;

    // A screen pixel's stretch of an enlarged row: `copies` pixels of its colour, then one
    // mixed with the next pixel's when `next_weight` is not 0.
    struct Run {
        int first, copies;
        uint32_t next_weight;
    };
    int width_ = 0, height_ = 0;
    std::vector<Run> runs_;
    std::vector<Tap> rows_;
    std::vector<uint32_t> wide_rows_;  // each screen row already enlarged across
    std::vector<uint32_t> mixed_row_;  // two screen rows mixed, before it is enlarged
};

// The whole factor by which `in` pixels grow before the smooth part of the scale to `out`.
int crisp_factor(int in, int out);
