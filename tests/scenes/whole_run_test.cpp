// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of the program on the fixture course: the name screen, the player file, the
// first node for a new and for a returning player, and the way out.
#include "scene_harness.h"

#include "content/completion_mark.h"

#include <cstdlib>

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string trace;
};

RunResult run_program(const fs::path& dir, const std::string& script, const std::string& name) {
    RunResult r;
    const std::string binary = PARLASO_BINARY;
    if (binary.empty() || !fs::exists(binary)) return r;
    write_file_bytes((dir / (name + ".script")).string(),
                     std::vector<uint8_t>(script.begin(), script.end()));
    fs::remove(dir / (name + ".trace"));
    const std::string command = "cd '" + dir.string() +
                                "' && PARLASO_VIDEO=headless PARLASO_SCRIPT='" + name +
                                ".script' PARLASO_SHOTS=. PARLASO_TRACE='" + name + ".trace' '" +
                                binary + "' > '" + name + ".out' 2> '" + name + ".err'";
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_whole_file(dir / (name + ".out"));
    r.trace = read_whole_file(dir / (name + ".trace"));
    return r;
}

std::string name_screen(const std::string& first, const std::string& second) {
    return "wait 2500\ntype " + first + "\nkey enter\nwait 300\ntype " + second + "\nkey enter\n";
}

// On the world map: the leave box, then yes; the closing animation plays.
const char* const leave = "wait 3000\nclick 300 30\nwait 2000\ntype y\nwait 5000\n";

std::string field(const std::vector<uint8_t>& file, size_t record, size_t at) {
    return std::string(reinterpret_cast<const char*>(file.data()) + record * 668 + at);
}

int32_t number(const std::vector<uint8_t>& file, size_t record, size_t at) {
    const uint8_t* p = file.data() + record * 668 + at;
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

TEST(WholeRun, NewPlayerReturningPlayerAndASecondPlayer) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
        GTEST_FAIL() << "the program is not built";
    const fs::path dir = fresh_folder("whole_run");
    write_fixture_course(dir.string(), standard_fixture_options());
    const fs::path usr = dir / "ENGLISH.USR";

    // A new player starts at house_start: the picture scene, answered all right.
    const std::string scene = "wait 4000\ntype cup\nkey enter\nwait 4000\ntype apple\nkey enter\n"
                              "wait 4000\nkey space\nwait 3000\nshot map\n";
    RunResult first = run_program(dir, name_screen("anna", "smith") + scene + leave, "first");
    EXPECT_EQ(first.status, 0);
    std::vector<uint8_t> file = read_file_bytes(usr.string());
    ASSERT_EQ(file.size(), 668u);
    EXPECT_EQ(field(file, 0, 0), "ANNA");
    EXPECT_EQ(field(file, 0, 40), "SMITH");
    EXPECT_EQ(number(file, 0, 160), 2);
    EXPECT_EQ(number(file, 0, 164), 2);
    EXPECT_EQ(file[168 + 2], 0x81);
    EXPECT_GE(count_lines_with(first.trace, " frame "), 5)
        << "the reward and the closing animation";
    EXPECT_EQ(first.out.rfind("┌", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("│                PARLASO is available in other languages"),
              std::string::npos);
    EXPECT_EQ(count_lines_with(first.out, "│"), 18);

    // The same names again: the world map comes first. The scene is replayed with two wrong
    // answers, and the window is closed on the world map: the record is saved all the same.
    const std::string replay = "wait 3000\nshot returning\nclick 80 130\n"
                               "wait 6000\ntype dog\nkey enter\nwait 7000\ntype cat\nkey enter\n"
                               "wait 13000\nkey space\nwait 3000\ntype apple\nkey enter\n"
                               "wait 4000\nkey space\nwait 3000\n";
    RunResult again = run_program(dir, name_screen("Anna", "Smith") + replay, "again");
    EXPECT_EQ(again.status, 0);
    const auto map = read_rgb_png_or_empty(dir / "returning.png");
    const std::vector<uint8_t> map_palette = dac_exact_palette(7);
    EXPECT_EQ(pixel(map, 200, 100),
              (std::array<uint8_t, 3>{map_palette[24], map_palette[25], map_palette[26]}))
        << "the world map's picture";
    const std::array<uint8_t, 3> mark_colour =
        interface_colour_rgb(completion_mark_colour(CourseOptions()));
    bool done_mark = false;  // "%" after the 49-pixel label drawn at kit (40, 142)
    for (int y = 199 - 149; y <= 199 - 142; ++y)
        for (int x = 89; x < 96; ++x) done_mark = done_mark || pixel(map, x, y) == mark_colour;
    EXPECT_TRUE(done_mark) << "the saved progress marks the scene as done";
    EXPECT_EQ(count_lines_with(again.trace, " frame "), 0) << "no reward, no closing animation";
    EXPECT_NE(again.out.find("PARLASO is available"), std::string::npos) << "credits all the same";
    file = read_file_bytes(usr.string());
    ASSERT_EQ(file.size(), 668u) << "rewritten in place";
    EXPECT_EQ(number(file, 0, 160), 4);
    EXPECT_EQ(number(file, 0, 164), 3);
    EXPECT_EQ(file[168 + 2], 0x02) << "count 2, no longer complete";

    // A second player is appended; the first player's record stays as it was.
    RunResult second =
        run_program(dir, name_screen("ben", "jones") + "wait 4000\nkey esc\n" + leave, "second");
    EXPECT_EQ(second.status, 0);
    const std::vector<uint8_t> both = read_file_bytes(usr.string());
    ASSERT_EQ(both.size(), 1336u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), both.begin()));
    EXPECT_EQ(field(both, 1, 0), "BEN");
    EXPECT_EQ(field(both, 1, 40), "JONES");
    EXPECT_EQ(number(both, 1, 160), 0) << "Esc leaves the totals alone";
    EXPECT_EQ(both[668 + 168 + 2], 0);
}

}  // namespace
