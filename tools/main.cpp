// SPDX-License-Identifier: GPL-3.0-or-later
// parlaso-course: builds a course folder for Parlaso from its sources, and shows what the
// program's data files hold.
#include "course_build.h"
#include "formats.h"
#include "inspect.h"
#include "output_folder.h"
#include "play/course_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
// Reads the command line, runs build, inspect or check, and returns the result as the exit status.
// The helpers for build and check read their own options and return -1 for arguments they do not
// understand; main then falls through to the usage text on stderr and status 2. Any status from 0
// up is passed on, so a negative one from the work itself would also be shown as a usage mistake.
void usage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: parlaso-course build SOURCE_DIR OUT_DIR [--cache CACHE_DIR] [--force]\n"
        "       parlaso-course inspect FILE [OUT_DIR]\n"
        "       parlaso-course check COURSE_DIR [--program PROGRAM] [--keep RUN_DIR]\n"
        "build checks the course source in SOURCE_DIR and, when it has no mistakes, writes the\n"
        "program's data files into OUT_DIR. inspect prints what FILE holds and writes its\n"
        "pictures or frames as PNG files into OUT_DIR. With --cache, build keeps the pictures\n"
        "and animations it made in CACHE_DIR and makes again only those whose sources changed,\n"
        "and the speech it synthesised. build lists what it wrote in OUT_DIR/%s\n"
        "and a later build removes only the files listed there that it no longer makes. It\n"
        "refuses an OUT_DIR that holds other files but no manifest, and a file it would\n"
        "replace that no build made; --force writes the course there all the same (replacing\n"
        "files of the course's names, and removing none that no build made).\n"
        "check plays every scene of every language of the built course in COURSE_DIR with\n"
        "the program itself (PROGRAM, by default the parlas beside this tool, in the folder\n"
        "above it or on the PATH), clicking every map spot, and names each scene or spot that\n"
        "fails; --keep keeps the runs in RUN_DIR.\n"
        "--help prints this text, --version the version.\n",
        build_manifest_name);
}

// The program beside this tool, as installed, or one folder up, as in a build tree; else the
// first on the PATH.
std::string default_program() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The link names the running executable itself, so the result depends neither on the current
    // folder nor on how the tool was called. When it cannot be read, only the PATH is searched.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        for (const fs::path& dir : {self.parent_path(), self.parent_path().parent_path()})
            if (fs::is_regular_file(dir / "parlas")) return (dir / "parlas").string();
    // getenv gives null when PATH is not set, and a std::string must not be made from null.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // "/a::/b" is cut into "/a", an empty entry and "/b". The empty one is skipped by end > at,
    // and after the last entry at is 7, past the length of 6, which ends the loop.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(at, end - at)) / "parlas";
        if (end > at && fs::exists(candidate)) return candidate.string();
        at = end + 1;
    }
    return "";
}

// main has made sure of argv[2] and argv[3], so options start at 4. A --cache that comes last has
// no folder after it and falls to the final branch as a mistake.
int build(int argc, char** argv) {
    BuildOptions options;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0) {
            options.force = true;
        } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
            options.cache_dir = argv[++i];
        } else {
            return -1;
        }
    }
    return build_course(argv[2], argv[3], options);
}

// Every option here takes a value, so the arguments are read in pairs and an odd one at the end is
// a mistake. --keep both names the run folder and turns keeping on.
int check(int argc, char** argv) {
    CheckOptions options;
    options.course_dir = argv[2];
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return -1;
        if (std::strcmp(argv[i], "--program") == 0) {
            options.program = argv[i + 1];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            options.work_dir = argv[i + 1];
            options.keep = true;
        } else {
            return -1;
        }
    }
    // A program named with --program is taken as given; the search runs only without one.
    if (options.program.empty()) options.program = default_program();
    if (options.program.empty()) {
        std::fprintf(
            stderr,
            "parlaso-course: the program parlas is neither beside this tool, nor in the folder "
            "above it, nor on "
            "the PATH; name it with --program\n");
        // Not -1: the arguments were understood, so main must return this status without printing
        // the usage text over the message.
        return 2;
    }
    return check_course(options, stdout);
}
}  // namespace

int main(int argc, char** argv) {
    reduce_colours_on_this_thread_only();  // the build makes its own threads
    // Help that was asked for goes to stdout with status 0. It has to stand alone: "build --help"
    // has too few arguments for a build and ends in the usage on stderr with status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("parlaso-course (Parlaso) %s\n", PARLASO_VERSION);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "build") == 0) {
        int status = build(argc, argv);
        if (status >= 0) return status;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "inspect") == 0)
        return inspect_file(argv[2], argc == 4 ? argv[3] : "");
    if (argc >= 3 && std::strcmp(argv[1], "check") == 0) {
        int status = check(argc, argv);
        if (status >= 0) return status;
    }
    usage(stderr);
    return 2;
}
