// SPDX-License-Identifier: GPL-3.0-or-later
// The player file in whole runs of the program on the fixture course: saved as soon as the
// player is known and whenever the progress grows, so that a closed window, a hang-up or a
// termination loses nothing; a save that fails is said and leaves the file whole; a player file
// that is a link or no regular file is never written; two programs share one file.
#include "platform/screenshot.h"
#include "profile/player_file.h"
#include "support/fixture_course.h"
#include "support/program_process.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string names = "wait 2500\ntype anna\nkey enter\nwait 300\ntype smith\nkey enter\n";
// The standard scene all right, up to the Enter of its last answer.
const std::string both_right = "wait 4000\ntype cup\nkey enter\nwait 3000\ntype apple\nkey enter\n";
// The end message, then the reward, then the world map; the script ends on the map.
const std::string scene_to_map = both_right + "wait 3000\nkey space\nwait 3000\n";
// Longer than any test waits: the program is still running when it is signalled.
std::string endless_wait() {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "wait 100000000\n";
    return s;
}

fs::path course_folder(const std::string& name) {
    const fs::path dir = fs::path(PARLASO_TEST_TMP) / name;
    fs::remove_all(dir);
    write_fixture_course(dir.string(), standard_fixture_options());
    return dir;
}

std::vector<uint8_t> usr(const fs::path& dir) {
    return read_file_bytes((dir / "ENGLISH.USR").string());
}

std::vector<uint8_t> record_of(const char* first, const char* second, int32_t presented,
                               int32_t correct, uint8_t scene_byte) {
    PlayerRecord r{};
    std::strcpy(r.first_name, first);
    std::strcpy(r.second_name, second);
    r.items_presented = presented;
    r.items_correct = correct;
    r.progress[2] = scene_byte;  // HOUSE node 2, the fixture's scene
    std::vector<uint8_t> bytes(PLAYER_RECORD_SIZE);
    encode_player_record(r, bytes.data());
    return bytes;
}

ProcessOptions options_in(const fs::path& dir, const std::string& script) {
    write_file(dir / "script.txt", script);
    ProcessOptions o;
    o.folder = dir.string();
    return o;
}

ProcessResult run_in(const fs::path& dir, const std::string& script) {
    return run_program_process(options_in(dir, script));
}

int frames_shown(const fs::path& trace) {
    std::ifstream in(trace);
    int frames = 0;
    for (std::string line; std::getline(in, line);)
        frames += line.find(" frame ") != std::string::npos;
    return frames;
}

bool shows_credits(const ProcessResult& r) {
    return r.out.find("PARLASO is available") != std::string::npos;
}

// Waits while the program runs until the player file holds `wanted`; false when it never did.
bool file_becomes(ProgramProcess& program, const fs::path& dir,
                  const std::vector<uint8_t>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (program.running() && usr(dir) != wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return usr(dir) == wanted;
}

// The window closed (the script ended) at each of the moments where the program waits once
// the scene is over, or still waits inside it: what the scene achieved is saved, or nothing of
// it when it was not over.
TEST(Saving, ClosedWhileTheSceneEndsKeepsTheFinishedScene) {
    struct Moment {
        const char* what;
        std::string script_after_names;
        int reward_frames;  // of the scene animation's three, shown when the window closed
        std::vector<uint8_t> record;
    };
    const std::vector<uint8_t> finished = record_of("ANNA", "SMITH", 2, 2, 0x81);
    const std::vector<Moment> moments = {
        {"the closing picture's wait", both_right + "wait 1500\n", 0, finished},
        {"the end message", both_right + "wait 3000\n", 0, finished},
        {"the reward animation", both_right + "wait 3000\nkey space\nwait 600\n", 1, finished},
        {"the answer written out",
         "wait 4000\ntype dog\nkey enter\nwait 7000\ntype cat\nkey enter\nwait 4500\n", 0,
         record_of("ANNA", "SMITH", 0, 0, 0)},
        {"the yes-or-no question", scene_to_map + "click 300 30\nwait 2000\n", 3, finished},
    };
    const fs::path dir = course_folder("saving_close_moments");
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        fs::remove(dir / "ENGLISH.USR");
        fs::remove(dir / "trace.txt");
        ProcessOptions o = options_in(dir, names + m.script_after_names);
        o.environment = {{"PARLASO_TRACE", "trace.txt"}};
        const ProcessResult r = run_program_process(o);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shows_credits(r));
        EXPECT_EQ(frames_shown(dir / "trace.txt"), m.reward_frames)
            << "the moment is not the one meant";
        EXPECT_EQ(usr(dir), m.record);
    }
}

