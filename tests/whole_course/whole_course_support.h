// Running the program over a course in a scratch folder, the visits the runs make, and the
// small course of these tests.
#pragma once

#include "support/course_walker.h"

#include <string>
#include <utility>
#include <vector>

struct RunOutcome {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
    double exit_ms = -1;  // virtual time of the trace's "exit" line; -1 when there is none
};

// A scratch folder below PARLASO_TEST_TMP made of links to the course's files (its player
// files left out), with a folder for the screenshots.
class RunFolder {
public:
    RunFolder(const std::string& name, const std::string& course_dir);
    // Runs the program headless with the script; `language` is its first argument when not empty.
    // `environment` adds variables (PARLASO_HEAP_KB, ...).
    RunOutcome run(const std::string& script, const std::string& name, const std::string& language,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});
    // Switches put before the language on the command line (-m, -u).
    void set_switches(const std::vector<std::string>& switches) { switches_ = switches; }
    void remove_player_file(const std::string& stem) const;
    // Runs from an empty folder inside this one with the course given as the resource path
    // "..": every file is found there and the player file is made there.
    void run_with_resource_path(bool on) { through_resource_path_ = on; }
    std::vector<uint8_t> player_file(const std::string& stem) const;
    std::string shot_path(const std::string& name) const;
    // Keeps a text beside the run's files (the route a run takes, for reading after a failure).
    void keep_text(const std::string& name, const std::string& text) const;
    void remove();

private:
    std::string dir_;
    bool through_resource_path_ = false;
    std::vector<std::string> switches_;
};

// Every scene all right, except: the last scene of a module beyond HOUSE gets an item wrong
// twice; one is left with Esc and one with Tab before it is played all right; one has an item
// wrong at the first try and is played again.
std::vector<WalkVisit> varied_visits(const WalkCourse& course, const std::vector<WalkVisit>& scenes);

// For the returning player: a scene that the first run completed, with an item wrong twice,
// and the scene that the first run left incomplete, all right.
std::vector<WalkVisit> returning_visits(const WalkCourse& course, const std::vector<WalkVisit>& scenes,
                                        const std::vector<WalkVisit>& first_run);

// A small course unlike the bundled one: the world map leads to a section map (node 34) with
// animation links, to the family sequence (node 2) and to CITY, whose root is a picture scene
// with a child; MIXED case, so letters must be typed as the answers have them.
void write_small_course(const std::string& dir);
