// SPDX-License-Identifier: GPL-3.0-or-later
// Monkey sessions: many headless runs of the whole program with random keys, clicks and waits
// from a fixed seed. None may crash or hang; the player file must stay a whole number of
// records and every other player's record must stay byte for byte as it was, also when a run
// is killed at a random moment; the answers journal beside it must hold whole lines only. A
// known route is killed anywhere and run by two programs at once: no finished scene is lost,
// no record is lost or doubled, and the journal holds every answer up to the last save.
#include "formats/answer_journal.h"
#include "profile/player_file.h"
#include "support/fixture_course.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 200;
constexpr int KILLED_RUNS = 40;
constexpr int KILLED_ROUTES = 100;
constexpr int TWO_PROGRAM_ROUNDS = 40;

// The tests' small course, written once per process: the tests of this file may run side by
// side.
const std::string& fixture_course_folder() {
    static std::string dir = [] {
        std::string d =
            std::string(PARLASO_TEST_TMP) + "/fixture_course" + std::to_string(getpid());
        fs::remove_all(d);
        write_fixture_course(d, standard_fixture_options());
        return d;
    }();
    return dir;
}

// The bundled course when the build made it, else the tests' small course.
std::string course_folder() {
    fs::path bundled = fs::path(PARLASO_BUILD_DIR) / "course";
    if (fs::exists(bundled / "PL.CFG")) return bundled.string();
    return fixture_course_folder();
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
    if (random() % 4 == 0)
        s += "type KEEP1\nkey enter\nwait 300\ntype SAFE1\nkey enter\n";
    else
        s += "type MONKEY\nkey enter\nwait 300\ntype KID\nkey enter\n";
    const char* keys[] = {"enter", "esc",  "tab", "backspace", "space",
                          "up",    "left", "f1",  "y",         "n"};
    int events = 40 + static_cast<int>(random() % 120);
    for (int i = 0; i < events; ++i) {
        switch (random() % 8) {
        case 0:
        case 1:
            s += "click " + std::to_string(random() % 320) + " " + std::to_string(random() % 200) +
                 "\n";
            break;
        case 2: {
            std::string word;
            for (unsigned n = 1 + random() % 8; n > 0; --n)
                word += static_cast<char>('a' + random() % 26);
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

// Runs the program in dir; kill_after_us > 0 kills it then.
ProcessResult run_killed_after(const ProcessOptions& options, int64_t kill_after_us) {
    ProgramProcess program(options);
    auto start = std::chrono::steady_clock::now();
    while (kill_after_us > 0 && program.running() &&
           std::chrono::steady_clock::now() - start < std::chrono::microseconds(kill_after_us))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (kill_after_us > 0) program.send(SIGKILL);
    return program.wait();
}

ProcessResult run_program(const fs::path& dir, int64_t kill_after_us) {
    ProcessOptions o;
    o.folder = dir.string();
    o.keep_output = false;
    return run_killed_after(o, kill_after_us);
}

template <typename Job>
void run_in_parallel(size_t count, Job job) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()); ++w)
        pool.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) job(i);
        });
    for (auto& t : pool) t.join();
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
            EXPECT_EQ(after.compare(r * PLAYER_RECORD_SIZE, 80, before, r * PLAYER_RECORD_SIZE, 80),
                      0);
            continue;
        }
        EXPECT_EQ(after.compare(r * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE, before,
                                r * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE),
                  0)
            << "record " << r << " changed in " << dir;
    }
}

// The answers of the journal in dir (none when there is none), as "typed outcome"; every line
// must be whole and readable.
std::vector<std::string> journal_answers(const fs::path& dir, const std::string& stem) {
    std::vector<std::string> answers;
    const fs::path path = dir / journal_file_name(stem);
    if (!fs::exists(path)) return answers;
    // A kill between making the file and its first write leaves it empty: no line at all.
    const std::string text = slurp(path);
    if (text.empty()) return answers;
    EXPECT_EQ(text.back(), '\n') << "a cut last line in " << path;
    FILE* file = std::fopen(path.string().c_str(), "rb");
    JournalReader reader(file);
    JournalEntry e;
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        EXPECT_EQ(step, JournalReader::Step::entry)
            << path << " line " << reader.line_number() << ": " << reader.why();
        answers.push_back(e.typed + " " + outcome_name(e.outcome));
    }
    std::fclose(file);
    return answers;
}

struct Session {
    fs::path dir;
    std::string players, script;
    int64_t kill_after_us = 0;
    ProcessResult result;
};

void prepare(Session& s, std::mt19937& random, const std::string& stem) {
    s.players = other_players(random);
    s.script = random_script(random);
    make_run_folder(s.dir, s.players);
    fs::rename(s.dir / "players.bin", s.dir / (stem + ".USR"));
    std::ofstream(s.dir / "script.txt") << s.script;
}

