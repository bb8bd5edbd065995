// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/fatal_error.h"
#include "program/command_line.h"
#include "program_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The inserted first word fills the place of argv[0], so the words under test start at index 1.
// The result has to own its text, because the callers read its arguments after the local strings
// that argv points into are gone.
std::unique_ptr<ParsedCommandLine> parse(std::vector<std::string> words) {
    words.insert(words.begin(), "C:\\PARLAS.EXE");
    std::vector<const char*> argv;
    // The pointers are taken only once the list is complete: inserting a word later could move the
    // strings and leave argv dangling.
    for (const std::string& w : words) argv.push_back(w.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string letters(const ParsedCommandLine& p) {
    return std::string(p.switches.begin(), p.switches.end());
}
}  // namespace

// Both '-' and '/' open a switch word, and either one inside such a word only separates letters,
// so "/u/m" gives "um". A lone "-" yields neither a switch nor an argument. Of seven arguments the
// first five are kept and the rest are dropped silently.
TEST(CommandLine, SplitsSwitchWordsIntoLettersAndKeepsArguments) {
    struct Case {
        std::vector<std::string> words;
        std::string switches;
        std::vector<std::string> arguments;
    } cases[] = {
        {{}, "", {}},
        {{"-um"}, "um", {}},
        {{"-u", "-m"}, "um", {}},
        {{"/u/m"}, "um", {}},
        {{"-u-m"}, "um", {}},
        {{"-"}, "", {}},
        {{"ENGLISH", "-M", "C:\\EXTRA"}, "M", {"ENGLISH", "C:\\EXTRA"}},
        {{"a", "b", "c", "d", "e", "f", "g"}, "", {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        auto p = parse(c.words);
        EXPECT_EQ(letters(*p), c.switches);
        EXPECT_EQ(p->switch_count, static_cast<int16_t>(c.switches.size()));
        EXPECT_EQ(p->arguments, c.arguments);
        EXPECT_EQ(p->argument_count, static_cast<int16_t>(c.arguments.size()));
    }
}

TEST(CommandLine, KeepsAtMost26LettersAndLongArgumentsWhole) {
    // The first two words hold 13 letters each and fill the 26 places, so Q is dropped. The
    // argument after it is still taken, at its full 100 characters.
    auto p = parse({"-abcdefghijklm", "-nopqrstuvwxyz", "-Q", std::string(100, 'p')});
    EXPECT_EQ(letters(*p), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(p->switch_count, 26);
    ASSERT_EQ(p->argument_count, 1);
    EXPECT_EQ(p->arguments[0], std::string(100, 'p'));
}

TEST(CommandLine, SwitchesCompareWithoutCaseAndUnknownOnesKeepTheirCase) {
    auto p = parse({"-M", "-xY"});
    EXPECT_EQ(has_switch(*p, 'm'), 1);
    EXPECT_EQ(has_switch(*p, 'M'), 1);
    EXPECT_EQ(has_switch(*p, 'u'), 0);
    // M matches the allowed m, so the first letter outside the list is x; the Y after it is not
    // reported. A result of 0 means that every letter is allowed.
    EXPECT_EQ(find_unknown_switch(*p, "?mu"), 'x');
    EXPECT_EQ(find_unknown_switch(*parse({"-X"}), "?mu"), 'X');
    EXPECT_EQ(find_unknown_switch(*parse({"-uM?"}), "?mu"), 0);
    // The pointer is taken by reference and left null, so nothing may be read through p from here
    // on.
    free_command_line(p);
    EXPECT_EQ(p, nullptr);
}

// A '?' opening the first argument asks for the text, but as a second argument it does not. More
// than two arguments also ask for it; six are cut to five by the parser, which is still too many.
TEST(CommandLine, AsksForTheUsageTextWhenItCannotBeUnderstood) {
    struct Case {
        std::vector<std::string> words;
        bool usage;
    } cases[] = {
        {{}, false},
        {{"-?"}, true},
        {{"/?"}, true},
        {{"?"}, true},
        {{"?ENGLISH"}, true},
        {{"ENGLISH", "?"}, false},
        {{"-x"}, true},
        {{"-mx"}, true},
        {{"-M"}, false},
        {{"-um"}, false},
        {{"a", "b"}, false},
        {{"a", "b", "c"}, true},
        {{"a", "b", "c", "d", "e", "f"}, true},
        // The 27th letter is dropped, so the unknown x is never seen.
        {{"-mumumumumumumumumumumumumux"}, false},
    };
    for (const Case& c : cases) {
        auto p = parse(c.words);
        // The label falls back to "" because words[0] does not exist for the empty row.
        EXPECT_EQ(usage_wanted(*p), c.usage) << (c.words.empty() ? "" : c.words[0]);
    }
}

namespace {

// print_usage leaves by throwing UsageShown, so it is caught here to let the capture be ended and
// the text be compared.
std::string usage_output(char letter) {
    testing::internal::CaptureStdout();
    bool thrown = false;
    try {
        print_usage(letter);
    } catch (const UsageShown&) {
        thrown = true;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(thrown);
    return out;
}
}  // namespace

TEST(CommandLine, UsageTextIsExactAndNamesTheUnknownLetter) {
    // Letter 0, which find_unknown_switch gives when it finds none, leaves out the "Unknown
    // switch" line.
    EXPECT_EQ(usage_output(0), std::string(usage_head) + usage_tail);
    EXPECT_EQ(usage_output('X'), std::string(usage_head) + "Unknown switch - X\n\n" + usage_tail);
}

#include "frame/program_state.h"

// Upper case wins over mixed in whichever order the two letters come, and an unknown letter leaves
// the mode unset. The 13-letter ENGLISHLONGER is cut to its first nine, ENGLISHLO.
TEST(CommandLine, ChoosesLanguageResourcePathAndCaseMode) {
    struct Case {
        std::vector<std::string> words;
        const char* stem;
        const char* path;
        CaseMode mode;
    } cases[] = {
        {{}, "", "", CaseMode::unset},
        {{"-M"}, "", "", CaseMode::mixed},
        {{"-m", "-u"}, "", "", CaseMode::upper},
        {{"-um"}, "", "", CaseMode::upper},
        {{"/U/M", "GERMAN"}, "GERMAN", "", CaseMode::upper},
        {{"GERMAN", "..\\EXTRA"}, "GERMAN", "..\\EXTRA", CaseMode::unset},
        // An absolute folder path is an argument, a '/' word of switch letters is switches,
        // and one with a second '/' that cannot be switch letters is a path even when it
        // names nothing.
        {{"GERMAN", "/tmp", "/u"}, "GERMAN", "/tmp", CaseMode::upper},
        {{"ENGLISH", "/no/such"}, "ENGLISH", "/no/such", CaseMode::unset},
        {{"ENGLISH", "/u/m"}, "ENGLISH", "", CaseMode::upper},
        {{"ENGLISH", "/um/ex"}, "ENGLISH", "/um/ex", CaseMode::unset},
        {{"-x", "ENGLISH"}, "ENGLISH", "", CaseMode::unset},
        {{"ENGLISHLONGER"}, "ENGLISHLO", "", CaseMode::unset},
    };
    for (const Case& c : cases) {
        // Leftover values are planted before each row, so a row that expects "" or unset passes
        // only if apply_command_line overwrites the setting even when the command line says
        // nothing about it.
        program_settings.resource_path = "stale";
        program_settings.language_stem = "stale";
        program_settings.case_mode = CaseMode::mixed;
        apply_command_line(*parse(c.words));
        EXPECT_EQ(program_settings.language_stem, c.stem);
        EXPECT_EQ(program_settings.resource_path, c.path);
        EXPECT_EQ(program_settings.case_mode, c.mode);
    }
    // These settings are global to the test program; without the reset, later tests would start
    // with the last row's ENGLISHLO.
    program_settings.resource_path.clear();
    program_settings.language_stem.clear();
    program_settings.case_mode = CaseMode::unset;
}
