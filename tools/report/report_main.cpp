// parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--players FILE] [--output FILE]
#include "platform/dos_files.h"
#include "report/report.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* USAGE =
    "usage: parlaso-report LANGUAGE [COURSE_FOLDER] [--csv] [--players FILE] [--output FILE]\n"
    "  Writes a report on every player of LANGUAGE (for example ENGLISH) from the player file\n"
    "  LANGUAGE.USR and the course in COURSE_FOLDER (default: the current folder).\n"
    "  --csv      a table for a spreadsheet instead of an HTML page\n"
    "  --players  the player file to read (default: LANGUAGE.USR in the course folder)\n"
    "  --output   where to write (default: standard output)\n";

bool read_file(const std::string& path, std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool safe_language(const std::string& language) {
    if (language.empty() || language.size() > 9) return false;
    for (char c : language)
        if (c == '/' || c == '\\' || c == '.') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string language, course = ".", players, output;
    bool csv = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--csv") csv = true;
        else if ((a == "--players" || a == "--output") && i + 1 < argc)
            (a == "--players" ? players : output) = argv[++i];
        else if (a == "-h" || a == "--help") { std::fputs(USAGE, stdout); return 0; }
        else if (!a.empty() && a[0] == '-') { std::fputs(USAGE, stderr); return 2; }
        else positional.push_back(a);
    }
    if (positional.empty() || positional.size() > 2) { std::fputs(USAGE, stderr); return 2; }
    language = positional[0];
    if (positional.size() == 2) course = positional[1];
    if (!safe_language(language)) {
        std::fprintf(stderr, "parlaso-report: '%s' is not a language name (at most 9 letters, "
                             "no path)\n", language.c_str());
        return 2;
    }
    if (players.empty()) players = find_file_nocase(course, language + ".USR");
    std::string bytes;
    if (players.empty() || !read_file(players, bytes)) {
        std::fprintf(stderr, "parlaso-report: no player file %s.USR in %s\n", language.c_str(),
                     course.c_str());
        return 1;
    }
    CourseOutline outline = read_course_outline(course, language);
    Report report = build_report(outline, language, bytes);
    for (const std::string& w : report.warnings) std::fprintf(stderr, "parlaso-report: warning: %s\n", w.c_str());
    std::string text = csv ? render_csv(outline, report) : render_html(outline, report);
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "parlaso-report: cannot write %s\n", output.c_str());
        return 1;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != stdout) ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}
