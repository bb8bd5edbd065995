// SPDX-License-Identifier: GPL-3.0-or-later
// PCX fixtures for tests: an encoder of the run-length scheme, a writer of whole files, and
// ffmpeg as an independent decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Options of make_pcx; the defaults give an ordinary 8-bit, one-plane picture.
struct PcxFileOptions {
    int bits_per_pixel = 8;
    int planes = 1;
    int bytes_per_line = -1;    // -1: width rounded up to even
    int palette_marker = 12;    // first byte of the 769-byte block
    bool palette_block = true;  // false: no block at the end
};

// Encodes rows of bytes_per_line bytes (pixels, then padding of zeros) in the usual way:
// runs of up to 63 equal bytes within a row, a single byte of 192 or more as a run of 1.
std::vector<uint8_t> pcx_encode(const std::vector<uint8_t>& pixels, int width, int height,
                                int bytes_per_line);

// A 128-byte header for the given size and layout.
std::vector<uint8_t> pcx_header(int width, int height, int bytes_per_line, int bits_per_pixel = 8,
                                int planes = 1);

// Header + data + (marker and 768 bytes of 8-bit levels). palette8 has 768 bytes.
std::vector<uint8_t> make_pcx(const std::vector<uint8_t>& pixels, int width, int height,
                              const std::vector<uint8_t>& palette8, PcxFileOptions options = {});
// Header, the given encoded data, and the palette block.
std::vector<uint8_t> make_pcx_from_data(const std::vector<uint8_t>& header,
                                        const std::vector<uint8_t>& data,
                                        const std::vector<uint8_t>& palette8, int marker = 12);

// 768 bytes of 8-bit levels that survive the trip through the DAC's 6 bits exactly: each is
// (v << 2) | (v >> 4) of a 6-bit v, as screenshots expand them. Deterministic from the seed.
std::vector<uint8_t> dac_exact_palette(unsigned seed);
uint8_t expand_level(uint8_t six_bits);

// A binary PPM of RGB pixels, made into a PCX by ImageMagick (`convert -type palette`), which
// writes 8 bits in one plane with the marker and a palette when there are at most 256 colours.
bool convert_rgb_to_pcx(const std::vector<uint8_t>& rgb, int width, int height,
                        const std::string& pcx_path,
                        const std::string& extra_options = "-type palette");

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Decodes a picture with ffmpeg to `pal8` indices (width * height bytes) or `rgb24`. False
// when ffmpeg refuses the file.
bool ffmpeg_decode_indices(const std::string& path, int width, int height,
                           std::vector<uint8_t>& indices);
bool ffmpeg_decode_rgb(const std::string& path, std::vector<uint8_t>& rgb);
