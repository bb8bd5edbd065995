/*
 * Checks how the configuration, letter, phrase and course option files become the global language
 * data and settings, and which fatal error code each bad file gives. The fixture writes a small
 * sound course into a scratch folder; a test replaces one of its files, calls load(), and compares
 * the globals or the returned code. Settings already present win over the configuration, so a test
 * that loads several configurations has to clear them in between. The course option parser is also
 * tested by itself, on plain text and without a folder.
 */
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame_test_support.h"
#include "platform/headless_machine.h"
#include "program/reset_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// A course folder with the three language files; load() reads them in it.
class LanguageData : public testing::Test {
protected:
    // Some tests call this again between their cases: it writes the three files anew and empties
    // the settings. The phrase file has a single message, which is enough for
    // read_language_files() but not for load_language_data(), which also wants the yes and no
    // messages.
    void SetUp() override {
        dir_ = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
        write_file(dir_ / "PL.CFG", "ENGLISH UPPER\r\n");
        write_file(dir_ / "ENGLISH.LNG", "abc ABC\r\n");
        write_file(dir_ / "ENGLISH.PHR", "*\n*\nHello\n");
        program_settings.language_stem.clear();
        program_settings.resource_path.clear();
        program_settings.case_mode = CaseMode::unset;
    }
    void TearDown() override { reset_program_state(); }

    // The fatal error code, or -1 when the data loaded.
    int load(void (*loader)() = read_language_files) {
        // Lives as long as this call, so the previous folder is current again whether the loader
        // returns or throws.
        InFolder here(dir_);
        try {
            loader();
        } catch (const FatalError& e) {
            return e.code;
        }
        return -1;
    }

    void phrases(const std::string& bytes) { write_file(dir_ / "ENGLISH.PHR", bytes); }

    // The order of these members matters: in_use_ refers to machine_, so the machine has to be
    // built before it and destroyed after it.
    fs::path dir_;
    HeadlessMachine machine_;
    MachineInUse in_use_{machine_};
};

// A row has ten characters, nine for the word and one for its terminator. `count` may go beyond
// the counted words, which lets a test look at rows that were filled but not counted.
std::vector<std::string> entries(const char (*list)[10], int count) {
    return std::vector<std::string>(list, list + count);
}
std::vector<std::string> message_entries(int count) {
    return std::vector<std::string>(language_data.messages, language_data.messages + count);
}
}  // namespace

// The first word that is a case keyword, in capitals or not, sets the mode, and the other word is
// the stem, kept as it was typed. Once the mode is known a second keyword is an ordinary name, so
// "UPPER MIXED" gives the stem MIXED. Words after the first two have no effect.
TEST_F(LanguageData, ConfigurationWordsInEitherOrder) {
    struct Case {
        const char* cfg;
        const char* stem;
        CaseMode mode;
    } cases[] = {
        {"ENGLISH UPPER", "ENGLISH", CaseMode::upper},
        {"UPPER ENGLISH", "ENGLISH", CaseMode::upper},
        {"english mixed", "english", CaseMode::mixed},
        {"\tMiXeD\n\n  ENGLISH  trailing words\n", "ENGLISH", CaseMode::mixed},
        {"UPPER MIXED", "MIXED", CaseMode::upper},
    };
    // The last case takes MIXED as its language, so that language needs files of its own to load.
    write_file(dir_ / "MIXED.LNG", "a A");
    write_file(dir_ / "MIXED.PHR", "*\n");
    for (const Case& c : cases) {
        write_file(dir_ / "PL.CFG", c.cfg);
        // A stem or mode kept from the previous case would win over the new configuration and hide
        // what it says.
        program_settings.language_stem.clear();
        program_settings.case_mode = CaseMode::unset;
        EXPECT_EQ(load(), -1) << c.cfg;
        EXPECT_EQ(program_settings.language_stem, c.stem) << c.cfg;
        EXPECT_EQ(program_settings.case_mode, c.mode) << c.cfg;
    }
}

