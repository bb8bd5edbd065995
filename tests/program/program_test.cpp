// SPDX-License-Identifier: GPL-3.0-or-later
// The built program, run headless in a scratch folder.
#include "program_test_support.h"

#include "program/exit_sequence.h"
#include "support/fixture_course.h"
#include "support/scratch_files.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
using ProgramRun = ShellRun;

ProgramRun run_program(const fs::path& dir, const std::string& arguments,
                       const std::string& env = "") {
    std::string command = "cd '" + dir.string() + "' && PARLASO_VIDEO=headless " + env + " '" +
                          PARLASO_BINARY + "' " + arguments + " 2>stderr.txt";
    return run_shell(command);
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
            GTEST_FAIL() << "the program has not been built";
        dir_ = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void language_files() {
        write_file(dir_ / "PL.CFG", "ENGLISH UPPER\r\n");
        write_file(dir_ / "ENGLISH.LNG", "abc ABC\r\n");
        write_file(dir_ / "ENGLISH.PHR", usable_phrases());
    }
    // Messages 46 and 47, whose first letters answer the leave question, are needed.
    static std::string usable_phrases() {
        std::string phrases = "*\r\n*\r\n";
        for (int k = 0; k < 46; ++k) phrases += "Message " + std::to_string(k) + "\r\n";
        return phrases + "Yes\r\nNo\r\n";
    }
    fs::path dir_;
};

std::string error_line(int code, const std::string& message) {
    return "\nError " + std::to_string(code) + " - " + message + "\n";
}
}  // namespace

TEST_F(Program, UsageTextEndsWithStatusZero) {
    language_files();
    struct Case {
        const char* arguments;
        std::string out;
    } cases[] = {
        {"-?", usage_head + usage_tail},
        {"/?", usage_head + usage_tail},
        {"'?'", usage_head + usage_tail},
        {"-x", usage_head + "Unknown switch - x\n\n" + usage_tail},
        {"-X", usage_head + "Unknown switch - X\n\n" + usage_tail},
        {"-mx", usage_head + "Unknown switch - x\n\n" + usage_tail},
        {"a b c", usage_head + usage_tail},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_program(dir_, c.arguments);
        EXPECT_EQ(run.out, c.out) << c.arguments;
        EXPECT_EQ(run.status, 0) << c.arguments;
    }
}

TEST_F(Program, CaseSwitchesDoNotShowTheUsageText) {
    // Without PL.CFG the run stops at the configuration, after the command line was accepted.
    for (const char* arguments : {"-M", "-um", "ENGLISH -u"}) {
        ProgramRun run = run_program(dir_, arguments);
        EXPECT_EQ(run.out, error_line(1, "Invalid Configuration File")) << arguments;
        EXPECT_EQ(run.status, 1) << arguments;
    }
}

TEST_F(Program, LanguageDataErrorsArePrintedWithStatusOne) {
    struct Case {
        const char* remove;
        const char* cfg;
        const char* env;
        std::string out;
    } cases[] = {
        {"PL.CFG", nullptr, "", error_line(1, "Invalid Configuration File")},
        {nullptr, "ENGLISH GERMAN\r\n", "", error_line(1, "Invalid Configuration File")},
        {"ENGLISH.LNG", nullptr, "", error_line(13, "Couldn't load the requested language file.")},
        {"ENGLISH.PHR", nullptr, "", error_line(3, "Invalid .PHR file.")},
        {nullptr, nullptr, "PARLASO_HEAP_KB=100",
         error_line(24, "Not enough free memory to run Parlaso!")},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        language_files();
        if (c.remove) fs::remove(dir_ / c.remove);
        if (c.cfg) write_file(dir_ / "PL.CFG", c.cfg);
        ProgramRun run = run_program(dir_, "", c.env);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 1);
    }
}

