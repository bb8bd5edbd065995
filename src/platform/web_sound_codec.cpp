// The browser build has no Opus library: its sound banks cannot be decoded there, and a bank
// that cannot be decoded means silence, as a damaged one does. The speaker still sounds.
#include "sound/sound_bank.h"

bool decode_sound(const uint8_t*, const SoundBank&, const SoundBankEntry&,
                  std::vector<int16_t>& samples) {
    samples.clear();
    return false;
}

bool count_sound_samples(const uint8_t*, const SoundBank&, const SoundBankEntry&, size_t& count) {
    count = 0;
    return false;
}

std::vector<std::vector<uint8_t>> encode_sound(const std::vector<int16_t>&) { return {}; }