void run_all(std::vector<Session>& sessions) {
    run_in_parallel(sessions.size(), [&](size_t i) {
        sessions[i].result = run_program(sessions[i].dir, sessions[i].kill_after_us);
    });
}

TEST(Monkey, RandomSessionsNeverCrashHangOrDamageThePlayerFile) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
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
        journal_answers(s.dir, stem);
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
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    std::string stem = stem_of_course();
    std::mt19937 random(7);
    // How long a whole run takes here, to kill runs anywhere within one.
    Session probe;
    probe.dir = fs::path(PARLASO_TEST_TMP) / "killprobe";
    prepare(probe, random, stem);
    auto start = std::chrono::steady_clock::now();
    probe.result = run_program(probe.dir, 0);
    int64_t length = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    std::vector<Session> sessions(KILLED_RUNS);
    for (int i = 0; i < KILLED_RUNS; ++i) {
        sessions[i].dir = fs::path(PARLASO_TEST_TMP) / ("killed" + std::to_string(i));
        prepare(sessions[i], random, stem);
        sessions[i].kill_after_us =
            1 + static_cast<int64_t>(random() % static_cast<uint64_t>(length + 1));
    }
    run_all(sessions);
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.dir.string());
        check_player_file(s.dir, s.players, stem, s.script);
        journal_answers(s.dir, stem);
    }
    for (const Session& s : sessions)
        if (!::testing::Test::HasFailure()) fs::remove_all(s.dir);
}

// ---- a known route on the fixture course, killed anywhere, and two programs at once ----------

// The route: the names, the scene all right (a returning player first goes to it from the
// world map), back on the world map the scene all right once more, and the leave question
// answered yes. A screenshot at each end message marks in the trace that the scene was over,
// and so saved, by then.
std::string route_script(const std::string& first, const std::string& second,
                         bool returning = false) {
    const std::string scene =
        "wait 4000\ntype cup\nkey enter\nwait 3000\ntype apple\nkey enter\nwait 3000\n";
    return "wait 2500\ntype " + first + "\nkey enter\nwait 300\ntype " + second + "\nkey enter\n" +
           (returning ? "wait 3000\nclick 80 130\nwait 2000\n" : "") + scene +
           "shot first_done\nkey space\nwait 3000\nclick 80 130\nwait 2000\n" + scene +
           "shot second_done\nkey space\nwait 3000\nclick 300 30\nwait 2000\ntype y\nwait 5000\n";
}

std::string route_record(const char* first, const char* second, int scenes_done) {
    PlayerRecord r{};
    std::strcpy(r.first_name, first);
    std::strcpy(r.second_name, second);
    r.items_presented = r.items_correct = 2 * scenes_done;
    r.progress[2] = scenes_done == 0 ? 0 : static_cast<uint8_t>(0x80 | scenes_done);
    std::string bytes(PLAYER_RECORD_SIZE, '\0');
    encode_player_record(r, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

// A folder of links to the fixture course with the kept players' file.
fs::path route_folder(const std::string& name, const std::string& players) {
    fs::path dir = fs::path(PARLASO_TEST_TMP) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(fixture_course_folder()))
        fs::create_symlink(entry.path(), dir / entry.path().filename());
    std::ofstream(dir / "ENGLISH.USR", std::ios::binary) << players;
    return dir;
}

ProcessOptions route_options(const fs::path& dir, const std::string& script_name) {
    ProcessOptions o;
    o.folder = dir.string();
    o.script = script_name;
    o.keep_output = false;
    o.environment = {{"PARLASO_TRACE", script_name + ".trace"}};
    return o;
}

// How many of the route's scenes the trace says were over.
int scenes_over(const fs::path& trace) {
    std::string text = slurp(trace);
    return text.find("shot second_done") != std::string::npos  ? 2
           : text.find("shot first_done") != std::string::npos ? 1
                                                               : 0;
}

TEST(Monkey, KillsAnywhereOnTheRouteLoseNoFinishedScene) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    std::mt19937 random(14);
    const std::string players = other_players(random);
    // How long the whole route takes here, to kill runs anywhere within it.
    fs::path probe = route_folder("route_probe", players);
    std::ofstream(probe / "route.txt") << route_script("MONKEY", "KID");
    auto start = std::chrono::steady_clock::now();
    ProcessResult whole = run_program_process(route_options(probe, "route.txt"));
    int64_t length = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(slurp(probe / "ENGLISH.USR"), players + route_record("MONKEY", "KID", 2));
    const std::vector<std::string> route_answers = {"cup right", "apple right", "cup right",
                                                    "apple right"};
    ASSERT_EQ(journal_answers(probe, "ENGLISH"), route_answers);

    std::vector<int64_t> kill_at(KILLED_ROUTES);
    for (int64_t& us : kill_at)
        us = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(length + 1));
    run_in_parallel(KILLED_ROUTES, [&](size_t i) {
        fs::path dir = route_folder("route_killed" + std::to_string(i), players);
        std::ofstream(dir / "route.txt") << route_script("MONKEY", "KID");
        run_killed_after(route_options(dir, "route.txt"), kill_at[i]);
    });
    for (int i = 0; i < KILLED_ROUTES; ++i) {
        fs::path dir = fs::path(PARLASO_TEST_TMP) / ("route_killed" + std::to_string(i));
        SCOPED_TRACE(dir.string());
        std::string after = slurp(dir / "ENGLISH.USR");
        ASSERT_EQ(after.compare(0, players.size(), players), 0)
            << "the kept players' records changed";
        std::string own = after.substr(players.size());
        const int over = scenes_over(dir / "route.txt.trace");
        // Nothing yet, or the record as it stood after 0, 1 or 2 scenes, never less than the
        // scenes over by the trace.
        bool valid = own.empty() && over == 0;
        for (int done = over; done <= 2; ++done)
            valid = valid || own == route_record("MONKEY", "KID", done);
        EXPECT_TRUE(valid) << own.size() << " bytes of the player's own; scenes over: " << over;
        // The answers are saved with the record, after each scene: those of every scene over
        // are there, in order, and nothing of a scene not saved.
        const std::vector<std::string> answers = journal_answers(dir, "ENGLISH");
        EXPECT_TRUE(answers.size() % 2 == 0 && answers.size() >= 2u * over &&
                    std::equal(answers.begin(), answers.end(), route_answers.begin()))
            << answers.size() << " answers; scenes over: " << over;
    }
    if (!::testing::Test::HasFailure())
        for (int i = 0; i < KILLED_ROUTES; ++i)
            fs::remove_all(fs::path(PARLASO_TEST_TMP) / ("route_killed" + std::to_string(i)));
}

