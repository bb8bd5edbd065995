/*
 * Reads and writes a bank of keyed sounds held in one block of bytes: signature, rate and count, a
 * table of entries, then the keys and sound data the entries point to by offset from the start.
 * Reading checks each entry against the block's size and keeps only where a sound lies, so the
 * block is still needed to get at the sound itself. Writing turns each sound's packets into one
 * row of length-prefixed packets.
 */
#include "formats/sound_bank.h"

#include "formats/little_endian.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first, and only the low 32 bits of the value.
void put_u32(std::vector<uint8_t>& out, size_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The sample rates an Opus decoder can put out.
bool opus_decodes_at(uint32_t rate) {
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

}  // namespace

// Searches in file order, so the first of two equal keys wins. The pointer leads into `entries`
// and lasts only until that vector changes.
const SoundBankEntry* SoundBank::find(const std::string& key) const {
    for (const SoundBankEntry& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

bool read_sound_bank(const uint8_t* bytes, size_t size, SoundBank& bank) {
    // Emptied first, so a failed read leaves an empty bank and not the previous one.
    bank = SoundBank{};
    if (size < SOUND_BANK_HEADER_BYTES || std::memcmp(bytes, SOUND_BANK_SIGNATURE, 8) != 0)
        return false;
    uint32_t rate = load_u32(bytes + 8);
    uint32_t count = load_u32(bytes + 12);
    // Dividing the space left, not multiplying the count, avoids overflow; the size test above
    // keeps the subtraction from going below zero.
    if (!opus_decodes_at(rate) || count > SOUND_ENTRIES_MAX ||
        (size - SOUND_BANK_HEADER_BYTES) / SOUND_BANK_ENTRY_BYTES < count)
        return false;
    SoundBank read;
    read.rate = static_cast<int>(rate);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + SOUND_BANK_HEADER_BYTES + i * SOUND_BANK_ENTRY_BYTES;
        // Held in 64 bits so the sums below cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32
        // bits and pass as inside the file.
        uint64_t key_at = load_u32(record), key_length = load_u32(record + 4);
        uint64_t sound_at = load_u32(record + 8), sound_length = load_u32(record + 12);
        if (key_length == 0 || key_length > SOUND_KEY_MAX || key_at + key_length > size ||
            sound_at + sound_length > size)
            return false;
        read.entries.push_back(
            {std::string(reinterpret_cast<const char*>(bytes + key_at), key_length),
             static_cast<size_t>(sound_at), static_cast<size_t>(sound_length)});
    }
    bank = std::move(read);
    return true;
}

std::vector<uint8_t> packet_row(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<uint8_t> row;
    for (const auto& packet : packets) {
        // The length goes low byte first: 300 bytes give 2C 01.
        row.push_back(static_cast<uint8_t>(packet.size()));
        row.push_back(static_cast<uint8_t>(packet.size() >> 8));
        row.insert(row.end(), packet.begin(), packet.end());
    }
    return row;
}

std::vector<uint8_t> write_sound_bank(int rate, const std::vector<SoundToFile>& sounds) {
    std::vector<uint8_t> out(SOUND_BANK_SIGNATURE, SOUND_BANK_SIGNATURE + 8);
    put_u32(out, static_cast<size_t>(rate));
    put_u32(out, sounds.size());
    // The first byte past the table, so `at` plus the tail's present size is the offset of
    // whatever is appended next.
    size_t at = SOUND_BANK_HEADER_BYTES + sounds.size() * SOUND_BANK_ENTRY_BYTES;
    std::vector<uint8_t> tail;
    for (const SoundToFile& sound : sounds) {
        put_u32(out, at + tail.size());
        put_u32(out, sound.key.size());
        tail.insert(tail.end(), sound.key.begin(), sound.key.end());
        std::vector<uint8_t> row = packet_row(sound.packets);
        // Taken after the key went into the tail and before the row does, so it marks the row's
        // first byte.
        put_u32(out, at + tail.size());
        put_u32(out, row.size());
        tail.insert(tail.end(), row.begin(), row.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}
