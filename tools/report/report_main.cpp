// parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--labels CODE] [--players FILE_OR_FOLDER]...
//                [--output FILE]
// parlaso-report --journal FILE
#include "platform/dos_files.h"
#include "report/report.h"
#include "report/report_labels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* USAGE =
    "usage: parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--labels en|fr|de|es]\n"
    "                      [--players FILE_OR_FOLDER]... [--output FILE]\n"
    "       parlaso-report --journal FILE\n"
    "  Writes a report on every player of LANGUAGE (for example ENGLISH) from the player file\n"
    "  LANGUAGE.USR and the course in COURSE_FOLDER (default: the current folder).\n"
    "  --csv      a table for a spreadsheet instead of an HTML page\n"
    "  --labels   the language of the page's own words (default: the course language's when\n"
    "             it is English, French, German or Spanish, else English)\n"
    "  --players  a player file to read (default: LANGUAGE.USR in the course folder); give it\n"
    "             several times, or a folder, for a whole class: a folder gives its .USR files\n"
    "             and the LANGUAGE.USR of each of its subfolders\n"
    "  --output   where to write (default: standard output)\n"
    "  --journal  prints an answers journal (LANGUAGE.ANS) one answer a line\n"
    "  --version  prints the version\n"
    "  The answers journal beside each player file (LANGUAGE.ANS) gives the words to practise.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "parlaso-report: %s\n", message.c_str());
    return 1;
}

// The whole file, or the reason it cannot be read.
bool read_file(const std::string& path, std::string& bytes, std::string& error) {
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
    bool ok = !std::ferror(f);
    if (!ok) error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

bool safe_language(const std::string& language) {
    if (language.empty() || language.size() > 9) return false;
    for (char c : language)
        if (c == '/' || c == '\\' || c == '.') return false;
    return true;
}

bool ends_with_usr(const std::string& name) {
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
        if (!names_equal_nocase(stem, language) && !find_file_nocase(course, stem + ".LNG").empty())
            continue;
        paths.push_back(join_path(folder, name));
    }
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && entry.path().filename().string()[0] != '.')
            folders.push_back(entry.path().string());
    std::sort(folders.begin(), folders.end());
    for (const std::string& sub : folders) {
        std::string path = find_file_nocase(sub, language + ".USR");
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Reads every player file named, each once however often it is named; false (with the message
// printed) when one cannot be read.
bool read_player_files(const std::vector<std::string>& named, const std::string& course,
                       const std::string& language, std::vector<PlayerFile>& files) {
    for (const std::string& path : named) {
        std::error_code ec;
        auto read_before = [&](const PlayerFile& f) { return same_file(f.path, path); };
        if (std::any_of(files.begin(), files.end(), read_before)) {
            std::fprintf(stderr, "parlaso-report: warning: %s is named twice; it is read once\n",
                         path.c_str());
            continue;
        }
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> inside = class_folder_files(path, course, language);
            if (inside.empty()) {
                fail("the folder " + path + " holds no player files of " + language);
                return false;
            }
            if (!read_player_files(inside, course, language, files)) return false;
            continue;
        }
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
    explicit Output(const std::string& path)
        : name_(path.empty() ? "the standard output" : path),
          file_(path.empty() ? stdout : std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) error_ = errno;
    }
    ~Output() {
        if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool is_open() const { return file_ != nullptr; }
    void write(const std::string& text) {
        if (file_ == nullptr || error_ != 0) return;
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            error_ = errno ? errno : EIO;
    }
    // False (with the message printed) when any of it did not reach the file.
    bool finish() {
        if (file_ != nullptr && error_ == 0) {
            errno = 0;
            if (std::fflush(file_) != 0) error_ = errno ? errno : EIO;
            if (file_ != stdout && std::fclose(file_) != 0 && error_ == 0)
                error_ = errno ? errno : EIO;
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

int print_journal(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail("the journal " + path + " is a folder");
    FILE* journal = std::fopen(path.c_str(), "rb");
    if (journal == nullptr)
        return fail("cannot read the journal " + path + ": " + std::strerror(errno));
    Output out("");
    std::vector<std::string> warnings;
    render_journal(
        journal, [&](const std::string& piece) { out.write(piece); }, warnings);
    std::fclose(journal);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "parlaso-report: warning: %s: %s\n", path.c_str(), w.c_str());
    return out.finish() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string language, course = ".", output, labels;
    std::vector<std::string> players;
    bool csv = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--csv")
            csv = true;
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
    if (positional.empty() || positional.size() > 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    language = positional[0];
    if (positional.size() == 2) course = positional[1];
    if (!safe_language(language)) {
        std::fprintf(stderr,
                     "parlaso-report: '%s' is not a language name (at most 9 letters, "
                     "no path)\n",
                     language.c_str());
        return 2;
    }
    if (!labels.empty() && !known_label_language(labels)) {
        std::fprintf(stderr, "parlaso-report: there are no labels in '%s' (en, fr, de or es)\n",
                     labels.c_str());
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(course, ec))
        return fail("the course folder " + course + " is not a folder");
    if (players.empty()) {
        std::string found = find_file_nocase(course, language + ".USR");
        if (found.empty())
            return fail("no player file " + language + ".USR in " + course +
                        " (nobody has played " + language + " there yet?)");
        players.push_back(found);
    }
    std::vector<PlayerFile> files;
    if (!read_player_files(players, course, language, files)) return 1;
    for (const PlayerFile& file : files) {
        if (!output.empty() && same_file(file.path, output))
            return fail("will not write the report over the player file " + output);
        if (!output.empty() && !file.journal_path.empty() && same_file(file.journal_path, output))
            return fail("will not write the report over the answers journal " + output);
    }
    CourseOutline outline = read_course_outline(course, language);
    Report report = build_report(outline, files);
    for (const std::string& w : report.warnings)
        std::fprintf(stderr, "parlaso-report: warning: %s\n", w.c_str());
    if (labels.empty()) labels = label_language_for(outline);
    Output out(output);
    if (!out.is_open()) return out.finish() ? 0 : 1;
    const PageSink sink = [&](const std::string& piece) { out.write(piece); };
    if (csv)
        render_csv(outline, report, sink);
    else
        render_html(outline, report, labels, sink);
    return out.finish() ? 0 : 1;
}
