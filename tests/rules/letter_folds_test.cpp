// SPDX-License-Identifier: GPL-3.0-or-later
// The plain spellings of each language's letters, as typed answers are compared with them.
#include "rules/letter_folds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage.h"

namespace {

// Code page 850: ä 84, Ä 8E, ö 94, ü 81, ß E1, é 82, è 8A, ç 87, ñ A4, Ñ A5, í A1.
TEST(LetterFolds, EachLanguageAcceptsItsOwnPlainSpellings) {
    struct Case {
        const char* stem;
        const char* stored;
        const char* typed;
        bool equal;
    };
    const Case cases[] = {
        {"DEUTSCH",
         "M\x84"
         "dchen",
         "Maedchen", true},
        {"DEUTSCH",
         "M\x84"
         "dchen",
         "Madchen", true},
        {"DEUTSCH",
         "\x8E"
         "pfel",
         "Aepfel", true},
        {"DEUTSCH", "FU\xE1", "FUSS", true},
        {"DEUTSCH", "Fu\xE1", "Fuss", true},
        {"DEUTSCH",
         "Fu\xE1"
         "ball",
         "Fusball", false},
        {"DEUTSCH", "Caf\x82", "Cafe", true},
        {"DEUTSCH",
         "M\x84"
         "dchen",
         "Maadchen", false},
        {"FRANCAIS", "gar\x87on", "garcon", true},
        {"FRANCAIS", "m\x82m\x82", "m\x8Am\x8A", true},  // both letters with one plain spelling
        {"FRANCAIS", "cle", "cl\x82", true},             // either side may be the plain one
        {"ESPANOL", "ni\xA4o", "nino", true},
        {"ESPANOL", "NI\xA5O", "NINO", true},
        {"ESPANOL", "ping\x81ino", "pinguino", true},
        {"ESPANOL", "ping\x81ino", "pingueino", false},  // ue is German, not Spanish
        {"ESPANOL", "ni\xA4o", "Nino", false},           // letter case counts as before
        {"ITALIANO", "citt\x85", "citta", true},
        {"ITALIANO", "citt\x85", "citta'", true},  // the apostrophe of a keyboard without accents
        {"ITALIANO", "CITT\xB7", "CITTA'", true},
        {"ITALIANO", "citt\x85", "citte", false},
        {"PORTUGUES", "ma\x87\xC6", "maca", true},
        {"PORTUGUES", "le\xC6o", "leao", true},
        {"PORTUGUES", "p\x88ssego", "pessego", true},
        {"NEDERLAND", "pingu\x8Bn", "pinguin", true},
        {"NEDERLAND", "pingu\x8Bn", "pinguien", false},
        {"SVENSKA", "\x84pple", "aepple", true},
        {"SVENSKA", "\x84pple", "apple", true},
        {"SVENSKA", "h\x86r", "haar", true},
        {"SVENSKA", "\x94ga", "oga", true},
        {"SVENSKA", "\x94ga", "uga", false},
        {"ENGLISH", "caf\x82", "cafe", true},
        {"ENGLISH", "cafe", "cafes", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folded_equal(c.stored, c.typed, letter_folds(c.stem)), c.equal)
            << c.stem << " " << c.typed;
}

TEST(LetterFolds, SharpSIsWrittenSsAmongCapitalsAndNoOtherLetterIsRespelled) {
    EXPECT_STREQ(capital_spelling('\xE1', letter_folds("DEUTSCH")), "SS");
    EXPECT_EQ(capital_spelling('\x84', letter_folds("DEUTSCH")), nullptr);
    EXPECT_EQ(capital_spelling('\x82', letter_folds("FRANCAIS")), nullptr);
}

TEST(LetterFolds, SmallLettersAreTheAccentedOnesAndAToZ) {
    for (char c : {'a', 'z', '\x82', '\xE1', '\xA4'}) EXPECT_TRUE(is_small_letter(c)) << int(c);
    for (char c : {'A', 'Z', '\x90', '\xA5', '-', ' ', '\0'})
        EXPECT_FALSE(is_small_letter(c)) << int(c);
}

std::string line_after(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return "";
}

// A child of the bundled course, which folds letters, may type any of its languages' letters
// plainly: each accented letter and its capital has a plain spelling in the language's table.
TEST(LetterFolds, EveryLetterOfTheBundledLanguagesHasAPlainSpelling) {
    const std::string dir = std::string(PARLASO_SOURCE_DIR) + "/courses/bundled/";
    std::ifstream course(dir + "course.txt");
    int languages = 0;
    for (std::string line; std::getline(course, line);) {
        std::istringstream words(line);
        std::string keyword, stem, file;
        if (!(words >> keyword >> stem >> file) || keyword != "language") continue;
        ++languages;
        const LetterFolds& folds = letter_folds(stem);
        const std::string letters =
            utf8_to_cp850(line_after(dir + file, "letters ") + line_after(dir + file, "capitals "));
        ASSERT_FALSE(letters.empty()) << file;
        for (char c : letters) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' || c == '-') continue;
            EXPECT_TRUE(std::any_of(folds.plain.begin(), folds.plain.end(),
                                    [c](const PlainSpelling& p) { return p.letter == c; }))
                << stem << " has no plain spelling for " << cp850_to_utf8(std::string(1, c));
        }
    }
    EXPECT_GT(languages, 0);
}

}  // namespace
