// SPDX-License-Identifier: GPL-3.0-or-later

#include "mini_course.h"

#include "course_io.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Gives the tool tests a small course to work on and the means to run commands against it. The
// course is a folder of text files and generated PNG pictures, and the texts name the pictures by
// their paths inside that folder, so the two must be changed together. Commands go through the
// shell with their output sent to files, which are read back into the result and removed. The
// remaining helpers write and read single pictures and find or replace text in a file. All three
// fonts of the course come from the one font file named here, which has to be installed on the
// machine.
const char* kFont = "/usr/share/fonts/X11/75dpi/helvB12.pcf.gz";

// Draws diagonal bands of 8 x 8 cells, so a picture has both colours in it unless it is too small
// or the two are equal. Colours are 0xRRGGBB: 0xFFFF00 becomes the bytes 255, 255, 0.
RgbaImage picture(int w, int h, uint32_t fill, uint32_t mark, bool transparent_corner) {
    RgbaImage im;
    im.width = w;
    im.height = h;
    im.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // On the top row, x 0 to 7 gives 0 and takes the mark, x 8 to 23 gives 1 and 2 and
            // takes the fill, and x 24 gives 3 and takes the mark again. Each row of cells shifts
            // the pattern by one cell.
            uint32_t c = ((x / 8 + y / 8) % 3 == 0) ? mark : fill;
            uint8_t* p = im.at(x, y);
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            // The thirds are rounded down: a 41 x 30 picture is transparent for x 0 to 12 and y 0
            // to 9. Those pixels keep their colour bytes; only the alpha is 0.
            p[3] = (transparent_corner && x < w / 3 && y < h / 3) ? 0 : 255;
        }
    return im;
}

void save(const std::string& path, const RgbaImage& im) {
    fs::create_directories(fs::path(path).parent_path());
    write_png_rgba(path, im);
}
}  // namespace

void write_test_png(const std::string& path, int w, int h, uint32_t fill, uint32_t mark,
                    bool transparent_corner) {
    save(path, picture(w, h, fill, mark, transparent_corner));
}

// A failed read marks the test as failed but does not stop it, so the caller still gets an image
// back and should check its size before using the pixels.
RgbaImage load_png(const std::string& path) {
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(read_png(path, image, error)) << error;
    return image;
}

// Changes the first occurrence only. When the text is not found the file is left untouched and the
// result is false, so a test can notice that its edit no longer matches the course text.
bool replace_in_file(const std::string& path, const std::string& from, const std::string& to) {
    std::string s = read_whole_file(path);
    size_t at = s.find(from);
    if (at == std::string::npos) return false;
    s.replace(at, from.size(), to);
    write_file(path, s);
    return true;
}

