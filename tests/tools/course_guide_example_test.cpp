// SPDX-License-Identifier: GPL-3.0-or-later
// The course guide's worked example, taken from the guide itself: the course builds, and a new
// player plays the fruit bowl, clicks "More" and comes back to the world map, then leaves.

#include "mini_course.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The guide's example section is cut out of the Markdown, its indented blocks are written out as
// course sources beside generated pictures, and the course tool builds them into a sibling folder.
// One test then runs the program on that folder with a scripted player and judges the run by its
// output, trace, screenshots and player record. The other spoils one answer before building and
// compares the error text with the guide. Editing the guide's headings, lead-in lines or
// indentation can therefore fail these tests.
std::string worked_example() {
    std::string guide = read_whole_file(std::string(PARLASO_SOURCE_DIR) + "/docs/course-guide.md");
    size_t start = guide.find("## A worked example");
    EXPECT_NE(start, std::string::npos) << "the course guide has no worked example";
    // A subheading such as "### Pictures" does not end the section, because its third character is
    // not a space.
    size_t end = guide.find("\n## ", start);
    return guide.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The indented block that follows the line naming the file.
std::string block_after(const std::string& text, const std::string& heading) {
    // The match may lie in the middle of a line; what remains of that line is read and dropped
    // before the block is looked for.
    size_t at = text.find(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    std::istringstream in(text.substr(at));
    std::string line, block;
    std::getline(in, line);
    bool started = false;
    while (std::getline(in, line)) {
        bool code = line.rfind("    ", 0) == 0;
        if (code) {
            block += line.substr(4) + "\n";
            started = true;
        } else if (!line.empty() && started) {
            break;
        } else if (line.empty() && started) {
            // A blank line may lie inside a block, so it is kept. Those after the last code line
            // are trimmed below: "a\n\n\n" becomes "a\n".
            block += "\n";
        }
    }
    while (block.size() > 1 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
    return block;
}

// The module as the guide gives it, with the one-line link nodes its text asks for.
std::string house_module(const std::string& example) {
    std::string house = block_after(example, "`fruit/house.txt`:");
    // If the range cannot be read, these values fail the check below and leave the loop with
    // nothing to add.
    int first = 0, last = -1;
    size_t at = example.find("and `node ");
    EXPECT_NE(at, std::string::npos) << "the guide names no range of link nodes";
    // The numbers after L are read but not stored. "and `node 5 link L5` to `node 9 link L9`"
    // would give first 5 and last 9.
    if (at != std::string::npos)
        std::sscanf(example.c_str() + at, "and `node %d link L%*d` to `node %d link L%*d`", &first,
                    &last);
    EXPECT_LT(first, last) << "the guide names no range of link nodes";
    // Nodes the block already defines are not added twice. The space after the number keeps "node
    // 1 " from matching "node 12 ".
    for (int n = first; n <= last; ++n)
        if (house.find("node " + std::to_string(n) + " ") == std::string::npos)
            house += "\nnode " + std::to_string(n) + " link L" + std::to_string(n) + "\n";
    return house;
}

void write_example(const std::string& dir) {
    std::string example = worked_example();
    write_file(dir + "/course.txt", block_after(example, "`fruit/course.txt`:"));
    write_file(dir + "/house.txt", house_module(example));
    write_file(dir + "/english.txt", read_whole_file(std::string(PARLASO_SOURCE_DIR) +
                                                     "/courses/bundled/languages/english.txt"));
    for (const char* name : {"title.png", "world.png", "bowl.png"})
        write_test_png(dir + "/" + name, 320, 200, 0x0000FF, 0xFFFF00, false);
    write_test_png(dir + "/apple.png", 44, 44, 0xFF0000, 0x00FF00, true);
    write_test_png(dir + "/pear.png", 44, 44, 0x00FF00, 0xFFFF00, true);
    // The cheers pictures get a different second colour each, 0, 0x7F7F7F and 0xFEFEFE, while the
    // bye pictures are all alike.
    for (int k = 0; k < 3; ++k) {
        write_test_png(dir + "/bye/" + std::to_string(k) + ".png", 320, 200, 0x000000, 0xFF0000,
                       false);
        write_test_png(dir + "/cheers/" + std::to_string(k) + ".png", 320, 200, 0xFF00FF,
                       k * 0x7F7F7F, false);
    }
}

TEST(CourseGuideExample, BuildsAndPlaysThroughTheBowlAndMoreAndBack) {
    ASSERT_FALSE(std::string(PARLASO_BINARY).empty()) << "the program has not been built";
    std::string dir = scratch_dir("guide_example");
    write_example(dir + "/fruit");
    RunResult built = run_tool("build " + dir + "/fruit " + dir + "/fruit-course");
    ASSERT_EQ(built.status, 0) << built.err;

    // Both shots must fall on the world map, one before the click and one after it, since they are
    // compared byte for byte below.
    const char* script =
        "wait 3000\ntype ANNA\nkey enter\nwait 1000\ntype SMITH\nkey enter\n"
        "wait 5000\ntype apple\nkey enter\nwait 3000\ntype pear\nkey enter\nwait 6000\n"
        "key space\nwait 8000\nshot world-before\n"
        "click 230 135\nwait 8000\nshot world-after\n"
        "key esc\nwait 2000\ntype y\nwait 10000\n";
    write_file(dir + "/script.txt", script);
    // Bounded: a course that spins would otherwise never end.
    std::string command = "cd " + dir +
                          "/fruit-course && PARLASO_VIDEO=headless PARLASO_SCRIPT=../script.txt "
                          "PARLASO_SHOTS=.. PARLASO_TRACE=../trace.txt timeout 60 " +
                          std::string(PARLASO_BINARY) + " >../stdout.txt 2>../stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // When the time runs out, timeout exits with 124, so a hung course fails here.
    ASSERT_EQ(WEXITSTATUS(status), 0) << read_whole_file(dir + "/stderr.txt");
    EXPECT_NE(read_whole_file(dir + "/stdout.txt").find("PARLASO is available in other languages"),
              std::string::npos)
        << "the player did not leave through the question";

    // "More" played its animation between the two looks at the world map, which are the same.
    std::string trace = read_whole_file(dir + "/trace.txt");
    // Only the trace between the two shots counts, so frames of an earlier animation cannot
    // satisfy the check.
    size_t before = trace.find("shot world-before"), after = trace.find("shot world-after");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(trace.substr(before, after - before).find(" frame 2"), std::string::npos);
    std::string first = read_whole_file(dir + "/world-before.png"),
                second = read_whole_file(dir + "/world-after.png");
    // Two empty reads would compare equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "after More the world map is not shown again";

    std::string record = read_whole_file(dir + "/fruit-course/ENGLISH.USR");
    // The exact size also makes the index below, 171, valid.
    ASSERT_EQ(record.size(), 668u);
    // Without the cast, a signed char holding 0x81 would compare as -127.
    EXPECT_EQ(uint8_t(record[168 + 3]), 0x81) << "the bowl is not done";
}

// The mistake the guide shows is reported word for word as it says.
TEST(CourseGuideExample, TheMistakeItShowsIsReportedAsShown) {
    std::string example = worked_example();
    std::string dir = scratch_dir("guide_mistake");
    write_example(dir + "/fruit");
    ASSERT_TRUE(
        replace_in_file(dir + "/fruit/house.txt", "ENGLISH a pear", "ENGLISH a pear | 2pears"));
    RunResult built = run_tool("build " + dir + "/fruit " + dir + "/fruit-course");
    EXPECT_EQ(built.status, 1);
    // The whole error output must match, down to the single newline that ends the block.
    EXPECT_EQ(built.err, block_after(example, "stops the build:"));
    // A refused build must leave no output folder behind.
    EXPECT_FALSE(fs::exists(dir + "/fruit-course"));
}

}  // namespace
