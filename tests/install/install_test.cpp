// SPDX-License-Identifier: GPL-3.0-or-later
// The installation: `cmake --install` into a scratch prefix, then the installed launcher, menu
// entry, metainfo and manual pages, checked as a user's system would use them.

#include "formats/answer_journal.h"
#include "play/course_walker.h"
#include "support/fixture_course.h"
#include "support/shell_command.h"
#include "support/whole_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path scratch = fs::path(PARLASO_TEST_TMP);
// ctest runs each test in a process of its own, several at once: each installs its own copy.
const fs::path prefix = scratch / ("prefix-" + std::to_string(getpid()));
const fs::path course_dir = prefix / "share" / "parlaso" / "course";
const std::string app_id = "org.parlaso.parlaso";

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Standard output and standard error together.
using CommandRun = ShellRun;
CommandRun run_command(const std::string& command) {
    return run_shell(command + " 2>&1");
}

// Every file and folder below `dir` with its size and modification time: what a run may not
// change, even as root (for whom the read-only bits are no barrier).
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string facts = std::to_string(entry.last_write_time().time_since_epoch().count());
        if (entry.is_regular_file()) facts += " " + std::to_string(entry.file_size());
        files[fs::relative(entry.path(), dir).string()] = facts;
    }
    return files;
}

void make_writable(const fs::path& dir) {
    if (fs::exists(dir)) run_command("chmod -R u+w " + quoted(dir.string()));
}

// The environment of a user's session: a home folder of its own, the headless machine.
struct Session {
    fs::path home;
    std::string data_home;  // XDG_DATA_HOME as set; empty: unset
    fs::path script;
    fs::path cwd;

    CommandRun launch(const std::string& arguments) const {
        std::string env = "env -u XDG_DATA_HOME HOME=" + quoted(home.string()) +
                          " PARLASO_VIDEO=headless PARLASO_SCRIPT=" + quoted(script.string()) +
                          " PARLASO_SHOTS=shots";
        if (!data_home.empty()) env += " XDG_DATA_HOME=" + quoted(data_home);
        return run_command("cd " + quoted(cwd.string()) + " && " + env + " " +
                           quoted((prefix / "bin" / "parlaso").string()) + " " + arguments);
    }
};

Session new_session(const std::string& name, const std::string& script) {
    Session s;
    const fs::path dir = scratch / name;
    fs::remove_all(dir);
    s.home = dir / "home";
    s.cwd = dir / "elsewhere";
    s.script = dir / "script.txt";
    fs::create_directories(s.home);
    fs::create_directories(s.cwd / "shots");
    std::ofstream(s.script) << script;
    return s;
}

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        make_writable(prefix);
        fs::remove_all(prefix);
        CommandRun install =
            run_command(std::string(PARLASO_CMAKE) + " --install " + quoted(PARLASO_BUILD_DIR) +
                        " --prefix " + quoted(prefix.string()));
        install_status_ = install.status;
        install_out_ = install.out;
        // Installed for all users: nobody may write beside the course.
        run_command("chmod -R a-w " + quoted((prefix / "share" / "parlaso").string()));
    }
    static void TearDownTestSuite() {
        make_writable(prefix);
        fs::remove_all(prefix);
    }

    void SetUp() override {
        ASSERT_EQ(install_status_, 0) << install_out_;
        ASSERT_TRUE(fs::exists(course_dir / "PL.CFG")) << "the course is installed";
    }

    static int install_status_;
    static std::string install_out_;
};
int Installed::install_status_ = -1;
std::string Installed::install_out_;

struct LanguageCase {
    const char* argument;  // as typed after parlaso; empty: none
    const char* stem;      // whose player file the run leaves
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << "parlaso " << c.argument;
}

class InstalledLauncher : public Installed, public testing::WithParamInterface<LanguageCase> {};

