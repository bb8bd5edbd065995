// SPDX-License-Identifier: GPL-3.0-or-later
// The sound card as the trace shows it: when a sound starts, when it ends on its own, when a
// new one or the voice switch cuts it.
#include "platform/headless_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SoundCard : ::testing::Test {
    // Tests run in processes of their own, several at once.
    std::string path = std::string(PARLASO_TEST_TMP) + "/sound_trace_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    HeadlessMachine machine;
    SoundCard() : machine(with_script()) {
        std::filesystem::create_directories(PARLASO_TEST_TMP);
        std::filesystem::remove(path);
        machine.set_trace_file(path);
    }
    static HeadlessOptions with_script() {
        HeadlessOptions options;
        options.has_script = true;
        options.script = parse_script("wait 100000\n");
        return options;
    }
    // Half a second at 16 kHz.
    static std::vector<int16_t> half_second() { return std::vector<int16_t>(8000, 1000); }
    std::vector<std::string> lines() {
        machine.set_trace_file("");
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(SoundCard, ASoundEndsAfterItsLength) {
    machine.play_sound("la pomme", half_second(), 16000);
    EXPECT_TRUE(machine.sound_playing());
    machine.advance(499000);
    machine.pump();  // the pump itself lets a millisecond pass
    EXPECT_TRUE(machine.sound_playing());
    machine.pump();
    EXPECT_FALSE(machine.sound_playing());
    EXPECT_EQ(lines(), (std::vector<std::string>{"0.000 sound la pomme", "500.000 sound end"}));
}

// A sound far shorter than a timer tick, started between two pumps that have nothing else
// due, still ends at its own length.
TEST_F(SoundCard, AShortSoundStartedBetweenPumpsEndsOnTime) {
    machine.pump();
    machine.pump();
    machine.play_sound_of_length("ja", 80, 16000);  // 5 ms
    for (int i = 0; i < 100 && machine.sound_playing(); ++i) machine.pump();
    EXPECT_EQ(lines(), (std::vector<std::string>{"2.000 sound ja", "7.000 sound end"}));
}

TEST_F(SoundCard, ANewSoundCutsTheOneThatPlays) {
    machine.play_sound("the apple", half_second(), 16000);
    machine.advance(100000);
    machine.play_sound("the pear", half_second(), 16000);
    machine.advance(449000);
    machine.pump();
    EXPECT_TRUE(machine.sound_playing()) << "the second sound runs its own length";
    machine.stop_sound();
    machine.stop_sound();
    EXPECT_EQ(lines(), (std::vector<std::string>{"0.000 sound the apple", "100.000 sound end",
                                                 "100.000 sound the pear", "550.000 sound end"}));
}

TEST_F(SoundCard, VoiceOffCutsAndKeepsSilent) {
    machine.play_sound("der Apfel", half_second(), 16000);
    machine.set_voice(false);
    machine.play_sound("die Birne", half_second(), 16000);
    EXPECT_FALSE(machine.sound_playing());
    machine.set_voice(true);
    machine.play_sound("", {}, 16000);  // nothing to play starts nothing
    EXPECT_EQ(lines(), (std::vector<std::string>{"0.000 sound der Apfel", "0.000 sound end"}));
}

}  // namespace
