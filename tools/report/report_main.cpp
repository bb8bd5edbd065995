// SPDX-License-Identifier: GPL-3.0-or-later
// parlaso-report [--open] [--labels CODE] [--output FILE]
// parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--labels CODE] [--players FILE_OR_FOLDER]...
//                [--output FILE] [--open]
// parlaso-report --journal FILE
#include "formats/course_config.h"
#include "platform/dos_files.h"
#include "platform/installation.h"
#include "report/report.h"
#include "report/report_labels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this. It is handed to posix_spawnp so that xdg-open
// runs in the same environment as the report.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Printed on standard output with status 0 when help is asked for, and on standard error with
// status 2 when the arguments are wrong.
const char* USAGE =
    "usage: parlaso-report [--open] [--labels en|fr|de|es] [--output FILE]\n"
    "       parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--labels en|fr|de|es]\n"
    "                      [--players FILE_OR_FOLDER]... [--output FILE] [--open]\n"
    "       parlaso-report --journal FILE\n"
    "  Without a language: one page on every language of the installed course that has been\n"
    "  played, from the player files in $XDG_DATA_HOME/parlaso (~/.local/share/parlaso),\n"
    "  written there as parlaso-report.html.\n"
    "  With a language: a report on every player of LANGUAGE (for example ENGLISH) from the\n"
    "  player file LANGUAGE.USR and the course in COURSE_FOLDER (default: the current folder).\n"
    "  --csv      a table for a spreadsheet instead of an HTML page\n"
    "  --labels   the language of the report's own words (default: the reader's, as LC_ALL,\n"
    "             LC_MESSAGES or LANG says, when it is English, French, German or Spanish;\n"
    "             else the course language's when it is one of them; else English)\n"
    "  --players  a player file to read (default: LANGUAGE.USR in the course folder); give it\n"
    "             several times, or a folder, for a whole class: a folder gives its .USR files\n"
    "             and the LANGUAGE.USR of each of its subfolders\n"
    "  --output   where to write (default: standard output)\n"
    "  --open     opens what was written with xdg-open\n"
    "  --journal  prints an answers journal (LANGUAGE.ANS) one answer a line\n"
    "  --version  prints the version\n"
    "  The answers journal beside each player file (LANGUAGE.ANS) gives the words to practise.\n";

// Returns 1 so that a function giving an exit status can end with "return fail(...)". A function
// returning bool must not do that, as 1 would become true, its sign of success; such functions
// call this and then return false themselves.
int fail(const std::string& message) {
    std::fprintf(stderr, "parlaso-report: %s\n", message.c_str());
    return 1;
}

