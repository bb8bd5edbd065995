// SPDX-License-Identifier: GPL-3.0-or-later
// The buzz of a wrong answer and the voice, as the window plays them (SDL's disk audio
// driver writes what it mixed), measured by ffmpeg's ebur128: a child hears them equally loud.

#include "platform/sdl_machine.h"
#include "scenes/item_question.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "support/disk_audio.h"
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int DISK_RATE = 48000;  // what the speaker asks the device for

// What the window played while play ran, without the silence before and after.
template <typename Play>
std::vector<int16_t> played(const std::string& path, Play play) {
    std::vector<int16_t> samples = played_through_disk_audio(path, play);
    auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    if (first == samples.end()) return {};
    return std::vector<int16_t>(first, last.base());
}

// The English bank's sound of a text, decoded by the program's reader.
std::vector<int16_t> bank_sound(const std::string& text) {
    std::ifstream in(std::string(PARLASO_COURSE_DIR) + "/ENGLISH.SND", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    SoundBank bank;
    std::vector<int16_t> samples;
    if (read_sound_bank(bytes.data(), bytes.size(), bank) && bank.find(sound_key(text)))
        decode_sound(bytes.data(), bank, *bank.find(sound_key(text)), samples);
    return samples;
}

double loudness(const std::string& path, const std::vector<int16_t>& samples) {
    write_wav(path, samples, DISK_RATE);
    return integrated_loudness_of(path);
}

// The buzz, then what the voice says after it: "Not quite!", and a word of the course.
TEST(BuzzLevel, TheBuzzIsAsLoudAsTheVoice) {
    const std::string dir = std::string(PARLASO_TEST_TMP) + "/buzz_" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::vector<int16_t> buzz = played(dir + "/buzz.raw", [](SdlMachine&) { ::buzz(); });
    ASSERT_GT(buzz.size(), DISK_RATE / 4u) << "the window played no buzz";
    const double buzz_lufs = loudness(dir + "/buzz.wav", buzz);
    for (const char* text : {"Not quite!", "an apple"}) {
        std::vector<int16_t> said = bank_sound(text);
        ASSERT_FALSE(said.empty()) << "the bank has no \"" << text << "\"";
        const std::vector<int16_t> voice = played(dir + "/voice.raw", [&](SdlMachine& m) {
            m.play_sound(text, said, SOUND_BANK_RATE);
            while (m.sound_playing()) m.key_waiting();
        });
        const double voice_lufs = loudness(dir + "/voice.wav", voice);
        EXPECT_NEAR(buzz_lufs, voice_lufs, 2.0) << "the buzz against \"" << text << "\"";
    }
    fs::remove_all(dir);
}

}  // namespace
