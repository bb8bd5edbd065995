// SPDX-License-Identifier: GPL-3.0-or-later
// The course tool's sound banks: the author's recordings (WAV, and Ogg made by ffmpeg as an
// independent encoder) and espeak-ng's voice fill the bank under their texts, the tool names
// the texts left without a voice, mistakes name their line, and synthesis is cached.

#include "course_io.h"
#include "mini_course.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "support/shell_command.h"
#include "support/tones.h"
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A stereo 16-bit WAV of a sine, at a rate other than the bank's.
Bytes stereo_wav(double hz, double seconds, int rate = 22050) {
    std::vector<int16_t> wave = sine_wave(hz, seconds, rate, 9000);
    size_t frames = wave.size();
    Bytes b;
    put_text(b, "RIFF");
    put_u32(b, static_cast<uint32_t>(36 + frames * 4));
    put_text(b, "WAVEfmt ");
    put_u32(b, 16);
    put_u16(b, 1);
    put_u16(b, 2);
    put_u32(b, static_cast<uint32_t>(rate));
    put_u32(b, static_cast<uint32_t>(rate * 4));
    put_u16(b, 4);
    put_u16(b, 16);
    put_text(b, "data");
    put_u32(b, static_cast<uint32_t>(frames * 4));
    for (int16_t v : wave) {
        put_u16(b, static_cast<uint16_t>(v));
        put_u16(b, static_cast<uint16_t>(v));
    }
    return b;
}

double strength_at(const std::vector<int16_t>& samples, double hz) {
    return ::strength_at(samples, SOUND_BANK_RATE, hz);
}

struct Bank {
    Bytes bytes;
    SoundBank index;
    // The sound filed under the text; empty when there is none.
    std::vector<int16_t> sound(const std::string& text) const {
        std::vector<int16_t> samples;
        const SoundBankEntry* entry = index.find(sound_key(text));
        if (entry) decode_sound(bytes.data(), index, *entry, samples);
        return samples;
    }
};

Bank read_bank(const std::string& path) {
    Bank bank;
    EXPECT_TRUE(read_file(path, bank.bytes)) << path;
    EXPECT_TRUE(read_sound_bank(bank.bytes.data(), bank.bytes.size(), bank.index)) << path;
    return bank;
}

class VoiceBanks : public ::testing::Test {
protected:
    std::string src, out, cache;
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        src = scratch_dir("voice_src_" + test);
        out = scratch_dir("voice_out_" + test);
        cache = scratch_dir("voice_cache_" + test);
        write_mini_course(src);
    }
    RunResult build(bool cached = false) {
        return run_tool("build " + src + " " + out + (cached ? " --cache " + cache : ""));
    }
    void add_voice_under(const std::string& line, const std::string& file) {
        ASSERT_TRUE(
            replace_in_file(src + "/house.txt", line + "\n", line + "\n    voice " + file + "\n"));
    }
    void speak_english(const std::string& voice) {
        ASSERT_TRUE(replace_in_file(src + "/english.txt", "lead-in This is\n",
                                    "lead-in This is\nspeech " + voice + "\n"));
    }
};

TEST_F(VoiceBanks, WithoutVoiceOrRecordingsThereIsNoBankAndTheToolSaysSo) {
    RunResult r = build();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out + "/ENGLISH.SND"));
    EXPECT_NE(r.out.find("ENGLISH: no voice for any of its"), std::string::npos) << r.out;
}