// Two programs on one course finish the route together: two new players get a record each;
// the same player in both keeps one record holding both programs' runs.
TEST(Monkey, TwoProgramsFinishingTogetherKeepEveryRecord) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    std::mt19937 random(1414);
    const std::string players = other_players(random);
    run_in_parallel(TWO_PROGRAM_ROUNDS, [&](size_t round) {
        const bool same_player = round % 2 == 1;
        fs::path dir =
            route_folder("two_programs" + std::to_string(round),
                         same_player ? players + route_record("ANNA", "SMITH", 0) : players);
        std::ofstream(dir / "a.txt") << route_script("ANNA", "SMITH", same_player);
        std::ofstream(dir / "b.txt") << route_script(same_player ? "ANNA" : "BEN",
                                                     same_player ? "SMITH" : "JONES", same_player);
        ProgramProcess a(route_options(dir, "a.txt")), b(route_options(dir, "b.txt"));
        a.wait();
        b.wait();
    });
    for (int round = 0; round < TWO_PROGRAM_ROUNDS; ++round) {
        fs::path dir = fs::path(PARLASO_TEST_TMP) / ("two_programs" + std::to_string(round));
        SCOPED_TRACE(dir.string());
        std::string after = slurp(dir / "ENGLISH.USR");
        ASSERT_EQ(after.size() % PLAYER_RECORD_SIZE, 0u);
        ASSERT_EQ(after.compare(0, players.size(), players), 0)
            << "the kept players' records changed";
        std::string own = after.substr(players.size());
        if (round % 2 == 1) {
            EXPECT_EQ(own, route_record("ANNA", "SMITH", 4)) << "one record with both runs";
        } else {
            const std::string anna = route_record("ANNA", "SMITH", 2),
                              ben = route_record("BEN", "JONES", 2);
            EXPECT_TRUE(own == anna + ben || own == ben + anna)
                << own.size() / PLAYER_RECORD_SIZE << " records";
        }
    }
    if (!::testing::Test::HasFailure())
        for (int round = 0; round < TWO_PROGRAM_ROUNDS; ++round)
            fs::remove_all(fs::path(PARLASO_TEST_TMP) / ("two_programs" + std::to_string(round)));
}

