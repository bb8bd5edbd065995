// SPDX-License-Identifier: GPL-3.0-or-later
// The program's look on a small course in the DOS formats, and on the same course with an
// options file that chooses other interface colours and another colour for the done mark: the
// name screen with its keyboard, a picture scene's question and the world map, run by the
// program itself.
#include "scene_harness.h"

#include "formats/course_options.h"

#include <cstdlib>
#include <set>

namespace {

using Rgb = std::array<uint8_t, 3>;

// A colour in the DAC's 6-bit levels as a screenshot shows it.
Rgb shown(int red, int green, int blue) {
    return {expand_level(uint8_t(red)), expand_level(uint8_t(green)), expand_level(uint8_t(blue))};
}

std::set<Rgb> colours_of(const std::vector<uint8_t>& rgb) {
    std::set<Rgb> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
    return colours;
}

int run_program(const fs::path& dir, const std::string& script, const std::string& name) {
    write_file_bytes((dir / (name + ".script")).string(),
                     std::vector<uint8_t>(script.begin(), script.end()));
    const std::string command = "cd '" + dir.string() +
                                "' && PARLASO_VIDEO=headless PARLASO_SCRIPT='" + name +
                                ".script' PARLASO_SHOTS=. PARLASO_TRACE='" + name + ".trace' '" +
                                PARLASO_BINARY + "' > '" + name + ".out' 2> '" + name + ".err'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names, the scene answered all right (the first answer half typed for a shot), and the
// world map with the scene's done mark.
const char* const walk = "wait 2500\ntype anna\nsettle\nshot name\nkey enter\nwait 300\n"
                         "type smith\nkey enter\nwait 4000\ntype cu\nsettle\nshot item\n"
                         "type p\nkey enter\nwait 4000\ntype apple\nkey enter\nwait 4000\n"
                         "key space\nwait 3000\nshot map\n";

struct Look {
    Rgb red, yellow, green, dark_grey, white, key_face, mark;
};

}  // namespace

TEST(DosLook, InterfaceColoursAreTheProgramsOwnUnlessTheCourseChoosesOthers) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
        GTEST_FAIL() << "the program is not built";
    const Look dos = {shown(63, 0, 0),   shown(63, 63, 0),  shown(0, 63, 0), shown(24, 24, 24),
                      shown(63, 63, 63), shown(33, 33, 33), shown(63, 0, 0)};
    const Look chosen = {shown(63, 16, 16), shown(63, 63, 0),  shown(0, 63, 0), shown(8, 8, 8),
                         shown(63, 63, 63), shown(26, 26, 26), shown(0, 63, 0)};
    struct Case {
        const char* what;
        std::string options;  // the options file; none when empty
        Look look, other;
    } cases[] = {
        {"a course in the DOS formats", "", dos, chosen},
        {"a course that chooses its colours",
         "colour 224 63 16 16\ncolour 227 8 8 8\ncolour 239 26 26 26\ndone-mark 226\n", chosen,
         dos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir =
            fresh_folder(std::string("dos_look_") + (c.options.empty() ? "" : "x"));
        write_fixture_course(dir.string(), standard_fixture_options());
        if (!c.options.empty()) write_file(dir / COURSE_OPTIONS_FILE, c.options);
        EXPECT_EQ(run_program(dir, walk, "run"), 0);
        const Look& l = c.look;
        struct Shot {
            const char* name;
            std::vector<Rgb> shows;
        } shots[] = {
            // The messages, the typed name, the keyboard's ground, faces and labels.
            {"name", {l.red, l.green, l.dark_grey, l.key_face, l.yellow}},
            // The strip and the panel, their edges, the prompt and the typed answer.
            {"item", {l.dark_grey, l.yellow, l.green, l.red}},
            {"map", {l.white, l.mark}},
        };
        for (const Shot& s : shots) {
            const std::set<Rgb> colours =
                colours_of(read_rgb_png_or_empty(dir / (std::string(s.name) + ".png")));
            ASSERT_FALSE(colours.empty()) << s.name;
            for (const Rgb& want : s.shows) EXPECT_TRUE(colours.count(want)) << s.name;
            for (const Rgb& other : {c.other.red, c.other.dark_grey, c.other.key_face})
                EXPECT_FALSE(colours.count(other)) << s.name;
        }
        EXPECT_EQ(pixel(read_rgb_png_or_empty(dir / "item.png"), 2, 190), l.dark_grey);
    }
}

// A new player who closes the window once the names are given has a record with no family
// names and no progress: the next run with the same names meets the family, as a new player.
TEST(DosLook, APlayerWhoLeftBeforeTheFamilyMeetsItAgain) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
        GTEST_FAIL() << "the program is not built";
    const fs::path dir = fresh_folder("left_early");
    FixtureCourseOptions options = standard_fixture_options();
    options.family_at_start = true;
    write_fixture_course(dir.string(), options);
    const std::string names = "wait 2500\ntype anna\nkey enter\nwait 300\ntype smith\nkey enter\n";
    run_program(dir, names + "settle\n", "first");
    ASSERT_EQ(read_file_bytes((dir / "ENGLISH.USR").string()).size(), 668u);
    run_program(dir, names + "settle\n", "again");
    EXPECT_GT(count_lines_with(read_whole_file(dir / "again.trace"), " frame "), 0)
        << "the family's first animation plays";
}