// Lines count from 1, which leaves 0 free to mean not found. The search goes line by line, so a
// text with a line break in it never matches.
int line_of(const std::string& path, const std::string& text) {
    std::istringstream in(read_whole_file(path));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

std::string scratch_dir(const std::string& name) {
    return fresh_folder(name).string();
}

// The arguments are pasted into a shell line as they are; a path with spaces must come already
// quoted.
RunResult run_tool(const std::string& arguments) {
    return run_command(std::string(PARLASO_COURSE_TOOL) + " " + arguments);
}

// The redirections are added at the end of the line, so in a pipeline or a list of commands they
// apply to the last command alone.
RunResult run_command(const std::string& command_line) {
    // Tests run in parallel processes: each keeps its own output files.
    static int count = 0;
    // The process id keeps parallel tests apart and the count keeps the calls of one process
    // apart: the first two calls of process 4711 use run_tool_4711_1 and run_tool_4711_2.
    std::string base = std::string(PARLASO_TEST_TMP) + "/run_tool_" + std::to_string(getpid()) +
                       "_" + std::to_string(++count);
    // The shell opens the output files before it starts the command; without the folder the
    // command would not run at all.
    fs::create_directories(PARLASO_TEST_TMP);
    std::string command = command_line + " >" + base + ".out 2>" + base + ".err";
    RunResult r;
    int status = std::system(command.c_str());
    // A command the shell cannot find gives 127, while -1 means that the shell itself did not exit
    // normally.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_whole_file(base + ".out");
    r.err = read_whole_file(base + ".err");
    fs::remove(base + ".out");
    fs::remove(base + ".err");
    return r;
}

// Deletes whatever the folder held, so a test that has edited its course can start again from the
// same state.
void write_mini_course(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir + "/course.txt", "# a small course\n"
                                    "default ENGLISH\n"
                                    "case upper\n"
                                    "language ENGLISH english.txt\n"
                                    "title-picture pictures/title.png\n"
                                    "name-picture pictures/name.png\n"
                                    "font SMALL " +
                                        std::string(kFont) +
                                        " 12\n"
                                        "font SWKB " +
                                        std::string(kFont) +
                                        " 12\n"
                                        "font BIG " +
                                        std::string(kFont) +
                                        " 12\n"
                                        "animation CLOSE.CRT frames/close speed 8\n"
                                        "module HOUSE house.txt\n");
    std::string lang = "letters abcdefghijklmnopqrstuvwxyz\n"
                       "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
                       "articles the a\n"
                       "lead-in This is\n";
    // Numbers 27 and 48 are left out, so 26 is followed by 28 and the file has 50 messages. Four
    // numbers carry fixed words; the others carry their own number, which shows in a test which
    // message was used.
    for (int n = 0; n <= 51; ++n) {
        if (n == 27 || n == 48) continue;
        const char* special = n == 39   ? "boy"
                              : n == 40 ? "girl"
                              : n == 46 ? "yes"
                              : n == 47 ? "no"
                                        : nullptr;
        lang += std::to_string(n) + " " +
                (special ? std::string(special) : "Message number " + std::to_string(n)) + "\n";
    }
    write_file(dir + "/english.txt", lang);
    // The nodes must cover every number named as a child: 1 leads to 2 and 34, 34 to 3, 4 and 20,
    // 4 to 5 through 19, and 20 to 21 through 33. The loop below writes 5 to 33 except 20, which
    // already stands here.
    std::string house = "node 1 world WORLD\n"
                        "  children 2 34\n"
                        "  picture pictures/world.png\n"
                        "  spot start label 40 150 box 40 120 120 160\n"
                        "  spot 34 label 160 150 box 160 120 240 160\n"
                        "  spot leave box 260 30 310 60\n"
                        "node 2 link START\n"
                        "  ENGLISH The start\n"
                        "  parent 1\n"
                        "node 34 section HOUSEMAP\n"
                        "  ENGLISH Our house\n"
                        "  parent 1\n"
                        "  children 3 4 20\n"
                        "  picture pictures/house.png\n"
                        "  spot 3 label 40 150 box 40 120 120 160\n"
                        "  spot 4 label 160 150 box 160 120 240 160\n"
                        "  spot 20 label 40 90 box 40 60 120 100\n"
                        "  spot back box 260 30 310 60\n"
                        "node 3 scene KITCHEN\n"
                        "  ENGLISH The kitchen\n"
                        "  background pictures/kitchen.png\n"
                        "  closing pictures/star.png at 290 4\n"
                        "  reward frames/reward speed 6\n"
                        "  item pictures/apple.png at 20 30\n"
                        "    ENGLISH an apple | apples\n"
                        "  item pictures/cup.png at 120 40 place pictures/cup_full.png at 110 40\n"
                        "    ENGLISH the cup | mug\n"
                        "node 4 link FILLER4\n"
                        "  ENGLISH More\n"
                        "  children 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n"
                        "node 20 link FILLER20\n"
                        "  ENGLISH Even more\n"
                        "  children 21 22 23 24 25 26 27 28 29 30 31 32 33\n";
    // The first child of each filler leads back to the map, so that a click on a filler's spot
    // comes back there.
    for (int n = 5; n <= 33; ++n)
        if (n != 20)
            house += "node " + std::to_string(n) + " link L" + std::to_string(n) + "\n" +
                     (n == 5 || n == 21 ? "  parent 34\n" : "");
    write_file(dir + "/house.txt", house);
    save(dir + "/pictures/title.png", picture(320, 200, 0x0000FF, 0xFFFF00, false));
    save(dir + "/pictures/name.png", picture(320, 200, 0x000000, 0x00FF00, false));
    save(dir + "/pictures/world.png", picture(320, 200, 0x00FF00, 0xFFFFFF, false));
    save(dir + "/pictures/house.png", picture(320, 200, 0xFF0000, 0xFFFFFF, false));
    save(dir + "/pictures/kitchen.png", picture(320, 200, 0xFFFF00, 0xFF00FF, false));
    save(dir + "/pictures/apple.png", picture(41, 30, 0xFF0000, 0x00FF00, true));
    save(dir + "/pictures/cup.png", picture(30, 30, 0x0000FF, 0xFFFFFF, true));
    save(dir + "/pictures/cup_full.png", picture(50, 30, 0x0000FF, 0xFF0000, false));
    save(dir + "/pictures/star.png", picture(24, 24, 0xFFFF00, 0xFF0000, true));
    // The closing frames differ at each step (white, red, white marks), while the first two reward
    // frames are identical and only the last one changes.
    for (int k = 0; k < 3; ++k) {
        save(dir + "/frames/close/" + std::to_string(k) + ".png",
             picture(320, 200, 0x000000, k == 1 ? 0xFF0000 : 0xFFFFFF, false));
        save(dir + "/frames/reward/" + std::to_string(k) + ".png",
             picture(320, 200, 0x00FFFF, k == 2 ? 0x0000FF : 0xFF00FF, false));
    }
}
