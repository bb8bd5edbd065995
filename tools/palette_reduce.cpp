// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette_reduce.h"

#include "display/palette.h"

#include <libimagequant.h>
#if PARLASO_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Reduces many RGBA pictures to one shared palette and turns each picture into indices of it.
// reduce_to_palette gathers all the pictures in one libimagequant histogram and puts the resulting
// colours into the permitted slots; map_to_palette then looks up the nearest slot for each pixel,
// so the palette has to be filled first. Both take their slots from the same list, so a reserved
// entry is neither filled nor chosen as a nearest colour.
bool picture_may_use(int index) {
    const bool interface =
        index >= INTERFACE_FIRST_ENTRY && index < INTERFACE_FIRST_ENTRY + INTERFACE_ENTRY_COUNT;
    return index >= 1 && index < PALETTE_ENTRIES && !interface;
}

// Repeating the top bits stretches the range to its full width: 63 becomes 252 | 3 = 255, and 32
// becomes 130. The level must lie in 0 to 63.
uint8_t widen6(int level6) {
    return uint8_t((level6 << 2) | (level6 >> 4));
}

namespace {
// Adding 127 rounds to the nearest level: 128 gives 8191 / 255 = 32, and 255 gives 63.
int to6(int level8) {
    return (level8 * 63 + 127) / 255;
}

std::vector<int> usable_slots() {
    std::vector<int> slots;
    for (int i = 0; i < 256; ++i)
        if (picture_may_use(i)) slots.push_back(i);
    return slots;
}
}  // namespace

void reduce_colours_on_this_thread_only() {
#if PARLASO_OPENMP
    omp_set_num_threads(1);
#endif
}

void reduce_to_palette(const std::vector<const RgbaImage*>& images, uint8_t palette[768]) {
    // Slots that get no colour stay black.
    std::memset(palette, 0, 768);
    std::vector<int> slots = usable_slots();
    liq_attr* attr = liq_attr_create();
    // One more than the slots, because the transparent pixels take up a colour of their own, which
    // is dropped below.
    liq_set_max_colors(attr, int(slots.size()) + 1);
    liq_set_speed(attr, 3);
    liq_histogram* hist = liq_histogram_create(attr);
    std::vector<RgbaImage> copies;
    copies.reserve(images.size());
    for (const RgbaImage* image : images) {
        RgbaImage copy = *image;
        for (size_t i = 0; i < copy.pixels.size(); i += 4) {
            // Alpha becomes all or nothing, and see-through pixels are made black so that their
            // hidden colours do not count.
            bool solid = copy.pixels[i + 3] >= 128;
            copy.pixels[i + 3] = solid ? 255 : 0;
            if (!solid) copy.pixels[i] = copy.pixels[i + 1] = copy.pixels[i + 2] = 0;
        }
        copies.push_back(std::move(copy));
    }
    for (RgbaImage& copy : copies) {
        // libimagequant refers to these pixels without copying them, so the copy must outlive the
        // image made from it.
        liq_image* li = liq_image_create_rgba(attr, copy.pixels.data(), copy.width, copy.height, 0);
        if (li) {
            liq_histogram_add_image(hist, attr, li);
            liq_image_destroy(li);
        }
    }
    liq_result* result = nullptr;
    // When no palette can be made, the entries stay black; the histogram and attributes are freed
    // either way.
    if (liq_histogram_quantize(hist, attr, &result) == LIQ_OK && result) {
        const liq_palette* pal = liq_get_palette(result);
        std::vector<std::array<int, 3>> colours;
        for (unsigned i = 0; i < pal->count; ++i) {
            if (pal->entries[i].a < 128) continue;
            std::array<int, 3> c = {to6(pal->entries[i].r), to6(pal->entries[i].g),
                                    to6(pal->entries[i].b)};
            // Different 8-bit colours can meet at 6 bits, as 128 and 129 both give 32, and need
            // only one slot.
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
        // The slot of a colour then depends on the colours alone, not on the order the quantiser
        // lists them in.
        std::sort(colours.begin(), colours.end());
        for (size_t i = 0; i < colours.size() && i < slots.size(); ++i) {
            for (int k = 0; k < 3; ++k) palette[slots[i] * 3 + k] = widen6(colours[i][k]);
        }
        liq_result_destroy(result);
    }
    liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
}

IndexedImage map_to_palette(const RgbaImage& image, const uint8_t palette[768], bool transparent) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    std::memcpy(out.palette, palette, 768);
    out.pixels.assign(size_t(image.width) * image.height, 0);
    std::vector<int> slots = usable_slots();
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        int r = p[0], g = p[1], b = p[2];
        if (p[3] < 128) {
            // The pixel keeps the 0 it was given by assign.
            if (transparent) continue;
            r = g = b = 0;
        } else if (p[3] < 255 && !transparent) {
            // Blended onto black: red 200 at alpha 128 becomes 100. With transparent set, such a
            // pixel keeps its full colour instead.
            r = r * p[3] / 255;
            g = g * p[3] / 255;
            b = b * p[3] / 255;
        }
        // Taken after the blending, so pixels that end up the same colour share one search.
        uint32_t key = uint32_t(r << 16 | g << 8 | b);
        auto found = cache.find(key);
        if (found != cache.end()) {
            out.pixels[i] = found->second;
            continue;
        }
        long best = -1;
        int best_slot = slots[0];
        for (int s : slots) {
            long dr = r - palette[s * 3], dg = g - palette[s * 3 + 1], db = b - palette[s * 3 + 2];
            // Green differences weigh most and blue least: 10 levels off in green cost 400, in
            // blue 200. On a tie the lowest slot stays.
            long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (best < 0 || d < best) {
                best = d;
                best_slot = s;
            }
        }
        cache[key] = uint8_t(best_slot);
        out.pixels[i] = uint8_t(best_slot);
    }
    return out;
}
