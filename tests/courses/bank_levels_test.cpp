// SPDX-License-Identifier: GPL-3.0-or-later
// The bundled course's sound banks, listened to by ffmpeg: every sound of every language,
// decoded by the program's own reader, is as loud as the others (ebur128's integrated
// loudness), never clips (its true peak), is not silent, and begins and ends in silence
// (silencedetect), so that no word is cut off.

#include "sound/sound_codec.h"
#include "support/shell_command.h"
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where every sound lies: a band of 3 LU about the level the voice is brought to (-23 LUFS),
// wider below for the few sounds whose peaks hold them lower; no peak above -1 dBTP.
constexpr double LOUDNESS_LOW = -25.0, LOUDNESS_HIGH = -22.0;
constexpr double TRUE_PEAK_MAX_DBTP = -1.0;
// The quiet that a sound begins and ends in, at least this long.
constexpr double QUIET_DB = -40.0, QUIET_SECONDS = 0.01;
// ebur128's blocks are 400 ms long and 100 ms apart: the sounds are laid out on its steps,
// with more than a block of silence between them, so that no block hears two sounds.
constexpr int STEP = SOUND_BANK_RATE / 10;
constexpr int GAP_STEPS = 6;

struct Placed {
    std::string key;
    double from, to;  // seconds into the row
};

struct Row {
    std::vector<int16_t> samples;
    std::vector<Placed> sounds;
    std::vector<std::string> damaged;
};

Row lay_out(const std::vector<uint8_t>& bytes) {
    Row row;
    SoundBank bank;
    if (!read_sound_bank(bytes.data(), bytes.size(), bank)) return row;
    for (const SoundBankEntry& entry : bank.entries) {
        std::vector<int16_t> sound;
        if (!decode_sound(bytes.data(), bank, entry, sound)) {
            row.damaged.push_back(entry.key);
            continue;
        }
        row.samples.resize(row.samples.size() + GAP_STEPS * STEP);
        double from = double(row.samples.size()) / SOUND_BANK_RATE;
        row.samples.insert(row.samples.end(), sound.begin(), sound.end());
        row.sounds.push_back({entry.key, from, double(row.samples.size()) / SOUND_BANK_RATE});
        row.samples.resize((row.samples.size() + STEP - 1) / STEP * STEP);
    }
    row.samples.resize(row.samples.size() + GAP_STEPS * STEP);
    return row;
}

// What ffmpeg heard in the row: each block's loudness by the time it ends, the quiet spans,
// and the true peak of the whole row.
struct Heard {
    std::map<double, double> blocks;
    std::vector<std::pair<double, double>> quiet;
    double true_peak_dbtp = 0;
};

Heard listen(const std::string& wav) {
    Heard heard;
    std::string meta = wav + ".meta";
    ShellRun run =
        run_shell("ffmpeg -nostats -hide_banner -i " + wav +
                  " -af ebur128=peak=true:metadata=1,silencedetect=n=" + std::to_string(QUIET_DB) +
                  "dB:d=" + std::to_string(QUIET_SECONDS) + ",ametadata=mode=print:file=" + meta +
                  " -f null - 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    std::istringstream log(run.out);
    double start = -1;
    for (std::string line; std::getline(log, line);) {
        size_t at;
        if ((at = line.find("silence_start: ")) != std::string::npos)
            start = std::stod(line.substr(at + 15));
        else if ((at = line.find("silence_end: ")) != std::string::npos)
            heard.quiet.push_back({start, std::stod(line.substr(at + 13))});
        else if ((at = line.find("Peak:")) != std::string::npos)
            heard.true_peak_dbtp = std::stod(line.substr(at + 5));
    }
    std::ifstream in(meta);
    double frame_time = 0;
    for (std::string line; std::getline(in, line);) {
        size_t at;
        if ((at = line.find("pts_time:")) != std::string::npos)
            frame_time = std::stod(line.substr(at + 9));
        else if (line.rfind("lavfi.r128.M=", 0) == 0)
            heard.blocks[frame_time + 0.1] = std::stod(line.substr(13));
    }
    return heard;
}

// The integrated loudness of one sound, as ebur128 gives it for the sound alone: from the
// blocks that lie within it, gated as ebur128 gates; a sound shorter than a block is heard by
// the one block that starts with it.
double loudness_of(const Heard& heard, const Placed& sound) {
    std::vector<double> powers;
    const double last_end = std::max(sound.to, sound.from + 0.4) + 1e-3;
    for (auto [end, lufs] : heard.blocks)
        if (end - 0.4 > sound.from - 1e-3 && end < last_end && lufs > -70)
            powers.push_back(std::pow(10.0, (lufs + 0.691) / 10));
    auto mean_above = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double p : powers)
            if (-0.691 + 10 * std::log10(p) > gate) sum += p, ++n;
        return n ? -0.691 + 10 * std::log10(sum / n) : -70.0;
    };
    return mean_above(mean_above(-70) - 10);
}

