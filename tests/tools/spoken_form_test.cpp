// SPDX-License-Identifier: GPL-3.0-or-later
// What espeak-ng is given for the bundled course's texts, checked with the espeak-ng program
// itself (its phonemes, `-x`): elided articles joined to their word, each pronunciation of a
// language changing what the voice says, the leave question said as a question, and every
// other text given as written.

#include "course_source.h"
#include "platform/codepage.h"
#include "rules/course_rules.h"
#include "support/shell_command.h"
#include "voice_banks.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace {

// espeak-ng's phonemes for a text (code page 850), in the language's voice at the banks' rate;
// with `how` "--stdout", its sound instead (which the pitch changes too).
std::string phonemes(const LanguageSource& language, const std::string& text,
                     const std::string& how = "-q -x") {
    const std::string file =
        std::string(PARLASO_TEST_TMP) + "/spoken_form_" + std::to_string(getpid()) + ".txt";
    std::ofstream(file) << cp850_to_utf8(text);
    ShellRun r = run_shell("espeak-ng " + how + " -s " + std::to_string(CHILD_SPEECH_RATE) +
                           " -v " + language.speech.value + " -f " + file);
    EXPECT_EQ(r.status, 0) << cp850_to_utf8(text);
    std::remove(file.c_str());
    return r.out;
}

class SpokenForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Diagnostics diag;
        parse_course(PARLASO_COURSE_SOURCE, course, diag);
        ASSERT_TRUE(diag.empty());
    }
    static const LanguageSource& language(const std::string& stem) {
        for (const LanguageSource& l : course.languages)
            if (l.stem == stem) return l;
        throw std::runtime_error("no language " + stem);
    }
    static CourseSource course;
};
CourseSource SpokenForm::course;

// "l' orange" as stored is said as "l'orange", not as the letter L and then "orange".
TEST_F(SpokenForm, ElidedArticlesAreSaidJoinedToTheirWord) {
    const LanguageSource& french = language("FRANCAIS");
    int elided = 0;
    for (const std::string& text : spoken_texts(course, french)) {
        if (text.rfind("l' ", 0) != 0) continue;
        SCOPED_TRACE(cp850_to_utf8(text));
        ++elided;
        const std::string joined = "l'" + text.substr(3);
        EXPECT_EQ(spoken_form(french, text), joined);
        const std::string said = phonemes(french, spoken_form(french, text));
        EXPECT_EQ(said, phonemes(french, joined));
        EXPECT_NE(said, phonemes(french, text));
    }
    EXPECT_GE(elided, 20);
}

// Each entry makes espeak-ng say the word otherwise than it would unaided, and is used in at
// least one text the voice says.
TEST_F(SpokenForm, EveryPronunciationChangesWhatTheVoiceSays) {
    int entries = 0;
    for (const LanguageSource& l : course.languages) {
        const std::vector<std::string> texts = spoken_texts(course, l);
        for (const PronunciationSource& p : l.pronunciations) {
            SCOPED_TRACE(l.stem + " " + cp850_to_utf8(p.word));
            ++entries;
            EXPECT_NE(phonemes(l, p.spoken), phonemes(l, p.word));
            bool used = false;
            for (const std::string& text : texts)
                used = used || spoken_form(l, text).find(p.spoken) != std::string::npos;
            EXPECT_TRUE(used) << "no text says it";
        }
    }
    EXPECT_GE(entries, 7);
    const LanguageSource& german = language("DEUTSCH");
    EXPECT_EQ(cp850_to_utf8(spoken_form(german, utf8_to_cp850("die Giraffe!"))),
              "die [[Zi'Raf@]]!");
}

bool respelt(const LanguageSource& l, const std::string& said) {
    for (const PronunciationSource& p : l.pronunciations)
        if (said.find(p.spoken) != std::string::npos) return true;
    return false;
}

// The leave question ends in "?" for the voice only; the other messages are given as written
// (but for a word the language's pronunciations respell, "Enter" in Portuguese).
TEST_F(SpokenForm, TheLeaveQuestionIsAskedAndOtherMessagesAreGivenAsWritten) {
    for (const LanguageSource& l : course.languages) {
        SCOPED_TRACE(l.stem);
        for (const auto& [number, message] : l.messages) {
            const std::string said = spoken_form(l, message.value);
            if (number == MESSAGE_LEAVE_QUESTION) {
                EXPECT_EQ(said, message.value + "?");
                const std::string asked = phonemes(l, said, "--stdout");
                EXPECT_GT(asked.size(), 1000u);
                EXPECT_NE(asked, phonemes(l, message.value, "--stdout"));
            } else if (!respelt(l, said)) {
                EXPECT_EQ(said, message.value) << number;
            } else {
                EXPECT_EQ(said.back(), message.value.back()) << number;
            }
        }
    }
}

}  // namespace