TEST_F(LanguageData, CommandLineWinsOverTheConfiguration) {
    // There are no GERMAN files, so a load that followed the configuration would end with a code
    // as well as a wrong stem.
    write_file(dir_ / "PL.CFG", "GERMAN MIXED");
    program_settings.language_stem = "ENGLISH";
    program_settings.case_mode = CaseMode::upper;
    EXPECT_EQ(load(), -1);
    EXPECT_EQ(program_settings.language_stem, "ENGLISH");
    EXPECT_EQ(program_settings.case_mode, CaseMode::upper);
}

TEST_F(LanguageData, MissingFilesEndTheProgramWithTheirCodes) {
    const std::pair<const char*, int> removed[] = {
        {"PL.CFG", 1}, {"ENGLISH.LNG", 13}, {"ENGLISH.PHR", 3}};
    for (auto [file, code] : removed) {
        // Puts back the file removed in the previous pass and clears the stem and mode that an
        // earlier load may have set.
        SetUp();
        fs::remove(dir_ / file);
        EXPECT_EQ(load(), code) << file;
    }
    // A configuration that lacks the language or the case mode. Read nine characters at a
    // time, the last one's keyword is broken up.
    for (const char* cfg : {"ENGLISH", "ENGLISH GERMAN", "", "ENGLISHXUPPER"}) {
        // Nine characters at a time, "ENGLISHXUPPER" is read as "ENGLISHXU" and "PPER", neither of
        // which is a keyword. "ENGLISH GERMAN" has two names and no mode.
        SetUp();
        write_file(dir_ / "PL.CFG", cfg);
        EXPECT_EQ(load(), 1) << cfg;
    }
}

// Files that would leave the player stuck, with no name that can be typed or no key that
// answers the leave question, are refused at start.
TEST_F(LanguageData, FilesThatCannotBeLeftAreRefused) {
    // The two star lines end the word lists, and M0 to M45 fill messages 0 to 45. The lines added
    // by a case therefore become messages 46 and 47, the yes and the no.
    std::string to_45 = "*\n*\n";
    for (int k = 0; k < 46; ++k) to_45 += "M" + std::to_string(k) + "\n";
    struct Case {
        const char* what;
        std::string lng, phr;
        int code;
    } cases[] = {
        {"sound", "abc ABC\n", to_45 + "yes\nno\n", -1},
        {"lower-case letters only", "abc\n", to_45 + "yes\nno\n", -1},
        {"answers differing only after the case mapping", "yn YN\n", to_45 + "Yes\nno\n", -1},
        {"empty letter file", "", to_45 + "yes\nno\n", 13},
        {"letter file of white space", " \r\n\t\n", to_45 + "yes\nno\n", 13},
        {"empty phrase file", "abc ABC\n", "", 3},
        {"phrase file without the no message", "abc ABC\n", to_45 + "yes\n", 3},
        {"empty yes message", "abc ABC\n", to_45 + "\nno\n", 3},
    };
    for (const Case& c : cases) {
        write_file(dir_ / "ENGLISH.LNG", c.lng);
        phrases(c.phr);
        // load_language_data() is passed in place of the default loader because it is the one that
        // refuses such files. A file ending in "yes\n" leaves message 47 empty, which counts as a
        // missing no and gives 3.
        EXPECT_EQ(load(load_language_data), c.code) << c.what;
    }
}

TEST_F(LanguageData, FilesMayComeFromTheResourcePathInAnyCase) {
    fs::remove(dir_ / "ENGLISH.PHR");
    // The name is in lower case and the copy in the course folder is gone, so the load succeeds
    // only if the lookup ignores case and goes to the extra folder.
    write_file(dir_ / "extra" / "english.phr", "*\n*\nFrom the extra folder\n");
    // A relative path, which works because load() makes the course folder current before it reads.
    program_settings.resource_path = "extra";
    EXPECT_EQ(load(), -1);
    EXPECT_STREQ(language_data.messages[0], "From the extra folder");
}

TEST_F(LanguageData, LanguageStemThatLeavesTheFolderIsRefused) {
    write_file(dir_ / "PL.CFG", "UPPER ../ENG");
    // The file the stem points to does exist one folder up, so code 13 comes from refusing the
    // name and not from failing to find it.
    write_file(dir_.parent_path() / "ENG.LNG", "a A");
    EXPECT_EQ(load(), 13);
}

