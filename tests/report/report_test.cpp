#include "report/report.h"

#include "profile/player_file.h"
#include "platform/screenshot.h"
#include "support/fixture_course.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct ReportFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = std::string(PARLASO_TEST_TMP) + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        FixtureCourseOptions options = standard_fixture_options();
        FixtureScene second = options.scenes[0];
        second.name = "SCENE2";
        second.title = "Garden";
        options.scenes.push_back(second);
        write_fixture_course(dir, options);
    }
};

// A stored record with the given names; the scene in HOUSE node `scene` has progress `byte`.
std::string record_bytes(const char* first, const char* second, const char* boy,
                         int32_t asked, int32_t right, int scene, uint8_t byte) {
    PlayerRecord r{};
    std::strncpy(r.first_name, first, PLAYER_NAME_SIZE - 1);
    std::strncpy(r.second_name, second, PLAYER_NAME_SIZE - 1);
    std::strncpy(r.boy_name, boy, PLAYER_NAME_SIZE - 1);
    r.items_presented = asked;
    r.items_correct = right;
    if (scene > 0) r.progress[scene] = byte;
    uint8_t raw[PLAYER_RECORD_SIZE];
    encode_player_record(r, raw);
    return std::string(reinterpret_cast<char*>(raw), PLAYER_RECORD_SIZE);
}

TEST_F(ReportFixture, OutlineHasTheSceneTitlesOfTheLanguage) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    ASSERT_TRUE(course.modules[0].loaded);
    ASSERT_EQ(course.modules[0].scenes.size(), 2u);
    EXPECT_EQ(course.modules[0].scenes[0].title, "Kitchen");
    EXPECT_EQ(course.modules[0].scenes[1].title, "Garden");
    EXPECT_FALSE(course.modules[1].loaded);  // the fixture has no CITY
}

TEST_F(ReportFixture, PlayersWithTotalsScenesAndCompleteModules) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    int kitchen = course.modules[0].scenes[0].number;
    int garden = course.modules[0].scenes[1].number;
    std::string file = record_bytes("Anna", "Berg", "Tom", 10, 8, kitchen, 0x80 | 2) +
                       record_bytes("Ben", "Cole", "", 3, 1, garden, 0x01);
    // Anna has done both scenes: HOUSE counts as complete for her.
    file[PLAYER_PROGRESS_AT + garden] = static_cast<char>(0x81);
    Report report = build_report(course, "ENGLISH", file);
    ASSERT_EQ(report.players.size(), 2u);
    EXPECT_TRUE(report.warnings.empty());
    const PlayerReport& anna = report.players[0];
    EXPECT_EQ(anna.boy_name, "Tom");
    EXPECT_EQ(anna.items_correct, 8);
    EXPECT_TRUE(anna.scenes[0][0].done);
    EXPECT_EQ(anna.scenes[0][0].times_finished, 2);
    EXPECT_EQ(anna.modules_complete, std::vector<std::string>{"HOUSE"});
    const PlayerReport& ben = report.players[1];
    EXPECT_FALSE(ben.scenes[0][1].done);
    EXPECT_EQ(ben.scenes[0][1].times_finished, 1);
    EXPECT_TRUE(ben.modules_complete.empty());

    std::string html = render_html(course, report);
    EXPECT_NE(html.find("<h2>Anna Berg</h2>"), std::string::npos);
    EXPECT_NE(html.find("8 (80 %)"), std::string::npos);
    EXPECT_NE(html.find("<td>Kitchen</td><td class=\"state\">done</td><td class=\"num\">2</td>"),
              std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing to fetch

    std::string csv = render_csv(course, report);
    EXPECT_NE(csv.find("Anna,Berg,Tom,,10,8,HOUSE,HOUSE," + std::to_string(kitchen) +
                       ",Kitchen,yes,2\r\n"),
              std::string::npos);
    EXPECT_NE(csv.find("Ben,Cole,,,3,1,,HOUSE," + std::to_string(garden) + ",Garden,no,1\r\n"),
              std::string::npos);
}

