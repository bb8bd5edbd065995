// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/program_process.h"
#include "support/whole_files.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The count-th line of the trace file at `path` that holds `event`, if there is one.
std::optional<std::string> trace_line(const std::string& path, const std::string& event,
                                      int count) {
    // The match is tested before the count goes down, so only lines holding the event lower it:
    // with count 2 the first match leaves 1 and the second, leaving 0, is returned.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.find(event) != std::string::npos && --count <= 0) return line;
    return std::nullopt;
}

// A relative path is taken from the current directory, so the caller changes folder first. If the
// file cannot be opened, fd keeps what it inherited.
void redirect(int fd, const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) dup2(file, fd);
}

// Changes the environment of the forked child only, so the test's own stays as it was. The setting
// {"TEAR_AT", "3"} reaches the program as SAVE_FAULTS_TEAR_AT=3.
void load_disk_faults(const ProcessOptions& o) {
    if (o.disk_faults.empty()) return;
    setenv("LD_PRELOAD", PARLASO_SAVE_FAULTS, 1);
    // A sanitized program otherwise insists on its runtime coming first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    for (const auto& [name, value] : o.disk_faults)
        setenv(("SAVE_FAULTS_" + name).c_str(), value.c_str(), 1);
}

// Runs in the forked child and ends in execv or _exit(127); _exit skips the exit handlers and
// stdio buffers copied from the test program.
[[noreturn]] void become_program(const ProcessOptions& o) {
    if (chdir(o.folder.c_str()) != 0) _exit(127);
    setenv("PARLASO_VIDEO", "headless", 1);
    setenv("PARLASO_SCRIPT", o.script.c_str(), 1);
    for (const auto& [name, value] : o.environment) setenv(name.c_str(), value.c_str(), 1);
    load_disk_faults(o);
    redirect(1, o.keep_output ? "run.out" : "/dev/null");
    redirect(2, o.keep_output ? "run.err" : "/dev/null");
    // Zero is a real limit; only a negative value means none. It also holds for run.out and
    // run.err.
    if (o.file_size_limit >= 0) {
        rlimit limit{static_cast<rlim_t>(o.file_size_limit),
                     static_cast<rlim_t>(o.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string binary = PARLASO_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> arguments = o.arguments;
    // argv points into these strings, so they must stay unchanged until execv, which wants
    // writable char pointers; hence the copies.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

}  // namespace

ProgramProcess::ProgramProcess(const ProcessOptions& options) : options_(options) {
    // child_ stays -1 here, as it does when fork fails, and wait() then reports that nothing was
    // started.
    if (std::string(PARLASO_BINARY).empty() || access(PARLASO_BINARY, X_OK) != 0) return;
    child_ = fork();
    if (child_ == 0) become_program(options_);
}

ProgramProcess::~ProgramProcess() {
    // The pid of a reaped child may already belong to another process, so only an unreaped one is
    // killed; waitpid then clears away the zombie.
    if (child_ > 0 && !reaped_) {
        kill(child_, SIGKILL);
        waitpid(child_, &raw_status_, 0);
    }
}

bool ProgramProcess::running() {
    if (child_ <= 0 || reaped_) return false;
    // WNOHANG gives 0 while the child lives. Once it gives the pid, raw_status_ is final and the
    // pid must not be used again.
    if (waitpid(child_, &raw_status_, WNOHANG) == child_) reaped_ = true;
    return !reaped_;
}

void ProgramProcess::send(int signal) const {
    if (child_ > 0 && !reaped_) kill(child_, signal);
}

ProcessResult ProgramProcess::wait(int limit_ms) {
    ProcessResult result;
    if (child_ <= 0) {
        result.err = "the program is not built or could not be started";
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    while (running()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) {
            result.timed_out = true;
            // The loop goes on until running() has reaped the killed child, so such a run normally
            // ends with exited false, status -1 and signal 9.
            kill(child_, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    result.exited = WIFEXITED(raw_status_);
    result.status = result.exited ? WEXITSTATUS(raw_status_) : -1;
    result.signal = WIFSIGNALED(raw_status_) ? WTERMSIG(raw_status_) : 0;
    if (options_.keep_output) {
        result.out = read_whole_file(options_.folder + "/run.out");
        result.err = read_whole_file(options_.folder + "/run.err");
    }
    return result;
}

ProcessResult run_program_process(const ProcessOptions& options, int limit_ms) {
    ProgramProcess process(options);
    return process.wait(limit_ms);
}

int count_trace_lines(const std::string& path, const std::string& event) {
    std::ifstream in(path);
    int found = 0;
    // A line that holds the event twice counts once.
    for (std::string line; std::getline(in, line);) found += line.find(event) != std::string::npos;
    return found;
}

std::optional<std::string> wait_for_trace(const std::string& path, const std::string& event,
                                          int count, const std::function<bool()>& running,
                                          int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        // Read after looking at the program, so that a program that ended is read once more.
        const bool last = !running() || std::chrono::steady_clock::now() > end;
        // Each pass scans the file from its start; a file that does not exist yet gives nothing
        // and is tried again.
        if (std::optional<std::string> line = trace_line(path, event, count)) return line;
        if (last) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