// Killed right after the names: the new player has a record already.
TEST(Saving, TheRecordIsWrittenAsSoonAsThePlayerIsKnown) {
    const fs::path dir = course_folder("saving_at_once");
    ProgramProcess program(options_in(dir, names + "wait 1500\n" + endless_wait()));
    EXPECT_TRUE(file_becomes(program, dir, record_of("ANNA", "SMITH", 0, 0, 0)));
    ASSERT_TRUE(program.running());
    program.send(SIGKILL);
    program.wait();
    EXPECT_EQ(usr(dir), record_of("ANNA", "SMITH", 0, 0, 0)) << "a new player's record";
}

// The family's names are saved as soon as they are given, long before the run ends: the
// boy's before the girl's is asked for, then both. (Each moment is a run of its own that
// stops there, since a second save can follow the first faster than the file is looked at.)
TEST(Saving, TheFamilysNamesAreSavedOnceGiven) {
    const fs::path dir = fs::path(PARLASO_TEST_TMP) / "saving_family";
    FixtureCourseOptions course = standard_fixture_options();
    course.family_at_start = true;
    const std::string boy = "wait 13000\ntype Tom\nkey enter\n";
    const std::string girl = "wait 1000\ntype Lisa\nkey enter\n";
    std::vector<uint8_t> named = record_of("ANNA", "SMITH", 0, 0, 0);
    std::memcpy(named.data() + PLAYER_BOY_NAME_AT, "Tom", 3);
    std::vector<uint8_t> both = named;
    std::memcpy(both.data() + PLAYER_GIRL_NAME_AT, "Lisa", 4);
    const struct {
        std::string family;
        const std::vector<uint8_t>& record;
        const char* what;
    } moments[] = {{boy, named, "the boy's name"}, {boy + girl, both, "the girl's name"}};
    for (const auto& moment : moments) {
        fs::remove_all(dir);
        write_fixture_course(dir.string(), course);
        ProgramProcess program(options_in(dir, names + moment.family + endless_wait()));
        EXPECT_TRUE(file_becomes(program, dir, moment.record)) << moment.what;
        EXPECT_TRUE(program.running()) << moment.what;
    }
}

// A hang-up or a termination ends the run as a closed window does: the progress is saved and
// the credits are written, with status 0.
TEST(Saving, HangUpAndTerminationEndTheRunAsAClosedWindow) {
    const fs::path dir = course_folder("saving_signals");
    const std::vector<uint8_t> finished = record_of("ANNA", "SMITH", 2, 2, 0x81);
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(dir / "ENGLISH.USR");
        ProgramProcess program(options_in(dir, names + scene_to_map + endless_wait()));
        EXPECT_TRUE(file_becomes(program, dir, finished)) << "the finished scene is saved at once";
        ASSERT_TRUE(program.running()) << "the program ended before it was signalled";
        program.send(signal);
        const ProcessResult r = program.wait();
        ASSERT_TRUE(r.exited) << "ended by the signal itself";
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(shows_credits(r)) << r.out;
        EXPECT_EQ(usr(dir), finished);
    }
}

