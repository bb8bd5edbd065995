#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "support/tones.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

std::vector<int16_t> tone(double hz, double seconds) {
    return sine_wave(hz, seconds, SOUND_BANK_RATE);
}

// The leading :: is needed: without it the name would be looked up in this namespace first, find
// this two-argument function and hide the global one.
double strength_at(const std::vector<int16_t>& samples, double hz) {
    return ::strength_at(samples, SOUND_BANK_RATE, hz);
}

// Where the sounds of the first entry begin.
uint32_t get_offset(const std::vector<uint8_t>& b) {
    // Skips the entry's key offset and key length, four bytes each, to reach the sound offset.
    const size_t at = SOUND_BANK_HEADER_BYTES + 8;
    // The top byte is widened before its shift, since a value of 80h or more moved up 24 bits
    // would not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The tones lie far apart at 300 and 900 Hz, so a mix-up of the two entries shows clearly in the
// strength checks.
std::vector<uint8_t> two_tone_bank() {
    return write_sound_bank(SOUND_BANK_RATE,
                            {{sound_key("the apple"), encode_sound(tone(300, 0.5))},
                             {sound_key("la poire"), encode_sound(tone(900, 0.3))}});
}

// Spaces at either end vanish and inner runs shrink to one. The literal with 8Eh is split because
// D and C are hex digits and would otherwise be taken into the escape.
TEST(SoundKey, FoldsLettersAndSpaces) {
    // Each text and its key.
    const std::pair<const char*, const char*> cases[] = {
        {"THE APPLE", "the apple"},
        {"  the   apple ", "the apple"},
        {"\x90T\x90", "\x82t\x82"},  // ÉTÉ: É is 90h, é 82h in code page 850
        {"M\x8E"
         "DCHEN",
         "m\x84"
         "dchen"},         // Ä (8Eh) to ä (84h)
        {"\xE1", "\xE1"},  // ß has no capital: kept
        {"", ""},
    };
    for (auto [text, key] : cases) EXPECT_EQ(sound_key(text), key) << text;
}

// Each text finds its own sound: the tone it was made from, not the other one.
TEST(SoundBank, TextsFindTheirOwnSound) {
    std::vector<uint8_t> bytes = two_tone_bank();
    SoundBank bank;
    ASSERT_TRUE(read_sound_bank(bytes.data(), bytes.size(), bank));
    EXPECT_EQ(bank.rate, SOUND_BANK_RATE);
    EXPECT_EQ(bank.find("the pear"), nullptr);
    const SoundBankEntry* apple = bank.find(sound_key("THE APPLE"));
    ASSERT_NE(apple, nullptr);
    std::vector<int16_t> samples;
    ASSERT_TRUE(decode_sound(bytes.data(), bank, *apple, samples));
    // The length may be off by one frame at most, as the tolerance is the number of samples in
    // SOUND_FRAME_MS.
    EXPECT_NEAR(static_cast<double>(samples.size()), SOUND_BANK_RATE * 0.5,
                SOUND_BANK_RATE * SOUND_FRAME_MS / 1000.0);
    EXPECT_GT(strength_at(samples, 300), 10 * strength_at(samples, 900));
    const SoundBankEntry* pear = bank.find("la poire");
    ASSERT_NE(pear, nullptr);
    // Decodes into the vector that still holds the apple, so the call must replace its contents;
    // leftover 300 Hz samples would upset the last check.
    ASSERT_TRUE(decode_sound(bytes.data(), bank, *pear, samples));
    EXPECT_GT(strength_at(samples, 900), 10 * strength_at(samples, 300));
}

// Damage in the layout is refused whole; damage in the sounds silences the sound it hits.
// The course tool keeps encoded sound as a row of packets: it comes back whole, and a row cut
// short or with a bad length is refused rather than taken for a sound.
TEST(SoundBank, PacketRowsComeBackWholeOrNotAtAll) {
    std::vector<std::vector<uint8_t>> packets = encode_sound(tone(440, 0.2)), back;
    std::vector<uint8_t> row = packet_row(packets);
    ASSERT_TRUE(split_packet_row(row.data(), row.size(), back));
    EXPECT_EQ(back, packets);
    const size_t last = packets.back().size();
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> damage[] = {
        {"cut in a packet", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"cut in a length", [last](std::vector<uint8_t>& b) { b.resize(b.size() - last - 1); }},
        {"a length of zero", [](std::vector<uint8_t>& b) { b[0] = b[1] = 0; }},
        {"a length past the end", [](std::vector<uint8_t>& b) { b[1] = 0xFF; }},
    };
    for (const auto& [what, spoil] : damage) {
        std::vector<uint8_t> bad = row;
        spoil(bad);
        back = packets;
        EXPECT_FALSE(split_packet_row(bad.data(), bad.size(), back)) << what;
        EXPECT_TRUE(back.empty()) << what;
    }
}

// Damage in the layout is refused whole; damage in the sounds silences the sound it hits.
TEST(SoundBank, DamageGivesSilenceAndNoFault) {
    const std::vector<uint8_t> sound = two_tone_bank();
    auto u32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // An entry starts with four 32-bit numbers: key offset at +0, key length at +4, sound offset
    // at +8, sound length at +12.
    const size_t first_entry = SOUND_BANK_HEADER_BYTES;
    // With layout_refused true the reader must reject the bank; with false it must accept it, and
    // only decoding the first entry may fail.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool layout_refused;
    } cases[] = {
        {"cut inside the index", [](auto& b) { b.resize(SOUND_BANK_HEADER_BYTES + 20); }, true},
        {"cut inside the last sound", [](auto& b) { b.resize(b.size() - 7); }, true},
        {"wrong signature", [](auto& b) { b[0] ^= 0x20; }, true},
        {"a rate Opus cannot decode at", [&](auto& b) { u32(b, 8, 44100); }, true},
        {"more entries than bytes", [&](auto& b) { u32(b, 12, 40000); }, true},
        {"a key past the end", [&](auto& b) { u32(b, first_entry, 0xFFFFFFF0u); }, true},
        {"an empty key", [&](auto& b) { u32(b, first_entry + 4, 0); }, true},
        {"a sound past the end", [&](auto& b) { u32(b, first_entry + 12, 0x7FFFFFFFu); }, true},
        {"a sound that starts inside a packet",
         [&](auto& b) { u32(b, first_entry + 8, get_offset(b) + 3); }, false},
        {"a packet longer than its sound",
         [&](auto& b) {
             // The bytes FFh 7Fh, low byte first, give a packet length of 7FFFh, or 32767.
             b[get_offset(b)] = 0xFF;
             b[get_offset(b) + 1] = 0x7F;
         },
         false},
        {"a packet of length 0",
         [&](auto& b) {
             b[get_offset(b)] = 0;
             b[get_offset(b) + 1] = 0;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so no damage carries over into the next one.
        std::vector<uint8_t> bytes = sound;
        c.damage(bytes);
        SoundBank bank;
        bool read = read_sound_bank(bytes.data(), bytes.size(), bank);
        EXPECT_EQ(read, !c.layout_refused);
        if (!read) {
            EXPECT_TRUE(bank.entries.empty());
            continue;
        }
        std::vector<int16_t> samples;
        EXPECT_FALSE(decode_sound(bytes.data(), bank, bank.entries[0], samples));
        EXPECT_TRUE(samples.empty());
        // Starts at 1 so that the check for 0 proves the failing call wrote the count itself.
        size_t count = 1;
        EXPECT_FALSE(count_sound_samples(bytes.data(), bank, bank.entries[0], count));
        EXPECT_EQ(count, 0u);
    }
}

// Every single flipped bit of a small bank is read or refused without fault (the sanitizers
// watch this run), and counting the samples agrees with decoding them on every damaged copy.
TEST(SoundBank, EveryFlippedBitIsSurvived) {
    // The tone lasts only 0.06 seconds because the whole bank is copied and read again for each of
    // its bits.
    const std::vector<uint8_t> sound =
        write_sound_bank(SOUND_BANK_RATE, {{"a", encode_sound(tone(440, 0.06))}});
    for (size_t bit = 0; bit < sound.size() * 8; ++bit) {
        std::vector<uint8_t> bytes = sound;
        // Bit 13, for example, is in byte 1 under the mask 20h.
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        SoundBank bank;
        if (!read_sound_bank(bytes.data(), bytes.size(), bank)) continue;
        std::vector<int16_t> samples;
        for (const SoundBankEntry& entry : bank.entries) {
            bool decoded = decode_sound(bytes.data(), bank, entry, samples);
            EXPECT_LE(samples.size(), static_cast<size_t>(SOUND_BANK_RATE) * SOUND_SECONDS_MAX);
            size_t count = 0;
            EXPECT_EQ(count_sound_samples(bytes.data(), bank, entry, count), decoded) << bit;
            // Holds for failed decodes too: both sides must then agree on the size, even when
            // samples held an earlier entry's sound.
            EXPECT_EQ(count, samples.size()) << bit;
        }
    }
}

}  // namespace