TEST_F(ReportFixture, CodePageTextIsEscapedUtf8) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    // "Zoë <3" and "=SUM(A1)" in code page 850.
    Report report = build_report(course, "ENGLISH",
                                 record_bytes("Zo\x89 <3", "=SUM(A1)", "J\x81rg", 0, 0, 0, 0));
    std::string html = render_html(course, report);
    EXPECT_NE(html.find("Zoë &lt;3"), std::string::npos);
    EXPECT_NE(html.find("Jürg"), std::string::npos);
    EXPECT_NE(html.find("Items right</dt><dd>0 (–)"), std::string::npos);
    std::string csv = render_csv(course, report);
    EXPECT_NE(csv.find("Zoë <3,'=SUM(A1)"), std::string::npos);  // no formula for a spreadsheet
}

TEST_F(ReportFixture, DamagedFileGivesWhatCanBeReadAndWarnings) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    std::string file = record_bytes("Anna", "Berg", "", 1, 1, 0, 0);
    // The second record's first name fills its field: no terminator.
    std::string second = record_bytes("x", "Cole", "", 0, 0, 0, 0);
    std::memset(&second[0], 'A', PLAYER_NAME_SIZE);
    file += second + std::string(300, '\x07');
    Report report = build_report(course, "ENGLISH", file);
    ASSERT_EQ(report.players.size(), 2u);
    EXPECT_EQ(report.players[1].first_name, std::string(PLAYER_NAME_SIZE, 'A'));
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_NE(report.warnings[0].find("Record 2"), std::string::npos);
    EXPECT_NE(report.warnings[1].find("300 bytes"), std::string::npos);
    EXPECT_NE(render_html(course, report).find("class=\"warning\""), std::string::npos);
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ReportFixture, CommandWritesHtmlAndCsvAndRefusesPathsAsLanguages) {
    write_file_bytes(dir + "/english.usr", {});
    std::string bytes = record_bytes("Anna", "Berg", "", 2, 1, 2, 0x81);
    std::ofstream(dir + "/english.usr", std::ios::binary) << bytes;
    std::string tool = PARLASO_REPORT_BINARY;
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --output " + dir + "/r.html"), 0);
    EXPECT_NE(slurp(dir + "/r.html").find("Anna Berg"), std::string::npos);
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --csv --output " + dir + "/r.csv"), 0);
    EXPECT_EQ(slurp(dir + "/r.csv").rfind("first_name,", 0), 0u);
    EXPECT_NE(run(tool + " ../ENGLISH " + dir + " 2>/dev/null"), 0);
    EXPECT_NE(run(tool + " FRANCAIS " + dir + " 2>/dev/null"), 0);  // no player file
}

// The page as a browser shows it: headless Chromium takes a screenshot, and the table's
// header cells (light blue) must be in the picture.
TEST_F(ReportFixture, ChromiumShowsTheTable) {
    const char* candidates[] = {"/usr/bin/chromium", "/usr/bin/chromium-browser"};
    std::string browser;
    for (const char* c : candidates)
        if (fs::exists(c)) browser = c;
    if (browser.empty()) GTEST_FAIL() << "no chromium";
    std::ofstream(dir + "/ENGLISH.USR", std::ios::binary)
        << record_bytes("Anna", "Berg", "Tom", 4, 3, 2, 0x81);
    std::string tool = PARLASO_REPORT_BINARY;
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --output " + dir + "/r.html"), 0);
    std::string shot = dir + "/r.png";
    std::string flags = " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" + dir +
                        "/profile --window-size=600,800 --screenshot=" + shot;
    if (geteuid() == 0) flags += " --no-sandbox";
    ASSERT_EQ(run(browser + flags + " file://" + dir + "/r.html >/dev/null 2>&1"), 0);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png(shot, rgb, w, h));
    int header_pixels = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] == 0xE8 && rgb[i + 1] == 0xEE && rgb[i + 2] == 0xFC) ++header_pixels;
    EXPECT_GT(header_pixels, 1000);
}

}  // namespace
