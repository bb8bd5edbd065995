// Whole runs of the program over a whole course: a new player names themselves and the family,
// plays every picture scene of every module (answers typed, alternatives, "pl", the family's
// names, wrong answers, a scene left with Esc and one with Tab) and leaves from the world map;
// then the same player comes back and replays two scenes. The play-through engine of the course
// tool plans and plays each run and says whether the player file holds afterwards, byte for
// byte, and the screenshots taken on the way show what they must.
#include "whole_course_support.h"

#include "platform/codepage.h"
#include "platform/machine.h"
#include "play/course_check.h"
#include "play/walk_run.h"
#include "rules/course_rules.h"
#include "support/fixture_course.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool program_built() {
    return !std::string(PARLASO_BINARY).empty() && fs::exists(PARLASO_BINARY);
}

std::string bundled_course() {
    return std::string(PARLASO_BUILD_DIR) + "/course";
}

bool bundled_course_built() {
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
    {"ITALIANO", "Niccolò", "Cantù", "Mattia", "Noemì", false},
    {"PORTUGUES", "Conceição", "Simões", "João", "Inês", false},
    {"NEDERLAND", "Daniël", "Rijkaard", "Joël", "Noëlle", true},
    {"SVENSKA", "Åsa", "Öberg", "Måns", "Märta", false},
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
}

