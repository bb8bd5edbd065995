// parlaso-course: builds a course folder for Parlaso from its sources, and shows what the
// program's data files hold.
#include "course_build.h"
#include "inspect.h"
#include "voice_banks.h"

#include <cstdio>
#include <cstring>

namespace {
void usage() {
    std::fprintf(stderr,
                 "usage: parlaso-course build SOURCE_DIR OUT_DIR [--voice-cache DIR]\n"
                 "       parlaso-course inspect FILE [OUT_DIR]\n"
                 "build checks the course source in SOURCE_DIR and, when it has no mistakes, writes the\n"
                 "program's data files into OUT_DIR. inspect prints what FILE holds and writes its\n"
                 "pictures or frames as PNG files into OUT_DIR. --voice-cache keeps synthesised\n"
                 "speech in DIR, so that a rebuild does not synthesise it again.\n");
}
}  // namespace

int main(int argc, char** argv) {
    bool cached = argc == 6 && std::strcmp(argv[4], "--voice-cache") == 0;
    if ((argc == 4 || cached) && std::strcmp(argv[1], "build") == 0) {
        if (cached) set_voice_cache(argv[5]);
        return build_course(argv[2], argv[3]);
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "inspect") == 0)
        return inspect_file(argv[2], argc == 4 ? argv[3] : "");
    usage();
    return 2;
}
