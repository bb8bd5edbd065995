// SPDX-License-Identifier: GPL-3.0-or-later
// The built program, run headless over a small course of its own: the world map, a section
// map, the notice for a module that is not there, the leave question and a tight heap.
#include "content/completion_mark.h"
#include "display/palette.h"
#include "platform/screenshot.h"
#include "support/content_fixtures.h"
#include "support/fixture_course.h"
#include "support/scratch_files.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Kit coordinates of the hot spots on the course's world map.
const std::vector<NavSpec> world = {
    {0, 50, 185, 40, 165, 90, 190},     // Garden (HOUSE node 34)
    {1, 50, 155, 40, 135, 90, 160},     // Start (HOUSE node 2)
    {2, 120, 185, 110, 165, 160, 190},  // CITY
    {3, 200, 185, 190, 165, 250, 190},  // COUNTRY
    {6, 120, 155, 110, 135, 160, 160},  // MODULE3: not in the course
    {-1, 0, 0, 260, 0, 319, 40},        // leave
};
const std::vector<NavSpec> city_map = {
    {0, 60, 100, 50, 80, 100, 110},
    {1, 160, 100, 150, 80, 200, 110},
    {-1, 0, 0, 260, 0, 319, 40},
};
const std::vector<NavSpec> farm_map = {{0, 60, 100, 50, 80, 100, 110}};

constexpr uint8_t WORLD_COLOUR = 8, CITY_COLOUR = 9, FARM_COLOUR = 10;

void write_course(const fs::path& dir) {
    write_fixture_course(dir.string(), standard_fixture_options());
    // HOUSE of plain nodes: a new player starts at node 2, which leads back to the map.
    std::vector<SceneSpec> house = {{1, "WORLD", 1, 0, 0, {}}};
    for (uint16_t n = 2; n <= 34; ++n) house.push_back({n, "H", 6, 1, 0, {}});
    write_file_bytes((dir / "HOUSE.SCE").string(), scene_file_bytes(house));
    write_file((dir / "HOUSE.ENG").string(), "1,World\n2,Start\n34,Garden\n");
    write_file_bytes((dir / "WORLD.NAV").string(), nav_file_bytes(world, plain_pcx(WORLD_COLOUR)));
    // CITY: a section map over two plain nodes (complete); COUNTRY: a section map over a
    // picture scene never played (incomplete).
    write_file_bytes((dir / "CITY.SCE").string(), scene_file_bytes({{1, "CITYMAP", 4, 0, 0, {2, 3}},
                                                                    {2, "C", 6, 1, 0, {}},
                                                                    {3, "C", 6, 1, 0, {}}}));
    write_file((dir / "CITY.ENG").string(), "1,City\n2,Shop\n3,Park\n");
    write_file_bytes((dir / "CITYMAP.NAV").string(),
                     nav_file_bytes(city_map, plain_pcx(CITY_COLOUR)));
    write_file_bytes((dir / "COUNTRY.SCE").string(),
                     scene_file_bytes({{1, "FARMMAP", 4, 0, 0, {2}}, {2, "FARM", 3, 1, 0, {}}}));
    write_file((dir / "COUNTRY.ENG").string(), "1,Country\n2,Farm\n");
    write_file_bytes((dir / "FARMMAP.NAV").string(),
                     nav_file_bytes(farm_map, plain_pcx(FARM_COLOUR)));
}

