// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/program_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    // A file that is missing or cannot be opened reads as an empty string; run() and player_file()
    // rely on this when the program left nothing behind.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string upper_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

RunFolder::RunFolder(const std::string& dir, const std::string& course_dir,
                     const std::string& program)
    : dir_(dir), program_(program) {
    fs::remove_all(dir_);
    fs::create_directories(fs::path(dir_) / "shots");
    for (const auto& entry : fs::directory_iterator(course_dir)) {
        std::string file = entry.path().filename().string();
        std::string up = upper_ascii(file);
        // Player files are left out so that the program makes its own here and does not write
        // through a link into the course. The link targets are absolute because a relative one
        // would be resolved from the scratch folder.
        if (entry.is_regular_file() && !(up.size() > 4 && up.substr(up.size() - 4) == ".USR"))
            fs::create_symlink(fs::absolute(entry.path()), fs::path(dir_) / file);
    }
}

RunOutcome RunFolder::run(const std::string& script, const std::string& name,
                          const std::string& language,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
    const fs::path dir(dir_);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the child starts.
    std::ofstream(dir / (name + ".script"), std::ios::binary) << script;
    const std::string out = (dir / (name + ".out")).string(),
                      err = (dir / (name + ".err")).string();
    const std::string work = through_resource_path_ ? dir_ + "/elsewhere" : dir_;
    fs::create_directories(work);
    pid_t child = fork();
    if (child == 0) {
        // 127 is the shell's status for a command that could not be run. _exit leaves without
        // flushing the stdio buffers copied from the parent, which would otherwise be written
        // twice.
        if (chdir(work.c_str()) != 0) _exit(127);
        setenv("PARLASO_VIDEO", "headless", 1);
        setenv("PARLASO_SCRIPT", (dir / (name + ".script")).c_str(), 1);
        setenv("PARLASO_SHOTS", (dir / "shots").c_str(), 1);
        setenv("PARLASO_TRACE", (dir / (name + ".trace")).c_str(), 1);
        // Set after the fixed variables and with overwriting on, so a caller can also replace one
        // of those.
        for (const auto& [variable, value] : environment)
            setenv(variable.c_str(), value.c_str(), 1);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> words = {program_};
        words.insert(words.end(), switches_.begin(), switches_.end());
        // With a resource path the language word is passed even when empty, so that ".." keeps its
        // place as the second argument after the switches, as in "-m ENG ..".
        if (!language.empty() || through_resource_path_) words.push_back(language);
        if (through_resource_path_) words.push_back("..");
        std::vector<char*> argv;
        // The pointers lead into the strings of `words`, which must not change from here to execv.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(program_.c_str(), argv.data());
        _exit(127);
    }
    RunOutcome result;
    const auto start = std::chrono::steady_clock::now();
    // Polls every 5 ms instead of blocking in waitpid, so that the time limit can be checked
    // between looks.
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // A death by signal becomes 128 plus its number, as in a shell: signal 11 gives 139.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(RUN_TIMEOUT_S)) {
            kill(child, SIGKILL);
            // Collects the killed child so that no zombie stays. `status` in the result keeps its
            // -1, and the output written so far is still read below.
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = slurp(out);
    result.err = slurp(err);
    std::istringstream trace(slurp(dir / (name + ".trace")));
    // A trace line starts with its time, then a space and the event: "1234.5 exit" sets exit_ms to
    // 1234.5. If several lines match, the last one counts.
    for (std::string line; std::getline(trace, line);) {
        size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, 4, "exit") == 0)
            result.exit_ms = std::atof(line.substr(0, space).c_str());
    }
    return result;
}

std::vector<uint8_t> RunFolder::player_file(const std::string& stem) const {
    // Empty when the run saved no player file. The stem is used in the letter case given.
    std::string bytes = slurp(fs::path(dir_) / (stem + ".USR"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void RunFolder::remove_player_file(const std::string& stem) const {
    // A file that does not exist is no error here.
    fs::remove(fs::path(dir_) / (stem + ".USR"));
}

std::string RunFolder::shot_path(const std::string& name) const {
    return (fs::path(dir_) / "shots" / (name + ".png")).string();
}

void RunFolder::keep_text(const std::string& name, const std::string& text) const {
    std::ofstream(fs::path(dir_) / name, std::ios::binary) << text;
}

void RunFolder::remove() {
    fs::remove_all(dir_);
}
