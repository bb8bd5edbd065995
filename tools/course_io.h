// SPDX-License-Identifier: GPL-3.0-or-later
// Byte buffers, files, PNG pictures and the error list of the course tool.
#pragma once

#include "platform/dos_files.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void put_u8(Bytes& out, unsigned value);
void put_u16(Bytes& out, unsigned value);
void put_u32(Bytes& out, uint32_t value);
void put_bytes(Bytes& out, const Bytes& data);
void put_text(Bytes& out, const std::string& text);

unsigned get_u16(const Bytes& in, size_t at);
int get_s16(const Bytes& in, size_t at);
uint32_t get_u32(const Bytes& in, size_t at);

// The largest file the tool reads: far above any text, picture or recording of a course.
constexpr size_t max_source_bytes = size_t(64) << 20;

// A whole regular file of at most max_source_bytes; anything else is refused, with the reason
// in why where it is asked for (see read_regular_file).
bool read_file(const std::string& path, Bytes& out, std::string& why);
bool read_file(const std::string& path, Bytes& out);
bool read_text_file(const std::string& path, std::string& out, std::string& why);
bool read_text_file(const std::string& path, std::string& out);
bool write_file(const std::string& path, const Bytes& data);

// 8-bit RGBA, row by row from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * width + x) * 4]; }
};

// An image of palette indexes with its palette (256 entries of 8-bit red, green, blue).
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
};

bool read_png(const std::string& path, RgbaImage& image, std::string& error);
bool write_png_rgba(const std::string& path, const RgbaImage& image);
RgbaImage indexed_to_rgba(const IndexedImage& image, bool index0_transparent);

// Where a mistake stands: a file and a line (0 when the whole file is meant).
struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
};

struct Diagnostics {
    std::vector<Diagnostic> list;
    void add(const std::string& file, int line, const std::string& message) {
        list.push_back({file, line, message});
    }
    bool empty() const { return list.empty(); }
};

std::string format_diagnostic(const Diagnostic& d);
// A file the course source names, found from the source's folder; an absolute name stays as
// it is. Files the tool makes itself are joined with join_path.
std::string join_source_path(const std::string& dir, const std::string& name);
std::string upper_ascii(std::string text);
// A whole word of decimal digits, with an optional sign, within [low, high].
bool parse_number(const std::string& word, long low, long high, int& value);
