// A sound bank (ENGLISH.SND, FRANCAIS.SND, ...): the spoken form of every text the program
// may say in one language, found by its key (sound/sound_key.h). The course tool writes it;
// the program reads it and decodes its sounds with sound/sound_codec.h.
//
// Layout, all numbers little-endian:
//   offset  size
//   0       8       the signature "PLVOICE1"
//   8       4       the sample rate of the decoded sound, one that Opus decodes at
//   12      4       the number of entries N
//   16      16 * N  entries: key offset, key length, sound offset, sound length (4 bytes each,
//                   offsets from the start of the file)
//   ...             the keys (sound_key of the text, code page 850) and the sounds
// A sound is a row of Opus packets of SOUND_FRAME_MS each (mono), every packet led by its
// length in two bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char SOUND_BANK_SIGNATURE[8] = {'P', 'L', 'V', 'O', 'I', 'C', 'E', '1'};
constexpr size_t SOUND_BANK_HEADER_BYTES = 16;
constexpr size_t SOUND_BANK_ENTRY_BYTES = 16;
constexpr int SOUND_BANK_RATE = 16000;
constexpr int SOUND_FRAME_MS = 20;
constexpr size_t SOUND_KEY_MAX = 255;
constexpr size_t SOUND_PACKET_MAX = 1275;  // the largest packet Opus makes
constexpr uint32_t SOUND_ENTRIES_MAX = 65535;
// A longer sound is taken as damage: nothing the program says lasts that long.
constexpr int SOUND_SECONDS_MAX = 60;
// What a bank's file is called: the language stem and this extension.
constexpr const char* SOUND_BANK_EXTENSION = ".SND";

struct SoundBankEntry {
    std::string key;
    size_t offset = 0;  // of the packets, in the bank's bytes
    size_t length = 0;
};

// A bank's index over its bytes, which the caller keeps.
struct SoundBank {
    int rate = 0;
    std::vector<SoundBankEntry> entries;
    const SoundBankEntry* find(const std::string& key) const;  // nullptr when not held
};

// Checks the layout: false (bank left empty) when anything lies outside the bytes or is out of
// range. The sounds themselves are checked as they are decoded.
bool read_sound_bank(const uint8_t* bytes, size_t size, SoundBank& bank);

// A sound's packets as a bank holds them, each led by its length in two bytes.
std::vector<uint8_t> packet_row(const std::vector<std::vector<uint8_t>>& packets);

// What the course tool files: a key and its packets.
struct SoundToFile {
    std::string key;
    std::vector<std::vector<uint8_t>> packets;
};
// The bank's bytes; the entries in the order given.
std::vector<uint8_t> write_sound_bank(int rate, const std::vector<SoundToFile>& sounds);
