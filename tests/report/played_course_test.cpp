// SPDX-License-Identifier: GPL-3.0-or-later
// The report after a real run: the program plays two scenes of the bundled course headless
// (one all right, one with an answer wrong twice), and the report shows that player with the
// run's totals and the scene that was done.
#include "report/report.h"

#include "play/course_walker.h"
#include "report/report_command.h"
#include "support/chromium.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Path of the built course. It is only read from here, and the test's own files go under
// PARLASO_TEST_TMP.
std::string bundled_course() {
    return std::string(PARLASO_BUILD_DIR) + "/course";
}

// Runs the program in a folder of links to the course's files.
int play(const fs::path& dir, const std::string& script) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(bundled_course())) {
        std::string ext = entry.path().extension().string();
        if (ext != ".USR" && ext != ".usr" && ext != ".ANS" && ext != ".ans")
            fs::create_symlink(entry.path(), dir / entry.path().filename());
    }
    std::ofstream(dir / "script.txt") << script;
    std::string command = "cd '" + dir.string() +
                          "' && PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt '" +
                          PARLASO_BINARY + "' ENGLISH > /dev/null 2>&1";
    return std::system(command.c_str());
}

// ROSA KLEIN plays scenes 1 and 2 of the course's picture scenes, one run each, as told.
WalkOptions two_scenes(const WalkCourse& course, SceneTreatment first, SceneTreatment second) {
    std::vector<WalkVisit> scenes = all_picture_scenes(course);
    WalkOptions options;
    options.first_name = "ROSA";
    options.second_name = "KLEIN";
    options.boy_name = "TIM";
    options.girl_name = "EVA";
    if (scenes.size() < 3) return options;
    scenes[1].runs = {first};
    scenes[2].runs = {second};
    options.visits = {scenes[1], scenes[2]};
    return options;
}

