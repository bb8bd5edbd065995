// Whole runs of the program over a whole course: a new player names themselves and the family,
// plays every picture scene of every module (answers typed, alternatives, "pl", the family's
// names, wrong answers, a scene left with Esc and one with Tab) and leaves from the world map;
// then the same player comes back and replays two scenes. The course walker plans each run and
// says what the player file must hold afterwards, byte for byte, and what the screenshots taken
// on the way must show.
#include "support/course_walker.h"
#include "whole_course_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool program_built()
{
    return !std::string(PARLASO_BINARY).empty() && fs::exists(PARLASO_BINARY);
}

std::string bundled_course()
{
    return std::string(PARLASO_BUILD_DIR) + "/course";
}

bool bundled_course_built()
{
    return fs::exists(fs::path(bundled_course()) / "PL.CFG");
}

struct Player {
    const char* stem;
    const char* first;
    const char* second;
    const char* boy;
    const char* girl;
};

// Names with the letters of each language, accented ones included, so that the capitals of
// the name screen come from the language's own letters.
const Player players[] = {
    {"ENGLISH", "Lena", "Park", "Tom", "Amy"},
    {"FRANCAIS", "Chloé", "Dupré", "Léo", "Zoé"},
    {"DEUTSCH", "Jörg", "Müller", "Jürgen", "Käthe"},
    {"ESPANOL", "Nuria", "Peña", "Iñaki", "Lucía"},
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += "  " + l + "\n";
    return out;
}

// The screenshot checks tell a wrong screen from a right one: each kind, changed so that it
// expects something else, fails on the same screenshot.
void expect_checks_can_fail(const WalkPlan& plan, const RunFolder& folder)
{
    bool map = false, title = false, item = false, end = false;
    for (const ShotCheck& shot : plan.shots) {
        ShotCheck changed = shot;
        bool tried = false;
        if (shot.kind == ShotCheck::map && !map) {
            for (ShotCheck::Label& l : changed.labels)
                if (!l.covered && l.width > 0 && !tried) {
                    l.complete = !l.complete;
                    tried = map = true;
                }
        } else if (shot.kind == ShotCheck::title && !title) {
            changed.title_complete = !changed.title_complete;
            tried = title = true;
        } else if (shot.kind == ShotCheck::first_item && !item) {
            changed.item_width += 40;
            changed.item_height += 40;
            tried = item = true;
        } else if (shot.kind == ShotCheck::scene_end && !end) {
            changed.kind = ShotCheck::first_item;
            changed.item_width = 200;
            changed.item_height = 120;
            tried = end = true;
        }
        if (tried && check_shot(shot, folder.shot_path(shot.name)).empty()) {
            EXPECT_FALSE(check_shot(changed, folder.shot_path(shot.name)).empty())
                << shot.name << ": a check that cannot fail";
        }
    }
    EXPECT_TRUE(map && item && end) << "the plan takes screenshots of maps, items and scene ends";
}

