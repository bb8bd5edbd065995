// Whole runs of the program over a whole course: a new player names themselves and the family,
// plays every picture scene of every module (answers typed, alternatives, "pl", the family's
// names, wrong answers, a scene left with Esc and one with Tab) and leaves from the world map;
// then the same player comes back and replays two scenes. The course walker plans each run and
// says what the player file must hold afterwards, byte for byte, and what the screenshots taken
// on the way must show.
#include "play/course_walker.h"
#include "whole_course_support.h"

#include "platform/codepage.h"
#include "play/course_check.h"
#include "support/fixture_course.h"

#include <gtest/gtest.h>

#include <cctype>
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
    bool through_resource_path;  // the course given as the resource path, run from elsewhere
};

// Names with the letters of each language, accented ones included, so that the capitals of
// the name screen come from the language's own letters.
const Player players[] = {
    {"ENGLISH", "Lena", "Park", "Tom", "Amy", false},
    {"FRANCAIS", "Chloé", "Dupré", "Léo", "Zoé", false},
    {"DEUTSCH", "Jörg", "Müller", "Jürgen", "Käthe", true},
    {"ESPANOL", "Nuria", "Peña", "Iñaki", "Lucía", false},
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

    RunFolder folder = run_folder(folder_name, course_dir);
    folder.run_with_resource_path(p.through_resource_path);
    if (p.through_resource_path)
        pass_language = true;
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
    EXPECT_GT(run.exit_ms, 0);
    EXPECT_LT(run.exit_ms, static_cast<double>(plan.virtual_ms))
        << "the program ends after the yes to the leave question, before the script does";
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
    // The names typed in small letters find the same record: the name screen keeps capitals.
    for (std::string* name : {&again.first_name, &again.second_name})
        for (char& ch : *name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    again.visits = returning_visits(course, scenes, first.visits);
    again.shot_prefix = "b";
    WalkPlan replay = plan_walk(course, again, saved);
    ASSERT_TRUE(replay.problems.empty()) << joined(replay.problems);
    ASSERT_EQ(replay.scenes_finished, 2);
    // What the replay is for: a completed scene loses its completion and counts one run more.
    bool lost_completion = false;
    for (int i = 0; i < PLAYER_PROGRESS_BYTES; ++i)
        if (i % 50 != 0 && (saved.progress[i] & 0x80) && !(replay.expected.progress[i] & 0x80) &&
            (replay.expected.progress[i] & 0x7F) == (saved.progress[i] & 0x7F) + 1)
            lost_completion = true;
    EXPECT_TRUE(lost_completion) << "the plan replays a completed scene with a wrong item";
    folder.keep_text("second.route", joined(replay.route));
    RunOutcome second = folder.run(replay.script, "second", pass_language ? p.stem : "");
    ASSERT_FALSE(second.timed_out) << "the program hung; route:\n" << joined(replay.route);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_LT(second.exit_ms, static_cast<double>(replay.virtual_ms)) << "left with the yes";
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

// The bundled course in its default language when it is built, else the small course.
struct CourseChoice {
    std::string dir;
    Player player;
};

CourseChoice some_course()
{
    if (bundled_course_built()) {
        std::string stem = default_language(bundled_course());
        for (const Player& p : players)
            if (stem == p.stem)
                return {bundled_course(), p};
    }
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    write_small_course(dir);
    return {dir, Player{"ENGLISH", "Anna", "Smith", "Bob", "Eve", false}};
}

WalkPlan plan_first_run(const WalkCourse& course, const Player& p)
{
    WalkOptions o;
    o.first_name = p.first;
    o.second_name = p.second;
    o.boy_name = p.boy;
    o.girl_name = p.girl;
    o.visits = varied_visits(course, all_picture_scenes(course));
    o.shot_prefix = "a";
    return plan_walk(course, o, PlayerRecord{});
}

// The window closed while the program waits for the player, at moments spread over the whole
// walk: the record is saved as it stands then, nothing done is lost and nothing is counted twice.
TEST(WholeCourse, ClosingTheWindowAnywhereKeepsWhatWasDone)
{
    if (!program_built())
        GTEST_FAIL() << "the program is not built";
    CourseChoice choice = some_course();
    WalkCourse course = read_walk_course(choice.dir, choice.player.stem);
    ASSERT_TRUE(course.problems.empty()) << joined(course.problems);
    WalkPlan plan = plan_first_run(course, choice.player);
    ASSERT_TRUE(plan.problems.empty()) << joined(plan.problems);
    ASSERT_GE(plan.snapshots.size(), 10u);
    RunFolder folder = run_folder("closed", choice.dir);
    const size_t cuts = 14;
    for (size_t k = 0; k < cuts; ++k) {
        const WalkSnapshot& s = plan.snapshots[k * (plan.snapshots.size() - 1) / (cuts - 1)];
        SCOPED_TRACE("closed at: " + s.where);
        folder.remove_player_file(choice.player.stem);
        RunOutcome run = folder.run(s.script, "cut" + std::to_string(k), "");
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<uint8_t> file = folder.player_file(choice.player.stem);
        std::string difference = describe_record_difference(record_bytes(s.record), file);
        EXPECT_TRUE(difference.empty()) << difference;
    }
    if (!::testing::Test::HasFailure())
        folder.remove();
}

// With the DOS heap just large enough, the scenes run without their screen copies and the
// world map unloads modules to keep its reserve, loading them again when the player returns;
// the walk leaves the same record.
TEST(WholeCourse, ATightHeapLeavesTheSameRecord)
{
    if (!program_built())
        GTEST_FAIL() << "the program is not built";
    CourseChoice choice = some_course();
    WalkCourse course = read_walk_course(choice.dir, choice.player.stem);
    ASSERT_TRUE(course.problems.empty()) << joined(course.problems);
    WalkPlan plan = plan_first_run(course, choice.player);
    ASSERT_TRUE(plan.problems.empty()) << joined(plan.problems);
    RunFolder folder = run_folder("tight_heap", choice.dir);
    RunOutcome run = folder.run(plan.script, "tight", "", {{"PARLASO_HEAP_KB", "256"}});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::string difference =
        describe_record_difference(record_bytes(plan.expected), folder.player_file(choice.player.stem));
    EXPECT_TRUE(difference.empty()) << difference << "route:\n" << joined(plan.route);
    if (!::testing::Test::HasFailure())
        folder.remove();
}

// Started with -m, the program shows text as written and letter case counts in answers: the
// walker types the answers exactly, gives the right words in capitals as wrong answers, and
// the family's names stay as typed (no comparison turns them into capitals).
TEST(WholeCourse, MixedCaseSwitch)
{
    if (!program_built())
        GTEST_FAIL() << "the program is not built";
    CourseChoice choice = some_course();
    WalkCourse course = read_walk_course(choice.dir, choice.player.stem, true);
    ASSERT_TRUE(course.problems.empty()) << joined(course.problems);
    ASSERT_FALSE(course.upper_case);
    WalkPlan plan = plan_first_run(course, choice.player);
    ASSERT_TRUE(plan.problems.empty()) << joined(plan.problems);
    RunFolder folder = run_folder("mixed", choice.dir);
    folder.set_switches({"-m"});
    RunOutcome run = folder.run(plan.script, "mixed", choice.player.stem);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string difference =
        describe_record_difference(record_bytes(plan.expected), folder.player_file(choice.player.stem));
    EXPECT_TRUE(difference.empty()) << difference << "route:\n" << joined(plan.route);
    EXPECT_STREQ(plan.expected.boy_name, utf8_to_cp850(choice.player.boy).c_str());
    for (const ShotCheck& shot : plan.shots) {
        std::string why = check_shot(shot, folder.shot_path(shot.name));
        EXPECT_TRUE(why.empty()) << why;
    }
    if (!::testing::Test::HasFailure())
        folder.remove();
}

class BundledCourse : public ::testing::TestWithParam<Player> {};

TEST_P(BundledCourse, EveryScenePlayedThenThePlayerComesBack)
{
    if (!program_built())
        GTEST_FAIL() << "the program is not built";
    if (!bundled_course_built())
        GTEST_FAIL() << "the bundled course is not built (cmake --build . --target course)";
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
        GTEST_FAIL() << "the bundled course is not built (cmake --build . --target course)";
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
        GTEST_FAIL() << "the program is not built";
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course";
    write_small_course(dir);
    Player p{"ENGLISH", "Anna", "Smith", "Bob", "Eve", false};
    play_whole_course(dir, p, false, "small");
}

struct CheckOutcome {
    int status = -1;
    std::string out;
};

CheckOutcome check(const std::string& course_dir, const std::string& name)
{
    CheckOptions options;
    options.course_dir = course_dir;
    options.program = PARLASO_BINARY;
    options.work_dir = std::string(PARLASO_TEST_TMP) + "/" + name;
    fs::remove_all(options.work_dir);
    CheckOutcome outcome;
    FILE* out = std::tmpfile();
    if (!out)
        return outcome;
    outcome.status = check_course(options, out);
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        outcome.out.append(buffer, n);
    std::fclose(out);
    return outcome;
}

// The course author's check on a course unlike the bundled one, and on a copy whose house map
// has a spot that lies wholly under an earlier one: no click can choose it.
TEST(SmallCourse, CheckPlaysItThroughAndNamesASpotNoClickReaches)
{
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course_checked";
    write_small_course(dir);
    CheckOutcome good = check(dir, "check_small");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("ENGLISH: 5 scenes played (10 items), 6 of 6 map spots clicked"), std::string::npos)
        << good.out;

    write_file_bytes(dir + "/HMAP.NAV", make_nav({{0, 50, 150, 40, 100, 120, 160},
                                                  {1, 60, 150, 50, 110, 100, 150},
                                                  {-1, 0, 0, 200, 20, 300, 60}},
                                                 9));
    CheckOutcome bad = check(dir, "check_hidden_spot");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("ENGLISH: HMAP.NAV: spot 2 (target 1) cannot be clicked"), std::string::npos)
        << bad.out;
    EXPECT_NE(bad.out.find("ENGLISH: HOUSE.ENG: scene TOYS (\"Toys\") was not finished"), std::string::npos)
        << bad.out;
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

// The shared fixture course with three scenes in a chain: each scene leads to the next, the last
// one back to the one before, so the walk passes scenes already played with Tab and Esc.
TEST(FixtureCourse, ChainedScenesPlayedThenThePlayerComesBack)
{
    if (!program_built())
        GTEST_FAIL() << "the program is not built";
    std::string dir = std::string(PARLASO_TEST_TMP) + "/chained_fixture";
    fs::remove_all(dir);
    FixtureCourseOptions options = standard_fixture_options();
    options.chain_scenes = true;
    FixtureScene second = options.scenes[0];
    second.name = "SCENE2";
    second.title = "Garden";
    second.items[0].strings = {"a rose", "flower", "bloom"};
    second.background = false;
    FixtureScene third = options.scenes[0];
    third.name = "SCENE3";
    third.title = "Shed";
    third.items = {third.items[1]};
    options.scenes.push_back(second);
    options.scenes.push_back(third);
    write_fixture_course(dir, options);
    Player p{"ENGLISH", "Kim", "Lee", "Sam", "Ivy", false};
    play_whole_course(dir, p, false, "chained");
}

}  // namespace
