// SPDX-License-Identifier: GPL-3.0-or-later
// Sound handed to ffmpeg: a mono 16-bit WAV file of samples, and what ebur128 makes of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate);
// The integrated loudness (LUFS) that ffmpeg's ebur128 gives the file; NaN when it gives none.
double integrated_loudness_of(const std::string& wav);