TEST_F(LanguageData, MemoryCheckNeedsSixteenBlocksAtOnce) {
    // 16 blocks of 10240 bytes are 163840. Exactly that much is enough, and one byte less gives
    // code 24. The heap must be empty after both runs: the check gives its blocks back even when
    // it fails part of the way.
    machine_.set_heap_budget(16 * 10240);
    EXPECT_EQ(load(), -1);
    EXPECT_EQ(machine_.heap_used(), 0u);

    machine_.set_heap_budget(16 * 10240 - 1);
    EXPECT_EQ(load(), 24);
    EXPECT_EQ(machine_.heap_used(), 0u);
}

TEST_F(LanguageData, LetterWordsAndTheUpperCaseMapping) {
    // "\x87" is c-cedilla and "\x80" its capital in code page 850.
    write_file(dir_ / "ENGLISH.LNG", "abc\x87z\r\nABC\x80\r\n");
    // Letters are paired by position: 'b' is at place 1 in both words, and '\x87' at place 3 meets
    // '\x80'. 'z' at place 4 lies beyond the end of the second word. The terminator is in the
    // table to show that it is not mistaken for a letter.
    ASSERT_EQ(load(), -1);
    EXPECT_STREQ(language_data.lower_letters, "abc\x87z");
    EXPECT_STREQ(language_data.upper_letters, "ABC\x80");
    // 'z' has no upper-case partner at its position: it stays as it is, as do letters that
    // are not the language's and capitals.
    const std::pair<char, char> mapped[] = {{'b', 'B'}, {'\x87', '\x80'}, {'x', 'x'},
                                            {'B', 'B'}, {'z', 'z'},       {'\0', '\0'}};
    for (auto [letter, upper] : mapped) EXPECT_EQ(to_language_upper(letter), upper) << int(letter);
}

TEST_F(LanguageData, OverlongLetterWordIsCutAndTheSecondWordStaysItsOwn) {
    // The first word has 132 letters and 127 are kept. The other five, "aaabc", are dropped and
    // must not turn up as the start of the second word, which is itself cut from 140 to 127. Place
    // 127 holds the terminator.
    write_file(dir_ / "ENGLISH.LNG", std::string(130, 'a') + "bc " + std::string(140, 'A'));
    ASSERT_EQ(load(), -1);
    EXPECT_EQ(std::string(language_data.lower_letters), std::string(127, 'a'));
    EXPECT_EQ(std::string(language_data.upper_letters), std::string(127, 'A'));
    EXPECT_EQ(language_data.lower_letters[127], '\0');
    EXPECT_EQ(language_data.upper_letters[127], '\0');
}

TEST_F(LanguageData, LetterFileWithOneWordMapsNothing) {
    // With no second word there is no partner at any position, so a letter maps to itself.
    write_file(dir_ / "ENGLISH.LNG", "abc");
    ASSERT_EQ(load(), -1);
    EXPECT_STREQ(language_data.upper_letters, "");
    EXPECT_EQ(to_language_upper('a'), 'a');
}

TEST_F(LanguageData, StarLineEndsTheFirstList) {
    // The star line is kept as an entry and counted, hence 3 for LE, LA and the star. A line that
    // merely begins with a star, such as "*END", ends a list too. The line feed after "Welcome"
    // opens one more message, which is empty.
    phrases("LE\r\nLA\r\n*\r\nUN\r\n*END\r\nWelcome\r\n");
    ASSERT_EQ(load(), -1);
    EXPECT_EQ(language_data.lead_word_count, 3);
    EXPECT_EQ(entries(language_data.lead_words, 3), (std::vector<std::string>{"LE", "LA", "*"}));
    EXPECT_EQ(language_data.prompt_word_count, 2);
    EXPECT_EQ(entries(language_data.prompt_words, 2), (std::vector<std::string>{"UN", "*END"}));
    EXPECT_EQ(language_data.message_count, 2);
    EXPECT_EQ(message_entries(2), (std::vector<std::string>{"Welcome", ""}));
}

