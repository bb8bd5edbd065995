// The built program, run headless in a scratch folder.
#include "frame_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {
// The status stays -1 when the program could not be started or did not exit normally, which no
// expected status equals.
struct ProgramRun {
    std::string out;
    int status = -1;
};

ProgramRun run_program(const fs::path& dir, const std::string& arguments, const std::string& env = "")
{
    // The shell enters the scratch folder first, so relative names in `env` and the program's own
    // files belong there. Standard error goes into a file, which keeps `out` to standard output.
    // `arguments` is not quoted here, so a caller has to quote what the shell would change, as in
    // "'?'".
    std::string command = "cd '" + dir.string() + "' && PARLASO_VIDEO=headless " + env + " '" +
                          PARLASO_BINARY + "' " + arguments + " 2>stderr.txt";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    // Read to the end of the output before closing, because pclose() shuts the pipe and a program
    // still writing would lose its reader.
    run.out = read_stream(pipe);
    int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

class Program : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so no test needs to ask for the
        // program itself.
        if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
            GTEST_SKIP() << "the program has not been built";
        dir_ = scratch_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Not part of SetUp(): some tests want the empty folder, where the missing configuration stops
    // the run early with status 1.
    void language_files()
    {
        write_file(dir_ / "PL.CFG", "ENGLISH UPPER\r\n");
        write_file(dir_ / "ENGLISH.LNG", "abc ABC\r\n");
        write_file(dir_ / "ENGLISH.PHR", "*\r\n*\r\nHello\r\n");
    }
    fs::path dir_;
};

// The usage text is kept in two parts because the line about an unknown switch is printed between
// them.
const std::string usage_head = "Parlaso\n==========\n\n !!! CHEAT !!!\n\nVersion 3.06\n\n";
const std::string usage_tail =
    "Useage:\n"
    "  PARLAS <-?mu> <langauge> <resource_path>\n\n"
    "where language specifies the file stem of the required\n"
    "language file e.g. ENGLISH\n"
    "and resource_path specifies the full path to extra\n"
    "files that PARLAS can use e.g. additional modules.\n"
    "Allowed switches :\n"
    "  -?   this message.\n"
    "  -u   upper case.\n"
    "  -m   mixed case.\n";

std::string error_line(int code, const std::string& message)
{
    return "\nError " + std::to_string(code) + " - " + message + "\n";
}
}  // namespace

TEST_F(Program, UsageTextEndsWithStatusZero)
{
    language_files();
    // In "-mx" the m is accepted and the x reported, in the case it was typed. Three plain words
    // are more than the language and the resource path, which brings the usage text without naming
    // a switch. The status is 0 in each case.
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

TEST_F(Program, CaseSwitchesDoNotShowTheUsageText)
{
    // Without PL.CFG the run stops at the configuration, after the command line was accepted.
    for (const char* arguments : {"-M", "-um", "ENGLISH -u"}) {
        ProgramRun run = run_program(dir_, arguments);
        EXPECT_EQ(run.out, error_line(1, "Invalid Configuration File")) << arguments;
        EXPECT_EQ(run.status, 1) << arguments;
    }
}

TEST_F(Program, LanguageDataErrorsArePrintedWithStatusOne)
{
    // A null `remove` or `cfg` leaves that file as language_files() wrote it. The 100 KB heap is
    // below the 163840 bytes that the memory check asks for, so it gives error 24 with sound
    // files.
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
        {nullptr, nullptr, "PARLASO_HEAP_KB=100", error_line(24, "Not enough free memory to run Parlaso!")},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, so a configuration changed in an earlier case does
        // not stay.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        language_files();
        if (c.remove)
            fs::remove(dir_ / c.remove);
        if (c.cfg)
            write_file(dir_ / "PL.CFG", c.cfg);
        ProgramRun run = run_program(dir_, "", c.env);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 1);
    }
}

TEST_F(Program, TraceEndsWithTheExitStatus)
{
    ProgramRun run = run_program(dir_, "", "PARLASO_TRACE=trace.txt");
    EXPECT_EQ(run.status, 1);
    std::string trace = read_whole_file(dir_ / "trace.txt");
    ASSERT_FALSE(trace.empty());
    // Takes the last line. The search starts before the final line feed, which would otherwise be
    // the one found. If the trace has a single line nothing is found, and npos + 1 wraps to 0, so
    // the whole trace is taken.
    std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    EXPECT_NE(last.find(" exit 1\n"), std::string::npos) << trace;
}

TEST_F(Program, CommandLineNamesTheLanguageAndTheResourcePath)
{
    language_files();
    // A stem longer than nine characters is cut: ENGLISHLO.LNG is read, ENGLISHLO.PHR missing.
    write_file(dir_ / "ENGLISHLO.LNG", "abc ABC\r\n");
    // Sound ENGLISH files lie in the same folder, so error 3 also shows that the name is cut to
    // nine letters and not shortened further to one that would load.
    ProgramRun run = run_program(dir_, "ENGLISHLONGER");
    EXPECT_EQ(run.out, error_line(3, "Invalid .PHR file."));
    EXPECT_EQ(run.status, 1);

    // The phrase file is found in the resource path (given as an absolute path), so the run
    // gets past the language data.
    write_file(dir_ / "extra" / "englishlo.phr", "*\n*\nHi\n");
    write_file(dir_ / "script.txt", "wait 1000\n");
    // The phrase file is in lower case and in the extra folder only. Moving from error 3 to error
    // 18 is the proof that it was found.
    run = run_program(dir_, "ENGLISHLONGER '" + (dir_ / "extra").string() + "'",
                      "PARLASO_SCRIPT=script.txt");
    // The display start is next, and this folder has no title picture.
    EXPECT_EQ(run.out, error_line(18, "Error with TITLE.PCX"));
    EXPECT_EQ(run.status, 1);
}
