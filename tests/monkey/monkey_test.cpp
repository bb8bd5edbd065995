// Monkey sessions: many headless runs of the whole program with random keys, clicks and waits
// from a fixed seed. None may crash or hang; the player file must stay a whole number of
// records and every other player's record must stay byte for byte as it was, also when a run
// is killed at a random moment.
#include "profile/player_file.h"
#include "support/fixture_course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 200;
constexpr int KILLED_RUNS = 40;

// The bundled course when the build made it, else the tests' small course.
std::string course_folder() {
    fs::path bundled = fs::path(PARLASO_BUILD_DIR) / "course";
    if (fs::exists(bundled / "PL.CFG")) return bundled.string();
    static std::string fixture = [] {
        // One per process: the tests of this file may run side by side.
        std::string dir = std::string(PARLASO_TEST_TMP) + "/fixture_course" + std::to_string(getpid());
        fs::remove_all(dir);
        write_fixture_course(dir, standard_fixture_options());
        return dir;
    }();
    return fixture;
}

// A run's folder: links to the course's files, and a player file of its own.
void make_run_folder(const fs::path& dir, const std::string& players) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(course_folder())) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && upper.size() > 4 && upper.substr(upper.size() - 4) != ".USR")
            fs::create_symlink(fs::absolute(entry.path()), dir / name);
    }
    std::ofstream(dir / "players.bin", std::ios::binary) << players;
}

std::string stem_of_course() {
    std::ifstream in(fs::path(course_folder()) / "PL.CFG");
    std::string a, b;
    in >> a >> b;
    for (const std::string& w : {a, b}) {
        std::string u = w;
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u != "MIXED" && u != "UPPER" && !w.empty()) return w;
    }
    return "ENGLISH";
}

std::string other_players(std::mt19937& random) {
    std::string bytes;
    for (int p = 0; p < 3; ++p) {
        PlayerRecord r{};
        std::snprintf(r.first_name, sizeof r.first_name, "KEEP%d", p);
        std::snprintf(r.second_name, sizeof r.second_name, "SAFE%d", p);
        r.items_presented = static_cast<int32_t>(random() % 1000);
        r.items_correct = r.items_presented / 2;
        for (uint8_t& b : r.progress) b = static_cast<uint8_t>(random());
        uint8_t raw[PLAYER_RECORD_SIZE];
        encode_player_record(r, raw);
        bytes.append(reinterpret_cast<char*>(raw), PLAYER_RECORD_SIZE);
    }
    return bytes;
}

std::string random_script(std::mt19937& random) {
    std::string s = "wait 2500\n";
    // Mostly a new player; sometimes one of the kept players comes back.
    if (random() % 4 == 0) s += "type KEEP1\nkey enter\nwait 300\ntype SAFE1\nkey enter\n";
    else s += "type MONKEY\nkey enter\nwait 300\ntype KID\nkey enter\n";
    const char* keys[] = {"enter", "esc", "tab", "backspace", "space", "up", "left", "f1", "y", "n"};
    int events = 40 + static_cast<int>(random() % 120);
    for (int i = 0; i < events; ++i) {
        switch (random() % 8) {
        case 0: case 1:
            s += "click " + std::to_string(random() % 320) + " " + std::to_string(random() % 200) + "\n";
            break;
        case 2: {
            std::string word;
            for (unsigned n = 1 + random() % 8; n > 0; --n) word += static_cast<char>('a' + random() % 26);
            s += "type " + word + "\n";
            break;
        }
        case 3: s += std::string("key ") + keys[random() % 10] + "\n"; break;
        case 4: s += "type pl\nkey enter\n"; break;
        case 5: s += random() % 2 ? "shift down\n" : "shift up\n"; break;
        default: s += "wait " + std::to_string(random() % 2500) + "\n";
        }
    }
    return s;
}

struct RunResult {
    bool exited = false;
    int status = -1;
    int signal = 0;
    bool timed_out = false;
};