// A new player plays one scene right and leaves: the record and the answers journal land in
// the data folder, which the launcher makes, and nothing is written beside the course or in the
// current folder.
TEST_P(InstalledLauncher, KeepsThePlayerFileInTheDataFolder) {
    const LanguageCase& c = GetParam();
    const std::string stem = *c.stem ? c.stem : default_language(course_dir.string());
    WalkCourse course = read_walk_course(course_dir.string(), stem);
    ASSERT_TRUE(course.problems.empty()) << course.problems.front();
    std::vector<WalkVisit> scenes = all_picture_scenes(course);
    ASSERT_FALSE(scenes.empty());
    WalkOptions options;
    options.first_name = "ANNA";
    options.second_name = "BERG";
    options.boy_name = "TOM";
    options.girl_name = "EVA";
    options.visits = {{scenes.front().module, scenes.front().number, {SceneTreatment::all_right}}};
    WalkPlan plan = plan_walk(course, options, PlayerRecord{});
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front();
    ASSERT_EQ(plan.scenes_finished, 1);

    Session session = new_session(std::string("play_") + stem, plan.script);
    session.data_home = (session.home.parent_path() / "data" / "deeper").string();
    const auto course_before = listing(prefix / "share" / "parlaso");

    CommandRun run = session.launch(c.argument);
    EXPECT_EQ(run.status, 0) << run.out;
    const fs::path data = fs::path(session.data_home) / "parlaso";
    ASSERT_TRUE(fs::exists(data / (stem + ".USR"))) << run.out;
    EXPECT_EQ(read_file_bytes((data / (stem + ".USR")).string()), record_bytes(plan.expected))
        << describe_record_difference(record_bytes(plan.expected),
                                      read_file_bytes((data / (stem + ".USR")).string()));
    EXPECT_EQ(listing(data).size(), 2u) << "only the player file and its answers journal";
    EXPECT_TRUE(fs::exists(data / journal_file_name(stem)));
    EXPECT_EQ(listing(prefix / "share" / "parlaso"), course_before);
    // Screenshots go where the user started the launcher, as PARLASO_SHOTS says.
    EXPECT_FALSE(fs::is_empty(session.cwd / "shots"));
    EXPECT_EQ(listing(session.cwd).size(), listing(session.cwd / "shots").size() + 1)
        << "nothing else in the current folder";
}