// The screenshot checks tell a wrong screen from a right one: each kind, changed so that it
// expects something else, fails on the same screenshot.
void expect_checks_can_fail(const WalkPlan& plan, const RunFolder& folder) {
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

WalkOptions player_walk(const Player& p) {
    WalkOptions o;
    o.first_name = p.first;
    o.second_name = p.second;
    o.boy_name = p.boy;
    o.girl_name = p.girl;
    o.shot_prefix = "a";
    return o;
}

// Plays the whole course as a new player, then comes back; every expectation comes from the
// engine's plans.
void play_whole_course(const std::string& course_dir, const Player& p, bool pass_language,
                       const std::string& folder_name) {
    WalkCourse course = read_walk_course(course_dir, p.stem);
    ASSERT_TRUE(course.problems.empty()) << "the course's data:\n" << joined(course.problems);
    std::vector<WalkVisit> scenes = all_picture_scenes(course);
    ASSERT_GE(scenes.size(), 1u) << "a course without picture scenes tests nothing";

    RunFolder folder = run_folder(folder_name, course_dir);
    folder.run_with_resource_path(p.through_resource_path);
    const std::string language = pass_language || p.through_resource_path ? p.stem : "";
    WalkOptions first = player_walk(p);
    first.visits = varied_visits(scenes);
    WalkResult a = play_walk(folder, course, first, PlayerRecord{}, {"first", language, {}});
    ASSERT_TRUE(a.failures.empty()) << joined(a.failures) << "route:\n" << joined(a.plan.route);
    ASSERT_GE(a.plan.scenes_finished, static_cast<int>(scenes.size()));
    ASSERT_GT(a.plan.expected.items_presented, 0);
    EXPECT_NE(a.run.out.find("PARLASO"), std::string::npos) << "the credits are shown";
    expect_checks_can_fail(a.plan, folder);

    // The same player again: the world map comes first, with the saved marks. One complete
    // scene is replayed with an item wrong twice, the scene that was left incomplete is
    // replayed all right.
    WalkOptions again = first;
    again.returning = true;
    // The names typed in small letters find the same record: the name screen keeps capitals.
    for (std::string* name : {&again.first_name, &again.second_name})
        for (char& ch : *name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    again.visits = returning_visits(scenes, first.visits);
    again.shot_prefix = "b";
    WalkResult b = play_walk(folder, course, again, a.saved, {"second", language, {}});
    ASSERT_TRUE(b.failures.empty()) << joined(b.failures) << "route:\n" << joined(b.plan.route);
    ASSERT_EQ(b.plan.scenes_finished, 2);
    // What the replay is for: a completed scene loses its completion and counts one run more.
    bool lost_completion = false;
    for (int i = 0; i < PLAYER_PROGRESS_BYTES; ++i)
        if (i % (PLAYER_PROGRESS_BYTES / MODULE_COUNT) != 0 &&
            (a.saved.progress[i] & PROGRESS_DONE) && !(b.saved.progress[i] & PROGRESS_DONE) &&
            (b.saved.progress[i] & PROGRESS_COUNT_MASK) ==
                (a.saved.progress[i] & PROGRESS_COUNT_MASK) + 1)
            lost_completion = true;
    EXPECT_TRUE(lost_completion) << "the plan replays a completed scene with a wrong item";
    EXPECT_GT(b.saved.items_presented, a.saved.items_presented);
    if (!::testing::Test::HasFailure() && !std::getenv("WHOLE_COURSE_KEEP")) folder.remove();
}

// The bundled course in its default language when it is built, else the small course.
struct CourseChoice {
    std::string dir;
    Player player;
};

CourseChoice some_course() {
    if (bundled_course_built()) {
        std::string stem = default_language(bundled_course());
        for (const Player& p : players)
            if (stem == p.stem) return {bundled_course(), p};
    }
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    write_small_course(dir);
    return {dir, Player{"ENGLISH", "Anna", "Smith", "Bob", "Eve", false}};
}

WalkPlan plan_first_run(const WalkCourse& course, const Player& p) {
    WalkOptions o = player_walk(p);
    o.visits = varied_visits(all_picture_scenes(course));
    return plan_walk(course, o, PlayerRecord{});
}

// The first walk of a new player over some course, the program started as `how` says.
void expect_first_walk(const CourseChoice& choice, bool mixed_switch, RunFolder& folder,
                       const WalkStart& how) {
    WalkCourse course = read_walk_course(choice.dir, choice.player.stem, mixed_switch);
    ASSERT_TRUE(course.problems.empty()) << joined(course.problems);
    WalkOptions o = player_walk(choice.player);
    o.visits = varied_visits(all_picture_scenes(course));
    WalkResult r = play_walk(folder, course, o, PlayerRecord{}, how);
    EXPECT_TRUE(r.failures.empty()) << joined(r.failures) << "route:\n" << joined(r.plan.route);
    if (mixed_switch) {
        EXPECT_FALSE(course.upper_case);
        EXPECT_STREQ(r.plan.expected.boy_name, utf8_to_cp850(choice.player.boy).c_str());
    }
}

// The window closed while the program waits for the player, at moments spread over the whole
// walk: the record is saved as it stands then, nothing done is lost and nothing is counted twice.
TEST(WholeCourse, ClosingTheWindowAnywhereKeepsWhatWasDone) {
    if (!program_built()) GTEST_FAIL() << "the program is not built";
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
        std::string difference = record_failure(s.record, file);
        EXPECT_TRUE(difference.empty()) << difference;
    }
    if (!::testing::Test::HasFailure()) folder.remove();
}

// The first walk of a new player with the program started otherwise: with the DOS heap just
// large enough, the scenes run without their screen copies and the world map unloads modules
// to keep its reserve, loading them again when the player returns; with -m, the program shows
// text as written and letter case counts in answers: the walker types the answers exactly,
// gives the right words in capitals as wrong answers, and the family's names stay as typed (no
// comparison turns them into capitals). Each walk leaves the record it leads to.
TEST(WholeCourse, ATightHeapAndTheMixedCaseSwitch) {
    if (!program_built()) GTEST_FAIL() << "the program is not built";
    CourseChoice choice = some_course();
    struct Start {
        const char* folder;
        bool mixed_switch;
        WalkStart how;
    };
    const Start starts[] = {
        {"tight_heap", false, {"tight", "", {{"PARLASO_HEAP_KB", "256"}}}},
        {"mixed", true, {"mixed", choice.player.stem, {}}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.folder);
        RunFolder folder = run_folder(start.folder, choice.dir);
        if (start.mixed_switch) folder.set_switches({"-m"});
        expect_first_walk(choice, start.mixed_switch, folder, start.how);
        if (!::testing::Test::HasFailure()) folder.remove();
    }
}

class BundledCourse : public ::testing::TestWithParam<Player> {};

TEST_P(BundledCourse, EveryScenePlayedThenThePlayerComesBack) {
    if (!program_built()) GTEST_FAIL() << "the program is not built";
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

TEST(BundledCourse, HasItsFourLanguages) {
    if (!bundled_course_built())
        GTEST_FAIL() << "the bundled course is not built (cmake --build . --target course)";
    for (const Player& p : players) {
        WalkCourse course = read_walk_course(bundled_course(), p.stem);
        EXPECT_TRUE(course.problems.empty()) << p.stem << ":\n" << joined(course.problems);
        EXPECT_TRUE(course.layout_problems.empty()) << p.stem << ":\n"
                                                    << joined(course.layout_problems);
        for (int m = 0; m < 3; ++m)
            EXPECT_TRUE(course.modules[m].loaded) << p.stem << " module " << m;
    }
}

TEST(SmallCourse, EveryScenePlayedThenThePlayerComesBack) {
    if (!program_built()) GTEST_FAIL() << "the program is not built";
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course";
    write_small_course(dir);
    Player p{"ENGLISH", "Anna", "Smith", "Bob", "Eve", false};
    play_whole_course(dir, p, false, "small");
}

struct CheckOutcome {
    int status = -1;
    std::string out;
};

CheckOutcome check(const std::string& course_dir, const std::string& name) {
    CheckOptions options;
    options.course_dir = course_dir;
    options.program = PARLASO_BINARY;
    options.work_dir = std::string(PARLASO_TEST_TMP) + "/" + name;
    fs::remove_all(options.work_dir);
    CheckOutcome outcome;
    FILE* out = std::tmpfile();
    if (!out) return outcome;
    outcome.status = check_course(options, out);
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) outcome.out.append(buffer, n);
    std::fclose(out);
    return outcome;
}

// The course author's check on a course unlike the bundled one, and on a copy whose house map
// has a spot that lies wholly under an earlier one: no click can choose it. The check reads
// and plans with no machine: the only machines are those of the program it runs, in processes
// of their own.
TEST(SmallCourse, CheckPlaysItThroughAndNamesASpotNoClickReaches) {
    std::string dir = std::string(PARLASO_TEST_TMP) + "/small_course_checked";
    write_small_course(dir);
    ASSERT_EQ(Machine::machines_alive(), 0);
    const int made = Machine::machines_made();
    CheckOutcome good = check(dir, "check_small");
    EXPECT_EQ(Machine::machines_made(), made) << "the check made a machine of its own";
    EXPECT_EQ(Machine::machines_alive(), 0);
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("ENGLISH: 5 scenes played (10 items), 6 of 6 map spots clicked"),
              std::string::npos)
        << good.out;

    write_file_bytes(dir + "/HMAP.NAV", make_nav({{0, 50, 150, 40, 100, 120, 160},
                                                  {1, 60, 150, 50, 110, 100, 150},
                                                  {-1, 0, 0, 200, 20, 300, 60}},
                                                 9));
    CheckOutcome bad = check(dir, "check_hidden_spot");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("ENGLISH: HMAP.NAV: spot 2 (target 1) cannot be clicked"),
              std::string::npos)
        << bad.out;
    EXPECT_NE(bad.out.find("ENGLISH: HOUSE.ENG: scene TOYS (\"Toys\") was not finished"),
              std::string::npos)
        << bad.out;
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The engine's verdicts on runs that go wrong, from stand-ins for the program: each fault is
// named.
TEST(PlayWalk, NamesWhatARunGotWrong) {
    struct Case {
        const char* what;
        const char* program;  // a shell script run in place of the program
        std::vector<const char*> said;
    };
    const Case cases[] = {
        {"a program that fails",
         "echo broken >&2\nexit 3",
         {"the program ended with status 3: broken"}},
        {"a program that ends before the leave question",
         "exit 0",
         {"did not leave after the yes", "the program saved no player record"}},
        {"a record of nobody, no screenshots",
         "head -c 668 /dev/zero > ENGLISH.USR\necho '5.000 exit 0' >> \"$PARLASO_TRACE\"",
         {"first_name: expected \"ANNA\", got \"\"", "items_presented: expected", "no screenshot"}},
    };
    const std::string dir = std::string(PARLASO_TEST_TMP) + "/stand_in_course";
    write_small_course(dir);
    const Player p{"ENGLISH", "Anna", "Smith", "Bob", "Eve", false};
    WalkCourse course = read_walk_course(dir, p.stem);
    ASSERT_TRUE(course.problems.empty()) << joined(course.problems);
    WalkOptions walk = player_walk(p);
    walk.visits = all_picture_scenes(course);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = std::string(PARLASO_TEST_TMP) + "/stand_in.sh";
        std::ofstream(program) << "#!/bin/sh\n" << c.program << "\n";
        fs::permissions(program, fs::perms::owner_all);
        RunFolder folder(std::string(PARLASO_TEST_TMP) + "/stand_in", dir, program);
        WalkResult r = play_walk(folder, course, walk, PlayerRecord{}, {"walk", "", {}});
        std::string all = joined(r.failures);
        for (const char* part : c.said) EXPECT_NE(all.find(part), std::string::npos) << all;
        folder.remove();
    }
    fs::remove_all(dir);
}

// The shared fixture course with three scenes in a chain: each scene leads to the next, the last
// one back to the one before, so the walk passes scenes already played with Tab and Esc.
TEST(FixtureCourse, ChainedScenesPlayedThenThePlayerComesBack) {
    if (!program_built()) GTEST_FAIL() << "the program is not built";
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
