// The report after a real run: the program plays two scenes of the bundled course headless
// (one all right, one with an answer wrong twice), and the report shows that player with the
// run's totals and the scene that was done.
#include "report/report.h"

#include "play/course_walker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Path of the built course. It is only read from here, and the test's own files go under
// PARLASO_TEST_TMP.
std::string bundled_course() {
    return std::string(PARLASO_BUILD_DIR) + "/course";
}

// Runs the program in a folder of links to the course's files.
int play(const fs::path& dir, const std::string& script) {
    // Clears what an earlier run left, because create_symlink throws when the link's name is
    // already taken.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(bundled_course())) {
        std::string ext = entry.path().extension().string();
        // A player file is not linked, so the run starts without players and the file it writes is
        // a new one in this folder, not the course's own through a link.
        if (ext != ".USR" && ext != ".usr")
            fs::create_symlink(entry.path(), dir / entry.path().filename());
    }
    std::ofstream(dir / "script.txt") << script;
    // The assignments after && set the variables for the program alone. If cd fails the program is
    // not started and the status is not 0.
    std::string command = "cd '" + dir.string() +
                          "' && PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt '" +
                          PARLASO_BINARY + "' ENGLISH > /dev/null 2>&1";
    // The raw status from the shell. It is 0 only when both the cd and the program succeeded.
    return std::system(command.c_str());
}

TEST(PlayedCourse, ReportShowsTheRunsTotalsAndTheSceneDone) {
    // GTEST_FAIL leaves the test at once, so an unbuilt course is reported as a failure and not as
    // a skip.
    if (!fs::exists(bundled_course() + "/PL.CFG") || std::string(PARLASO_BINARY).empty())
        GTEST_FAIL() << "the bundled course or the program is not built";
    WalkCourse course = read_walk_course(bundled_course(), "ENGLISH");
    ASSERT_TRUE(course.problems.empty()) << course.problems.front();
    std::vector<WalkVisit> scenes = all_picture_scenes(course);
    ASSERT_GE(scenes.size(), 2u);
    WalkOptions options;
    options.first_name = "ROSA";
    options.second_name = "KLEIN";
    options.boy_name = "TIM";
    options.girl_name = "EVA";
    WalkVisit done = scenes[1], not_done = scenes[2];
    // The list of runs is replaced, not added to: each scene is played exactly once, which the
    // checks on times_finished below rely on.
    done.runs = {SceneTreatment::all_right};
    not_done.runs = {SceneTreatment::wrong_twice};
    options.visits = {done, not_done};
    // The plan starts from an empty record, matching a folder without a player file. Its expected
    // totals are then the totals of this one run.
    WalkPlan plan = plan_walk(course, options, PlayerRecord{});
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front();

    fs::path dir = fs::path(PARLASO_TEST_TMP) / "played_course";
    ASSERT_EQ(play(dir, plan.script), 0);
    std::ifstream in(dir / "ENGLISH.USR", std::ios::binary);
    // The braces stand for the end-of-stream iterator. The extra parentheses around the first
    // argument keep the line from being read as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Exactly one record: one player was entered and nothing follows it.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(PLAYER_RECORD_SIZE));

    CourseOutline outline = read_course_outline(dir.string(), "ENGLISH");
    Report report = build_report(outline, "ENGLISH", bytes);
    ASSERT_EQ(report.players.size(), 1u);
    const PlayerReport& p = report.players[0];
    EXPECT_EQ(p.first_name, "ROSA");
    EXPECT_EQ(p.boy_name, "TIM");
    EXPECT_EQ(p.girl_name, "EVA");
    EXPECT_EQ(p.items_presented, plan.expected.items_presented);
    EXPECT_EQ(p.items_correct, plan.expected.items_correct);
    // The two totals could agree with the plan and still be equal. This makes sure that the wrong
    // answers really lowered the count of right ones.
    EXPECT_LT(p.items_correct, p.items_presented);  // the answer wrong twice counts
    bool saw_done = false, saw_not_done = false;
    for (size_t m = 0; m < outline.modules.size(); ++m) {
        for (size_t s = 0; s < outline.modules[m].scenes.size(); ++s) {
            const SceneLine& line = outline.modules[m].scenes[s];
            const SceneResult& r = p.scenes[m][s];
            // A visit names its scene by module index and scene number, while the outline is
            // walked by position, so both have to match.
            bool is_done = static_cast<int>(m) == done.module && line.number == done.number;
            bool is_not_done =
                static_cast<int>(m) == not_done.module && line.number == not_done.number;
            if (is_done) {
                saw_done = true;
                EXPECT_TRUE(r.done) << line.title;
                // Finishing and being done are separate: both played scenes were finished once,
                // but only the one with right answers is done.
                EXPECT_EQ(r.times_finished, 1);
            } else if (is_not_done) {
                saw_not_done = true;
                EXPECT_FALSE(r.done) << line.title;
                EXPECT_EQ(r.times_finished, 1);
            } else {
                // A scene outside the plan must show no play at all, which catches progress shown
                // against the wrong scene.
                EXPECT_EQ(r.times_finished, 0) << line.title;
            }
        }
    }
    // Without these two checks the loop would pass even if neither played scene were in the
    // outline.
    EXPECT_TRUE(saw_done);
    EXPECT_TRUE(saw_not_done);
    std::string html = render_html(outline, report);
    EXPECT_NE(html.find("ROSA KLEIN"), std::string::npos);
    // The page writes the right answers as a count followed by a percentage in brackets, so the
    // count is looked for with its opening bracket.
    EXPECT_NE(html.find(std::to_string(p.items_correct) + " ("), std::string::npos);
}

}  // namespace