// With the file size limited (as `ulimit -f` does), the save fails: the file keeps its whole
// records, the failure is said on standard error and the status is not 0. A returning player
// who plays nothing has nothing to lose, and nothing is written.
TEST(Saving, AFailedSaveLeavesWholeRecordsAndIsSaid) {
    const std::vector<uint8_t> other = record_of("BEN", "JONES", 7, 5, 0x83);
    const std::vector<uint8_t> anna = record_of("ANNA", "SMITH", 3, 1, 0x01);
    std::vector<uint8_t> other_and_piece = other;
    other_and_piece.insert(other_and_piece.end(), anna.begin(), anna.begin() + 300);
    std::vector<uint8_t> other_and_anna = other;
    other_and_anna.insert(other_and_anna.end(), anna.begin(), anna.end());
    const std::string returning = names + "wait 3000\nclick 80 130\nwait 2000\n" + scene_to_map;
    struct Case {
        const char* what;
        std::vector<uint8_t> before;
        std::string script;
        long limit;
        std::vector<uint8_t> after;
        int status;
    };
    const std::vector<Case> cases = {
        {"a new player's record does not fit", other, names + scene_to_map, 1000, other, 3},
        {"a short last piece, then no room", other_and_piece, names + scene_to_map, 1000, other, 3},
        {"no file, and no room for one record", {}, names + scene_to_map, 660, {}, 3},
        {"a returning player's record runs past the limit", other_and_anna, returning, 1000,
         other_and_anna, 3},
        {"a returning player who plays nothing", other_and_anna, names + "wait 3000\n", 1000,
         other_and_anna, 0},
    };
    const fs::path dir = course_folder("saving_file_limit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "ENGLISH.USR");
        if (!c.before.empty()) write_file_bytes((dir / "ENGLISH.USR").string(), c.before);
        ProcessOptions o = options_in(dir, c.script);
        o.file_size_limit = c.limit;
        const ProcessResult r = run_program_process(o);
        ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("ENGLISH.USR"), std::string::npos) << r.err;
        }
        EXPECT_EQ(usr(dir), c.after);
        EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR.redo"));
    }
}

