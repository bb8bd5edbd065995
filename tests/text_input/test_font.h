// SPDX-License-Identifier: GPL-3.0-or-later
// A small .PLF font for tests, written from its description: 5 x 7 capitals, squashed small
// letters, the key symbols of the on-screen keyboard and a distinct pattern for every other
// character, so that every glyph differs from every other one.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace test_font {

// Rows of 5 pixels, most significant of the 5 bits leftmost.
inline const uint8_t* shape(int k) {
    static const uint8_t caps[26][7] = {
        {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
        {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
        {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
        {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
        {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
        {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
        {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
        {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
        {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
    };
    static uint8_t small[26][7];
    static const uint8_t backspace[7] = {0, 4, 8, 31, 8, 4, 0};
    static const uint8_t tab[7] = {0, 4, 2, 31, 2, 4, 0};
    static const uint8_t enter[7] = {1, 1, 5, 9, 31, 8, 4};
    static const uint8_t escape[7] = {31, 17, 27, 21, 27, 17, 31};
    static const uint8_t shift[7] = {4, 14, 21, 4, 4, 4, 0};
    static const uint8_t underscore[7] = {0, 0, 0, 0, 0, 0, 31};
    static const uint8_t question[7] = {14, 17, 1, 2, 4, 0, 4};
    static const uint8_t open[7] = {2, 4, 8, 8, 8, 4, 2};
    static const uint8_t close[7] = {8, 4, 2, 2, 2, 4, 8};
    static const uint8_t slash[7] = {1, 1, 2, 4, 8, 16, 16};
    static const uint8_t blank[7] = {0, 0, 0, 0, 0, 0, 0};
    static uint8_t other[256][7];
    if (k >= 'A' && k <= 'Z') return caps[k - 'A'];
    if (k >= 'a' && k <= 'z') {
        const uint8_t* c = caps[k - 'a'];
        uint8_t* s = small[k - 'a'];
        const uint8_t rows[7] = {0, 0, c[0], c[2], c[3], c[4], c[6]};
        std::memcpy(s, rows, 7);
        return s;
    }
    switch (k) {
    case 8: return backspace;
    case 9: return tab;
    case 13: return enter;
    case 27: return escape;
    case 1: return shift;
    case '_': return underscore;
    case '?': return question;
    case '(': return open;
    case ')': return close;
    case '/': return slash;
    case ' ': return blank;
    default: break;
    }
    uint8_t* o = other[k & 255];
    for (int r = 0; r < 7; ++r) o[r] = static_cast<uint8_t>((k * 7 + r * 11 + 3) % 31 + 1);
    return o;
}

// Advance of a character: capitals 7, small letters 6, others 5 to 7.
inline int advance(int k) {
    if (k >= 'A' && k <= 'Z') return 7;
    if (k >= 'a' && k <= 'z') return 6;
    if (k == '_') return 6;
    return 5 + k % 3;
}

// Ink at (row, column) of the cell, row 0 at the top; the shape sits at columns 1 to 5 of
// the bottom 8 rows (its last row one above the bottom one).
inline bool ink(int k, int row, int column, int height) {
    int r = row - (height - 8);
    if (r < 0 || r >= 7 || column < 1 || column > 5) return false;
    return (shape(k)[r] >> (5 - column)) & 1;
}

struct Options {
    int width = 7;
    int height = 9;
    int char_count = 256;
    bool magic_ok = true;
};

// The file as described: header, one or two sections of (W div 8 + 1) * H * 128 bytes,
// char_count advances.
inline std::vector<uint8_t> make_plf(Options o = {}) {
    std::vector<uint8_t> file = {o.magic_ok ? uint8_t(0x66) : uint8_t(0x46), 0x6E};
    auto put16 = [&](int v) {
        file.push_back(static_cast<uint8_t>(v & 255));
        file.push_back(static_cast<uint8_t>((v >> 8) & 255));
    };
    put16(o.height - 1);
    put16(o.width - 1);
    put16(o.char_count);
    int row_bytes = (o.width + 7) / 8;
    size_t section = static_cast<size_t>((o.width / 8 + 1) * o.height * 128);
    int sections = o.char_count == 256 ? 2 : 1;
    for (int s = 0; s < sections; ++s) {
        std::vector<uint8_t> bytes(section, 0);
        for (int k = 0; k < 128; ++k)
            for (int r = 0; r < o.height; ++r)
                for (int c = 0; c < o.width; ++c)
                    if (ink(s * 128 + k, r, c, o.height))
                        bytes[static_cast<size_t>((k * o.height + r) * row_bytes + c / 8)] |=
                            static_cast<uint8_t>(0x80 >> (c % 8));
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    for (int k = 0; k < o.char_count; ++k) file.push_back(static_cast<uint8_t>(advance(k)));
    return file;
}

inline void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test_font