// A last line is counted only when a line feed follows it: 4 without, 5 with. The file is then
// used up, so the second list stays at 0, while the message list still counts one empty entry.
TEST_F(LanguageData, FileWithoutStarLinesFillsOnlyTheFirstList) {
    struct Case {
        const char* text;
        int16_t lead_count;
    } cases[] = {
        {"A\nB\nC\nD\nE", 4},
        {"A\nB\nC\nD\nE\n", 5},
    };
    for (const Case& c : cases) {
        phrases(c.text);
        ASSERT_EQ(load(), -1);
        EXPECT_EQ(language_data.lead_word_count, c.lead_count);
        // The uncounted last line was still read into its place.
        EXPECT_EQ(entries(language_data.lead_words, 5),
                  (std::vector<std::string>{"A", "B", "C", "D", "E"}));
        EXPECT_EQ(language_data.prompt_word_count, 0);
        EXPECT_EQ(language_data.message_count, 1);
        EXPECT_STREQ(language_data.messages[0], "");
    }
}

TEST_F(LanguageData, LongLinesSplitIntoEntries) {
    std::string nine = "NINECHARS";
    std::string line39(39, 'm');
    std::string line45 = std::string(39, 'x') + "sixsix";
    // "ABCDEFGHIJK" fills a nine-letter entry and "JK" goes into the next. "NINECHARS" fills its
    // entry exactly, so its line feed is read by itself as an empty entry; with the star that
    // makes 5. Messages do the same at 39 characters: 45 split into 39 and 6, and the line of 39
    // is followed by an empty entry.
    phrases("ABCDEFGHIJK\n" + nine + "\n*\n*\n" + line45 + "\n" + line39 + "\nlast");
    ASSERT_EQ(load(), -1);
    EXPECT_EQ(language_data.lead_word_count, 5);
    EXPECT_EQ(entries(language_data.lead_words, 5),
              (std::vector<std::string>{"ABCDEFGHI", "JK", nine, "", "*"}));
    EXPECT_EQ(language_data.prompt_word_count, 1);
    EXPECT_EQ(language_data.message_count, 5);
    EXPECT_EQ(message_entries(5),
              (std::vector<std::string>{std::string(39, 'x'), "sixsix", line39, "", "last"}));
}

// Unlike the word lists, messages count a last line without a line feed, and a final line feed
// adds an empty message. The Ctrl-Z ends the text, so "Three" is not read and the third case gives
// the same list as the second.
TEST_F(LanguageData, LastMessageLineWithAndWithoutLineFeed) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {"*\n*\nOne\nTwo", {"One", "Two"}},
        {"*\n*\nOne\nTwo\n", {"One", "Two", ""}},
        {"*\n*\nOne\r\nTwo\r\n\x1aThree\n", {"One", "Two", ""}},
        {"*\n*\n", {""}},
    };
    for (const Case& c : cases) {
        phrases(c.text);
        ASSERT_EQ(load(), -1);
        EXPECT_EQ(language_data.message_count, static_cast<int16_t>(c.messages.size())) << c.text;
        EXPECT_EQ(message_entries(language_data.message_count), c.messages) << c.text;
    }
}

TEST_F(LanguageData, ListsStopAtTheirSize) {
    // Twelve words against ten places: list 1 takes L0 to L9 and stops before it has met a star.
    // Of the 65 messages the first 60 are kept and M60 to M64 are dropped.
    std::string text;
    for (int i = 0; i < 12; ++i) text += "L" + std::to_string(i) + "\n";
    text += "*\n";
    for (int i = 0; i < 65; ++i) text += "M" + std::to_string(i) + "\n";
    phrases(text);
    ASSERT_EQ(load(), -1);
    EXPECT_EQ(language_data.lead_word_count, 10);
    EXPECT_STREQ(language_data.lead_words[9], "L9");
    // List 2 goes on from the eleventh line up to the star line.
    EXPECT_EQ(language_data.prompt_word_count, 3);
    EXPECT_EQ(entries(language_data.prompt_words, 3),
              (std::vector<std::string>{"L10", "L11", "*"}));
    EXPECT_EQ(language_data.message_count, 60);
    EXPECT_STREQ(language_data.messages[0], "M0");
    EXPECT_STREQ(language_data.messages[59], "M59");
}

