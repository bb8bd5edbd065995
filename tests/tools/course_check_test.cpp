// SPDX-License-Identifier: GPL-3.0-or-later
// parlaso-course check as a course author runs it: on the bundled course as built it plays
// every language through; on a copy with one answer that the language cannot type it fails,
// naming the module text file and the scene, and the other languages still pass.

#include "support/fixture_course.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

ShellRun run_check(const std::string& course) {
    std::string command = std::string("'") + PARLASO_COURSE_TOOL + "' check '" + course +
                          "' --program '" + PARLASO_BINARY + "' 2>&1";
    return run_shell(command);
}

const char* const kLanguages[] = {"DEUTSCH", "ENGLISH", "ESPANOL", "FRANCAIS"};

// The language's line: "STEM: N scenes played (I items), C of S map spots clicked, ...: VERDICT".
std::smatch summary(const std::string& out, const std::string& stem) {
    std::smatch m;
    std::regex line(
        "(^|\n)" + stem +
        R"(: (\d+) scenes played \((\d+) items\), (\d+) of (\d+) map spots clicked, left from the world map: (\S+))");
    std::regex_search(out, m, line);
    return m;
}

TEST(CourseCheck, TheBundledCoursePlaysThroughInEveryLanguage) {
    ASSERT_TRUE(fs::exists(fs::path(PARLASO_COURSE_DIR) / "PL.CFG"))
        << "the bundled course is not built";
    ShellRun run = run_check(PARLASO_COURSE_DIR);
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* stem : kLanguages) {
        std::smatch m = summary(run.out, stem);
        ASSERT_FALSE(m.empty()) << stem << " is not reported:\n" << run.out;
        EXPECT_GT(std::stoi(m[2]), 0) << stem;
        EXPECT_GT(std::stoi(m[3]), std::stoi(m[2])) << stem << ": more items than scenes";
        EXPECT_GT(std::stoi(m[5]), 0) << stem;
        EXPECT_EQ(m[4], m[5]) << stem << ": every map spot clicked";
        EXPECT_EQ(m[6], "passed") << stem;
    }
}

// The first picture scene's line of HOUSE.ENG gets "#" in its first answer: its title.
std::string damage_first_answer(const fs::path& text_file) {
    std::ifstream in(text_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::istringstream lines(text);
    std::string line, out, title;
    while (std::getline(lines, line)) {
        size_t first = line.find(','),
               second = first == std::string::npos ? first : line.find(',', first + 1);
        if (title.empty() && second != std::string::npos && second + 1 < line.size() &&
            line[second + 1] != ',') {
            title = line.substr(first + 1, second - first - 1);
            line.insert(second + 2, "#");
        }
        out += line + "\n";
    }
    std::ofstream(text_file, std::ios::binary) << out;
    return title;
}

TEST(CourseCheck, AnAnswerTheLettersCannotTypeFailsNamingTheFileAndTheScene) {
    ASSERT_TRUE(fs::exists(fs::path(PARLASO_COURSE_DIR) / "PL.CFG"))
        << "the bundled course is not built";
    const fs::path copy = fs::path(PARLASO_TEST_TMP) / "damaged_course";
    fs::remove_all(copy);
    fs::create_directories(copy.parent_path());
    fs::copy(PARLASO_COURSE_DIR, copy, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(copy))
        if (entry.path().extension() == ".USR") fs::remove(entry.path());
    const std::string title = damage_first_answer(copy / "HOUSE.ENG");
    ASSERT_FALSE(title.empty());

    ShellRun run = run_check(copy.string());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("ENGLISH: HOUSE.ENG: scene "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(\"" + title + "\") item 1: the answer"), std::string::npos) << run.out;
    for (const char* stem : kLanguages) {
        std::smatch m = summary(run.out, stem);
        ASSERT_FALSE(m.empty()) << stem << " is not reported:\n" << run.out;
        EXPECT_EQ(m[6], std::string(stem) == "ENGLISH" ? "FAILED" : "passed") << stem;
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(copy);
}

// As the course guide shows it, from a folder of the author's: the tool of a build tree finds the
// program one folder up, and a relative RUN_DIR keeps the runs there.
TEST(CourseCheck, InABuildTreeWithARelativeRunFolder) {
    const fs::path dir = fs::path(PARLASO_TEST_TMP) / "relative_check";
    fs::remove_all(dir);
    write_fixture_course((dir / "course").string(), standard_fixture_options());
    ShellRun run = run_shell("cd '" + dir.string() + "' && '" + PARLASO_COURSE_TOOL +
                             "' check course --keep runs 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("ENGLISH: 1 scenes played (2 items), 1 of 1 map spots clicked, left "
                           "from the world map: passed"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(dir / "runs" / "ENGLISH")) << "the runs are kept";
}

}  // namespace
