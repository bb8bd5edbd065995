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

void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = mix(a[i], b[i], weight);
}
}  // namespace

int crisp_factor(int in, int out) { return in > 0 ? std::max(1, out / in) : 1; }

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

void CrispScaler::scale(const uint32_t* screen, int width, int height, uint32_t* out, int pitch) {
    if (width <= 0 || height <= 0) return;
    if (width != width_ || height != height_) {
        columns_ = taps(SCREEN_WIDTH, width);
        rows_ = taps(SCREEN_HEIGHT, height);
        wide_rows_.resize(static_cast<size_t>(width) * SCREEN_HEIGHT);
        width_ = width;
        height_ = height;
    }
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        const uint32_t* in = screen + row * SCREEN_WIDTH;
        uint32_t* wide = wide_rows_.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const Tap& t = columns_[static_cast<size_t>(x)];
            wide[x] = t.next_weight ? mix(in[t.first], in[t.first + 1], t.next_weight) : in[t.first];
        }
    }
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        const uint32_t* a = wide_rows_.data() + static_cast<size_t>(t.first) * static_cast<size_t>(width);
        uint32_t* line = out + static_cast<ptrdiff_t>(y) * pitch;
        if (t.next_weight)
            mix_rows(a, a + width, t.next_weight, line, width);
        else
            std::memcpy(line, a, static_cast<size_t>(width) * sizeof(uint32_t));
    }
}
