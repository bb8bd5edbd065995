// parlaso-course: builds a course folder for Parlaso from its sources, and shows what the
// program's data files hold.
#include "course_build.h"
#include "formats.h"
#include "inspect.h"

#include <cstdio>
#include <cstring>

namespace {
void usage() {
    std::fprintf(stderr,
                 "usage: parlaso-course build SOURCE_DIR OUT_DIR [--cache CACHE_DIR]\n"
                 "       parlaso-course inspect FILE [OUT_DIR]\n"
                 "build checks the course source in SOURCE_DIR and, when it has no mistakes, writes the\n"
                 "program's data files into OUT_DIR. inspect prints what FILE holds and writes its\n"
                 "pictures or frames as PNG files into OUT_DIR. With --cache, build keeps the pictures\n"
                 "and animations it made in CACHE_DIR and makes again only those whose sources changed.\n");
}
}  // namespace

int main(int argc, char** argv) {
    reduce_colours_on_this_thread_only();  // the build makes its own threads
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build_course(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "build") == 0 && std::strcmp(argv[4], "--cache") == 0)
        return build_course(argv[2], argv[3], argv[5]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "inspect") == 0)
        return inspect_file(argv[2], argc == 4 ? argv[3] : "");
    usage();
    return 2;
}
