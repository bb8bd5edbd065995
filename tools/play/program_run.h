// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the program headless over a course, in a scratch folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RunOutcome {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
    double exit_ms = -1;  // virtual time of the trace's "exit" line; -1 when there is none
};

// A scratch folder made of links to the course's files (its player files left out), with a
// folder for the screenshots. Made afresh: whatever the folder held goes.
class RunFolder {
public:
    RunFolder(const std::string& dir, const std::string& course_dir, const std::string& program);
    // Runs the program headless with the script; `language` is its first argument when not
    // empty. `environment` adds variables (PARLASO_HEAP_KB, ...). A run that takes longer than
    // the wall-time limit is killed and counts as timed out.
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
    const std::string& dir() const { return dir_; }
    void remove();

    static constexpr int RUN_TIMEOUT_S = 900;

private:
    std::string dir_;
    std::string program_;
    bool through_resource_path_ = false;
    std::vector<std::string> switches_;
};
