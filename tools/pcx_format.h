// SPDX-License-Identifier: GPL-3.0-or-later
// PCX run-length rows and whole PCX pictures, written and read.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

// PCX run-length encoding of rows of width pixels, each row padded with 0 to bytes_per_line.
Bytes encode_rle_rows(const std::vector<uint8_t>& pixels, int width, int height,
                      int bytes_per_line);
// Decodes rows of bytes_per_line bytes, keeping width of each; false when the data runs short.
bool decode_rle_rows(const uint8_t* data, size_t size, int width, int height, int bytes_per_line,
                     std::vector<uint8_t>& pixels, size_t* used = nullptr);

Bytes encode_pcx(const IndexedImage& image);
bool decode_pcx(const uint8_t* data, size_t size, IndexedImage& image, std::string& error);