INSTANTIATE_TEST_SUITE_P(Languages, InstalledLauncher,
                         testing::Values(LanguageCase{"", ""},
                                         LanguageCase{"francais", "FRANCAIS"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return *info.param.stem ? std::string(info.param.stem)
                                                     : std::string("CourseDefault");
                         });

// Where the data folder goes: XDG_DATA_HOME when it is an absolute path, else the home's
// ~/.local/share.
TEST_F(Installed, LauncherFindsTheDataFolderByTheBaseDirectoryRules) {
    struct Case {
        const char* data_home;  // relative to the session's folder when it starts without '/'
        const char* expected;   // the data folder, relative to the session's folder
    };
    for (const Case& c :
         {Case{"", "home/.local/share/parlaso"}, Case{"relative/data", "home/.local/share/parlaso"},
          Case{"/xdg", "xdg/parlaso"}}) {
        Session session = new_session("where", "");
        const fs::path dir = session.home.parent_path();
        session.data_home = c.data_home;
        if (c.data_home[0] == '/') session.data_home = dir.string() + c.data_home;
        CommandRun run = session.launch("");
        EXPECT_EQ(run.status, 0) << c.data_home << ": " << run.out;
        EXPECT_TRUE(fs::is_directory(dir / c.expected)) << c.data_home;
        EXPECT_FALSE(fs::exists(session.cwd / "relative")) << "a relative XDG_DATA_HOME is ignored";
    }
}

// What the launcher refuses, with a line that says why and nothing made or started.
TEST_F(Installed, LauncherRefusesWhatItCannotUse) {
    struct Case {
        const char* arguments;
        bool data_home_is_a_file;
        int status;
        const char* message;
    };
    for (const Case& c :
         {Case{"../ENGLISH", false, 2, "Usage: parlaso"},
          Case{"'ENG LISH'", false, 2, "Usage: parlaso"}, Case{"-u", false, 2, "Usage: parlaso"},
          Case{"TENLETTERS", false, 2, "Usage: parlaso"},
          Case{"ENGLISH FRANCAIS", false, 2, "Usage: parlaso"},
          Case{"''", false, 2, "Usage: parlaso"},
          Case{"ENGLISH", true, 1, "cannot make the folder for the player files"}}) {
        Session session = new_session("refused", "");
        const fs::path blocker = session.home.parent_path() / "blocker";
        std::ofstream(blocker) << "a file, not a folder";
        session.data_home = (blocker / "data").string();
        if (!c.data_home_is_a_file) session.data_home.clear();
        CommandRun run = session.launch(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
        EXPECT_FALSE(fs::exists(session.home / ".local")) << c.arguments;
    }
}

TEST_F(Installed, MenuEntryAndMetainfoAreValid) {
    const fs::path desktop = prefix / "share" / "applications" / (app_id + ".desktop");
    const fs::path metainfo = prefix / "share" / "metainfo" / (app_id + ".metainfo.xml");
    CommandRun entry = run_command("desktop-file-validate " + quoted(desktop.string()));
    EXPECT_EQ(entry.status, 0) << entry.out;
    EXPECT_EQ(entry.out, "") << "no warnings either";
    CommandRun meta =
        run_command("appstreamcli validate --pedantic --no-net " + quoted(metainfo.string()));
    EXPECT_EQ(meta.status, 0) << meta.out;
    EXPECT_EQ(meta.out.find("W:"), std::string::npos) << meta.out;

    // What the entry names is installed: the command, the icon at every size, and an action
    // for each language of the installed course, named in the menu's four languages.
    std::ifstream in(desktop);
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string group;
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line.front() == '[')
            group = line.substr(1, line.size() - 2);
        else if (size_t eq = line.find('='); eq != std::string::npos)
            groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    auto& keys = groups["Desktop Entry"];
    EXPECT_TRUE(fs::exists(prefix / "bin" / keys["Exec"]));
    EXPECT_EQ(keys["StartupWMClass"], "parlaso") << "the class the window carries";
    std::set<std::string> languages;
    for (const auto& [name, action] : groups) {
        if (name.rfind("Desktop Action ", 0) != 0) continue;
        const std::string exec = action.at("Exec");
        ASSERT_EQ(exec.rfind("parlaso ", 0), 0u) << exec;
        languages.insert(exec.substr(8));
        for (const char* locale : {"fr", "de", "es"})
            EXPECT_EQ(action.count("Name[" + std::string(locale) + "]"), 1u) << name;
    }
    std::set<std::string> course_languages;
    for (const auto& entry : fs::directory_iterator(course_dir))
        if (entry.path().extension() == ".LNG") course_languages.insert(entry.path().stem());
    EXPECT_EQ(languages, course_languages);
    const fs::path icons = prefix / "share" / "icons" / "hicolor";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        CommandRun identify =
            run_command("identify -format %wx%h " +
                        quoted((icons / folder / "apps" / (keys["Icon"] + ".png")).string()));
        EXPECT_EQ(identify.out, folder);
    }
    EXPECT_TRUE(fs::exists(icons / "scalable" / "apps" / (keys["Icon"] + ".svg")));
}