// The whole file, or the reason it cannot be read.
bool read_file(const std::string& path, std::string& bytes, std::string& error) {
    // On Linux fopen can open a folder for reading and the trouble shows up only at the first
    // read, so folders are told apart beforehand. A path that does not exist is no folder and goes
    // on to fopen, which gives the reason.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "it is a folder";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    // fread gives 0 both at the end of the file and on an error, and ferror tells the two apart.
    // The reason is taken before fclose, which may change errno. After a failure the bytes read so
    // far stay in the string, so callers must go by the result.
    bool ok = !std::ferror(f);
    if (!ok) error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

// The name is joined with ".USR" and looked up in a folder, so it must not hold a separator or a
// dot that could turn it into a path. "DEUTSCH" passes; "", "../X" and a name of ten characters do
// not. It judges both the command line and the stems found in a course.
bool safe_language(const std::string& language) {
    if (language.empty() || language.size() > 9) return false;
    for (char c : language)
        if (c == '/' || c == '\\' || c == '.') return false;
    return true;
}

bool ends_with_usr(const std::string& name) {
    // The length test comes first because size() - 4 would wrap around for a shorter name and
    // substr would throw. It also turns away a file called just ".USR", which has no stem.
    return name.size() > 4 && names_equal_nocase(name.substr(name.size() - 4), ".USR");
}

// The player files of a class folder. A file named after another language of the course is
// that language's player file and is passed over.
std::vector<std::string> class_folder_files(const std::string& folder, const std::string& course,
                                            const std::string& language) {
    std::vector<std::string> paths;
    for (const std::string& name : list_regular_files(folder)) {
        if (!ends_with_usr(name)) continue;
        std::string stem = name.substr(0, name.size() - 4);
        // In a report on ENGLISH, ANNA.USR is taken as a pupil's file as long as the course has no
        // ANNA.LNG, while FRENCH.USR is passed over if the course has FRENCH.LNG. The language
        // itself is tested first, since its own .LNG would otherwise rule out its player file.
        if (!names_equal_nocase(stem, language) && !find_file_nocase(course, stem + ".LNG").empty())
            continue;
        paths.push_back(join_path(folder, name));
    }
    std::vector<std::string> folders;
    std::error_code ec;
    // An unreadable folder gives an empty loop instead of an exception, because the error code is
    // passed. Folders whose name starts with a dot are skipped, and the search goes one level
    // down.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && entry.path().filename().string()[0] != '.')
            folders.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting keeps the order of the subfolders the
    // same from run to run.
    std::sort(folders.begin(), folders.end());
    for (const std::string& sub : folders) {
        // Inside a subfolder the file must be named after the language. A subfolder without one is
        // passed over silently.
        std::string path = find_file_nocase(sub, language + ".USR");
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares the files themselves, so links and different spellings such as "A.USR" and
    // "./A.USR" count as the same. When the comparison fails the answer is false, which lets
    // through an output file that does not exist yet.
    return fs::equivalent(a, b, ec);
}

// Reads every player file named, each once however often it is named; false (with the message
// printed) when one cannot be read.
bool read_player_files(const std::vector<std::string>& named, const std::string& course,
                       const std::string& language, std::vector<PlayerFile>& files) {
    for (const std::string& path : named) {
        std::error_code ec;
        auto read_before = [&](const PlayerFile& f) { return same_file(f.path, path); };
        // The check runs against everything gathered so far, including files that came out of a
        // folder. A pupil's file named alone and again through its folder is therefore counted
        // once in the class.
        if (std::any_of(files.begin(), files.end(), read_before)) {
            std::fprintf(stderr, "parlaso-report: warning: %s is named twice; it is read once\n",
                         path.c_str());
            continue;
        }
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> inside = class_folder_files(path, course, language);
            if (inside.empty()) {
                // A folder that yields nothing stops the run, so that a wrong path does not end as
                // a report with pupils missing.
                fail("the folder " + path + " holds no player files of " + language);
                return false;
            }
            // The files of a folder go through this same function and into the same list, so they
            // get the same duplicate check and the same messages.
            if (!read_player_files(inside, course, language, files)) return false;
            continue;
        }
        // The bytes start empty and are filled by read_file just below. The file joins the list
        // only once it has been read whole.
        PlayerFile file{path, {}, journal_beside(path)};
        std::string error;
        if (!read_file(path, file.bytes, error)) {
            fail("cannot read the player file " + path + ": " + error);
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

// Where the page goes as it is made; the first failure is kept and said once at the end.
class Output {
public:
    // Opening with "wb" empties an existing file at once, so whatever must not be overwritten has
    // to be ruled out before an Output is made; output_spares does that. An empty path means
    // standard output.
    explicit Output(const std::string& path)
        : name_(path.empty() ? "the standard output" : path),
          file_(path.empty() ? stdout : std::fopen(path.c_str(), "wb")) {
        // A failed open is kept like a failed write, and finish reports it.
        if (file_ == nullptr) error_ = errno;
    }
    ~Output() {
        // Closes what finish left open, as after a failed write. Standard output is never closed,
        // since it does not belong to this object.
        if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    }
    // A copy would hold the same FILE and close it a second time.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool is_open() const { return file_ != nullptr; }
    void write(const std::string& text) {
        // After the first failure nothing more is written, so the reason kept is the one that
        // started the trouble.
        if (file_ == nullptr || error_ != 0) return;
        // A short write need not set errno. Clearing it first keeps an old value from being taken
        // for the reason, and EIO stands in when none is given.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            error_ = errno ? errno : EIO;
    }
    // False (with the message printed) when any of it did not reach the file.
    bool finish() {
        // Written text may still sit in a buffer, and a full disk can show up as late as the flush
        // or the close, so success is known only after both. A caller that skips finish would miss
        // such a failure.
        if (file_ != nullptr && error_ == 0) {
            errno = 0;
            if (std::fflush(file_) != 0) error_ = errno ? errno : EIO;
            // The order of the tests matters: fclose runs even when the flush has failed, and its
            // own error counts only if there was none before.
            if (file_ != stdout && std::fclose(file_) != 0 && error_ == 0)
                error_ = errno ? errno : EIO;
            // Keeps the destructor from closing the file again.
            if (file_ != stdout) file_ = nullptr;
        }
        if (error_ != 0) fail("cannot write " + name_ + ": " + std::strerror(error_));
        return error_ == 0;
    }

private:
    std::string name_;
    FILE* file_;
    int error_ = 0;
};

// Today, as the reader's calendar has it.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The ten characters of the day and the ending zero fit in 16. If the local time cannot be
    // had, the text stays empty.
    char day[16] = "";
    if (localtime_r(&now, &local) != nullptr) std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

// The labels asked for, else the reader's language, else the course language's.
std::string labels_for(const std::string& asked, const std::string& course_code) {
    // An asked code is passed on as it is; main has checked it by then.
    if (!asked.empty()) return asked;
    const std::string reader =
        reader_language(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    // The course code goes through report_labels, so the result has labels in any case. With
    // LANG=it_IT the reader gives "", and a course code "de" gives "de"; an empty course code
    // gives "en".
    return reader.empty() ? report_labels(course_code).code : reader;
}

// Shows the file with the desktop's program for it; false (with the message printed) when
// that cannot be done.
bool open_with_desktop(const std::string& path) {
    // posix_spawnp wants arguments it could write to, hence the array and the copy of the path. No
    // shell is involved, so spaces and quotes in the path need no escaping.
    char program[] = "xdg-open";
    std::string file = path;
    char* arguments[] = {program, file.data(), nullptr};
    pid_t child = 0;
    // The error comes back as the result and not in errno.
    const int error = posix_spawnp(&child, program, nullptr, nullptr, arguments, environ);
    if (error != 0) {
        fail("cannot start xdg-open to show " + path + ": " + std::strerror(error));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again. The report program stays here
    // until xdg-open ends.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // An ending by a signal or with any status but 0 means the file was not shown.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    fail("xdg-open could not show " + path + "; the report is there");
    return false;
}

// The installed course's own language, as its PL.CFG names it; "" when it cannot be read.
std::string course_language(const std::string& course) {
    const std::string cfg = find_file_nocase(course, "PL.CFG");
    FILE* file = cfg.empty() ? nullptr : std::fopen(cfg.c_str(), "rb");
    // A missing, unopenable or misunderstood file all give "", and report_installed then takes the
    // first language of the course instead.
    if (file == nullptr) return "";
    CourseConfig config;
    const bool understood = read_course_config(file, config);
    std::fclose(file);
    return understood ? config.language : "";
}

// The stems of the course's language files, in capitals, sorted.
std::vector<std::string> course_languages(const std::string& course) {
    std::vector<std::string> stems;
    for (const std::string& name : list_regular_files(course)) {
        if (name.size() <= 4 || !names_equal_nocase(name.substr(name.size() - 4), ".LNG")) continue;
        std::string stem = name.substr(0, name.size() - 4);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which accented bytes can have where char is signed.
        std::transform(stem.begin(), stem.end(), stem.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (safe_language(stem)) stems.push_back(stem);
    }
    // unique removes only neighbours, so the sort has to come first. "English.lng" and
    // "ENGLISH.LNG" both become ENGLISH here and are kept once. report_installed also follows this
    // order.
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    return stems;
}

int print_journal(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail("the journal " + path + " is a folder");
    FILE* journal = std::fopen(path.c_str(), "rb");
    if (journal == nullptr)
        return fail("cannot read the journal " + path + ": " + std::strerror(errno));
    // The empty path makes this standard output. The journal is passed on piece by piece as it is
    // rendered, and the warnings go to standard error, so the listing can be piped.
    Output out("");
    std::vector<std::string> warnings;
    render_journal(
        journal, [&](const std::string& piece) { out.write(piece); }, warnings);
    std::fclose(journal);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "parlaso-report: warning: %s: %s\n", path.c_str(), w.c_str());
    // Warnings about the journal do not change the exit status; a listing that could not be
    // written does.
    return out.finish() ? 0 : 1;
}

// False (with the message printed) when the output is one of the files read.
bool output_spares(const std::vector<PlayerFile>& files, const std::string& output) {
    // Must run before the output is opened, as opening empties the file. An empty output is
    // standard output and clashes with nothing, and an empty journal path is left out of the
    // comparison.
    for (const PlayerFile& file : files) {
        if (!output.empty() && same_file(file.path, output)) {
            fail("will not write the report over the player file " + output);
            return false;
        }
        if (!output.empty() && !file.journal_path.empty() && same_file(file.journal_path, output)) {
            fail("will not write the report over the answers journal " + output);
            return false;
        }
    }
    return true;
}

using Render = std::function<void(const PageSink&)>;

// Where the user named (standard output for ""); false with the message printed.
bool write_to(const std::string& path, const Render& render) {
    Output out(path);
    // When the file did not open, rendering is skipped, but finish is still called because it
    // prints the reason.
    if (out.is_open()) render([&](const std::string& piece) { out.write(piece); });
    return out.finish();
}

// The report the program keeps in the data folder is written beside its place and put there
// only when all of it is there, so that a failure never leaves half a report where a whole
// one was.
bool write_whole(const std::string& path, const Render& render) {
    // The part lies in the same folder as its target, so the rename stays within one file system
    // and replaces the old report in one step.
    const std::string part = path + ".part";
    bool ok = write_to(part, render);
    // write_to has closed the part by now, so all of it is written before it takes the old
    // report's place.
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        fail("cannot write " + path + ": " + std::strerror(errno));
        ok = false;
    }
    // On failure the unfinished part is removed and an earlier report at the path stays as it was.
    if (!ok) std::remove(part.c_str());
    return ok;
}

// One page on every language of the installed course with a player file in the user's data
// folder, written there unless `output` says otherwise.
int report_installed(const std::string& asked_labels, std::string output, bool open) {
    const std::string folder = program_folder();
    const std::string course = folder + "/" + PARLASO_COURSE_FROM_BIN;
    std::error_code ec;
    // An empty program folder is tested as well, since the course path built from it would then
    // start at the root.
    if (folder.empty() || !fs::is_directory(course, ec))
        return fail("the installed course is missing: " + course);
    const std::vector<std::string> languages = course_languages(course);
    std::string own = course_language(course);
    if (languages.empty()) return fail("the installed course " + course + " has no language");
    // This language is used for the page when nobody has played, and for choosing the labels.
    if (own.empty()) own = languages.front();
    std::string why;
    const std::string data = user_data_folder(why);
    if (data.empty()) return fail(why);
    const bool kept = output.empty();
    if (kept) {
        // The result of making the folder is not looked at; what counts is whether the folder is
        // there afterwards, made now or earlier.
        fs::create_directories(data, ec);
        if (!fs::is_directory(data, ec)) return fail("cannot make the data folder " + data);
        output = data + "/parlaso-report.html";
    }
    // Each report is built right after its course is read: the report asks that course's tree.
    std::deque<CourseOutline> outlines;
    // A deque leaves its elements in place when more are added at the end, so references to
    // earlier outlines and reports stay valid. A vector could move them.
    std::deque<Report> reports;
    std::vector<CourseReport> parts;
    for (const std::string& language : languages) {
        const std::string player = find_file_nocase(data, language + ".USR");
        if (player.empty()) continue;
        std::vector<PlayerFile> files;
        // One unreadable player file ends the run before anything is written. The output is
        // checked against the files of each language in turn, still before it is opened.
        if (!read_player_files({player}, course, language, files) || !output_spares(files, output))
            return 1;
        outlines.push_back(read_course_outline(course, language));
        reports.push_back(build_report(outlines.back(), files));
        parts.push_back({outlines.back(), reports.back()});
    }
    // Nobody has played yet: the page says so, of the course's own language.
    if (parts.empty()) {
        outlines.push_back(read_course_outline(course, own));
        // An empty list of player files still gives a report, so the page is made the same way as
        // for languages that were played.
        reports.push_back(build_report(outlines.back(), std::vector<PlayerFile>{}));
        parts.push_back({outlines.back(), reports.back()});
    }
    for (Report& report : reports) {
        report.made_on = today();
        for (const std::string& w : report.warnings)
            std::fprintf(stderr, "parlaso-report: warning: %s: %s\n", report.language.c_str(),
                         w.c_str());
    }
    // If the course's own language is not in the table, the code is empty and the labels come from
    // the option, the reader's locale or, last, English.
    const KnownLanguage* known = known_language(own);
    const std::string labels = labels_for(asked_labels, known ? known->code : "");
    const Render render = [&](const PageSink& sink) { render_html(parts, labels, sink); };
    // Only the report in the data folder takes the way through a .part file; a named output is
    // written directly.
    if (!(kept ? write_whole(output, render) : write_to(output, render))) return 1;
    std::printf("%s\n", output.c_str());
    // The path is flushed now so that it appears before the wait for xdg-open.
    std::fflush(stdout);
    return open && !open_with_desktop(output) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string language, course = ".", output, labels;
    std::vector<std::string> players;
    bool csv = false, open = false;
    std::vector<std::string> positional;
    // An option that needs a value but stands last matches none of the value branches, falls
    // through to the test for a dash and ends in the usage text. --players adds up, while a
    // repeated --output or --labels replaces the earlier one. --journal is accepted only with its
    // file and nothing else.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--csv")
            csv = true;
        else if (a == "--open")
            open = true;
        else if (a == "--players" && i + 1 < argc)
            players.push_back(argv[++i]);
        else if (a == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (a == "--labels" && i + 1 < argc)
            labels = argv[++i];
        else if (a == "--journal" && i + 1 < argc && argc == 3)
            return print_journal(argv[++i]);
        else if (a == "--version") {
            std::printf("parlaso-report (Parlaso) %s\n", PARLASO_VERSION);
            return 0;
        } else if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fputs(USAGE, stderr);
            return 2;
        } else
            positional.push_back(a);
    }
    // A table and named player files need a language, and so are refused without one. --open with
    // a language needs --output, because standard output leaves no file to show; without a
    // language there is a default file.
    if (positional.size() > 2 || (positional.empty() && (csv || !players.empty())) ||
        (open && !positional.empty() && output.empty())) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // labels_for passes an asked code on unexamined, so a mistyped one has to be refused here.
    if (!labels.empty() && !known_label_language(labels)) {
        std::fprintf(stderr, "parlaso-report: there are no labels in '%s' (en, fr, de or es)\n",
                     labels.c_str());
        return 2;
    }
    if (positional.empty()) return report_installed(labels, output, open);
    language = positional[0];
    if (positional.size() == 2) course = positional[1];
    // Comes before the first use of the name in a path.
    if (!safe_language(language)) {
        std::fprintf(stderr,
                     "parlaso-report: '%s' is not a language name (at most 9 letters, "
                     "no path)\n",
                     language.c_str());
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(course, ec))
        return fail("the course folder " + course + " is not a folder");
    // With no --players the course folder supplies the one file; a missing file is a failure here,
    // whereas report_installed makes a page for it.
    if (players.empty()) {
        std::string found = find_file_nocase(course, language + ".USR");
        if (found.empty())
            return fail("no player file " + language + ".USR in " + course +
                        " (nobody has played " + language + " there yet?)");
        players.push_back(found);
    }
    std::vector<PlayerFile> files;
    if (!read_player_files(players, course, language, files)) return 1;
    // Has to stand between reading the files and write_to, which empties the output as it opens
    // it.
    if (!output_spares(files, output)) return 1;
    CourseOutline outline = read_course_outline(course, language);
    Report report = build_report(outline, files);
    // Warnings go to standard error, because the page or table itself may be going to standard
    // output.
    for (const std::string& w : report.warnings)
        std::fprintf(stderr, "parlaso-report: warning: %s\n", w.c_str());
    labels = labels_for(labels, outline.language_code);
    report.made_on = today();
    // Both forms are drawn from the same outline, report and labels, so a change to the report's
    // contents reaches the page and the table alike.
    const auto render = [&](const PageSink& sink) {
        if (csv)
            render_csv(outline, report, labels, sink);
        else
            render_html(outline, report, labels, sink);
    };
    if (!write_to(output, render)) return 1;
    // A failure to show the report gives status 1 even though the file has been written.
    return open && !open_with_desktop(output) ? 1 : 0;
}