// A file ending in a piece of a record (a copy cut short, a damaged disk): the piece is copied
// aside before anything is written there, each time to a new copy, and that is said.
TEST(Saving, ACutLastRecordIsKeptAsideBeforeItIsOverwritten) {
    const std::vector<uint8_t> other = record_of("BEN", "JONES", 7, 5, 0x83);
    const std::vector<uint8_t> anna = record_of("ANNA", "SMITH", 50, 40, 0x81);
    std::vector<uint8_t> cut = other;
    cut.insert(cut.end(), anna.begin(), anna.begin() + 400);
    const std::vector<uint8_t> piece(anna.begin(), anna.begin() + 400);
    const fs::path dir = course_folder("saving_cut_piece");
    for (const char* copy : {"ENGLISH.USR.damaged", "ENGLISH.USR.damaged.1"}) {
        SCOPED_TRACE(copy);
        write_file_bytes((dir / "ENGLISH.USR").string(), cut);
        const ProcessResult r = run_in(dir, names + "wait 3000\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(copy), std::string::npos) << r.err;
        EXPECT_EQ(read_file_bytes((dir / copy).string()), piece);
        std::vector<uint8_t> after = other;
        const std::vector<uint8_t> fresh = record_of("ANNA", "SMITH", 0, 0, 0);
        after.insert(after.end(), fresh.begin(), fresh.end());
        EXPECT_EQ(usr(dir), after);
    }
    EXPECT_EQ(read_file_bytes((dir / "ENGLISH.USR.damaged").string()), piece)
        << "the first copy is kept";
}

// Killed in the middle of each write of a run's saves in turn, half of the write on the disk:
// whenever the player file has been touched, a whole redo file holds the record meant, and
// the next run finishes the save from it; otherwise the file is as before the save.
TEST(Saving, AKillInTheMiddleOfAnyWriteIsFinishedByTheNextRun) {
    const std::vector<uint8_t> other = record_of("BEN", "JONES", 7, 5, 0x83);
    const std::vector<uint8_t> fresh = record_of("ANNA", "SMITH", 0, 0, 0);
    const std::vector<uint8_t> finished = record_of("ANNA", "SMITH", 2, 2, 0x81);
    const fs::path dir = course_folder("saving_torn");
    int tears = 0;
    for (int write = 1;; ++write) {
        SCOPED_TRACE("torn at write " + std::to_string(write));
        write_file_bytes((dir / "ENGLISH.USR").string(), other);
        ProcessOptions o = options_in(dir, names + scene_to_map);
        o.disk_faults = {{"TEAR_AT", std::to_string(write)}};
        const ProcessResult torn = run_program_process(o);
        if (torn.exited) break;
        ASSERT_EQ(torn.signal, SIGKILL);
        ++tears;
        const bool touched =
            fs::exists(dir / "ENGLISH.USR.redo") && fs::file_size(dir / "ENGLISH.USR.redo") == 688;
        const ProcessResult next = run_in(dir, names + "wait 3000\n");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR.redo"));
        EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR.damaged")) << "a torn save is no damage";
        const std::vector<uint8_t> after = usr(dir);
        ASSERT_GE(after.size(), other.size());
        EXPECT_TRUE(std::equal(other.begin(), other.end(), after.begin())) << "Ben's changed";
        const std::vector<uint8_t> anna(after.begin() + PLAYER_RECORD_SIZE, after.end());
        EXPECT_TRUE(anna == fresh || anna == finished) << anna.size() << " bytes of Anna's";
        EXPECT_EQ(touched, write % 2 == 0)
            << "the redo file stands whole while the file is written";
    }
    EXPECT_EQ(tears, 4) << "two saves of two writes each: the redo file, then the record";
}

// A player file that is a link or no regular file is refused: nothing is written, neither to
// it nor to where a link points, and the refusal is said.
TEST(Saving, ALinkOrAFolderIsNeverWrittenThrough) {
    const fs::path dir = course_folder("saving_links");
    const fs::path outside = fresh_folder("saving_links_outside");
    const std::string text = "a text that must stay as it is\n";
    struct Case {
        const char* what;
        void (*make)(const fs::path& usr, const fs::path& outside);
    };
    const std::vector<Case> cases = {
        {"a link to a text file",
         [](const fs::path& u, const fs::path& o) { fs::create_symlink(o / "notes.txt", u); }},
        {"a dangling link",
         [](const fs::path& u, const fs::path& o) { fs::create_symlink(o / "made.txt", u); }},
        {"a folder", [](const fs::path& u, const fs::path&) { fs::create_directory(u); }},
        {"a named pipe", [](const fs::path& u, const fs::path&) { mkfifo(u.c_str(), 0644); }},
        {"a second name of a text file (a hard link)",
         [](const fs::path& u, const fs::path& o) { fs::create_hard_link(o / "notes.txt", u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(outside / "notes.txt", text);
        fs::remove(outside / "made.txt");
        fs::remove_all(dir / "ENGLISH.USR");
        c.make(dir / "ENGLISH.USR", outside);
        const ProcessResult r = run_in(dir, names + scene_to_map);
        ASSERT_TRUE(r.exited);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("ENGLISH.USR"), std::string::npos) << r.err;
        EXPECT_EQ(read_file_bytes((outside / "notes.txt").string()),
                  std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_FALSE(fs::exists(outside / "made.txt"));
        if (fs::is_directory(dir / "ENGLISH.USR")) {
            EXPECT_TRUE(fs::is_empty(dir / "ENGLISH.USR"));
        }
    }
}

// The player file cannot be read at the start: once (a drive waking up), the read is tried
// again and the returning player is found; twice, the run starts as a new player's, the first
// save finds the record after all, and what this run plays is added to it.
TEST(Saving, AReadErrorAtTheStartLosesNothing) {
    const std::vector<uint8_t> stored = record_of("ANNA", "SMITH", 2, 2, 0x81);
    const std::vector<uint8_t> both = record_of("ANNA", "SMITH", 4, 4, 0x82);
    const struct {
        const char* errors;
        std::string script;
        bool said;
    } cases[] = {
        {"1", names + "wait 3000\nclick 80 130\nwait 2000\n" + scene_to_map, false},
        {"2", names + scene_to_map, true},
    };
    const fs::path dir = course_folder("saving_read_errors");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.errors) + " failed reads");
        write_file_bytes((dir / "ENGLISH.USR").string(), stored);
        ProcessOptions o = options_in(dir, c.script);
        o.disk_faults = {{"READ_ERRORS", c.errors}};
        const ProcessResult r = run_program_process(o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(usr(dir), both);
        EXPECT_EQ(r.err.find("could not be read") != std::string::npos, c.said) << r.err;
    }
}

// The first save that fails is shown on a screen of its own, in the course's words when it
// gives them, until the player clicks or presses the space bar; the run then goes on, and a
// later failure is not shown again.
TEST(Saving, TheFirstFailedSaveIsShownToThePlayer) {
    const struct {
        const char* what;
        std::string options;
        std::string said;
    } cases[] = {
        {"the program's words", "",
         "Your progress could not be saved. Please ask a grown-up to check it."},
        {"the course's words", "save-failed Dein Spiel ist|nicht gespeichert.\n",
         "Dein Spiel ist nicht gespeichert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = course_folder("saving_notice");
        fs::create_directory(dir / "ENGLISH.USR");  // never written
        if (!c.options.empty()) write_file(dir / "PLOPTS.CFG", c.options);
        ProcessOptions o =
            options_in(dir, names + "settle\nshot notice\nkey space\n" + scene_to_map);
        o.environment = {{"PARLASO_TRACE", "trace.txt"}, {"PARLASO_SHOTS", "."}};
        const ProcessResult r = run_program_process(o);
        EXPECT_EQ(r.status, 3) << r.err;
        std::ifstream in(dir / "trace.txt");
        std::vector<std::string> notices;
        bool scene_played = false;
        for (std::string line; std::getline(in, line);) {
            if (line.find(" notice ") != std::string::npos)
                notices.push_back(line.substr(line.find(" notice ") + 8));
            scene_played =
                scene_played || (!notices.empty() && line.find(" frame ") != std::string::npos);
        }
        EXPECT_EQ(notices, std::vector<std::string>{c.said});
        EXPECT_TRUE(scene_played) << "the run did not go on after the notice";
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        ASSERT_TRUE(read_rgb_png((dir / "notice.png").string(), rgb, width, height));
        int lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
        EXPECT_GT(lit, 200) << "no words on the screen";
        EXPECT_LT(lit, width * height / 10) << "not a black screen with words";
    }
}

// Two programs started together on one course with the same player: the same new names give
// one record; a returning player who finishes the scene in both keeps both runs.
TEST(Saving, TheSamePlayerInTwoWindowsKeepsWhatBothAchieved) {
    const fs::path dir = course_folder("saving_two_windows");
    auto run_both = [&](const std::string& script) {
        write_file(dir / "second.txt", script);
        ProcessOptions first = options_in(dir, script);
        ProcessOptions second = first;
        second.script = "second.txt";
        second.keep_output = false;
        ProgramProcess a(first), b(second);
        const ProcessResult ra = a.wait(), rb = b.wait();
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0);
    };
    run_both(names + "wait 3000\n");
    EXPECT_EQ(usr(dir), record_of("ANNA", "SMITH", 0, 0, 0)) << "one record for one new player";

    run_both(names + "wait 3000\nclick 80 130\nwait 2000\n" + scene_to_map);
    EXPECT_EQ(usr(dir), record_of("ANNA", "SMITH", 4, 4, 0x82));
}

}  // namespace