// Each setting takes exactly the values docs/headless.md lists; anything else stops the program
// before it starts, naming the setting.
TEST_F(Program, SettingsOutsideTheirValuesEndWithStatusTwo) {
    language_files();
    fs::create_directories(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = access((dir_ / "locked").c_str(), W_OK) == 0;  // root writes anywhere
    struct Case {
        const char* setting;
        bool refused;
    };
    const Case cases[] = {
        {"PARLASO_MOUSE=no", true},
        {"PARLASO_MOUSE=false", true},
        {"PARLASO_MOUSE=2", true},
        {"PARLASO_MOUSE=1", false},
        {"PARLASO_TRACE=no/such/folder/trace.txt", true},
        {"PARLASO_TRACE=locked/trace.txt", !root},
        {"PARLASO_HEAP_KB=' 64000'", true},
        {"PARLASO_HEAP_KB=+64000", true},
        {"PARLASO_HEAP_KB=64000k", true},
        {"PARLASO_HEAP_KB=-1", true},
        {"PARLASO_HEAP_KB=99999999999999999999999", true},
        {"PARLASO_HEAP_KB=64000", false},
        {"PARLASO_SCALE=0", true},
        {"PARLASO_SCALE=+3", true},
        {"PARLASO_SCALE=17", true},
        {"PARLASO_SCALE=16", false},
        {"PARLASO_FULLSCREEN=yes", true},
        {"PARLASO_SHOTS=no/such/folder", true},
        {"PARLASO_SHOTS=PL.CFG", true},
        {"PARLASO_SHOTS=.", false},
        {"PARLASO_VIDEO=HEADLESS", true},
        {"PARLASO_SCRIPT=/dev/zero", true},
        {"PARLASO_SCRIPT=.", true},
        {"PARLASO_SCRIPT=/proc/self/mem", true},
        {"PARLASO_SCRIPT=no/such/script.txt", true},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_program(dir_, "", c.setting);
        std::string name = std::string(c.setting).substr(0, std::string(c.setting).find('='));
        std::string err = read_whole_file(dir_ / "stderr.txt");
        if (c.refused) {
            EXPECT_EQ(run.status, 2) << c.setting;
            EXPECT_NE(err.find(name), std::string::npos) << c.setting << ": " << err;
            EXPECT_EQ(run.out, "") << c.setting;
        } else {
            // Without a script the run ends at once, as if the window were closed.
            EXPECT_EQ(run.status, 0) << c.setting << ": " << err;
            EXPECT_EQ(err, "") << c.setting;
        }
    }
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(Program, TraceEndsWithTheExitStatus) {
    ProgramRun run = run_program(dir_, "", "PARLASO_TRACE=trace.txt");
    EXPECT_EQ(run.status, 1);
    std::string trace = read_whole_file(dir_ / "trace.txt");
    ASSERT_FALSE(trace.empty());
    std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    EXPECT_NE(last.find(" exit 1\n"), std::string::npos) << trace;
}

TEST_F(Program, CommandLineNamesTheLanguageAndTheResourcePath) {
    language_files();
    // A stem longer than nine characters is cut: ENGLISHLO.LNG is read, ENGLISHLO.PHR missing.
    write_file(dir_ / "ENGLISHLO.LNG", "abc ABC\r\n");
    ProgramRun run = run_program(dir_, "ENGLISHLONGER");
    EXPECT_EQ(run.out, error_line(3, "Invalid .PHR file."));
    EXPECT_EQ(run.status, 1);

    // The phrase file is found in the resource path (given as an absolute path), so the run
    // gets past the language data.
    write_file(dir_ / "extra" / "englishlo.phr", usable_phrases());
    write_file(dir_ / "script.txt", "wait 1000\n");
    run = run_program(dir_, "ENGLISHLONGER '" + (dir_ / "extra").string() + "'",
                      "PARLASO_SCRIPT=script.txt");
    // The display start is next, and this folder has no title picture.
    EXPECT_EQ(run.out, error_line(18, "Error with TITLE.PCX"));
    EXPECT_EQ(run.status, 1);

    // A mistyped absolute path is a path, not switch letters: it lists nothing, and the files
    // of the current folder are read as before.
    run = run_program(dir_, "ENGLISH /no/such", "PARLASO_SCRIPT=script.txt");
    EXPECT_EQ(run.out, error_line(18, "Error with TITLE.PCX"));
    EXPECT_EQ(run.status, 1);
}

namespace {
// The fixture course's name screen, taken with two names.
const std::string name_screen_lines =
    "wait 2500\ntype anna\nkey enter\nwait 300\ntype smith\nkey enter\n";

// Times (ms) of the trace's upload lines.
std::vector<double> upload_times(const std::string& trace) {
    std::vector<double> times;
    size_t at = 0;
    while ((at = trace.find(" upload ", at)) != std::string::npos) {
        size_t start = trace.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        times.push_back(std::stod(trace.substr(start, at - start)));
        at += 8;
    }
    return times;
}

std::string cp437_as_utf8_by_iconv(const std::string& bytes, const fs::path& dir) {
    write_file(dir / "credits.437", bytes);
    std::string command = "iconv -f CP437 -t UTF-8 '" + (dir / "credits.437").string() + "'";
    return run_shell(command).out;
}
}  // namespace

TEST_F(Program, NormalEndLeavesOnlyTheCreditsBoxOnStandardOutput) {
    write_fixture_course(dir_.string(), standard_fixture_options());
    // A returning player starts on the world map, from which the player leaves.
    std::string record(668, '\0');
    record.replace(0, 4, "ANNA");
    record.replace(40, 5, "SMITH");
    write_file(dir_ / "ENGLISH.USR", record);
    write_file(dir_ / "script.txt",
               name_screen_lines + "wait 3000\nclick 300 30\nwait 2000\ntype y\nwait 5000\n");
    ProgramRun run = run_program(dir_, "", "PARLASO_SCRIPT=script.txt PARLASO_TRACE=trace.txt");
    EXPECT_EQ(run.status, 0);
    const std::string trace = read_whole_file(dir_ / "trace.txt");
    const size_t last_frame = trace.rfind(" frame ");
    ASSERT_NE(last_frame, std::string::npos) << "the closing animation played";
    // After its last frame: the 20-step fade, and the program ends.
    const std::string after = trace.substr(trace.find('\n', last_frame) + 1);
    EXPECT_EQ(upload_times(after).size(), 20u) << after;
    EXPECT_NE(after.find(" exit 0\n"), std::string::npos) << after;
    EXPECT_EQ(fs::file_size(dir_ / "ENGLISH.USR"), 668u) << "rewritten in place";

    std::string box437;
    for (int row = 0; row < 22; ++row) box437 += std::string(credits_line(row)) + "\n";
    const std::string expected = cp437_as_utf8_by_iconv(box437, dir_);
    ASSERT_FALSE(expected.empty()) << "iconv is missing";
    EXPECT_EQ(run.out, expected);

    const std::string rule = [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
    }();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "┌" + rule + "┐");
    EXPECT_EQ(lines[1], "│" + std::string(35, ' ') + "PARLASO" + std::string(36, ' ') + "│");
    EXPECT_EQ(lines[2], "├" + rule + "┤");
    EXPECT_EQ(lines[19], lines[2]);
    EXPECT_EQ(lines[20], "│" + std::string(16, ' ') + "PARLASO is available in other languages" +
                             std::string(23, ' ') + "│");
    EXPECT_EQ(lines[21], "└" + rule + "┘");
    for (int row = 3; row <= 18; ++row) {
        EXPECT_EQ(lines[row].rfind("│", 0), 0u) << row;
        EXPECT_EQ(lines[row].substr(lines[row].size() - 3), "│") << row;
        EXPECT_EQ(lines[row].size(), 78u + 2 * 3) << row << ": 78 single-byte inner columns";
    }
}

TEST_F(Program, WindowClosedDuringAFatalErrorsFadeStillReportsTheError) {
    // The new player's first scene has no .PIC file: error 11, after a fade.
    write_fixture_course(dir_.string(), standard_fixture_options());
    fs::remove(dir_ / "SCENE1.PIC");
    write_file(dir_ / "script.txt", name_screen_lines + "wait 5000\n");
    ProgramRun run = run_program(dir_, "", "PARLASO_SCRIPT=script.txt PARLASO_TRACE=trace.txt");
    ASSERT_EQ(run.out, error_line(11, "Missing .PIC file."));
    ASSERT_EQ(run.status, 1);
    const std::vector<double> uploads = upload_times(read_whole_file(dir_ / "trace.txt"));
    ASSERT_GE(uploads.size(), 20u);
    // The script now ends (as a closed window) half-way through the error's 20-step fade.
    const double middle = uploads[uploads.size() - 10];
    const int last_wait = static_cast<int>(middle) - 2800;
    ASSERT_GT(last_wait, 0);
    write_file(dir_ / "script.txt", name_screen_lines + "wait " + std::to_string(last_wait) + "\n");
    fs::remove(dir_ / "trace.txt");
    fs::remove(dir_ / "ENGLISH.USR");  // the same new player again
    run = run_program(dir_, "", "PARLASO_SCRIPT=script.txt PARLASO_TRACE=trace.txt");
    const std::vector<double> cut = upload_times(read_whole_file(dir_ / "trace.txt"));
    ASSERT_FALSE(cut.empty());
    ASSERT_GT(cut.back(), uploads[uploads.size() - 20]) << "the script ended before the fade";
    ASSERT_LT(cut.back(), uploads.back()) << "the script ended after the fade";
    EXPECT_EQ(run.out, error_line(11, "Missing .PIC file."));
    EXPECT_EQ(run.status, 1);
    // The record made once the names were given; the fatal error adds nothing to it.
    const std::vector<uint8_t> usr = read_file_bytes((dir_ / "ENGLISH.USR").string());
    ASSERT_EQ(usr.size(), 668u);
    EXPECT_TRUE(std::all_of(usr.begin() + 80, usr.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Program, EachStartUpStepFailsWithItsOwnCodeAndTheFirstFailingStepWins) {
    struct Case {
        std::vector<const char*> remove;
        const char* env;
        int code;
        const char* message;
    } cases[] = {
        {{"ENGLISH.PHR"}, "PARLASO_MOUSE=0", 3, "Invalid .PHR file."},
        {{"TITLE.PCX"}, "PARLASO_MOUSE=0", 7, "Mouse driver not installed."},
        {{"TITLE.PCX", "SMALL.PLF"}, "", 18, "Error with TITLE.PCX"},
        {{"BIG.PLF", "HOUSE.SCE"}, "", 9, "Can't find font file."},
        {{"HOUSE.SCE", "PLNAME.PCX"}, "", 19, "Unable to load House section."},
        {{"PLNAME.PCX"}, "", 18, "Error with TITLE.PCX"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        write_fixture_course(dir_.string(), standard_fixture_options());
        for (const char* name : c.remove) fs::remove(dir_ / name);
        write_file(dir_ / "script.txt", "wait 20000\n");
        ProgramRun run = run_program(dir_, "", std::string("PARLASO_SCRIPT=script.txt ") + c.env);
        EXPECT_EQ(run.out, error_line(c.code, c.message)) << c.remove[0];
        EXPECT_EQ(run.status, 1) << c.remove[0];
        EXPECT_FALSE(fs::exists(dir_ / "ENGLISH.USR")) << c.remove[0];
    }
}

// A trace that cannot be written is said, and the run goes on.
TEST_F(Program, ATraceThatCannotBeWrittenIsSaid) {
    language_files();
    ProgramRun run = run_program(dir_, "", "PARLASO_TRACE=/dev/full");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(read_whole_file(dir_ / "stderr.txt").find("trace cannot be written"),
              std::string::npos);
}

// Standard output a pipe that nobody reads: the credits cannot be written, but the program
// still ends by itself and says why the progress was not saved.
TEST_F(Program, AClosedStandardOutputLosesNeitherTheMessageNorTheStatus) {
    write_fixture_course(dir_.string(), standard_fixture_options());
    fs::create_directories(dir_ / "ENGLISH.USR");  // a save that fails
    write_file(dir_ / "script.txt", name_screen_lines + "wait 3000\n");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ::close(ends[0]);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 1);
        const int err = ::open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        setenv("PARLASO_VIDEO", "headless", 1);
        setenv("PARLASO_SCRIPT", "script.txt", 1);
        execl(PARLASO_BINARY, PARLASO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(read_whole_file(dir_ / "stderr.txt").find("ENGLISH.USR"), std::string::npos);
}

// The DOS text stays on the screen as it was; a line of standard error names the file that is
// to blame and what was wrong with it (code 18 names TITLE.PCX for every picture).
TEST_F(Program, FatalErrorsOnDamagedFilesNameTheFileOnStandardError) {
    struct Case {
        const char* file;
        std::string contents;  // what the file is made to hold
        bool names_given;      // the error comes once the player has been named
        int code;
        const char* message;
        const char* names;  // the start of the line on standard error
    } cases[] = {
        {"PLNAME.PCX", "cut", false, 18, "Error with TITLE.PCX", "Parlaso: PLNAME.PCX: it is cut"},
        {"TITLE.PCX", "cut", false, 18, "Error with TITLE.PCX", "Parlaso: TITLE.PCX: it is cut"},
        {"PL.CFG", "HELLO\r\n", false, 1, "Invalid Configuration File", "Parlaso: PL.CFG: "},
        {"ENGLISH.LNG", "\r\n", false, 13, "Couldn't load the requested language file.",
         "Parlaso: ENGLISH.LNG: it holds no letters"},
        {"SMALL.PLF", "not a font at all", false, 10, "Bad Magic in font file.",
         "Parlaso: SMALL.PLF: "},
        {"HOUSE.SCE", "damaged", false, 19, "Unable to load House section.",
         "Parlaso: HOUSE.SCE: its nodes break"},
        {"HOUSE.ENG", "999|The attic\r\n", false, 14, "Invalid scene found in module file.",
         "Parlaso: HOUSE.ENG: line 1 is for node 999"},
        {"SCENE1.PIC", "no magic here", true, 12, "Bad Magic in .PIC file.",
         "Parlaso: SCENE1.PIC: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(dir_);
        write_fixture_course(dir_.string(), standard_fixture_options());
        ASSERT_TRUE(fs::exists(dir_ / c.file));
        write_file(dir_ / c.file, c.contents);
        write_file(dir_ / "script.txt", (c.names_given ? name_screen_lines : "") + "wait 20000\n");
        ProgramRun run = run_program(dir_, "", "PARLASO_SCRIPT=script.txt");
        EXPECT_EQ(run.out, error_line(c.code, c.message));
        EXPECT_EQ(run.status, 1);
        std::string err = read_whole_file(dir_ / "stderr.txt");
        EXPECT_EQ(err.rfind(c.names, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}
