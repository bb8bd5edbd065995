// SPDX-License-Identifier: GPL-3.0-or-later
// A planned walk played by the program itself, headless, and what the run leaves held against
// the plan: the program ends by itself after the yes to the leave question, the player file is
// the planned record byte for byte, and every screenshot shows what it must.
#pragma once

#include "play/course_walker.h"
#include "play/program_run.h"

#include <string>
#include <utility>
#include <vector>

// How the program is started for a walk.
struct WalkStart {
    std::string name;      // the run's files in its folder: NAME.script, NAME.trace, ...
    std::string language;  // the program's first argument; empty: none
    std::vector<std::pair<std::string, std::string>> environment;  // PARLASO_HEAP_KB, ...
};

struct WalkResult {
    WalkPlan plan;
    RunOutcome run;
    std::vector<uint8_t> player_file;  // as the run left it
    PlayerRecord saved{};              // its record; all zero when the file holds none
    // Each fault, saying what is wrong where: the plan's problems first, then the run's.
    std::vector<std::string> failures;
};

// Plans the walk and plays it in `folder`, also when the plan has problems (what can be
// played is played, so that the run shows what the problems cost).
WalkResult play_walk(RunFolder& folder, const WalkCourse& course, const WalkOptions& options,
                     const PlayerRecord& start, const WalkStart& how);

// Why the player file is not the expected record (its size, then the fields that differ);
// empty when it is.
std::string record_failure(const PlayerRecord& expected, const std::vector<uint8_t>& file);

// Every scene once all right, except: the last scene of a module beyond HOUSE gets an item
// wrong twice; one is left with Esc and one with Tab before it is played all right; one has an
// item wrong at the first try and is played again.
std::vector<WalkVisit> varied_visits(const std::vector<WalkVisit>& scenes);

// For a player who comes back after a walk of `first_run`: a scene that it completed, replayed
// with an item wrong twice, and the scene that it left incomplete, replayed all right.
std::vector<WalkVisit> returning_visits(const std::vector<WalkVisit>& scenes,
                                        const std::vector<WalkVisit>& first_run);
