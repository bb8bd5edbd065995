// SPDX-License-Identifier: GPL-3.0-or-later
// The loudness of the voice's sounds, measured as broadcasters measure it (ITU-R BS.1770:
// K-weighted, 400 ms blocks a tenth of a second apart, gated), so that every text of every
// language is said equally loud, and as loud as the speaker's buzz.
#pragma once

#include <cstdint>
#include <vector>

// Where every sound of a bank is brought: EBU R128's programme level.
constexpr double VOICE_LOUDNESS_LUFS = -23.0;
// The highest sample a sound is raised to, in dBFS: the peaks between samples and the Opus
// coder's overshoot stay below -1 dBTP.
constexpr double VOICE_PEAK_DBFS = -2.0;

// Integrated loudness in LUFS of mono samples at rate Hz, as of the sound with silence after
// it when it is shorter than a block; -70 (the absolute gate) for silence.
double integrated_loudness(const std::vector<int16_t>& samples, int rate);

// The samples brought to VOICE_LOUDNESS_LUFS, or as near as VOICE_PEAK_DBFS allows.
std::vector<int16_t> at_voice_loudness(const std::vector<int16_t>& samples, int rate);