// Many programs at once, each with a new player: every player gets exactly one record.
TEST(Monkey, ManyProgramsAtOnceKeepEveryNewPlayer) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    constexpr int PROGRAMS = 16;
    fs::path dir = route_folder("many_programs", "");
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ProgramProcess>> programs;
    for (int p = 0; p < PROGRAMS; ++p) {
        names.push_back(std::string("PUPIL") + static_cast<char>('A' + p));
        std::string script = names.back() + ".txt";
        std::ofstream(dir / script) << route_script(names.back(), "KID");
        programs.push_back(std::make_unique<ProgramProcess>(route_options(dir, script)));
    }
    for (auto& program : programs) EXPECT_EQ(program->wait().status, 0);
    std::string after = slurp(dir / "ENGLISH.USR");
    ASSERT_EQ(after.size(), size_t{PROGRAMS} * PLAYER_RECORD_SIZE);
    for (const std::string& name : names) {
        std::string own = route_record(name.c_str(), "KID", 2);
        size_t at = after.find(own);
        EXPECT_TRUE(at != std::string::npos && at % PLAYER_RECORD_SIZE == 0) << name;
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// ---- a slow share: saves that wait their turn ----------------------------------------------

// A new player's names, the scene all right, and the leave question answered yes, each input
// given once the program waits for it: however long the saves wait for the lock.
std::string patient_script(const std::string& first) {
    return "settle\ntype " + first +
           "\nkey enter\nsettle\ntype KID\nkey enter\nsettle\ntype cup\nkey enter\nsettle\n"
           "type apple\nkey enter\nsettle\nkey space\nsettle\nclick 300 30\nsettle\ntype y\n"
           "settle\n";
}

// Thirty programs finish together on a share where each save holds the lock 400 ms: each
// waits its turn, and every player keeps exactly the record of what was played.
TEST(Monkey, ThirtyProgramsOnASlowShareKeepEveryRecord) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    constexpr int PROGRAMS = 30;
    std::mt19937 random(30);
    const std::string players = other_players(random);
    fs::path dir = route_folder("slow_share", players);
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ProgramProcess>> programs;
    for (int p = 0; p < PROGRAMS; ++p) {
        names.push_back(std::string("PUPIL") + static_cast<char>('A' + p % 26) +
                        static_cast<char>('A' + p / 26));
        std::ofstream(dir / (names.back() + ".txt")) << patient_script(names.back());
        ProcessOptions o = route_options(dir, names.back() + ".txt");
        o.disk_faults = {{"SLOW_SYNC", "400"}};
        programs.push_back(std::make_unique<ProgramProcess>(o));
    }
    for (size_t p = 0; p < programs.size(); ++p) {
        const ProcessResult r = programs[p]->wait(240000);
        EXPECT_FALSE(r.timed_out) << names[p];
        EXPECT_EQ(r.status, 0) << names[p];
    }
    const std::string after = slurp(dir / "ENGLISH.USR");
    ASSERT_EQ(after.size(), players.size() + size_t{PROGRAMS} * PLAYER_RECORD_SIZE);
    EXPECT_EQ(after.compare(0, players.size(), players), 0) << "the kept players' records changed";
    for (const std::string& name : names) {
        size_t at = after.find(route_record(name.c_str(), "KID", 1));
        EXPECT_TRUE(at != std::string::npos && at % PLAYER_RECORD_SIZE == 0) << name;
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Another program holds the player file's lock for 15 s when a returning player is looked up:
// the look-up waits for it with the window alive, finds the record, and the run adds to it.
TEST(Monkey, ALookUpWaitsForALockHeldLongElsewhere) {
    ASSERT_TRUE(fs::exists(PARLASO_BINARY)) << "the program is not built";
    fs::path dir = route_folder("long_lock", route_record("ANNA", "SMITH", 1));
    const std::string script =
        "settle\ntype ANNA\nkey enter\nsettle\ntype SMITH\nkey enter\n"
        "settle\nclick 80 130\n" +
        patient_script("ANNA").substr(patient_script("ANNA").find("settle\ntype cup"));
    std::ofstream(dir / "anna.txt") << script;
    const int held = ::open((dir / "ENGLISH.USR").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ProgramProcess program(route_options(dir, "anna.txt"));
    const std::string trace = (dir / "anna.txt.trace").string();
    const auto running = [&] { return program.running(); };
    // When the trace first holds the text, in milliseconds of the program's clock.
    const auto traced_at = [&](const std::string& text) {
        const std::optional<std::string> line = wait_for_trace(trace, text, 1, running);
        return line ? std::stod(*line) : -1;
    };
    const double waits = traced_at("waits for ENGLISH.USR");
    EXPECT_GE(waits, 0) << "the program never waited for the lock";
    std::this_thread::sleep_for(std::chrono::seconds(15));
    flock(held, LOCK_UN);
    ::close(held);
    const double has = traced_at("has ENGLISH.USR");
    const ProcessResult r = program.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(has - waits, 100) << "the machine was not pumped while the lock was awaited";
    EXPECT_EQ(slurp(dir / "ENGLISH.USR"), route_record("ANNA", "SMITH", 2));
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
