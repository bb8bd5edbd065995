// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/display_pcx.h"
#include "support/shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

// pixels must hold width * height bytes. A bytes_per_line below width drops the right-hand pixels
// of each row, and one above it adds zeros.
std::vector<uint8_t> pcx_encode(const std::vector<uint8_t>& pixels, int width, int height,
                                int bytes_per_line) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(static_cast<size_t>(bytes_per_line));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < bytes_per_line; ++c)
            row[c] = c < width ? pixels[static_cast<size_t>(r) * width + c] : 0;
        for (int c = 0; c < bytes_per_line;) {
            // A run starts at 1, so c moves on in each pass. The limit of 63 keeps the count
            // within the six bits under the 0xC0 mark, and the search stops at the row's end, so
            // no run crosses into the next row.
            int run = 1;
            while (c + run < bytes_per_line && run < 63 && row[c + run] == row[c]) ++run;
            // A lone byte of 0xC0 or more would read as a count, so it gets a count of 1. The row
            // 5 5 5 200 9 becomes C3 05 C1 C8 09.
            if (run > 1 || row[c] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(row[c]);
            c += run;
        }
    }
    return out;
}

// The corner fields hold the last column and row, not the size: width 320 is stored as 319, the
// bytes 3F 01. Fields not set here stay zero.
std::vector<uint8_t> pcx_header(int width, int height, int bytes_per_line, int bits_per_pixel,
                                int planes) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<uint8_t>(bits_per_pixel);
    h[8] = static_cast<uint8_t>((width - 1) & 0xFF);
    h[9] = static_cast<uint8_t>((width - 1) >> 8);
    h[10] = static_cast<uint8_t>((height - 1) & 0xFF);
    h[11] = static_cast<uint8_t>((height - 1) >> 8);
    h[12] = 72;
    h[14] = 72;
    h[65] = static_cast<uint8_t>(planes);
    h[66] = static_cast<uint8_t>(bytes_per_line & 0xFF);
    h[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    h[68] = 1;
    return h;
}

// Joins the parts as given, without comparing the data with the header, so a test can pair a
// header with data that does not fit it.
std::vector<uint8_t> make_pcx_from_data(const std::vector<uint8_t>& header,
                                        const std::vector<uint8_t>& data,
                                        const std::vector<uint8_t>& palette8, int marker) {
    std::vector<uint8_t> file = header;
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(static_cast<uint8_t>(marker));
    file.insert(file.end(), palette8.begin(), palette8.end());
    return file;
}

std::vector<uint8_t> make_pcx(const std::vector<uint8_t>& pixels, int width, int height,
                              const std::vector<uint8_t>& palette8, PcxFileOptions options) {
    // Rounds up to even, so 7 gives 8 and 8 stays 8. The header and the encoder must get the same
    // value, or a decoder would split the rows at the wrong place.
    int bpl = options.bytes_per_line >= 0 ? options.bytes_per_line : (width + 1) / 2 * 2;
    std::vector<uint8_t> file =
        pcx_header(width, height, bpl, options.bits_per_pixel, options.planes);
    std::vector<uint8_t> data = pcx_encode(pixels, width, height, bpl);
    file.insert(file.end(), data.begin(), data.end());
    if (options.palette_block) {
        file.push_back(static_cast<uint8_t>(options.palette_marker));
        file.insert(file.end(), palette8.begin(), palette8.end());
    }
    return file;
}

// Copies the top two of the six bits into the low end, so 0 stays 0, 32 gives 130 and 63 gives
// 255. Shifting the result right by 2 gives v back, provided v is below 64.
uint8_t expand_level(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

std::vector<uint8_t> dac_exact_palette(unsigned seed) {
    std::vector<uint8_t> p(768);
    unsigned state = seed * 2654435761u + 12345u;
    for (auto& level : p) {
        // The unsigned arithmetic wraps, which makes the sequence the same in every run. The level
        // is taken from bit 16 upward because the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        level = expand_level(static_cast<uint8_t>((state >> 16) % 64));
    }
    return p;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Replaces out with whatever the command printed, even when it fails, so callers must go by the
// result.
static bool run_capture(const std::string& command, std::vector<uint8_t>& out) {
    ShellRun run = run_shell(command);
    out.assign(run.out.begin(), run.out.end());
    return run.status == 0;
}

bool ffmpeg_decode_indices(const std::string& path, int width, int height,
                           std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out;
    if (!run_capture("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt pal8 -", out))
        return false;
    size_t pixels = static_cast<size_t>(width) * height;
    // ffmpeg may print more than the indices, so only a short output is a failure and just the
    // first width * height bytes are kept, 64000 for a full screen.
    if (out.size() < pixels) return false;
    indices.assign(out.begin(), out.begin() + static_cast<long>(pixels));
    return true;
}

bool ffmpeg_decode_rgb(const std::string& path, std::vector<uint8_t>& rgb) {
    return run_capture("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -", rgb) &&
           !rgb.empty();
}

// Writes the pixels to a .ppm file beside the target, which stays there afterwards, and succeeds
// when convert exits with 0.
bool convert_rgb_to_pcx(const std::vector<uint8_t>& rgb, int width, int height,
                        const std::string& pcx_path, const std::string& extra_options) {
    std::string ppm = pcx_path + ".ppm";
    std::string head = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    write_bytes(ppm, bytes);
    std::string command = "convert '" + ppm + "' " + extra_options + " '" + pcx_path + "'";
    return std::system(command.c_str()) == 0;
}