// Runs the program in dir; kill_after_us > 0 kills it then.
RunResult run_program(const fs::path& dir, int64_t kill_after_us) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("PARLASO_VIDEO", "headless", 1);
        setenv("PARLASO_SCRIPT", "script.txt", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(PARLASO_BINARY, PARLASO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    RunResult result;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            result.exited = WIFEXITED(status);
            result.status = result.exited ? WEXITSTATUS(status) : -1;
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return result;
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start).count();
        if (kill_after_us > 0 && elapsed >= kill_after_us) kill(child, SIGKILL);
        if (elapsed > 120000000) {
            result.timed_out = true;
            kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The player file is whole records and the kept players' records are as they were (a kept
// player who came back may have had their own record rewritten).
void check_player_file(const fs::path& dir, const std::string& before, const std::string& stem,
                       const std::string& script) {
    std::string after = slurp(dir / (stem + ".USR"));
    ASSERT_EQ(after.size() % PLAYER_RECORD_SIZE, 0u) << dir;
    ASSERT_GE(after.size(), before.size()) << dir;
    bool keep1_played = script.find("type KEEP1") != std::string::npos;
    for (size_t r = 0; r < before.size() / PLAYER_RECORD_SIZE; ++r) {
        if (keep1_played && r == 1) {
            EXPECT_EQ(after.compare(r * PLAYER_RECORD_SIZE, 80, before, r * PLAYER_RECORD_SIZE, 80), 0);
            continue;
        }
        EXPECT_EQ(after.compare(r * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE, before,
                                r * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE), 0)
            << "record " << r << " changed in " << dir;
    }
}

struct Session {
    fs::path dir;
    std::string players, script;
    int64_t kill_after_us = 0;
    RunResult result;
};

void prepare(Session& s, std::mt19937& random, const std::string& stem) {
    s.players = other_players(random);
    s.script = random_script(random);
    make_run_folder(s.dir, s.players);
    fs::rename(s.dir / "players.bin", s.dir / (stem + ".USR"));
    std::ofstream(s.dir / "script.txt") << s.script;
}

void run_all(std::vector<Session>& sessions) {
    unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i = next++; i < sessions.size(); i = next++)
                sessions[i].result = run_program(sessions[i].dir, sessions[i].kill_after_us);
        });
    for (auto& t : pool) t.join();
}

TEST(Monkey, RandomSessionsNeverCrashHangOrDamageThePlayerFile) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY)) GTEST_FAIL();
    std::string stem = stem_of_course();
    std::mt19937 random(20261220);
    std::vector<Session> sessions(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        sessions[i].dir = fs::path(PARLASO_TEST_TMP) / ("monkey" + std::to_string(i));
        prepare(sessions[i], random, stem);
    }
    run_all(sessions);
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.dir.string());
        ASSERT_FALSE(s.result.timed_out) << "hung";
        ASSERT_EQ(s.result.signal, 0) << "crashed";
        ASSERT_EQ(s.result.status, 0);
        check_player_file(s.dir, s.players, stem, s.script);
        // The monkey's own record was saved.
        std::string after = slurp(s.dir / (stem + ".USR"));
        if (s.script.find("type MONKEY") != std::string::npos) {
            EXPECT_EQ(after.size(), s.players.size() + PLAYER_RECORD_SIZE);
        }
    }
    for (const Session& s : sessions)
        if (!::testing::Test::HasFailure()) fs::remove_all(s.dir);
}

TEST(Monkey, AKilledRunNeverDamagesThePlayerFile) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY)) GTEST_FAIL();
    std::string stem = stem_of_course();
    std::mt19937 random(7);
    // How long a whole run takes here, to kill runs anywhere within one.
    Session probe;
    probe.dir = fs::path(PARLASO_TEST_TMP) / "killprobe";
    prepare(probe, random, stem);
    auto start = std::chrono::steady_clock::now();
    probe.result = run_program(probe.dir, 0);
    int64_t length = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
    std::vector<Session> sessions(KILLED_RUNS);
    for (int i = 0; i < KILLED_RUNS; ++i) {
        sessions[i].dir = fs::path(PARLASO_TEST_TMP) / ("killed" + std::to_string(i));
        prepare(sessions[i], random, stem);
        sessions[i].kill_after_us = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(length + 1));
    }
    run_all(sessions);
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.dir.string());
        check_player_file(s.dir, s.players, stem, s.script);
    }
    for (const Session& s : sessions)
        if (!::testing::Test::HasFailure()) fs::remove_all(s.dir);
}

}  // namespace
