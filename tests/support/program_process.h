// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a child process of a test: started headless in a folder with an input
// script, waited for with a time limit, signalled or killed at a chosen moment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ProcessOptions {
    std::string folder;                 // the current directory of the run
    std::string script = "script.txt";  // PARLASO_SCRIPT, relative to the folder
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;  // added variables
    long file_size_limit = -1;  // bytes, as `ulimit -f` sets it; -1 for none
    bool keep_output = true;    // stdout and stderr to run.out and run.err
    // Faults of the disk under the player file (tests/support/preload/save_faults.c): its
    // settings without the SAVE_FAULTS_ prefix, such as {"TEAR_AT", "3"}.
    std::vector<std::pair<std::string, std::string>> disk_faults;
};

struct ProcessResult {
    bool exited = false;  // ended by itself with a status
    int status = -1;
    int signal = 0;  // the signal that ended it, or 0
    bool timed_out = false;
    std::string out, err;
};

class ProgramProcess {
public:
    // Starts the program (PARLASO_BINARY); a program that is not built fails the test that
    // waits for it.
    explicit ProgramProcess(const ProcessOptions& options);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool running();
    void send(int signal) const;
    // Waits until it ends, killing it after `limit_ms` of wall time.
    ProcessResult wait(int limit_ms = 120000);

private:
    ProcessOptions options_;
    pid_t child_ = -1;
    bool reaped_ = false;
    int raw_status_ = 0;
};

// Starts, waits, and gives the result.
ProcessResult run_program_process(const ProcessOptions& options, int limit_ms = 120000);

// How many lines of the trace file at `path` hold `event`.
int count_trace_lines(const std::string& path, const std::string& event);
// Waits until the trace file at `path` holds `count` lines of `event` (" waiting for player",
// " sound end", ...), reading it again every few milliseconds while `running` says the program
// runs, for at most `limit_ms` of wall time. The count-th such line (it begins with the
// program's time in milliseconds), or nothing when the trace never held that many.
std::optional<std::string> wait_for_trace(const std::string& path, const std::string& event,
                                          int count, const std::function<bool()>& running,
                                          int limit_ms = 60000);