bool quiet_over(const Heard& heard, double from, double to) {
    return std::any_of(heard.quiet.begin(), heard.quiet.end(), [&](auto span) {
        return span.first <= from + 1e-3 && span.second >= to - 1e-3;
    });
}

struct Bank {
    std::string stem;
    Row row;
    std::future<Heard> heard;
};

TEST(SoundBanks, EverySoundIsAsLoudAsTheOthersAndWhole) {
    ASSERT_TRUE(tool_available("ffmpeg"));
    std::string dir = std::string(PARLASO_TEST_TMP) + "/banks_" + std::to_string(getpid());
    fs::create_directories(dir);
    std::vector<Bank> banks;
    int languages = 0;
    for (const auto& e : fs::directory_iterator(PARLASO_COURSE_DIR)) {
        languages += e.path().extension() == ".LNG";
        if (e.path().extension() != SOUND_BANK_EXTENSION) continue;
        std::ifstream in(e.path(), std::ios::binary);
        Bank& bank = banks.emplace_back();
        bank.stem = e.path().stem().string();
        bank.row = lay_out(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}));
        std::string wav = dir + "/" + bank.stem + ".wav";
        write_wav(wav, bank.row.samples, SOUND_BANK_RATE);
        bank.heard = std::async(std::launch::async, listen, wav);
    }
    EXPECT_EQ(static_cast<int>(banks.size()), languages) << "a language without its bank";
    double quietest = 0, loudest = -100, highest_peak = -100;
    for (Bank& bank : banks) {
        const std::string& stem = bank.stem;
        const Heard heard = bank.heard.get();
        ASSERT_FALSE(bank.row.sounds.empty()) << stem << ": no sound could be read";
        EXPECT_TRUE(bank.row.damaged.empty()) << stem << ": " << bank.row.damaged.front();
        EXPECT_LE(heard.true_peak_dbtp, TRUE_PEAK_MAX_DBTP) << stem;
        highest_peak = std::max(highest_peak, heard.true_peak_dbtp);
        for (const Placed& sound : bank.row.sounds) {
            const double lufs = loudness_of(heard, sound);
            quietest = std::min(quietest, lufs);
            loudest = std::max(loudest, lufs);
            EXPECT_GE(lufs, LOUDNESS_LOW) << stem << " \"" << sound.key << "\"";
            EXPECT_LE(lufs, LOUDNESS_HIGH) << stem << " \"" << sound.key << "\"";
            // Speech neither runs into either end nor fills the sound from end to end.
            EXPECT_TRUE(quiet_over(heard, sound.to - QUIET_SECONDS, sound.to))
                << stem << " \"" << sound.key << "\" is cut off at its end";
            EXPECT_TRUE(quiet_over(heard, sound.from, sound.from + QUIET_SECONDS))
                << stem << " \"" << sound.key << "\" is cut off at its start";
            EXPECT_FALSE(quiet_over(heard, sound.from, sound.to))
                << stem << " \"" << sound.key << "\" is silent";
        }
    }
    std::printf("loudness of every sound: %.1f to %.1f LUFS, true peak at most %.1f dBTP\n",
                quietest, loudest, highest_peak);
    fs::remove_all(dir);
}

}  // namespace
