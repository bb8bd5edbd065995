// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/palette.h"

#include "display/display_state.h"
#include "frame/language_data.h"
#include "platform/machine.h"

#include <cstring>

const uint8_t interface_colours[INTERFACE_ENTRY_COUNT][3] = {
    {63, 0, 0},    // 224 red
    {63, 63, 0},   // 225 yellow
    {0, 63, 0},    // 226 green
    {24, 24, 24},  // 227 dark grey
    {63, 63, 63},  // 228 white
    {63, 27, 32},  // 229 pink
    {0, 31, 63},   // 230 blue
    {31, 55, 63},  // 231 light blue
    {14, 0, 28},   // 232 dark purple
    {63, 39, 31},  // 233 light orange
    {28, 21, 14},  // 234 brown
    {28, 14, 14},  // 235 dark red-brown
    {5, 5, 5},     // 236 near black
    {28, 28, 28},  // 237 grey
    {0, 0, 42},    // 238 dark blue
    {33, 33, 33},  // 239 grey of the key faces
};

std::array<uint8_t, 3> interface_levels(const CourseOptions& options, int entry) {
    const int i = entry - INTERFACE_FIRST_ENTRY;
    if (i < 0 || i >= INTERFACE_ENTRY_COUNT) return {0, 0, 0};
    if (const auto& chosen = options.colours[static_cast<size_t>(i)])
        return {chosen->red, chosen->green, chosen->blue};
    return {interface_colours[i][0], interface_colours[i][1], interface_colours[i][2]};
}

// One routine serves every processor: the whole block goes to the DAC at the start of a
// retrace, and the routine returns only once that retrace is over, so that two uploads never
// share a frame.
static void upload_in_retrace(const uint8_t* bytes, int first_entry, int byte_count) {
    pc->wait_retrace();
    pc->dac_write(first_entry, bytes, static_cast<size_t>(byte_count));
    pc->trace("upload %d %d", first_entry, byte_count / 3);
    while (pc->in_retrace()) {}
}

Palette::Palette() : faded(1), entry_count(PALETTE_ENTRIES), upload(upload_in_retrace) {
    std::memset(colours, 0, sizeof colours);
    std::memset(fade_copy, 0, sizeof fade_copy);
}

void set_entry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    Palette& p = display_state.palette;
    if (index < 0 || index >= p.entry_count) return;
    p.colours[3 * index] = red;
    p.colours[3 * index + 1] = green;
    p.colours[3 * index + 2] = blue;
    p.faded = 0;
}

void upload_palette() {
    display_state.palette.upload(display_state.palette.colours, 0, PALETTE_BYTES);
}

void read_display_palette() {
    pc->dac_read(0, display_state.palette.colours, PALETTE_BYTES);
}

// colours = fade_copy * k / steps, truncating. For up to 256 steps the division is a
// multiplication by k / steps in sixteen fraction bits, rounded up, which the compiler does on
// many bytes at once: the rounding error e < steps adds level * e / 2^16 / steps, and
// level * e < 2^16 keeps that below the 1 / steps that could reach the next whole number.
static void scale_colours(Palette& p, int k, int steps) {
    if (steps <= 256 && k >= 0 && k < steps) {
        uint32_t scale = static_cast<uint32_t>(((k << 16) + steps - 1) / steps);
        for (int i = 0; i < PALETTE_BYTES; ++i)
            p.colours[i] = static_cast<uint8_t>(p.fade_copy[i] * scale >> 16);
        return;
    }
    for (int i = 0; i < PALETTE_BYTES; ++i)
        p.colours[i] = static_cast<uint8_t>(p.fade_copy[i] * k / steps);
}

void fade_out(int steps) {
    Palette& p = display_state.palette;
    if (p.faded == 1) return;
    std::memcpy(p.fade_copy, p.colours, PALETTE_BYTES);
    for (int k = steps - 1; k >= 1; --k) {
        scale_colours(p, k, steps);
        upload_palette();
    }
    std::memset(p.colours, 0, PALETTE_BYTES);
    upload_palette();
    p.faded = 1;
    std::memcpy(p.colours, p.fade_copy, PALETTE_BYTES);
}

void fade_in(int steps) {
    Palette& p = display_state.palette;
    std::memcpy(p.fade_copy, p.colours, PALETTE_BYTES);
    std::memset(p.colours, 0, PALETTE_BYTES);
    upload_palette();
    for (int k = 1; k <= steps - 1; ++k) {
        scale_colours(p, k, steps);
        upload_palette();
    }
    std::memcpy(p.colours, p.fade_copy, PALETTE_BYTES);
    upload_palette();
}

void set_interface_colours() {
    for (int entry = INTERFACE_FIRST_ENTRY; entry < INTERFACE_FIRST_ENTRY + INTERFACE_ENTRY_COUNT;
         ++entry) {
        const std::array<uint8_t, 3> levels = interface_levels(language_data.course_options, entry);
        set_entry(entry, levels[0], levels[1], levels[2]);
    }
}

void fatal_error_after_fade(ErrorCode code) {
    fatal_error_after_fade(code, "", "");
}

void fatal_error_after_fade(ErrorCode code, const std::string& file, const std::string& problem) {
    note_fading_fatal_error(code, file, problem);
    // A tool that reads a course has no screen to fade.
    if (pc) fade_out(FADE_STEPS);
    fatal_error(code, file, problem);
}