TEST(PlayedCourse, ReportShowsTheRunsTotalsAndTheSceneDone) {
    if (!fs::exists(bundled_course() + "/PL.CFG") || std::string(PARLASO_BINARY).empty())
        GTEST_FAIL() << "the bundled course or the program is not built";
    WalkCourse course = read_walk_course(bundled_course(), "ENGLISH");
    ASSERT_TRUE(course.problems.empty()) << course.problems.front();
    ASSERT_GE(all_picture_scenes(course).size(), 3u);
    WalkOptions options =
        two_scenes(course, SceneTreatment::all_right, SceneTreatment::wrong_twice);
    const WalkVisit done = options.visits[0], not_done = options.visits[1];
    WalkPlan plan = plan_walk(course, options, PlayerRecord{});
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front();

    fs::path dir = fs::path(PARLASO_TEST_TMP) / "played_course";
    ASSERT_EQ(play(dir, plan.script), 0);
    std::ifstream in(dir / "ENGLISH.USR", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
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
    EXPECT_LT(p.items_correct, p.items_presented);  // the answer wrong twice counts
    bool saw_done = false, saw_not_done = false;
    for (size_t m = 0; m < outline.modules.size(); ++m) {
        for (size_t s = 0; s < outline.modules[m].scenes.size(); ++s) {
            const SceneLine& line = outline.modules[m].scenes[s];
            const SceneResult& r = p.scenes[m][s];
            bool is_done = static_cast<int>(m) == done.module && line.number == done.number;
            bool is_not_done =
                static_cast<int>(m) == not_done.module && line.number == not_done.number;
            if (is_done) {
                saw_done = true;
                EXPECT_TRUE(r.done) << line.title;
                EXPECT_EQ(r.times_finished, 1);
            } else if (is_not_done) {
                saw_not_done = true;
                EXPECT_FALSE(r.done) << line.title;
                EXPECT_EQ(r.times_finished, 1);
            } else {
                EXPECT_EQ(r.times_finished, 0) << line.title;
            }
        }
    }
    EXPECT_TRUE(saw_done);
    EXPECT_TRUE(saw_not_done);
    std::string html = render_html(outline, report);
    EXPECT_NE(html.find("ROSA KLEIN"), std::string::npos);
    EXPECT_NE(html.find(std::to_string(p.items_correct) + " ("), std::string::npos);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The items the plan gets wrong twice or gives away with "pl", as (visit, item from 1), read
// from the plan's route: a scene's line ends with how it is played, its items' lines follow.
std::set<std::pair<int, int>> missed_in_route(const std::vector<std::string>& route) {
    std::set<std::pair<int, int>> missed;
    int visit = -1;
    for (const std::string& line : route) {
        if (ends_with(line, ": wrong twice") || ends_with(line, ": wrong once") ||
            ends_with(line, ": all right"))
            ++visit;
        if (line.rfind("  item ", 0) != 0 || visit < 0) continue;
        if (ends_with(line, "(wrong again)") || ends_with(line, "(pl)"))
            missed.insert({visit, std::stoi(line.substr(7))});
    }
    return missed;
}

// Two scenes of the bundled course: one with an answer wrong twice, one with an answer wrong
// once and then right, and answers given away with "pl" among the right ones. The journal the
// run writes gives a practice sheet of exactly the words missed or given away, and Chromium
// prints it on one A4 page of its own.
TEST(PlayedCourse, TheJournalGivesAOnePageSheetOfTheMissedWords) {
    if (!fs::exists(bundled_course() + "/PL.CFG") || std::string(PARLASO_BINARY).empty())
        GTEST_FAIL() << "the bundled course or the program is not built";
    const std::string browser = chromium();
    if (browser.empty()) GTEST_FAIL() << "no chromium";
    WalkCourse course = read_walk_course(bundled_course(), "ENGLISH");
    ASSERT_TRUE(course.problems.empty()) << course.problems.front();
    ASSERT_GE(all_picture_scenes(course).size(), 3u);
    WalkOptions options =
        two_scenes(course, SceneTreatment::wrong_twice, SceneTreatment::wrong_once);
    WalkPlan plan = plan_walk(course, options, PlayerRecord{});
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front();
    const std::set<std::pair<int, int>> missed = missed_in_route(plan.route);
    std::string route;
    for (const std::string& line : plan.route) route += line + "\n";
    ASSERT_GE(missed.size(), 2u) << "the plan must miss a word and give one away\n" << route;

    const fs::path dir = fs::path(PARLASO_TEST_TMP) / "played_journal";
    ASSERT_EQ(play(dir, plan.script), 0);
    ASSERT_TRUE(fs::exists(dir / "ENGLISH.ANS"));
    const std::string html_path = (dir / "r.html").string();
    ASSERT_EQ(std::system((report_command() + " ENGLISH '" + dir.string() + "' --output '" +
                           html_path + "'")
                              .c_str()),
              0);

    CourseOutline outline = read_course_outline(dir.string(), "ENGLISH");
    Report report =
        build_report(outline, {{(dir / "ENGLISH.USR").string(), slurp(dir / "ENGLISH.USR"),
                                journal_beside((dir / "ENGLISH.USR").string())}});
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    ASSERT_EQ(report.players.size(), 1u);
    const PlayerReport& p = report.players[0];
    ASSERT_TRUE(p.journal);
    std::set<std::pair<int, int>> practised;
    std::set<std::string> missed_words;
    for (const auto& [key, scene] : p.answers) {
        const SceneLine& line = outline.modules[key.first].scenes[key.second];
        int visit = -1;
        for (int v = 0; v < 2; ++v)
            if (options.visits[v].module == key.first && options.visits[v].number == line.number)
                visit = v;
        EXPECT_GE(visit, 0) << "answers of a scene not played: " << line.title;
        for (size_t item = 0; item < scene.words.size(); ++item)
            if (scene.words[item].to_practise) {
                practised.insert({visit, static_cast<int>(item) + 1});
                missed_words.insert(line.words[item].word);
            }
    }
    EXPECT_EQ(practised, missed) << route;

    // The printed sheet: its own page, the last, holding the missed words and no others.
    const std::string html = slurp(html_path);
    const std::string sheet = html.substr(html.find("<section class=\"sheet\">"));
    size_t labelled = 0;
    for (size_t at = 0; (at = sheet.find("aria-label=\"", at)) != std::string::npos; ++labelled) {
        at += 12;
        const std::string word = sheet.substr(at, sheet.find('"', at) - at);
        EXPECT_TRUE(missed_words.count(word)) << word;
    }
    EXPECT_EQ(labelled, missed.size());
    ASSERT_EQ(std::system((browser + chromium_flags(dir.string()) +
                           " --no-pdf-header-footer --print-to-pdf=" + dir.string() +
                           "/r.pdf file://" + html_path + " >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(
        std::system(("pdfinfo " + dir.string() + "/r.pdf > " + dir.string() + "/info.txt").c_str()),
        0);
    const std::string info = slurp(dir / "info.txt");
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos)
        << "the child's page, then the sheet on one page\n"
        << info;
}

}  // namespace
