// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C while the program runs neither stops it nor prints anything.
#include "support/fixture_course.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(Break, CtrlCIsIgnoredWhileTheProgramRuns) {
    fs::path dir = fs::path(PARLASO_TEST_TMP) / "break";
    fs::remove_all(dir);
    write_fixture_course(dir.string(), standard_fixture_options());
    // The names, then the first scene waits for its player far longer than the test takes;
    // the test ends the run itself.
    std::ofstream script(dir / "script.txt");
    script << "settle\ntype ANNA\nkey enter\nsettle\ntype BERG\nkey enter\nsettle\n";
    for (int i = 0; i < 1000; ++i) script << "wait 100000000\n";
    script.close();
    ProcessOptions options;
    options.folder = dir.string();
    options.environment = {{"PARLASO_TRACE", "trace.txt"}};
    ProgramProcess program(options);
    ASSERT_TRUE(wait_for_trace((dir / "trace.txt").string(), " settled after", 3, [&] {
        return program.running();
    })) << "the program did not come to its first scene";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(program.running()) << "the program ended at Ctrl-C " << i;
        program.send(SIGINT);
    }
    // A Ctrl-C not ignored would end the program before the termination is seen, which ends
    // the run as a closed window does.
    ASSERT_TRUE(program.running()) << "the program ended at Ctrl-C";
    program.send(SIGTERM);
    ProcessResult result = program.wait(60000);
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // It went on to the normal end: the player was saved and the credits were written.
    EXPECT_EQ(fs::file_size(dir / "ENGLISH.USR"), 668u);
    EXPECT_NE(result.out.find("PARLASO"), std::string::npos);
}