// The report's menu entry, as the menu starts it: from no folder in particular, with the
// player file only in the data folder. It writes one page there on every language played, in
// the reader's words, and hands it to xdg-open (here a stand-in that notes what it was given).
TEST_F(Installed, ReportFromTheMenuWritesThePageInTheDataFolderAndOpensIt) {
    const fs::path desktop = prefix / "share" / "applications" / (app_id + ".report.desktop");
    CommandRun valid = run_command("desktop-file-validate " + quoted(desktop.string()));
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_EQ(valid.out, "") << "no warnings either";
    std::map<std::string, std::string> keys;
    std::ifstream in(desktop);
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    EXPECT_EQ(keys["Name"], "Parlaso – progress report");
    for (const char* locale : {"fr", "de", "es"})
        EXPECT_EQ(keys.count("Name[" + std::string(locale) + "]"), 1u) << locale;

    Session session = new_session("report", "");
    const fs::path dir = session.home.parent_path();
    session.data_home = (dir / "data").string();
    const fs::path data = dir / "data" / "parlaso";
    fs::create_directories(data);
    PlayerRecord lea{};
    std::strcpy(lea.first_name, "LEA");
    std::strcpy(lea.second_name, "ROTH");
    lea.items_presented = 4;
    lea.items_correct = 3;
    write_file_bytes((data / "FRANCAIS.USR").string(), record_bytes(lea));
    const fs::path opener = dir / "bin" / "xdg-open";
    fs::create_directories(opener.parent_path());
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > " << quoted((dir / "opened").string())
                          << "\n";
    fs::permissions(opener, fs::perms::owner_all);

    CommandRun run = run_command(
        "cd " + quoted(session.cwd.string()) +
        " && env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 HOME=" + quoted(session.home.string()) +
        " XDG_DATA_HOME=" + (quoted)(session.data_home) +
        " PATH=" + quoted(opener.parent_path().string()) + ":\"$PATH\" " +
        quoted((prefix / "bin").string()) + "/" + keys["Exec"]);
    EXPECT_EQ(run.status, 0) << run.out;
    const fs::path page = data / "parlaso-report.html";
    ASSERT_TRUE(fs::exists(page)) << run.out;
    std::ifstream opened(dir / "opened");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(opened), {}), page.string());
    const std::string html = read_whole_file(page.string());
    EXPECT_NE(html.find("<html lang=\"de\">"), std::string::npos) << "the reader's words";
    EXPECT_NE(html.find("LEA ROTH"), std::string::npos);
    EXPECT_NE(html.find("<h1>Parlaso: <span lang=\"fr\">Français</span></h1>"), std::string::npos);
    EXPECT_EQ(html.find("English"), std::string::npos) << "nobody played English";
    EXPECT_NE(html.find("Bericht erstellt am 20"), std::string::npos);
    EXPECT_EQ(listing(data).size(), 2u) << "the player file and the page, nothing half made";
    EXPECT_FALSE(fs::exists(session.cwd / "parlaso-report.html"));
}

// What a packager's or a user's first look asks of each installed program: its version on
// standard output and the help there too, both with status 0.
TEST_F(Installed, EveryProgramTellsItsVersionAndHelp) {
    for (const char* program : {"parlaso", "parlaso-course", "parlaso-report", "parlaso-server"}) {
        const std::string path = quoted((prefix / "bin" / program).string());
        ShellRun version = run_shell(path + " --version 2>/dev/null");
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.out, std::string(program) + " (Parlaso) " + PARLASO_VERSION + "\n");
        ShellRun help = run_shell(path + " --help 2>/dev/null");
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.out.find("sage: " + std::string(program)), std::string::npos)
            << program << ": " << help.out;
    }
}

// The class server takes the installed course when none is named: it gets as far as looking
// for the browser build, which comes after the course.
TEST_F(Installed, TheServerFindsTheInstalledCourse) {
    const std::string server = quoted((prefix / "bin" / "parlaso-server").string());
    ShellRun run =
        run_shell(server + " --web " + quoted((prefix / "no-web").string()) + " --data " +
                  quoted((prefix / "server-data").string()) + " < /dev/null 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("no browser build"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(prefix / "lib" / "systemd" / "system" / "parlaso-server.service"));
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
    for (const char* page : {"man6/parlas.6.gz", "man6/parlaso.6.gz", "man1/parlaso-course.1.gz",
                             "man1/parlaso-report.1.gz", "man1/parlaso-server.1.gz"}) {
        const fs::path path = prefix / "share" / "man" / page;
        ASSERT_TRUE(fs::exists(path)) << page;
        CommandRun warnings =
            run_command("MANWIDTH=80 man --warnings -l " + quoted(path.string()) + " > /dev/null");
        EXPECT_EQ(warnings.status, 0) << page;
        EXPECT_EQ(warnings.out, "") << page;
        CommandRun shown = run_command("MANWIDTH=80 man -l " + quoted(path.string()));
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << page;
        EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

}  // namespace
