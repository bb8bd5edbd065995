// Ctrl-C while the program runs neither stops it nor prints anything.
#include "support/fixture_course.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Break, CtrlCIsIgnoredWhileTheProgramRuns) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY)) GTEST_FAIL();
    fs::path dir = fs::path(PARLASO_TEST_TMP) / "break";
    fs::remove_all(dir);
    write_fixture_course(dir.string(), standard_fixture_options());
    // Long enough in virtual time to last a while on the wall clock.
    std::ofstream(dir / "script.txt")
        << "wait 3000\ntype ANNA\nkey enter\nwait 300\ntype BERG\nkey enter\n"
           "wait 100000000\nwait 100000000\n";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("PARLASO_VIDEO", "headless", 1);
        setenv("PARLASO_SCRIPT", "script.txt", 1);
        if (!std::freopen("out.txt", "w", stdout)) _exit(127);
        execl(PARLASO_BINARY, PARLASO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int i = 0; i < 3; ++i) {
        kill(child, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    int still_running = waitpid(child, &status, WNOHANG);
    EXPECT_EQ(still_running, 0) << "the program ended at Ctrl-C";
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // It went on to the normal end: the player was saved and the credits were written.
    EXPECT_EQ(fs::file_size(dir / "ENGLISH.USR"), 668u);
    std::ifstream out(dir / "out.txt");
    std::string text((std::istreambuf_iterator<char>(out)), {});
    EXPECT_NE(text.find("PARLASO"), std::string::npos);
}