std::string click(int x, int y) {
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

const std::string name_screen = "wait 3000\ntype ann\nkey enter\nwait 500\ntype smith\nkey enter\n";
const std::string settle = "wait 2000\n";

ShellRun run_program(const fs::path& dir, const std::string& script, const std::string& env = "") {
    write_file((dir / "script.txt").string(), script);
    std::string command = "cd '" + dir.string() +
                          "' && PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt " +
                          "PARLASO_SHOTS=. " + env + " '" + PARLASO_BINARY + "' 2>stderr.txt";
    return run_shell(command);
}

using Rgb = std::array<uint8_t, 3>;

struct Shot {
    std::vector<uint8_t> rgb;
    Rgb at(int x, int kit_y) const {
        size_t i = size_t((199 - kit_y) * 320 + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Whether the colour shows anywhere in the kit box.
    bool shows(Rgb colour, int x1, int y1, int x2, int y2) const {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
};

Rgb interface_rgb(uint8_t index) {
    const uint8_t* c = interface_colours[index - INTERFACE_FIRST_ENTRY];
    auto level = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
    return {level(c[0]), level(c[1]), level(c[2])};
}

// plain_pcx's palette reaches the screen exactly: index i is (i >> 2, (255 - i) >> 2, i >> 3)
// in the DAC's six bits.
Rgb picture_rgb(uint8_t index) {
    auto level = [](int v) { return uint8_t((v << 2) | (v >> 4)); };
    return {level(index >> 2), level((255 - index) >> 2), level(index >> 3)};
}

class ProgramRun : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
            GTEST_FAIL() << "the program has not been built";
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fresh_folder(std::string("run_") + info->name());
        write_course(dir);
    }

    Shot shot(const std::string& name) {
        Shot s;
        int w = 0, h = 0;
        EXPECT_TRUE(read_rgb_png((dir / (name + ".png")).string(), s.rgb, w, h)) << name;
        if (s.rgb.size() != 320u * 200u * 3u) s.rgb.assign(320u * 200u * 3u, 0);
        return s;
    }

    // A label at (x, y) of n characters of the 7-pixel small font: its text, and whether a
    // completion mark follows it.
    static bool label_shown(const Shot& s, const NavSpec& e, int n) {
        return s.shows(interface_rgb(COLOUR_WHITE), e.label_x, e.label_y - 8, e.label_x + 7 * n - 1,
                       e.label_y - 1);
    }
    static bool mark_shown(const Shot& s, const NavSpec& e, int n) {
        int x = e.label_x + 7 * n;
        return s.shows(interface_rgb(completion_mark_colour(CourseOptions())), x, e.label_y - 8,
                       x + 6, e.label_y - 1);
    }

    fs::path dir;
};

TEST_F(ProgramRun, WorldMapSectionMapNoticeAndLeaving) {
    std::string script = name_screen + settle + "shot map\n" + click(130, 175) + settle +
                         "shot city\n" +                                 // into CITY
                         "key esc\n" + settle +                          // back to the map
                         click(130, 145) + "wait 1000\nshot notice\n" +  // MODULE3: the notice
                         "wait 2500\nshot after_notice\n" + "key esc\n" + settle + "type n\n" +
                         settle +                                    // leave? no
                         "shot again\n" + click(300, 20) + settle +  // leave? yes
                         "type y\nwait 5000\n";
    ShellRun run = run_program(dir, script);
    EXPECT_EQ(run.status, 0) << run.out;

    Shot map = shot("map");
    EXPECT_EQ(map.at(300, 100), picture_rgb(WORLD_COLOUR));
    struct Label {
        const NavSpec& entry;
        int length;
        bool marked;
    } labels[] = {
        {world[0], 6, true}, {world[1], 5, true}, {world[2], 4, true}, {world[3], 7, false}};
    for (const Label& l : labels) {
        EXPECT_TRUE(label_shown(map, l.entry, l.length)) << l.entry.target;
        EXPECT_EQ(mark_shown(map, l.entry, l.length), l.marked) << l.entry.target;
    }
    EXPECT_FALSE(map.shows(interface_rgb(COLOUR_WHITE), 110, 135, 160, 160))
        << "no label for MODULE3";

    Shot city = shot("city");
    EXPECT_EQ(city.at(300, 100), picture_rgb(CITY_COLOUR));
    EXPECT_TRUE(label_shown(city, city_map[0], 4));
    EXPECT_TRUE(mark_shown(city, city_map[0], 4));
    EXPECT_TRUE(label_shown(city, city_map[1], 4));

    // "Message 49" and "Message 50" in the small font: w = 70 + 6, h = 2 * 8 + 8.
    Shot notice = shot("notice");
    EXPECT_EQ(notice.at(160 - 38, 100), interface_rgb(COLOUR_RED));
    EXPECT_EQ(notice.at(160 + 38, 100), interface_rgb(COLOUR_RED));
    EXPECT_EQ(notice.at(160, 100 - 12), interface_rgb(COLOUR_RED));
    EXPECT_TRUE(notice.shows(interface_rgb(COLOUR_WHITE), 125, 102, 195, 109));
    EXPECT_TRUE(notice.shows(interface_rgb(COLOUR_WHITE), 125, 92, 195, 99));
    Shot after = shot("after_notice");
    EXPECT_EQ(after.at(160 - 38, 100), picture_rgb(WORLD_COLOUR));

    Shot again = shot("again");
    EXPECT_EQ(again.at(300, 100), picture_rgb(WORLD_COLOUR));
    EXPECT_TRUE(label_shown(again, world[2], 4));

    EXPECT_TRUE(fs::exists(dir / "ENGLISH.USR")) << "the player was saved on leaving";
}

TEST_F(ProgramRun, WithATightHeapModulesAreLoadedAgainWhenChosen) {
    // 160 KiB is what the start-up memory check asks for: enough for the maps, too little for
    // the reserve of 14 blocks next to the fonts and a picture, so every visit to the map
    // unloads the modules other than the current one (CITY when COUNTRY is entered, COUNTRY
    // when CITY is entered again).
    std::string script =
        name_screen + settle + click(200, 175) + settle + "shot farm\n" +  // into COUNTRY
        "key esc\n" + settle + click(130, 175) + settle + "shot city\n" +  // CITY once more
        click(60, 90) + settle + "shot city_again\n" +                     // a child leads back
        "key esc\n" + settle + "shot map\n" + click(300, 20) + settle + "type y\nwait 5000\n";
    ShellRun run = run_program(dir, script, "PARLASO_HEAP_KB=160");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(shot("farm").at(300, 100), picture_rgb(FARM_COLOUR));
    Shot city = shot("city");
    EXPECT_EQ(city.at(300, 100), picture_rgb(CITY_COLOUR));
    EXPECT_TRUE(label_shown(city, city_map[1], 4));
    EXPECT_EQ(shot("city_again").at(300, 100), picture_rgb(CITY_COLOUR));
    Shot map = shot("map");
    EXPECT_EQ(map.at(300, 100), picture_rgb(WORLD_COLOUR));
    // COUNTRY's mark is what was learned while it was loaded: not complete.
    EXPECT_TRUE(label_shown(map, world[3], 7));
    EXPECT_FALSE(mark_shown(map, world[3], 7));
}

}  // namespace