// Plays the whole course as a new player, then comes back; every expectation comes from the
// walker's plans.
void play_whole_course(const std::string& course_dir, const Player& p, bool pass_language,
                       const std::string& folder_name)
{
    WalkCourse course = read_walk_course(course_dir, p.stem);
    ASSERT_TRUE(course.problems.empty()) << "the course's data:\n" << joined(course.problems);
    std::vector<WalkVisit> scenes = all_picture_scenes(course);
    ASSERT_GE(scenes.size(), 1u) << "a course without picture scenes tests nothing";

    RunFolder folder(folder_name, course_dir);
    WalkOptions first;
    first.first_name = p.first;
    first.second_name = p.second;
    first.boy_name = p.boy;
    first.girl_name = p.girl;
    first.visits = varied_visits(course, scenes);
    first.shot_prefix = "a";
    WalkPlan plan = plan_walk(course, first, PlayerRecord{});
    ASSERT_TRUE(plan.problems.empty()) << joined(plan.problems);
    ASSERT_GE(plan.scenes_finished, static_cast<int>(scenes.size()));
    ASSERT_GT(plan.expected.items_presented, 0);

    folder.keep_text("first.route", joined(plan.route));
    RunOutcome run = folder.run(plan.script, "first", pass_language ? p.stem : "");
    ASSERT_FALSE(run.timed_out) << "the program hung; route:\n" << joined(plan.route);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("PARLASO"), std::string::npos) << "the credits are shown";
    std::vector<uint8_t> file = folder.player_file(p.stem);
    std::vector<uint8_t> expected = record_bytes(plan.expected);
    EXPECT_EQ(file.size(), expected.size()) << "one record";
    std::string difference = describe_record_difference(expected, file);
    EXPECT_TRUE(difference.empty()) << difference << "route:\n" << joined(plan.route);
    for (const ShotCheck& shot : plan.shots) {
        std::string why = check_shot(shot, folder.shot_path(shot.name));
        EXPECT_TRUE(why.empty()) << why;
    }

    expect_checks_can_fail(plan, folder);

    // The same player again: the world map comes first, with the saved marks. One complete
    // scene is replayed with an item wrong twice, the scene that was left incomplete is
    // replayed all right.
    PlayerRecord saved{};
    if (file.size() >= PLAYER_RECORD_SIZE)
        decode_player_record(file.data(), saved);
    WalkOptions again = first;
    again.returning = true;
    again.visits = returning_visits(course, scenes, first.visits);
    again.shot_prefix = "b";
    WalkPlan replay = plan_walk(course, again, saved);
    ASSERT_TRUE(replay.problems.empty()) << joined(replay.problems);
    ASSERT_EQ(replay.scenes_finished, 2);
    folder.keep_text("second.route", joined(replay.route));
    RunOutcome second = folder.run(replay.script, "second", pass_language ? p.stem : "");
    ASSERT_FALSE(second.timed_out) << "the program hung; route:\n" << joined(replay.route);
    EXPECT_EQ(second.status, 0) << second.err;
    file = folder.player_file(p.stem);
    expected = record_bytes(replay.expected);
    EXPECT_EQ(file.size(), expected.size()) << "rewritten in place";
    difference = describe_record_difference(expected, file);
    EXPECT_TRUE(difference.empty()) << difference << "route:\n" << joined(replay.route);
    EXPECT_GT(replay.expected.items_presented, saved.items_presented);
    for (const ShotCheck& shot : replay.shots) {
        std::string why = check_shot(shot, folder.shot_path(shot.name));
        EXPECT_TRUE(why.empty()) << why;
    }
    if (!::testing::Test::HasFailure() && !std::getenv("WHOLE_COURSE_KEEP"))
        folder.remove();
}

class BundledCourse : public ::testing::TestWithParam<Player> {};

TEST_P(BundledCourse, EveryScenePlayedThenThePlayerComesBack)
{
    if (!program_built())
        GTEST_SKIP() << "the program is not built";
    if (!bundled_course_built())
        GTEST_SKIP() << "the bundled course is not built (cmake --build . --target course)";
    const Player& p = GetParam();
    // The default language is the one PL.CFG names; the others are given on the command line.
    bool is_default = default_language(bundled_course()) == p.stem;
    play_whole_course(bundled_course(), p, !is_default, std::string("bundled_") + p.stem);
}

INSTANTIATE_TEST_SUITE_P(Languages, BundledCourse, ::testing::ValuesIn(players),
                         [](const ::testing::TestParamInfo<Player>& info) {
                             return std::string(info.param.stem);
                         });

TEST(BundledCourse, HasItsFourLanguages)
{
    if (!bundled_course_built())
        GTEST_SKIP() << "the bundled course is not built (cmake --build . --target course)";
    for (const Player& p : players) {
        WalkCourse course = read_walk_course(bundled_course(), p.stem);
        EXPECT_TRUE(course.problems.empty()) << p.stem << ":\n" << joined(course.problems);
        EXPECT_TRUE(course.layout_problems.empty()) << p.stem << ":\n" << joined(course.layout_problems);
        for (int m = 0; m < 3; ++m)
            EXPECT_TRUE(course.modules[m].loaded) << p.stem << " module " << m;
    }
}

TEST(SmallCourse, EveryScenePlayedThenThePlayerComesBack)
{
    if (!program_built())
        GTEST_SKIP() << "the program is not built";
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course";
    write_small_course(dir);
    Player p{"ENGLISH", "Anna", "Smith", "Bob", "Eve"};
    play_whole_course(dir, p, false, "small");
}

}  // namespace