TEST(CourseOptions, LinesTakenAndLinesPassedOver) {
    struct Case {
        const char* text;
        CourseOptions expected;
        std::vector<int> problem_lines;
    };
    // Colour numbers run from 224 to 239 and are stored from 0, so 224 goes to place 0 and 239 to
    // place 15.
    CourseOptions red_and_tick;
    red_and_tick.colours[0] = OptionColour{63, 16, 16};
    red_and_tick.colours[15] = OptionColour{26, 26, 26};
    red_and_tick.done_mark_colour = 226;
    CourseOptions folding_no_journal;
    folding_no_journal.fold_letters = true;
    folding_no_journal.journal = false;
    CourseOptions own_words;
    own_words.save_failed_lines = {"Dein Spiel ist", "nicht gespeichert."};
    // A bad line is reported by its number, counted from 1, and leaves its option as it was, while
    // sound lines after it are still taken. Colours 223 and 240 lie just outside the range, 64 is
    // one above the largest component, and 256 one above the largest mark colour. In save-failed
    // the bar separates the two lines and a run of spaces becomes one.
    const Case cases[] = {
        {"", CourseOptions(), {}},
        {"# only a comment\r\n\r\n", CourseOptions(), {}},
        {"colour 224 63 16 16\ncolour 239 26 26 26\nDONE-MARK 226\n", red_and_tick, {}},
        {"Fold-Letters YES\r\njournal no  # quiet\r\n", folding_no_journal, {}},
        {"colour 223 1 1 1\ncolour 240 1 1 1\ncolour 224 64 0 0\ncolour 224 1 1\n",
         CourseOptions(),
         {1, 2, 3, 4}},
        {"done-mark 256\nfold-letters maybe\nsparkles on\njournal\n",
         CourseOptions(),
         {1, 2, 3, 4}},
        {"save-failed  Dein  Spiel ist|nicht gespeichert.  # German\r\nsave-failed\n",
         own_words,
         {2}},
        {"colour 224 x 0 0\ncolour 224 63 16 16\ncolour 239 26 26 26\ndone-mark 226\n",
         red_and_tick,
         {1}},
    };
    for (const Case& c : cases) {
        std::vector<CourseOptionsProblem> problems;
        EXPECT_EQ(parse_course_options(c.text, problems), c.expected) << c.text;
        std::vector<int> lines;
        for (const CourseOptionsProblem& p : problems) lines.push_back(p.line);
        EXPECT_EQ(lines, c.problem_lines) << c.text;
        std::vector<CourseOptionsProblem> none;
        // The round trip: options written out as text and parsed again must be equal and give no
        // problem line, so a new option has to be handled in both functions.
        EXPECT_EQ(parse_course_options(format_course_options(c.expected), none), c.expected);
        EXPECT_TRUE(none.empty()) << format_course_options(c.expected);
    }
    // Options that are all at their defaults are written as an empty text.
    EXPECT_EQ(format_course_options(CourseOptions()), "");
}

TEST_F(LanguageData, CourseOptionsAreReadWhenTheCourseHasThem) {
    EXPECT_EQ(load(), -1);
    EXPECT_EQ(language_data.course_options, CourseOptions());
    // Clears the settings and options of the first load, so the second one starts from nothing.
    reset_program_state();
    // The second line names a colour out of range. It is passed over without a fatal error and the
    // line before it still counts.
    write_file(dir_ / "plopts.cfg", "fold-letters yes\ncolour 300 0 0 0\n");
    EXPECT_EQ(load(), -1);
    EXPECT_TRUE(language_data.course_options.fold_letters);
    EXPECT_EQ(language_data.course_options.colours, CourseOptions().colours);
    reset_program_state();
    EXPECT_EQ(language_data.course_options, CourseOptions());
}