// A WAV and an Ogg recording (Opus or Vorbis, as ffmpeg makes them) go under their own texts,
// and every other text is named as having no voice. Recorded at different levels, both come
// out as loud as the voice (ffmpeg's ebur128 measures them), and as the tones fill their files
// from end to end, each gets 40 ms of quiet at both ends.
TEST_F(VoiceBanks, RecordingsAreFiledUnderTheirTexts) {
    fs::create_directories(src + "/rec");
    ASSERT_TRUE(write_file(src + "/rec/apple.wav", stereo_wav(440, 0.5)));
    add_voice_under("    ENGLISH an apple | apples", "rec/apple.wav");
    add_voice_under("    ENGLISH the cup | mug", "rec/cup.ogg");
    for (const char* codec : {"libopus", "libvorbis"}) {
        SCOPED_TRACE(codec);
        std::string make =
            std::string(
                "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=880:duration=0.6 -c:a ") +
            codec + " -f ogg " + src + "/rec/cup.ogg";
        ASSERT_EQ(std::system(make.c_str()), 0);
        RunResult r = build();
        ASSERT_EQ(r.status, 0) << r.err;
        Bank bank = read_bank(out + "/ENGLISH.SND");
        EXPECT_EQ(bank.index.entries.size(), 2u);
        std::vector<int16_t> apple = bank.sound("an apple"), cup = bank.sound("THE CUP");
        EXPECT_NEAR(double(apple.size()), 0.58 * SOUND_BANK_RATE, 0.03 * SOUND_BANK_RATE);
        EXPECT_NEAR(double(cup.size()), 0.68 * SOUND_BANK_RATE, 0.03 * SOUND_BANK_RATE);
        for (const auto& [name, sound] : {std::pair{"apple", apple}, std::pair{"cup", cup}}) {
            std::string wav = src + "/" + name + "-heard.wav";
            write_wav(wav, sound, SOUND_BANK_RATE);
            EXPECT_NEAR(integrated_loudness_of(wav), -23.0, 1.0) << name;
        }
        EXPECT_GT(strength_at(apple, 440), 10 * strength_at(apple, 880));
        EXPECT_GT(strength_at(cup, 880), 10 * strength_at(cup, 440));
        EXPECT_NE(r.out.find("ENGLISH: no voice for \"The kitchen\""), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("no voice for \"an apple\""), std::string::npos) << r.out;
    }
    // inspect lists the texts and writes their sound as WAV files, which ffprobe measures.
    std::string dir = scratch_dir("voice_inspect");
    RunResult r = run_tool("inspect " + out + "/ENGLISH.SND " + dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sound bank: 2 texts at 16000 Hz\n1 \"an apple\" 0."), std::string::npos)
        << r.out;
    std::string seconds = run_shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                    dir + "/ENGLISH-1.wav")
                              .out;
    EXPECT_NEAR(std::atof(seconds.c_str()), 0.58, 0.03) << seconds;
}

TEST_F(VoiceBanks, MistakesInVoicesNameTheirLine) {
    const struct {
        const char* what;
        const char* file;
        const char* after;  // the line before the one with the mistake
        const char* added;
        const char* message;
    } cases[] = {
        {"unknown espeak voice", "english.txt", "lead-in This is", "speech no-such-voice",
         "espeak-ng has no voice 'no-such-voice'"},
        {"missing recording", "house.txt", "  ENGLISH The kitchen", "  voice rec/none.wav",
         "cannot use the recording rec/none.wav"},
        {"recording of text", "house.txt", "  ENGLISH The kitchen", "  voice course.txt",
         "cannot use the recording course.txt: it is neither a WAV nor an Ogg file"},
        {"voice under no text", "house.txt", "  children 2 34", "  voice rec/a.wav",
         "a voice belongs under a message, a title"},
        {"pronunciation without its spoken form", "english.txt", "lead-in This is",
         "pronounce giraffe", "expected: pronounce WORD SPOKEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_mini_course(src);
        ASSERT_TRUE(replace_in_file(src + "/" + c.file, std::string(c.after) + "\n",
                                    std::string(c.after) + "\n" + c.added + "\n"));
        int line = line_of(src + "/" + c.file, c.added);
        RunResult r = build();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(c.file) + ":" + std::to_string(line) + ": " + c.message),
                  std::string::npos)
            << r.err;
    }
}

// The cache's entries of one kind: ".pcm" what espeak-ng said, ".opus" the encoded packets.
std::vector<fs::path> cached(const std::string& cache, const std::string& kind) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(cache + "/voice"))
        if (e.path().extension() == kind) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The build's own count of what it synthesised and encoded.
