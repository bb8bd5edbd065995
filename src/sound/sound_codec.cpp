/*
 * Turns rows of Opus packets into samples, and samples into packets. In a row each packet stands
 * behind two bytes of length, low byte first. One walker checks these lengths and the total
 * playing time, while decoding, counting and splitting each hand it their own work for a packet.
 * Encoding returns the packets apart, without the length bytes. Each sound gets a decoder or
 * encoder of its own, so nothing carries over from one sound to the next.
 */
#include "sound/sound_codec.h"

#include <opus.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {
// Speech at 16 kHz is clear at this rate, and 300 words and the messages stay well inside a
// megabyte.
constexpr int ENCODER_BITRATE = 16000;
constexpr int ENCODER_COMPLEXITY = 10;

// Lets unique_ptr give the decoder back through Opus on each way out of decode_sound.
struct DecoderDeleter {
    void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};

// Calls each(packet, length) for every packet of a row in order; each returns the samples the
// packet gives at the rate, or a negative number for a damaged packet. False when the packets
// are damaged or give more than SOUND_SECONDS_MAX.
template <typename Each>
bool each_packet(const uint8_t* at, size_t left, int rate, Each each) {
    const size_t most = static_cast<size_t>(rate) * SOUND_SECONDS_MAX;
    size_t total = 0;
    while (left > 0) {
        if (left < 2) return false;
        // The bytes 0x2C 0x01 give 44 + 256 = 300.
        size_t length = at[0] | static_cast<size_t>(at[1]) << 8;
        // The check above keeps left - 2 from wrapping round. A length of zero is refused because
        // Opus takes an empty packet for a lost one and would make up sound for it.
        if (length == 0 || length > SOUND_PACKET_MAX || length > left - 2) return false;
        int got = each(at + 2, static_cast<opus_int32>(length));
        // A negative result has to be caught before the cast, which would turn it into a huge
        // size.
        if (got < 0 || total + static_cast<size_t>(got) > most) return false;
        total += static_cast<size_t>(got);
        at += 2 + length;
        left -= 2 + length;
    }
    return true;
}

// How many samples a packet gives, after the checks opus_decode makes before it decodes: the
// packet's frames and their sizes.
int packet_samples(const uint8_t* packet, opus_int32 length, int rate) {
    // A packet holds at most 48 frames: 120 ms in frames of 2.5 ms.
    opus_int16 frame_sizes[48];
    int got = opus_packet_parse(packet, length, nullptr, nullptr, frame_sizes, nullptr);
    return got < 0 ? got : opus_packet_get_nb_samples(packet, length, rate);
}

}  // namespace

bool decode_sound(const uint8_t* bytes, const SoundBank& bank, const SoundBankEntry& entry,
                  std::vector<int16_t>& samples) {
    samples.clear();
    int error = 0;
    // One decoder serves the whole entry, because Opus decodes a packet with what it kept from the
    // ones before.
    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder(opus_decoder_create(bank.rate, 1, &error));
    if (!decoder || error != OPUS_OK) return false;
    // The longest frame Opus knows is 120 ms.
    std::vector<opus_int16> frame(static_cast<size_t>(bank.rate) * 120 / 1000);
    bool whole =
        each_packet(bytes + entry.offset, entry.length, bank.rate,
                    [&](const uint8_t* packet, opus_int32 length) {
                        int got = opus_decode(decoder.get(), packet, length, frame.data(),
                                              static_cast<int>(frame.size()), 0);
                        // The frame buffer is used again for each packet, so only its first got
                        // samples belong to this one. At 16000 Hz it has room for 1920.
                        if (got > 0)
                            samples.insert(samples.end(), frame.begin(), frame.begin() + got);
                        return got;
                    });
    // The packets ahead of a damaged one have already added their samples, so these are dropped.
    if (!whole) samples.clear();
    return whole;
}

bool count_sound_samples(const uint8_t* bytes, const SoundBank& bank, const SoundBankEntry& entry,
                         size_t& count) {
    count = 0;
    size_t total = 0;
    bool whole = each_packet(bytes + entry.offset, entry.length, bank.rate,
                             [&](const uint8_t* packet, opus_int32 length) {
                                 int got = packet_samples(packet, length, bank.rate);
                                 if (got > 0) total += static_cast<size_t>(got);
                                 return got;
                             });
    // The total reaches the caller only after the last packet has passed; until then count stays
    // 0.
    if (whole) count = total;
    return whole;
}

bool split_packet_row(const uint8_t* bytes, size_t size,
                      std::vector<std::vector<uint8_t>>& packets) {
    packets.clear();
    bool whole =
        each_packet(bytes, size, SOUND_BANK_RATE, [&](const uint8_t* packet, opus_int32 length) {
            // The packet is copied before it is checked, which is why a damaged row has to be
            // cleared below.
            packets.emplace_back(packet, packet + length);
            return packet_samples(packet, length, SOUND_BANK_RATE);
        });
    if (!whole) packets.clear();
    return whole;
}

// A new library version or a changed constant changes this text, so packets cached under the old
// text are not taken for current ones. A setting added to encode_sound has to be added here too.
std::string sound_encoder_settings() {
    return std::string(opus_get_version_string()) + ", VoIP, voice, " +
           std::to_string(SOUND_BANK_RATE) + " Hz, " + std::to_string(ENCODER_BITRATE) +
           " bit/s, complexity " + std::to_string(ENCODER_COMPLEXITY) + ", " +
           std::to_string(SOUND_FRAME_MS) + " ms frames";
}

std::vector<std::vector<uint8_t>> encode_sound(const std::vector<int16_t>& samples) {
    constexpr size_t FRAME_SAMPLES = SOUND_BANK_RATE * SOUND_FRAME_MS / 1000;
    std::vector<std::vector<uint8_t>> packets;
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(SOUND_BANK_RATE, 1, OPUS_APPLICATION_VOIP, &error);
    if (!encoder || error != OPUS_OK) return packets;
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(ENCODER_BITRATE));
    opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(ENCODER_COMPLEXITY));
    std::vector<opus_int16> frame(FRAME_SAMPLES);
    uint8_t packet[SOUND_PACKET_MAX];
    for (size_t at = 0; at < samples.size(); at += FRAME_SAMPLES) {
        size_t count = std::min(FRAME_SAMPLES, samples.size() - at);
        // Opus takes whole frames only, so the buffer is cleared and a short last piece ends in
        // silence. With frames of 320 samples, 700 samples make three packets, the last with 60
        // samples of sound and 260 of silence.
        std::fill(frame.begin(), frame.end(), 0);
        std::copy(samples.begin() + static_cast<long>(at),
                  samples.begin() + static_cast<long>(at + count), frame.begin());
        opus_int32 n = opus_encode(encoder, frame.data(), static_cast<int>(FRAME_SAMPLES), packet,
                                   sizeof packet);
        // One failed frame gives up the whole sound. The loop is left by break, not return, so
        // that the encoder is still destroyed.
        if (n <= 0) {
            packets.clear();
            break;
        }
        packets.emplace_back(packet, packet + n);
    }
    opus_encoder_destroy(encoder);
    return packets;
}
