// The Opus side of the sound banks: decoding what the program says, encoding what the course
// tool files. Built against each machine's own Opus library.
#pragma once

#include "formats/sound_bank.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decodes the sound of an entry into mono samples at bank.rate; false (samples empty) when the
// packets are damaged.
bool decode_sound(const uint8_t* bytes, const SoundBank& bank, const SoundBankEntry& entry,
                  std::vector<int16_t>& samples);

// How many samples decode_sound gives for an entry, read from the packets' headers without
// decoding them: for a machine that only times what it says. False (count 0) where
// decode_sound finds the packets damaged.
bool count_sound_samples(const uint8_t* bytes, const SoundBank& bank, const SoundBankEntry& entry,
                         size_t& count);

// Mono samples at SOUND_BANK_RATE as Opus packets of SOUND_FRAME_MS each, for speech; empty
// when the encoder fails.
std::vector<std::vector<uint8_t>> encode_sound(const std::vector<int16_t>& samples);

// What encode_sound's packets depend on besides the samples: the encoder's version and settings.
// A cache of encoded sound keeps its packets under these and the samples.
std::string sound_encoder_settings();

// A row of packets back from packet_row: false (packets empty) when the row is damaged as
// decode_sound would find it.
bool split_packet_row(const uint8_t* bytes, size_t size,
                      std::vector<std::vector<uint8_t>>& packets);