std::string speech_line(const RunResult& r) {
    size_t at = r.out.find("speech: ");
    return at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
}

// Every text is spoken by espeak-ng; a second build takes the sound from the cache, and a
// change of voice does not.
TEST_F(VoiceBanks, SynthesisIsCachedByTextAndVoice) {
    speak_english("en");
    RunResult first = build(true);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out.find("no voice"), std::string::npos) << first.out;
    Bank spoken = read_bank(out + "/ENGLISH.SND");
    EXPECT_GT(spoken.sound("an apple").size(), SOUND_BANK_RATE / 4u);
    std::vector<fs::path> sounds = cached(cache, ".pcm");
    EXPECT_EQ(sounds.size(), spoken.index.entries.size());
    EXPECT_EQ(cached(cache, ".opus").size(), spoken.index.entries.size());
    // With half of each kind of entry gone, the texts spoken and encoded again come out as
    // they did: the bank is the same to the byte.
    for (const char* kind : {".pcm", ".opus"}) {
        std::vector<fs::path> entries = cached(cache, kind);
        for (size_t k = 0; k < entries.size(); k += 2) fs::remove(entries[k]);
    }
    ASSERT_EQ(build(true).status, 0);
    EXPECT_TRUE(read_bank(out + "/ENGLISH.SND").bytes == spoken.bytes);
    // Sound in the cache is what the bank says (and encoded anew, since it changed).
    Bytes tone;
    for (int16_t v : sine_wave(700, 0.5, SOUND_BANK_RATE, 9000))
        put_u16(tone, static_cast<uint16_t>(v));
    for (const fs::path& sound : cached(cache, ".pcm")) ASSERT_TRUE(write_file(sound, tone));
    ASSERT_EQ(build(true).status, 0);
    std::vector<int16_t> apple = read_bank(out + "/ENGLISH.SND").sound("an apple");
    EXPECT_GT(strength_at(apple, 700), 1000.0) << "the sound did not come from the cache";

    ASSERT_TRUE(replace_in_file(src + "/english.txt", "speech en\n", "speech en-us\n"));
    ASSERT_EQ(build(true).status, 0);
    apple = read_bank(out + "/ENGLISH.SND").sound("an apple");
    EXPECT_LT(strength_at(apple, 700), 1000.0);
    EXPECT_EQ(cached(cache, ".pcm").size(), 2 * sounds.size());
}

// A rebuild speaks and encodes only the texts that changed, and nothing after a change of the
// tool itself (here a byte added to a copy of it, which changes its own hash); what comes from
// the cache is to the byte what a build without a cache makes.
TEST_F(VoiceBanks, ARebuildSpeaksOnlyWhatChanged) {
    speak_english("en");
    RunResult first = build(true);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(speech_line(first), "speech: 53 texts, 53 synthesised and 53 encoded by this build");

    ASSERT_TRUE(
        replace_in_file(src + "/house.txt", "ENGLISH the cup | mug\n", "ENGLISH the mug | cup\n"));
    RunResult again = build(true);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(speech_line(again), "speech: 53 texts, 1 synthesised and 1 encoded by this build");
    Bytes from_cache = read_bank(out + "/ENGLISH.SND").bytes;

    std::string edited = scratch_dir("voice_tool_edited") + "/parlaso-course";
    fs::copy_file(PARLASO_COURSE_TOOL, edited, fs::copy_options::overwrite_existing);
    std::ofstream(edited, std::ios::app) << '\n';
    RunResult after_edit = run_command(edited + " build " + src + " " + out + " --cache " + cache);
    ASSERT_EQ(after_edit.status, 0) << after_edit.err;
    EXPECT_EQ(speech_line(after_edit),
              "speech: 53 texts, 0 synthesised and 0 encoded by this build");

    ASSERT_EQ(build(false).status, 0);
    EXPECT_TRUE(read_bank(out + "/ENGLISH.SND").bytes == from_cache);
}

}  // namespace
