// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/course_check.h"

#include "content/nodes.h"
#include "platform/codepage.h"
#include "play/course_walker.h"
#include "play/program_run.h"
#include "play/walk_run.h"
#include "profile/player_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stems of the course's .LNG files, in any case, sorted.
std::vector<std::string> languages(const std::string& dir) {
    // A folder that cannot be opened gives the end iterator through `error` instead of an
    // exception, so the list stays empty and check_course reports that no language was found.
    std::vector<std::string> stems;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        std::string up = name;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The suffix is compared on the upper-cased copy, and stems are kept in upper case:
        // "eng.lng" gives "ENG". A file named just ".LNG" has no stem and is passed over.
        if (entry.is_regular_file() && up.size() > 4 && up.compare(up.size() - 4, 4, ".LNG") == 0)
            stems.push_back(up.substr(0, up.size() - 4));
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// Names for the player and the family made of the language's own letters, so that every one
// of them can be typed.
void choose_names(const WalkCourse& course, WalkOptions& options) {
    // The letters are code page 850 bytes. Those from 128 up are kept without asking isalpha,
    // which knows only ASCII letters in the default locale; ASCII punctuation and digits drop out.
    std::string letters;
    for (char c : course.lower_letters) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) || u >= 128) letters += c;
    }
    if (letters.empty()) letters = "abcdefgh";
    // Takes `length` letters starting at `from` and wraps at the end of the alphabet. The four
    // names run on from each other (0, 5, 11, 15), so together they use 19 letters in a row. With
    // "abcdefgh" they are "abcde", "fghabc", "defg" and "habc".
    auto name = [&](size_t from, size_t length) {
        std::string out;
        for (size_t i = 0; i < length; ++i) out += letters[(from + i) % letters.size()];
        return cp850_to_utf8(out);
    };
    options.first_name = name(0, 5);
    options.second_name = name(5, 6);
    options.boy_name = name(11, 4);
    options.girl_name = name(15, 4);
}

// The check of one language. run() reads the course, plays it and prints the summary; each fault
// goes through fail(), which counts it. `options` is a reference, so the caller's options must
// outlive the check.
struct LanguageCheck {
    const CheckOptions& options;
    std::FILE* out;
    std::string stem;
    int failures = 0;
    // Stays false when run() returns early, which tells check_course to print the FAILED line
    // itself.
    bool summarised = false;

    void fail(const std::string& message) {
        std::fprintf(out, "  %s: %s\n", stem.c_str(), message.c_str());
        ++failures;
    }
    void run();
    void check_scenes_done(const WalkCourse& course, const PlayerRecord& saved);
};

// Every picture scene must be marked done with every answer right in the record the program
// saved.
void LanguageCheck::check_scenes_done(const WalkCourse& course, const PlayerRecord& saved) {
    for (const WalkVisit& v : all_picture_scenes(course)) {
        // The progress bytes lie in one flat array, a row per module: node 5 of module 2 is at 2 *
        // PROGRESS_ROW_BYTES + 5.
        if (saved.progress[v.module * PROGRESS_ROW_BYTES + v.number] & PROGRESS_DONE) continue;
        const WalkNode* n = course.node(v.module, v.number);
        fail(course.modules[v.module].text_file + ": scene " + (n ? n->name : "?") + " (\"" +
             (n ? cp850_to_utf8(n->title) : "") + "\") was not finished with every answer right");
    }
}

void LanguageCheck::run() {
    WalkCourse course = read_walk_course(options.course_dir, stem);
    WalkOptions walk;
    choose_names(course, walk);
    walk.visits = all_picture_scenes(course);
    walk.every_spot = true;
    walk.shot_prefix = "c";
    // Without module 0 there is nothing to play from. This returns before the run folder is made,
    // so the problems found while reading are the whole report.
    if (!course.modules[0].loaded) {
        for (const std::string& problem : course.problems) fail(problem);
        return;
    }
    RunFolder folder((fs::path(options.work_dir) / stem).string(), options.course_dir,
                     options.program);
    // The empty record makes this the run of a new player, who starts with no progress.
    WalkResult result = play_walk(folder, course, walk, PlayerRecord{}, {"walk", stem, {}});
    for (const std::string& failure : result.failures) fail(failure);
    if (result.run.timed_out) return;
    if (result.player_file.size() >= PLAYER_RECORD_SIZE) check_scenes_done(course, result.saved);
    int items = 0;
    // node() cannot return null here: the visits were listed from the same loaded modules.
    for (const WalkVisit& v : walk.visits)
        items += static_cast<int>(course.node(v.module, v.number)->items.size());
    std::fprintf(out,
                 "%s: %d scenes played (%d items), %d of %d map spots clicked, left from the world "
                 "map: %s\n",
                 stem.c_str(), result.plan.scenes_finished, items, result.plan.spots_clicked,
                 result.plan.spots, failures == 0 ? "passed" : "FAILED");
    summarised = true;
    // The files of a failed language stay for reading, whatever `keep` says.
    if (failures == 0 && !options.keep) folder.remove();
}

}  // namespace

int check_course(const CheckOptions& given, std::FILE* out) {
    CheckOptions options = given;
    // The runs start in folders of their own.
    options.program = fs::absolute(options.program).string();
    // An empty work_dir is left empty, since that is what asks for a temporary folder below.
    if (!options.work_dir.empty()) options.work_dir = fs::absolute(options.work_dir).string();
    std::vector<std::string> stems = languages(options.course_dir);
    if (stems.empty()) {
        std::fprintf(out, "%s: no language (.LNG file) found\n", options.course_dir.c_str());
        return 1;
    }
    bool made_work_dir = false;
    if (options.work_dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "parlaso-check-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in `pattern` itself, so the string holds
        // the real path afterwards.
        if (!mkdtemp(pattern.data())) {
            std::fprintf(out, "cannot make a folder for the runs in %s\n",
                         fs::temp_directory_path().c_str());
            return 1;
        }
        options.work_dir = pattern;
        made_work_dir = true;
    }
    int failed = 0;
    for (const std::string& stem : stems) {
        LanguageCheck check{options, out, stem};
        check.run();
        if (!check.summarised) std::fprintf(out, "%s: FAILED\n", stem.c_str());
        // Adds one per failed language, not per failure: a language with three failures still
        // counts once.
        failed += check.failures > 0;
    }
    // Only a folder made here is removed whole. In a folder the caller named, each passing
    // language has already removed its own subfolder and the rest is left alone.
    if (failed == 0 && made_work_dir && !options.keep)
        fs::remove_all(options.work_dir);
    else if (failed > 0)
        std::fprintf(out, "the runs' scripts, screenshots and traces are in %s\n",
                     options.work_dir.c_str());
    return failed > 0 ? 1 : 0;
}
