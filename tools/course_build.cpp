// SPDX-License-Identifier: GPL-3.0-or-later
#include "course_builder.h"
#include "output_folder.h"
#include "voice_banks.h"

#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

// The Builder holds references to files and diag, so each step's results and mistakes land
// directly in the caller's objects. Nothing here stops between steps: diag gathers what they all
// report, and the caller must look at it before using files.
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
    b.check_plain_spellings();
    b.check_hard_words();
    // Runs the jobs queued through add_job, so a step that queues one has to stand above this
    // line.
    b.run_jobs();
    if (course.credits.given) {
        Bytes text;
        std::string why;
        if (!read_file(join_source_path(course.dir, course.credits.value), text, why))
            diag.add(course.credits.where.file, course.credits.where.line,
                     "cannot read the credits file " + course.credits.value + ": " + why);
        else
            b.add_file("CREDITS.TXT", text, course.credits.where);
    }
    // After a mistake the set of jobs may be incomplete, and pruning by it could drop results that
    // the corrected course still needs.
    if (diag.empty()) b.prune_cache();
}

namespace {

// To be called before any output file is written, since the closing line promises that.
void report_mistakes(const Diagnostics& diag) {
    for (const Diagnostic& d : diag.list)
        std::fprintf(stderr, "%s\n", format_diagnostic(d).c_str());
    std::fprintf(stderr, "%zu mistake%s; nothing was written.\n", diag.list.size(),
                 diag.list.size() == 1 ? "" : "s");
}

// Each file is listed in the manifest before it is written, so that a build cut short leaves
// nothing that the next build would not know it made.
bool write_course_files(const OutputFolder& folder, const std::map<std::string, Bytes>& files,
                        int& removed) {
    // With A and B made before and B and C made now, listed holds A, B and C while writing holds B
    // and C. The first manifest takes listed, the last one takes writing, once A has been removed.
    std::set<std::string> writing, listed = folder.made_before;
    for (const auto& entry : files) writing.insert(entry.first);
    listed.insert(writing.begin(), writing.end());
    // The error code keeps this call from throwing; a folder that could not be made shows up as a
    // failed manifest write just below.
    std::error_code ec;
    fs::create_directories(folder.dir, ec);
    if (!write_build_manifest(folder, listed)) {
        std::fprintf(stderr, "%s: cannot write\n",
                     join_path(folder.dir, build_manifest_name).c_str());
        return false;
    }
    for (const auto& [name, data] : files) {
        if (!write_file(join_path(folder.dir, name), data)) {
            std::fprintf(stderr, "%s: cannot write\n", join_path(folder.dir, name).c_str());
            return false;
        }
    }
    // Old files go only after every new one is written. A failed write returns earlier and leaves
    // the wider manifest in place, which still names both old and new files.
    removed = remove_stale_files(folder, writing);
    if (write_build_manifest(folder, writing)) return true;
    std::fprintf(stderr, "%s: cannot write\n", join_path(folder.dir, build_manifest_name).c_str());
    return false;
}

}  // namespace

// Each stage runs only while diag is empty, and the output files are written last. Returns 0 on
// success and 1 on any refusal, mistake or failed write.
int build_course(const std::string& source_dir, const std::string& out_dir,
                 const BuildOptions& options) {
    OutputFolder folder;
    std::string why;
    if (!open_output_folder(out_dir, options.force, folder, why)) {
        std::fprintf(stderr, "parlaso-course: %s\n", why.c_str());
        return 1;
    }
    CourseSource course;
    Diagnostics diag;
    parse_course(source_dir, course, diag);
    std::map<std::string, Bytes> files;
    if (diag.empty()) build_course_files(course, files, diag, options.cache_dir);
    std::vector<std::string> silent;
    // Set before the voice banks are built; an empty cache folder is passed on as empty, not
    // joined with "voice".
    set_voice_cache(options.cache_dir.empty() ? "" : join_path(options.cache_dir, "voice"));
    SpeechWork speech;
    if (diag.empty()) speech = build_voice_banks(course, files, diag, silent);
    // These notes are printed even when there are mistakes, and do not change the exit status.
    for (const std::string& note : silent) std::printf("%s\n", note.c_str());
    if (speech.texts > 0)
        std::printf("speech: %zu texts, %zu synthesised and %zu encoded by this build\n",
                    speech.texts, speech.synthesised, speech.encoded);
    if (!diag.empty()) {
        report_mistakes(diag);
        return 1;
    }
    std::set<std::string> writing;
    for (const auto& entry : files) writing.insert(entry.first);
    // This check needs the names of all outputs, so it cannot be made when the folder is opened.
    if (!may_replace(folder, writing, options.force, why)) {
        std::fprintf(stderr, "parlaso-course: %s\n", why.c_str());
        return 1;
    }
    int removed = 0;
    if (!write_course_files(folder, files, removed)) return 1;
    std::printf("%zu files written to %s", files.size(), out_dir.c_str());
    if (removed) std::printf(", %d left from an earlier build removed", removed);
    std::printf("\n");
    return 0;
}
