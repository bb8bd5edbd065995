// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/walk_run.h"

#include <algorithm>

namespace {

// Joins the texts with a newline after each one, the last included; an empty list gives an empty
// string.
std::string lines(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += text + "\n";
    return out;
}

// What the run itself says: it ended by itself, well, and after the yes to the leave question.
void check_ending(const WalkResult& r, const RunFolder& folder,
                  std::vector<std::string>& failures) {
    // The chain reports at most one fault, the most basic one first, since a later test means
    // little once an earlier one has failed. With a virtual_ms of 5000, an exit_ms of 4999 passes,
    // while 5000 or a negative value fails even with status 0.
    if (r.run.timed_out)
        failures.push_back("the program did not end within " +
                           std::to_string(RunFolder::RUN_TIMEOUT_S) + " s; the run is in " +
                           folder.dir());
    else if (r.run.status != 0)
        failures.push_back("the program ended with status " + std::to_string(r.run.status) + ": " +
                           r.run.err);
    else if (!(r.run.exit_ms >= 0 && r.run.exit_ms < static_cast<double>(r.plan.virtual_ms)))
        failures.push_back("the program did not leave after the yes to the leave question");
}

}  // namespace

// An empty file gets its own message; otherwise the expected record is encoded and the comparison
// is made on bytes, not on decoded fields.
std::string record_failure(const PlayerRecord& expected, const std::vector<uint8_t>& file) {
    if (file.empty()) return "the program saved no player record";
    return describe_record_difference(record_bytes(expected), file);
}

WalkResult play_walk(RunFolder& folder, const WalkCourse& course, const WalkOptions& options,
                     const PlayerRecord& start, const WalkStart& how) {
    WalkResult r;
    r.plan = plan_walk(course, options, start);
    // Starting from the plan's problems and only appending afterwards is what keeps them first in
    // the list.
    r.failures = r.plan.problems;
    folder.keep_text(how.name + ".route", lines(r.plan.route));
    r.run = folder.run(r.plan.script, how.name, how.language, how.environment);
    check_ending(r, folder, r.failures);
    // The timeout is already among the failures here. The player file and the screenshots are not
    // looked at, so player_file stays empty and saved stays zero.
    if (r.run.timed_out) return r;
    r.player_file = folder.player_file(course.stem);
    // The decoder gets a bare pointer without a length, so a shorter file must not reach it; such
    // a file still goes to record_failure below.
    if (r.player_file.size() >= PLAYER_RECORD_SIZE)
        decode_player_record(r.player_file.data(), r.saved);
    const std::string why = record_failure(r.plan.expected, r.player_file);
    if (!why.empty())
        r.failures.push_back("the player file is not the record the walk leads to:\n" + why);
    for (const ShotCheck& shot : r.plan.shots) {
        const std::string wrong = check_shot(shot, folder.shot_path(shot.name));
        if (!wrong.empty()) r.failures.push_back(wrong);
    }
    return r;
}

std::vector<WalkVisit> varied_visits(const std::vector<WalkVisit>& scenes) {
    std::vector<WalkVisit> visits = scenes;
    const size_t n = visits.size();
    if (n == 0) return visits;
    // The last scene outside module 0 is taken, or simply the last scene when all are in module 0.
    // Modules 0, 1, 1, 0 give index 2.
    size_t wrong = n - 1;
    for (size_t i = n; i-- > 0;)
        if (visits[i].module != 0) {
            wrong = i;
            break;
        }
    // No all_right run follows, so the scene stays incomplete; returning_visits finds it again by
    // this last run.
    visits[wrong].runs = {SceneTreatment::wrong_twice};
    std::vector<size_t> taken = {wrong};
    // Searches from the wanted index, wrapping round, for a scene not yet taken, and changes
    // nothing when none is free. With modules 0, 1, 1 the wrong scene is 2, pick(1) takes 1,
    // pick(2) wraps to 0 and pick(3) finds nothing.
    auto pick = [&](size_t wanted, std::vector<SceneTreatment> runs) {
        for (size_t k = 0; k < n; ++k) {
            size_t i = (wanted + k) % n;
            if (std::find(taken.begin(), taken.end(), i) == taken.end()) {
                visits[i].runs = runs;
                taken.push_back(i);
                return;
            }
        }
    };
    pick(1, {SceneTreatment::esc_midway, SceneTreatment::all_right});
    pick(2, {SceneTreatment::tab_midway, SceneTreatment::all_right});
    pick(3, {SceneTreatment::wrong_once, SceneTreatment::all_right});
    return visits;
}

std::vector<WalkVisit> returning_visits(const std::vector<WalkVisit>& scenes,
                                        const std::vector<WalkVisit>& first_run) {
    std::vector<WalkVisit> out;
    const WalkVisit* incomplete = nullptr;
    for (const WalkVisit& v : first_run)
        if (!v.runs.empty() && v.runs.back() == SceneTreatment::wrong_twice) incomplete = &v;
    // A scene from another module than the incomplete one, and not from module 0, is preferred.
    // Failing that, the first scene that is not the incomplete one itself will do: with scenes
    // 0/1, 1/1, 1/2 and 1/2 incomplete, 0/1 is replayed.
    const WalkVisit* replayed = nullptr;
    for (const WalkVisit& v : scenes)
        if (incomplete && v.module != incomplete->module && v.module != 0) {
            replayed = &v;
            break;
        }
    if (!replayed)
        for (const WalkVisit& v : scenes)
            if (!incomplete || v.module != incomplete->module || v.number != incomplete->number) {
                replayed = &v;
                break;
            }
    // The replay comes before the completing visit, and either is left out when no such scene was
    // found, so the list may be empty.
    if (replayed)
        out.push_back({replayed->module, replayed->number, {SceneTreatment::wrong_twice}});
    if (incomplete)
        out.push_back({incomplete->module, incomplete->number, {SceneTreatment::all_right}});
    return out;
}
