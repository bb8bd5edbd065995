#include "course_builder.h"
#include "voice_banks.h"

void build_course_files(const CourseSource& course, std::map<std::string, Bytes>& files,
                        Diagnostics& diag, const std::string& cache_dir) {
    Builder b{course, files, diag};
    b.cache_dir = cache_dir;
    b.check_course();
    b.build_fonts();
    b.build_languages();
    b.build_pcx(course.title_picture, "TITLE.PCX");
    b.build_pcx(course.name_picture, "PLNAME.PCX");
    b.build_global_animations();
    b.build_modules();
    b.run_jobs();
    if (course.credits.given) {
        Bytes text;
        if (!read_file(join_source_path(course.dir, course.credits.value), text))
            diag.add(course.credits.where.file, course.credits.where.line,
                     "cannot read the credits file " + course.credits.value);
        else
            b.add_file("CREDITS.TXT", text, course.credits.where);
    }
    if (diag.empty()) b.prune_cache();
}

namespace {
// A file that a course build makes: its extension is one of the program's, or it is a module
// text file (a module's name and a language's first three letters). Player files are not.
bool is_course_file(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string stem = upper_ascii(name.substr(0, dot)), ext = upper_ascii(name.substr(dot + 1));
    for (const char* e :
         {"CFG", "LNG", "PHR", "SCE", "NAV", "PIC", "PCX", "CRT", "NFL", "PLF", "SND"})
        if (ext == e) return true;
    if (name == "CREDITS.TXT") return true;
    for (const char* m : module_names)
        if (stem == m && ext != "USR") return true;
    return false;
}
}  // namespace

int remove_stale_files(const std::string& out_dir, const std::map<std::string, Bytes>& files) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out_dir, ec)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || files.count(name) || !is_course_file(name)) continue;
        if (fs::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

int build_course(const std::string& source_dir, const std::string& out_dir,
                 const std::string& cache_dir) {
    CourseSource course;
    Diagnostics diag;
    parse_course(source_dir, course, diag);
    std::map<std::string, Bytes> files;
    if (diag.empty()) build_course_files(course, files, diag, cache_dir);
    std::vector<std::string> silent;
    set_voice_cache(cache_dir.empty() ? "" : join_path(cache_dir, "voice"));
    SpeechWork speech;
    if (diag.empty()) speech = build_voice_banks(course, files, diag, silent);
    for (const std::string& note : silent) std::printf("%s\n", note.c_str());
    if (speech.texts > 0)
        std::printf("speech: %zu texts, %zu synthesised and %zu encoded by this build\n",
                    speech.texts, speech.synthesised, speech.encoded);
    if (!diag.empty()) {
        for (const Diagnostic& d : diag.list)
            std::fprintf(stderr, "%s\n", format_diagnostic(d).c_str());
        std::fprintf(stderr, "%zu mistake%s; nothing was written.\n", diag.list.size(),
                     diag.list.size() == 1 ? "" : "s");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    for (const auto& [name, data] : files) {
        if (!write_file(join_path(out_dir, name), data)) {
            std::fprintf(stderr, "%s: cannot write\n", join_path(out_dir, name).c_str());
            return 1;
        }
    }
    int removed = remove_stale_files(out_dir, files);
    std::printf("%zu files written to %s", files.size(), out_dir.c_str());
    if (removed) std::printf(", %d left from an earlier build removed", removed);
    std::printf("\n");
    return 0;
}
