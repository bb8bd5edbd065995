// SPDX-License-Identifier: GPL-3.0-or-later
// The course tool: a mini course builds; every kind of mistake is reported with its file and
// line and nothing is written; the built files read back (with ImageMagick and ffmpeg as
// independent readers where they can) as the sources they came from.

#include "course_io.h"
#include "formats.h"
#include "mini_course.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Opaque pixels equal in colour; transparent ones (alpha below 128) equal in being transparent.
void expect_same_picture(const RgbaImage& source, const RgbaImage& built, const std::string& what) {
    // The sizes must match before the loops run, because both pictures are indexed with the
    // source's width and height. ASSERT in this helper returns from the helper alone: the calling
    // test goes on and is still marked as failed.
    ASSERT_EQ(source.width, built.width) << what;
    ASSERT_EQ(source.height, built.height) << what;
    // Counting the differing pixels gives one failure with a total, where an EXPECT inside the
    // loop could give thousands of messages.
    int differing = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const uint8_t* a = source.at(x, y);
            const uint8_t* b = built.at(x, y);
            // Alpha 127 counts as transparent and 128 as opaque. When both pixels are transparent
            // their colours are not compared, so a clear red pixel equals a clear black one; when
            // just one is transparent the pixel differs whatever its colour.
            bool ta = a[3] < 128, tb = b[3] < 128;
            if (ta != tb || (!ta && (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]))) ++differing;
        }
    EXPECT_EQ(differing, 0) << what;
}

// Fixture that gives each test its own copy of the mini course in src and an output path in out.
// Both carry the test's name, so tests of this fixture do not meet in one folder, even when they
// run at the same time.
class MiniCourse : public ::testing::Test {
protected:
    std::string src, out;
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        src = scratch_dir("mini_src_" + test);
        out = std::string(PARLASO_TEST_TMP) + "/mini_out_" + test;
        // The output folder is removed and not made again. Several tests check that a failed build
        // leaves no folder at all, and a folder left by an earlier run would spoil that check.
        fs::remove_all(out);
        write_mini_course(src);
    }
    // Runs the tool on the current state of src, so a test edits the sources first and then calls
    // this. The same test may call it again to build over the earlier result.
    RunResult build() { return run_tool("build " + src + " " + out); }
};

TEST_F(MiniCourse, BuildsEveryFileOfTheProgram) {
    RunResult r = build();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"PL.CFG", "ENGLISH.LNG", "ENGLISH.PHR", "HOUSE.SCE", "HOUSE.ENG",
                             "WORLD.NAV", "HOUSEMAP.NAV", "KITCHEN.PIC", "KITCHEN.CRT", "CLOSE.CRT",
                             "TITLE.PCX", "PLNAME.PCX", "SMALL.PLF", "SWKB.PLF", "BIG.PLF"})
        EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
    // The whole content is compared, final newline included, so a change of spacing or letter case
    // in the written file fails here.
    EXPECT_EQ(read_whole_file(out + "/PL.CFG"), "ENGLISH UPPER\n");
    EXPECT_EQ(read_whole_file(out + "/ENGLISH.LNG"),
              "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    EXPECT_FALSE(fs::exists(out + "/PLOPTS.CFG")) << "a course that chooses nothing more";
}

// Every option line of course.txt goes into the one options file, in its own form.
TEST_F(MiniCourse, OptionLinesBecomeTheOptionsFile) {
    // The options are added at the end of the text the fixture wrote, so the rest of the course
    // stays as it is and still builds.
    const std::string course = read_whole_file(src + "/course.txt");
    write_file(src + "/course.txt",
               course + "option Colour 227 8 8 8\noption done-mark 226   # the tick\n"
                        "option fold-letters YES\noption correction-article yes\n");
    RunResult r = build();
    ASSERT_EQ(r.status, 0) << r.err;
    // The lines keep their order but not their spelling: 'Colour' becomes 'colour', 'YES' becomes
    // 'yes', and 'done-mark 226   # the tick' loses its comment and the spaces before it.
    EXPECT_EQ(read_whole_file(out + "/PLOPTS.CFG"),
              "colour 227 8 8 8\ndone-mark 226\nfold-letters yes\ncorrection-article yes\n");
}

TEST_F(MiniCourse, BuildIsTheSameEveryTime) {
    ASSERT_EQ(build().status, 0);
    std::string first = out + "_first";
    // A folder left by an earlier run must go first, since a rename onto a folder that holds files
    // fails.
    fs::remove_all(first);
    // Moving the first result away means the second build starts with no output folder, just as
    // the first did, and has nothing there to reuse.
    fs::rename(out, first);
    ASSERT_EQ(build().status, 0);
    for (const auto& entry : fs::directory_iterator(first))
        EXPECT_EQ(read_whole_file(entry.path()),
                  read_whole_file(out + "/" + entry.path().filename().string()))
            << entry.path();
}

// With a cache, a build takes what the sources it has seen before made, and makes again only
// what changed: here the cached closing animation is replaced by marker bytes, which the next
// build hands out as they are, while the scene whose picture changed is made anew.
TEST_F(MiniCourse, TheCacheKeepsWhatDidNotChangeAndRemakesWhatDid) {
    std::string cache = scratch_dir("mini_cache");
    // The first run with the empty cache fills it. What it writes is compared below with a build
    // that has no cache, to show that filling the cache does not alter the result.
    ASSERT_EQ(run_tool("build " + src + " " + out + " --cache " + cache).status, 0);
    std::string plain = out + "_plain";
    fs::remove_all(plain);
    ASSERT_EQ(run_tool("build " + src + " " + plain).status, 0);
    for (const char* name : {"KITCHEN.PIC", "CLOSE.CRT", "WORLD.NAV", "KITCHEN.CRT"})
        EXPECT_EQ(read_whole_file(out + "/" + name), read_whole_file(plain + "/" + name)) << name;
    std::string old_scene = read_whole_file(out + "/KITCHEN.PIC");
    // Cache entries are found by the end of their name, which is '-' and the name of the built
    // file. Exactly one entry must match; with none marked, the later check for the marker would
    // say nothing about the cache.
    int marked = 0;
    for (const auto& entry : fs::directory_iterator(cache))
        if (entry.path().filename().string().ends_with("-CLOSE.CRT"))
            write_file(entry.path().string(), "marker"), ++marked;
    ASSERT_EQ(marked, 1);

    RgbaImage kitchen = load_png(src + "/pictures/kitchen.png");
    // XOR with 0xFF turns over all eight bits of the red byte, so the pixel changes whatever its
    // value was: 0x12 becomes 0xED. The upper bits change too, so the difference is not lost when
    // colours are cut to 6-bit levels.
    kitchen.at(5, 5)[0] ^= 0xFF;
    write_png_rgba(src + "/pictures/kitchen.png", kitchen);
    ASSERT_EQ(run_tool("build " + src + " " + out + " --cache " + cache).status, 0);
    // The plain build is repeated from the changed picture, to serve as the reference for the
    // scene that the cached build had to make anew.
    fs::remove_all(plain);
    ASSERT_EQ(run_tool("build " + src + " " + plain).status, 0);
    // The sources cannot produce the text 'marker', so finding it proves that the file was copied
    // from the cache and not built again.
    EXPECT_EQ(read_whole_file(out + "/CLOSE.CRT"), "marker") << "taken from the cache";
    EXPECT_NE(read_whole_file(out + "/KITCHEN.PIC"), old_scene) << "made again";
    EXPECT_EQ(read_whole_file(out + "/KITCHEN.PIC"), read_whole_file(plain + "/KITCHEN.PIC"));
    // The changed picture gives the scene a new entry. A count of 2 would mean the entry for the
    // old picture was left behind, and the cache would grow with each edit.
    int scenes = 0;
    for (const auto& entry : fs::directory_iterator(cache))
        scenes += entry.path().filename().string().ends_with("-KITCHEN.PIC");
    EXPECT_EQ(scenes, 1) << "the old scene's entry is removed";
}

// In the mini course's source `file`, the first `from` becomes `to`.
struct Edit {
    // A path relative to the source folder.
    const char* file;
    // This text must occur in the file. If it does not, the test stops, so a change in the mini
    // course cannot quietly turn a case into a build without its mistake.
    const char* from;
    // An empty string deletes the text in 'from'.
    const char* to;
};

// One way to spoil the mini course and what the tool must say about it. The edits are made first,
// then 'change' runs, and after that the course is built once.
struct Mistake {
    // Shown with a failure to tell which case of the table it belongs to.
    const char* what;
    const char* file;       // the source file the message must name
    const char* line_text;  // the message names the line holding this text (after the change); ""
                            // for no line
    const char* message;    // part of the message
    // Applied in order, each to the result of the one before, so a later edit may rely on text
    // that an earlier one has put in. Some cases need several edits to keep a second, unwanted
    // mistake out.
    std::vector<Edit> edits;
    std::function<void(const std::string& src)> change = nullptr;  // what the edits cannot do
};

// Each case starts from a sound course, makes one kind of mistake and checks four things: the exit
// status, the place, the message, and that no output folder appears.
TEST_F(MiniCourse, EveryMistakeIsReportedWithItsPlaceAndNothingIsWritten) {
    // Several positions are chosen to the pixel. The apple is 41 x 30, so at 250 120 it fills
    // columns 250 to 290 and rows 120 to 149, wholly inside the panel's 219 to 319 and 69 to 199:
    // 100 %. At 20 25 its top row is 25, the last row of the folded keyboard. The placed cup at 72
    // 4 begins in column 72, the keyboard's last column. Moving these pictures or changing their
    // sizes breaks the cases.
    const Mistake mistakes[] = {
        {"missing picture",
         "house.txt",
         "item pictures/apple.png",
         "missing or unreadable picture pictures/apple.png",
         {},
         [](const std::string& s) { fs::remove(s + "/pictures/apple.png"); }},
        {"answer too long",
         "house.txt",
         "ENGLISH the cup",
         "longer than 39 characters",
         {{"house.txt", "ENGLISH the cup | mug",
           "ENGLISH the cup | mugmugmugmugmugmugmugmugmugmugmugmugmugmugmug"}}},
        {"answer too wide for the strip",
         "house.txt",
         "ENGLISH the cup",
         "pixels wide; the answer strip has room",
         {{"house.txt", "| mug", "| mwmwmwmwmwmwmwmwmwmwmwmw"}}},
        {"letter the language lacks",
         "house.txt",
         "ENGLISH an apple",
         "ENGLISH has no letter '\xC3\xB6'",
         {{"house.txt", "| apples", "| \xC3\xA4pfel | \xC3\xB6pfel"}}},
        {"answer with a digit",
         "house.txt",
         "ENGLISH the cup",
         "cannot be typed: ENGLISH has no letter '2'",
         {{"house.txt", "| mug", "| mug2"}}},
        {"hot spot off the screen",
         "house.txt",
         "spot 34 label",
         "off the screen",
         {{"house.txt", "box 160 120 240 160", "box 160 120 340 160"}}},
        {"hot spot the mouse cannot reach",
         "house.txt",
         "spot leave",
         "the mouse cannot reach",
         {{"house.txt", "box 260 30 310 60", "box 260 2 310 20"}}},
        {"label off the screen",
         "house.txt",
         "spot 4 label",
         "does not fit on the screen",
         {{"house.txt", "spot 4 label 160 150", "spot 4 label 300 150"}}},
        {"labels covering each other",
         "house.txt",
         "spot 34 label",
         "covers the label of the spot on line 4",
         {{"house.txt", "spot 34 label 160 150", "spot 34 label 70 152"}}},
        {"node number used twice",
         "house.txt",
         "node 7 link L8",
         "the node number 7 is used twice",
         {{"house.txt", "node 8 link L8", "node 7 link L8"}}},
        {"two items accept one answer",
         "house.txt",
         "ENGLISH the cup",
         "accepted by two items",
         {{"house.txt", "| mug", "| APPLES"}}},
        {"too few letters for the keyboard",
         "english.txt",
         "letters ",
         "keys overlap",
         {{"english.txt", "letters abcdefghijklmnopqrstuvwxyz", "letters abcdefghij"},
          {"english.txt", "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ", "capitals ABCDEFGHIJ"}}},
        {"message missing",
         "english.txt",
         "",
         "message 44 is missing",
         {{"english.txt", "44 Message number 44\n", ""}}},
        {"message too long",
         "english.txt",
         "41 ",
         "message 41 '",
         {{"english.txt", "41 Message number 41",
           "41 Message number 41 is far too long for its line"}}},
        {"child without a spot",
         "house.txt",
         "node 34 section",
         "the child 20 has no spot",
         {{"house.txt", "  spot 20 label 40 90 box 40 60 120 100\n", ""}}},
        {"links leading round in a circle",
         "house.txt",
         "node 4 link FILLER4",
         "the links 4 -> 5 -> 4 lead round in a circle",
         {{"house.txt", "node 5 link L5\n  parent 34\n", "node 5 link L5\n"}}},
        {"node not reachable",
         "house.txt",
         "node 33 link",
         "cannot be reached from node 1",
         {{"house.txt", " 32 33\n", " 32\n"}}},
        {"title missing",
         "house.txt",
         "node 3 scene",
         "has no ENGLISH title",
         {{"house.txt", "  ENGLISH The kitchen\n", ""}}},
        {"item off the picture",
         "house.txt",
         "item pictures/cup.png",
         "is off the screen",
         {{"house.txt", "place pictures/cup_full.png at 110 40",
           "place pictures/cup_full.png at 300 40"}}},
        {"unknown keyword",
         "house.txt",
         "colour red",
         "unknown keyword 'colour'",
         {{"house.txt", "  background pictures/kitchen.png\n",
           "  background pictures/kitchen.png\n  colour red\n"}}},
        {"an option of a wrong form",
         "course.txt",
         "option colour 240",
         "the entry is not one of 224 to 239",
         {{"course.txt", "case upper\n",
           "case upper\noption done-mark 226\noption colour 240 1 2 3\n"}}},
        {"frames missing",
         "course.txt",
         "animation CLOSE.CRT",
         "no PNG frames in the folder frames/close",
         {},
         [](const std::string& s) { fs::remove_all(s + "/frames/close"); }},
        {"picture of the wrong size",
         "house.txt",
         "picture pictures/house.png",
         "it must be 320 x 200",
         {},
         [](const std::string& s) {
             // The apple is 41 x 30, so under the name house.png it is a readable picture of the
             // wrong size. Without overwrite_existing the copy would fail, because the target is
             // already there.
             fs::copy_file(s + "/pictures/apple.png", s + "/pictures/house.png",
                           fs::copy_options::overwrite_existing);
         }},
        {"item drawn in where a later item's panel covers it",
         "house.txt",
         "item pictures/apple.png",
         "is 100 % hidden under the item panel while item 2 is asked (the panel covers columns 219 "
         "to 319, rows 69 to 199)",
         {{"house.txt", "apple.png at 20 30", "apple.png at 250 120"}}},
        {"placement picture reaching under the panel",
         "house.txt",
         "item pictures/cup.png",
         "% hidden under the item panel",
         {{"house.txt", "cup_full.png at 110 40", "cup_full.png at 190 140"},
          {"house.txt", "    ENGLISH the cup | mug\n",
           "    ENGLISH the cup | mug\n  item pictures/star.png at 10 10\n    ENGLISH a star\n"}}},
        {"item drawn in under the folded keyboard",
         "house.txt",
         "item pictures/apple.png",
         "reaches under the folded keyboard, which covers columns 25 to 72 and rows 4 to 25",
         {{"house.txt", "apple.png at 20 30", "apple.png at 20 25"}}},
        {"placement picture reaching under the folded keyboard from the right",
         "house.txt",
         "item pictures/cup.png",
         "reaches under the folded keyboard",
         {{"house.txt", "cup_full.png at 110 40", "cup_full.png at 72 4"}}},
        {"another answer with another article",
         "house.txt",
         "ENGLISH the cup",
         "the answer 'a mug' begins with the article 'a', but the prompt shows the first answer's "
         "'the'",
         {{"house.txt", "| mug", "| a mug"}}},
        {"another answer with an article the first lacks",
         "house.txt",
         "ENGLISH an apple",
         "begins with the article 'the', but the prompt shows the first answer's (none)",
         {{"house.txt", "| apples", "| the apples"}}},
        {"scene without a line in a language",
         "house.txt",
         "node 3 scene",
         "the scene KITCHEN has no ENGLISH line",
         {{"house.txt", "  ENGLISH The kitchen\n", ""},
          {"house.txt", "    ENGLISH an apple | apples\n", ""},
          {"house.txt", "    ENGLISH the cup | mug\n", ""}}},
        {"scene without items",
         "house.txt",
         "node 3 scene",
         "the scene KITCHEN asks for nothing",
         {{"house.txt", "  item pictures/apple.png at 20 30\n    ENGLISH an apple | apples\n", ""},
          {"house.txt",
           "  item pictures/cup.png at 120 40 place pictures/cup_full.png at 110 40\n    ENGLISH "
           "the cup | mug\n",
           ""}}},
        {"sharp s in a message shown in capitals",
         "english.txt",
         "41 ",
         "message 41 'Gro\xC3\x9F' would show '\xC3\x9F' in capitals, which have none: write 'ss' "
         "('GROSS')",
         {{"english.txt", "41 Message number 41", "41 Gro\xC3\x9F"}}},
        {"sharp s in a title shown in capitals",
         "house.txt",
         "ENGLISH The Stra",
         "the title 'The Stra\xC3\x9F"
         "e' would show",
         {{"house.txt", "ENGLISH The kitchen",
           "ENGLISH The Stra\xC3\x9F"
           "e"}}},
        {"sharp s in an answer shown in capitals",
         "house.txt",
         "ENGLISH the cup",
         "the answer 'Ma\xC3\x9F' would show",
         {{"english.txt", "letters abcdefghijklmnopqrstuvwxyz",
           "letters abcdefghijklmnopqrstuvwxyz\xC3\x9F"},
          {"english.txt", "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ",
           "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x9F"},
          {"house.txt", "| mug", "| Ma\xC3\x9F"}}},
        {"a small letter among capitals",
         "house.txt",
         "ENGLISH The caf",
         "the title 'The caf\xC3\xA9' would show a small '\xC3\xA9' among capitals: ENGLISH has "
         "no capital for it",
         {{"house.txt", "ENGLISH The kitchen", "ENGLISH The caf\xC3\xA9"}}},
        {"a plain spelling accepted for one answer and not for another",
         "house.txt",
         "ENGLISH an apple",
         "the ENGLISH answer '\xC3\xA9pple' is not accepted in a plain spelling, while others are "
         "(such as 'caf\xC3\xA9')",
         {{"english.txt", "letters abcdefghijklmnopqrstuvwxyz",
           "letters abcdefghijklmnopqrstuvwxyz\xC3\xA9"},
          {"english.txt", "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ",
           "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x89"},
          {"house.txt", "| mug", "| mug | caf\xC3\xA9 | cafe"},
          {"house.txt", "| apples", "| apples | \xC3\xA9pple"}}},
        {"an item that asks for a hard word",
         "house.txt",
         "ENGLISH the cup",
         "the item asks for 'cup', a word of level 2 in the hard-words file (hard.txt:3)",
         {{"course.txt", "language ENGLISH english.txt\n",
           "language ENGLISH english.txt\nhard-words hard.txt\n"}},
         [](const std::string& s) {
             // The word 'cup' stands on the third line, after the comment and the level, which is
             // why the message must say hard.txt:3. The temporary stream closes at the end of the
             // statement, so the text is on disk before the build starts.
             std::ofstream(s + "/hard.txt") << "# Beyond a first course\nlevel 2\nENGLISH saucer | "
                                               "cup\n";
         }},
        {"scene's end message against the click icon",
         "english.txt",
         "44 ",
         "message 44 ends at column",
         {{"english.txt", "44 Message number 44", "44 Message number 44, click to go"}}},
        {"the done mark's character in a text",
         "english.txt",
         "44 ",
         "holds '%', whose glyph is the done mark",
         {{"english.txt", "44 Message number 44", "44 100% done"}}},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        // The course is written anew for each case. The loop depends on this putting back files
        // that the case before has edited, replaced or deleted.
        write_mini_course(src);
        fs::remove_all(out);
        // A text that is not found ends the whole test and not just this case, since the table and
        // the mini course then no longer fit together.
        for (const Edit& e : m.edits)
            ASSERT_TRUE(replace_in_file(src + "/" + e.file, e.from, e.to)) << e.from;
        if (m.change) m.change(src);
        RunResult r = build();
        // EXPECT, not ASSERT, so that the checks on the message still run and print what the tool
        // said.
        EXPECT_EQ(r.status, 1);
        std::string where = m.file;
        // The line number is looked up after the changes, in the file as the tool saw it. 'node 7
        // link L8', for example, is there only once the edit has been made, and edits that delete
        // lines move those below. With an empty line_text the file name alone must appear.
        if (*m.line_text) {
            int line = line_of(src + "/" + m.file, m.line_text);
            // Text that is not in the file must stop the test here, or a meaningless line number
            // would be searched for in the output.
            ASSERT_GT(line, 0);
            where += ":" + std::to_string(line) + ":";
        }
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
        // Place and message are searched for separately, so this does not prove that they stand
        // side by side. The test of hostile sources below does check them as one string.
        EXPECT_NE(r.err.find(m.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        // The folder was removed before the build, so its mere existence shows that the tool began
        // to write before it had checked all the sources.
        EXPECT_FALSE(fs::exists(out)) << "files were written despite the mistake";
    }
}

// Puts a named pipe in the place of a source file. Opening a pipe for reading waits until someone
// opens it for writing, and here nobody does, so a tool that opens the file before looking at its
// type would hang.
void replace_by_pipe(const std::string& path) {
    // mkfifo fails when the path exists, so the file has to go first.
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// Sources that are not what they say (a folder, a pipe, a device, a huge file, a number too
// large for any field): a file:line message and status 1, never a wait, an abort or a read
// without end.
TEST_F(MiniCourse, HostileSourcesGetAMessageNotAHangOrAnAbort) {
    // For a module file that cannot be read, the place is the line of course.txt that names the
    // module, not a line in the module file. For a picture it is the item's line in house.txt.
    const struct {
        const char* what;
        const char* file;       // where the message points
        const char* line_text;  // the line it points at, "" for the whole file
        const char* message;
        std::function<void(const std::string& src)> change;
    } cases[] = {
        {"course.txt a folder", "course.txt", "", "cannot read the file course.txt: it is a folder",
         [](const std::string& s) {
             // A folder cannot be made while a file has the same name, so the file is removed
             // first.
             fs::remove(s + "/course.txt");
             fs::create_directory(s + "/course.txt");
         }},
        {"a module file a pipe", "course.txt", "module HOUSE house.txt",
         "cannot read the file house.txt: it is a pipe",
         [](const std::string& s) { replace_by_pipe(s + "/house.txt"); }},
        {"a module file linked to /dev/zero", "course.txt", "module HOUSE house.txt",
         "cannot read the file house.txt: it is a device",
         [](const std::string& s) {
             // Reading /dev/zero never reaches an end. As it is reached here through a symbolic
             // link, the tool has to judge the target and not the link.
             fs::remove(s + "/house.txt");
             fs::create_symlink("/dev/zero", s + "/house.txt");
         }},
        {"a module file beyond the size a source may have", "course.txt", "module HOUSE house.txt",
         "cannot read the file house.txt: it is larger than 64 MiB",
         [](const std::string& s) { fs::resize_file(s + "/house.txt", (size_t(64) << 20) + 1); }},
        {"a picture a pipe", "house.txt", "item pictures/apple.png",
         "missing or unreadable picture pictures/apple.png: it is a pipe",
         [](const std::string& s) { replace_by_pipe(s + "/pictures/apple.png"); }},
        {"a spot's target beyond every number", "house.txt", "spot 2147483648",
         "a section-map spot leads back or to one of the node's children, not 2147483648",
         [](const std::string& s) {
             // ASSERT inside the lambda returns from the lambda alone; the loop still builds, and
             // the failure is recorded. The number 2147483648 is 2 to the power of 31, one more
             // than a signed 32-bit integer can hold.
             ASSERT_TRUE(
                 replace_in_file(s + "/house.txt", "spot 20 label", "spot 2147483648 label"));
         }},
        {"a place beyond every number", "house.txt", "item pictures/apple.png",
         "expected a number for x",
         [](const std::string& s) {
             // This number has twenty digits and is too large even for an unsigned 64-bit integer,
             // whose greatest value is about 1.8 times 10 to the power of 19.
             ASSERT_TRUE(replace_in_file(s + "/house.txt", "apple.png at 20 30",
                                         "apple.png at 99999999999999999999 30"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_mini_course(src);
        fs::remove_all(out);
        // The change comes after the fresh copy, and there is no table of edits here: a lambda
        // that wants to alter text calls replace_in_file itself.
        c.change(src);
        // A build that waits for ever is cut off, and fails the status below.
        RunResult r = run_command("timeout 60 " + std::string(PARLASO_COURSE_TOOL) + " build " +
                                  src + " " + out);
        // The timeout command ends with status 124 when it has to stop the tool, so a hang shows
        // up here as a wrong status and not as a test that never finishes.
        EXPECT_EQ(r.status, 1) << r.err;
        std::string where = std::string(c.file) + ":";
        // The line is searched for in the file the message points at, which is still a plain file
        // in these cases. In the case where course.txt is a folder, line_text is empty, so the
        // test does not try to read it.
        if (*c.line_text) {
            int line = line_of(src + "/" + c.file, c.line_text);
            ASSERT_GT(line, 0);
            where += std::to_string(line) + ":";
        }
        // Place and message must follow each other directly, as in 'course.txt: cannot read ...'
        // for a whole file, or with the line number and a second colon before the space.
        EXPECT_NE(r.err.find(where + " " + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A course that folds letters says so in PLOPTS.CFG, shows ß among capitals as SS (so it may
// stand in a text) and may accept plain spellings for some answers only.
TEST_F(MiniCourse, FoldedLettersAreWrittenForTheProgram) {
    write_mini_course(src);
    fs::remove_all(out);
    ASSERT_TRUE(replace_in_file(src + "/course.txt", "language ENGLISH english.txt\n",
                                "language ENGLISH english.txt\noption fold-letters yes\n"));
    // The new letters are added in the same order to both lists, so each small letter keeps its
    // capital at the same position. The sharp s stands in both lists because it has no capital of
    // its own here.
    ASSERT_TRUE(replace_in_file(src + "/english.txt", "letters abcdefghijklmnopqrstuvwxyz",
                                "letters abcdefghijklmnopqrstuvwxyz\xC3\x9F\xC3\xA9"));
    ASSERT_TRUE(replace_in_file(src + "/english.txt", "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x9F\xC3\x89"));
    // The same answer is a mistake in the table above, where the course does not fold letters. The
    // option added to course.txt is what makes it acceptable.
    ASSERT_TRUE(replace_in_file(src + "/house.txt", "| mug", "| mug | Ma\xC3\x9F"));
    ASSERT_TRUE(replace_in_file(src + "/house.txt", "| apples", "| apples | \xC3\xA9pple"));
    RunResult r = build();
    ASSERT_EQ(r.status, 0) << r.err;
    // The options file holds this one line and no defaults for options the course did not choose.
    EXPECT_EQ(read_whole_file(out + "/PLOPTS.CFG"), "fold-letters yes\n");
}

// Other answers are typed after the article the prompt shows: one written with that article is
// stored without it. In mixed case an answer with a sharp s is accepted spelled with ss too.
TEST_F(MiniCourse, OtherAnswersAreStoredAsThePlayerTypesThem) {
    // 'apple' and 'cup' replace the answer lists of the two items, and 'stored' is what inspect
    // must then print. In the first case 'the cup | the mug | beaker' is stored as 'the cup | mug
    // | beaker': the first answer keeps its article, the second loses it. In the second case 'the
    // Gasse' loses its article as well, and the spelling 'Strasse' is added after the answers that
    // were written.
    struct {
        const char* what;
        bool mixed;
        const char* apple;
        const char* cup;
        const char* stored;
    } cases[] = {
        {"the article repeated", false, "an apple | apples", "the cup | the mug | beaker",
         "  item 1: an apple | apples\n  item 2: the cup | mug | beaker\n"},
        {"sharp s in mixed case", true, "an apple | Ma\xC3\x9F",
         "the Stra\xC3\x9F"
         "e | the Gasse",
         "  item 1: an apple | Ma\xC3\x9F | Mass\n  item 2: the Stra\xC3\x9F"
         "e | Gasse | Strasse\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_mini_course(src);
        fs::remove_all(out);
        if (c.mixed) {
            // Mixed case is needed for the sharp s: in a course shown in capitals, without
            // folding, the tool refuses such an answer.
            ASSERT_TRUE(replace_in_file(src + "/course.txt", "case upper", "case mixed"));
            // The letter must belong to the language in both lists, or the answers would be
            // refused as ones that cannot be typed.
            replace_in_file(src + "/english.txt", "letters abcdefghijklmnopqrstuvwxyz",
                            "letters abcdefghijklmnopqrstuvwxyz\xC3\x9F");
            replace_in_file(src + "/english.txt", "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                            "capitals ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x9F");
        }
        ASSERT_TRUE(replace_in_file(src + "/house.txt", "an apple | apples", c.apple));
        ASSERT_TRUE(replace_in_file(src + "/house.txt", "the cup | mug", c.cup));
        RunResult r = build();
        ASSERT_EQ(r.status, 0) << r.err;
        // The answers are checked through inspect, so the test covers writing the text file and
        // reading it back together.
        r = run_tool("inspect " + out + "/HOUSE.ENG");
        EXPECT_NE(r.out.find(c.stored), std::string::npos) << r.out;
    }
}

// The mark after a done map label or scene title is drawn as a tick in the map and title fonts:
// ink at the foot of the short stroke and at the top right, none at the top left (where the
// percent sign has its ring).
TEST_F(MiniCourse, TheDoneMarkIsATick) {
    ASSERT_EQ(build().status, 0);
    for (const char* name : {"SMALL.PLF", "BIG.PLF"}) {
        SCOPED_TRACE(name);
        Bytes data;
        ASSERT_TRUE(read_file(out + "/" + name, data));
        PlfFont font;
        std::string err;
        ASSERT_TRUE(decode_plf(data, font, err)) << err;
        // The glyph holds one value per pixel, row by row, each row as wide as the font's full
        // cell. Zero means no ink. The glyph's own advance may be less than the cell's width, so
        // indexing uses font.width and the regions below use the advance.
        const auto& g = font.glyphs[uint8_t('%')];
        // The starting values are the wrong way round on purpose: with no ink at all, top stays at
        // the font's height and bottom at 0, and the check after the loop fails.
        int w = font.advances[uint8_t('%')] - 1, top = font.height, bottom = 0;
        // With at least 5 columns, each quarter taken below is at least one column wide.
        ASSERT_GT(w, 4);
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x)
                if (g[size_t(y) * font.width + x])
                    top = std::min(top, y), bottom = std::max(bottom, y);
        // The ink must cover two rows or more, which also rules out an empty glyph.
        ASSERT_LT(top, bottom);
        // Adds up the pixels of a rectangle whose four borders all belong to it. The result is
        // compared with zero and nothing else, so the size of the ink values does not matter.
        auto ink = [&](int x1, int x2, int y1, int y2) {
            int n = 0;
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x) n += g[size_t(y) * font.width + x];
            return n;
        };
        // The regions are measured from the rows that have ink, not from the cell. For w = 8 and
        // ink in rows 0 to 7, the foot is columns 2 to 4 in rows 5 to 7, the top right is columns
        // 6 and 7 in rows 0 to 2, and the top left is columns 0 to 2 in the same rows.
        int h = bottom - top + 1;
        EXPECT_GT(ink(w / 4, w / 2, bottom - h / 4, bottom), 0) << "the foot";
        EXPECT_GT(ink(w * 3 / 4, w - 1, top, top + h / 4), 0) << "the top right";
        EXPECT_EQ(ink(0, w / 4, top, top + h / 4), 0) << "the top left";
    }
}

TEST_F(MiniCourse, InspectGivesBackThePicturesAndTexts) {
    ASSERT_EQ(build().status, 0);
    // Given a second path, inspect also writes the pictures it decodes as PNG files there, named
    // after the built file and the part, such as KITCHEN-item-1.png.
    std::string shots = scratch_dir("mini_inspect_shots");
    RunResult r = run_tool("inspect " + out + "/KITCHEN.PIC " + shots);
    ASSERT_EQ(r.status, 0) << r.err;
    // Item 1 has no placement picture and is reported as self-placing. For item 2 the newline
    // right after the size is part of the search, so the same word there would fail the test.
    EXPECT_NE(r.out.find("item 1 at 20 30 size 41 x 30 self-placing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("item 2 at 120 40 size 30 x 30\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("place 2 at 110 40 size 50 x 30"), std::string::npos) << r.out;
    // The comparison is exact, so the mini course's pictures must keep to colours that survive the
    // reduction to the palette unchanged. A picture with soft shades would fail here without any
    // fault in the file format.
    expect_same_picture(load_png(src + "/pictures/kitchen.png"),
                        load_png(shots + "/KITCHEN-background.png"), "background");
    expect_same_picture(load_png(src + "/pictures/apple.png"),
                        load_png(shots + "/KITCHEN-item-1.png"), "item 1");
    expect_same_picture(load_png(src + "/pictures/cup.png"),
                        load_png(shots + "/KITCHEN-item-2.png"), "item 2");
    expect_same_picture(load_png(src + "/pictures/cup_full.png"),
                        load_png(shots + "/KITCHEN-place-2.png"), "place 2");
    expect_same_picture(load_png(src + "/pictures/star.png"),
                        load_png(shots + "/KITCHEN-closing.png"), "closing");

    // The built file does not keep the node numbers of house.txt. The spot written for node 34
    // comes out as spot 0, and the spot called 'leave' as -1 with its label at 0 0. The order of
    // the lines is checked too, since the three are searched for as one text.
    r = run_tool("inspect " + out + "/WORLD.NAV " + shots);
    EXPECT_NE(
        r.out.find(
            "spot 1 label 40 150 box 40 120 120 160\nspot 0 label 160 150 box 160 120 240 160\n"
            "spot -1 label 0 0 box 260 30 310 60\n"),
        std::string::npos)
        << r.out;
    expect_same_picture(load_png(src + "/pictures/world.png"), load_png(shots + "/WORLD.png"),
                        "world map");

    // Here the numbering can be followed: the map's node 34 has the children 3, 4 and 20, so the
    // spot for node 20 is stored as 2, its place in that list counted from 0.
    r = run_tool("inspect " + out + "/HOUSEMAP.NAV " + shots);
    EXPECT_NE(r.out.find("spot 2 label 40 90 box 40 60 120 100\nspot -1"), std::string::npos)
        << r.out;

    r = run_tool("inspect " + out + "/HOUSE.ENG");
    EXPECT_NE(
        r.out.find(
            "node 3 title The kitchen\n  item 1: an apple | apples\n  item 2: the cup | mug\n"),
        std::string::npos)
        << r.out;
    // A node without children still ends in the word 'children', and the newline in the searched
    // text proves that the list is empty.
    r = run_tool("inspect " + out + "/HOUSE.SCE");
    EXPECT_NE(r.out.find("node 2 kind 6 name START parent 1 items 0 children\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("node 3 kind 3 name KITCHEN parent 34 items 2 children\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("node 34 kind 4 name HOUSEMAP parent 1 items 0 children 3 4 20\n"),
              std::string::npos)
        << r.out;

    r = run_tool("inspect " + out + "/ENGLISH.PHR");
    EXPECT_NE(r.out.find(
                  "article 0: the\narticle 1: a\nprompt 0: This is\nmessage 0: Message number 0\n"),
              std::string::npos)
        << r.out;
    // An empty message is stored as an empty entry under its own number, so the messages after it
    // do not move up.
    EXPECT_NE(r.out.find("message 27: \n"), std::string::npos);
    EXPECT_NE(r.out.find("message 46: yes\nmessage 47: no\n"), std::string::npos);

    r = run_tool("inspect " + out + "/CLOSE.CRT " + shots);
    // The frame count leaves out the extra closing frame that leads back to the first picture, so
    // three source pictures give 3.
    EXPECT_NE(r.out.find("animation: 3 frames, speed 8"), std::string::npos) << r.out;
    for (int k = 0; k < 3; ++k)
        expect_same_picture(load_png(src + "/frames/close/" + std::to_string(k) + ".png"),
                            load_png(shots + "/CLOSE-00" + std::to_string(k) + ".png"),
                            "close frame");
}

// ImageMagick reads the PCX pictures the tool writes, and gets the source's pixels.
TEST_F(MiniCourse, PcxReadsBackInImageMagick) {
    // A missing program is a failure and not a skip, so a machine without ImageMagick cannot pass
    // this test unnoticed.
    if (!tool_available("convert")) GTEST_FAIL() << "ImageMagick is not installed";
    ASSERT_EQ(build().status, 0);
    std::string png_out = scratch_dir("mini_magick") + "/title.png";
    // The prefix PNG24: makes ImageMagick write plain RGB pixels and not a palette picture. The
    // paths go to the shell without quotes, so the test folder's path must not contain spaces.
    ASSERT_EQ(std::system(("convert " + out + "/TITLE.PCX PNG24:" + png_out).c_str()), 0);
    expect_same_picture(load_png(src + "/pictures/title.png"), load_png(png_out),
                        "TITLE.PCX through ImageMagick");
}

// ffmpeg decodes the FLI animations the tool writes (bytes 18 and 19 of the header must stay
// zero for it) to the frames they came from, the ring frame being the first again.
TEST_F(MiniCourse, FliDecodesInFfmpeg) {
    if (!tool_available("ffmpeg")) GTEST_FAIL() << "ffmpeg is not installed";
    ASSERT_EQ(build().status, 0);
    std::string dir = scratch_dir("mini_ffmpeg");
    std::string cmd =
        "ffmpeg -v error -i " + out + "/CLOSE.CRT -f image2 -pix_fmt rgb24 " + dir + "/f%03d.png";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Only the three source frames are compared; a further picture that ffmpeg may write for the
    // ring frame is not looked at.
    for (int k = 0; k < 3; ++k) {
        char name[32];
        // ffmpeg numbers the pictures it writes from 1 and the source frames count from 0, so
        // frames/close/0.png is compared with f001.png.
        std::snprintf(name, sizeof name, "/f%03d.png", k + 1);
        expect_same_picture(load_png(src + "/frames/close/" + std::to_string(k) + ".png"),
                            load_png(dir + name), "ffmpeg frame");
    }
    Bytes fli;
    ASSERT_TRUE(read_file(out + "/CLOSE.CRT", fli));
    EXPECT_EQ(fli[18], 0);
    EXPECT_EQ(fli[19], 0);
}

// Byte runs and deltas over frames of every kind of content: noise (literal runs), stripes,
// a moving block. Our own reader and ffmpeg must both give the frames back exactly.
TEST(FliEncoding, FramesOfEveryKindDecodeExactly) {
    // Five frames of 320 x 200 pixels, which makes 64000 bytes each. A frame is stored as its
    // difference from the one before, so the order of the five decides which changes the encoder
    // meets.
    std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(64000));
    // A fixed seed gives the same noise in every run, so a failure can be repeated. The
    // multiplication is meant to overflow: unsigned arithmetic wraps round at 32 bits.
    uint32_t seed = 7;
    for (size_t i = 0; i < 64000; ++i) {
        seed = seed * 1664525 + 1013904223;
        // The top eight bits of the generator's state are used. Their value is brought to 0 to 199
        // and then to 1 to 200, which fits in a byte.
        frames[0][i] = uint8_t(1 + (seed >> 24) % 200);  // noise: literal packets
        // Runs of 7 equal pixels with the values 1, 2 and 3 in turn. As 320 is not a multiple of
        // 7, the stripes shift from row to row and runs are cut at the row ends.
        frames[1][i] = uint8_t(1 + (i / 7) % 3);         // short runs
        frames[2][i] = frames[1][i];
        // A run of 300 is longer than one byte can count, so it does not fit into a single run
        // packet.
        frames[3][i] = uint8_t(i % 320 < 300 ? 5 : 9);  // long runs
        frames[4][i] = frames[3][i];
    }
    // In rows 50 to 89 every third pixel changes and the two between stay, while the rows above
    // and below do not change at all. The value 250 does not occur in frame 1, so each pixel set
    // here is a real change.
    for (int y = 50; y < 90; ++y)
        for (int x = 10; x < 300; x += 3) frames[2][y * 320 + x] = 250;  // scattered changes
    // The change sits at index 63999, the very last pixel, so an encoder that stops one row or one
    // column early loses it.
    frames[4][199 * 320 + 319] = 17;                                     // one pixel in the corner
    uint8_t palette[768];
    // Each entry is a 6-bit level widened to 8 bits by repeating its top two bits at the bottom.
    // For i = 1 the level is 37, and 37 * 4 + 2 gives 150. Levels of this form come back unchanged
    // after being stored with 6 bits, so the palettes can be compared exactly.
    for (int i = 0; i < 768; ++i)
        palette[i] = uint8_t(((i * 37) % 64) << 2 | (((i * 37) % 64) >> 4));
    Bytes fli = encode_fli(frames, palette, 5);
    FliInfo info;
    std::string error;
    ASSERT_TRUE(decode_fli(fli, info, error)) << error;
    // Five and not six: the ring frame at the end is in the file but does not count as a frame.
    ASSERT_EQ(info.frame_count, 5);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(info.frames[f].pixels, frames[f]) << "frame " << f;
    EXPECT_EQ(std::vector<uint8_t>(info.frames[0].palette, info.frames[0].palette + 768),
              std::vector<uint8_t>(palette, palette + 768));
    // Every frame is smaller than 64 KiB: the program reads frame sizes as 16 bits.
    size_t at = 128;
    // The loop runs six times, for the five frames and the ring frame. Each frame starts with its
    // own size in 32 bits, and that size includes these four bytes, so adding it leads to the next
    // frame.
    for (int f = 0; f <= 5; ++f) {
        uint32_t size = get_u32(fli, at);
        // The noise frame comes closest to this limit: its 64000 pixels hardly shrink, which
        // leaves 1535 bytes for headers and packet counts.
        EXPECT_LT(size, 65536u);
        at += size;
    }
    // The sizes must lead exactly to the end of the file. A wrong size in one frame, or bytes left
    // over after the last one, would show here.
    EXPECT_EQ(at, fli.size());
    if (!tool_available("ffmpeg")) GTEST_FAIL() << "ffmpeg is not installed";
    std::string dir = scratch_dir("fli_kinds");
    ASSERT_TRUE(write_file(dir + "/a.fli", fli));
    ASSERT_EQ(std::system(("ffmpeg -v error -i " + dir + "/a.fli -f rawvideo -pix_fmt rgb24 " +
                           dir + "/a.raw")
                              .c_str()),
              0);
    Bytes raw;
    ASSERT_TRUE(read_file(dir + "/a.raw", raw));
    // At least five frames, because ffmpeg may put out the ring frame as well. One frame takes
    // 64000 * 3 = 192000 bytes, so five take 960000.
    ASSERT_GE(raw.size(), size_t(5) * 64000 * 3);
    for (int f = 0; f < 5; ++f) {
        int wrong = 0;
        // The raw file has no headers: the frames follow each other with three bytes per pixel, so
        // frame 1 begins at byte 192000. Each byte is compared with the palette entry of the
        // source pixel.
        for (size_t i = 0; i < 64000; ++i)
            for (int k = 0; k < 3; ++k)
                if (raw[(size_t(f) * 64000 + i) * 3 + k] != palette[frames[f][i] * 3 + k]) ++wrong;
        EXPECT_EQ(wrong, 0) << "ffmpeg frame " << f;
    }
}

// Works without the tool and without other programs: a small picture goes through encode_pcx and
// decode_pcx and must come back the same.
TEST(PcxEncoding, OddWidthsAndHighBytesRoundTrip) {
    IndexedImage im;
    im.width = 37;  // odd: rows are padded to 38 bytes
    im.height = 5;
    // In PCX a byte with both top bits set, 0xC0 or more, is a run count. All the values here (197
    // and 200 to 202) are in that range and neighbours differ, so each pixel must be written as a
    // run of one; written bare, it would be read as a count.
    for (int i = 0; i < im.width * im.height; ++i)
        im.pixels.push_back(uint8_t(i % 7 == 0 ? 0xC5 : 200 + i % 3));
    for (int i = 0; i < 768; ++i) im.palette[i] = uint8_t(i);
    Bytes pcx = encode_pcx(im);
    // The 16-bit field at byte 66 of the PCX header holds the bytes per row: 37 pixels are rounded
    // up to 38.
    EXPECT_EQ(get_u16(pcx, 66), 38u);
    IndexedImage back;
    std::string error;
    ASSERT_TRUE(decode_pcx(pcx.data(), pcx.size(), back, error)) << error;
    // Equality also shows that the padding byte of each row was dropped: 37 * 5 gives 185 pixels,
    // not 190.
    EXPECT_EQ(back.pixels, im.pixels);
    // The 256-colour palette is the last 768 bytes of a PCX file, and the byte before it must be
    // 12 to announce it.
    EXPECT_EQ(pcx[pcx.size() - 769], 12);
}

TEST(Palette, PicturesNeverUseTheInterfaceColours) {
    RgbaImage im;
    im.width = 256;
    im.height = 64;
    // 256 x 64 pixels with no colour repeated make 16384 colours, far more than a palette can
    // hold, so the reduction is under full pressure to use whatever entries it may.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t px[4] = {uint8_t(x), uint8_t(y * 4), uint8_t(255 - x), 255};
            im.pixels.insert(im.pixels.end(), px, px + 4);
        }
    uint8_t palette[768];
    reduce_to_palette({&im}, palette);
    IndexedImage mapped = map_to_palette(im, palette, true);
    // The entries 0 and 224 to 239 are out of bounds for pictures, which leaves 239 of the 256.
    // ASSERT stops at the first wrong pixel and so avoids thousands of equal messages.
    for (uint8_t p : mapped.pixels) ASSERT_TRUE(p != 0 && (p < 224 || p > 239)) << int(p);
    // The lowest two bits must repeat the top two, the mark of a 6-bit level widened to 8 bits.
    // 150 is 10010110 in binary and passes, with 10 at both ends; 148 ends in 00 and fails.
    for (int i = 0; i < 768; ++i)
        EXPECT_EQ(palette[i] & 3, (palette[i] >> 6) & 3) << "6-bit level widened";
}

}  // namespace

namespace {

// Damaged files: inspect reports the damage or shows what it can, and never reads past the
// file (the sanitizer builds catch that) nor crashes.
TEST_F(MiniCourse, InspectCopesWithCutOffFiles) {
    ASSERT_EQ(build().status, 0);
    std::string dir = scratch_dir("mini_cut");
    for (const char* name : {"KITCHEN.PIC", "WORLD.NAV", "CLOSE.CRT", "TITLE.PCX", "BIG.PLF",
                             "HOUSE.SCE", "ENGLISH.PHR"}) {
        Bytes data;
        ASSERT_TRUE(read_file(out + "/" + name, data));
        for (size_t keep :
             {size_t(0), size_t(3), size_t(20), size_t(200), data.size() / 2, data.size() - 1}) {
            // Small files have fewer bytes than some of the fixed lengths. Those lengths are
            // passed over, since nothing would be cut off.
            if (keep >= data.size()) continue;
            // The shortened copy keeps the full file name, extension included, so inspect is given
            // the same name as for the whole file.
            std::string cut = dir + "/" + name;
            ASSERT_TRUE(write_file(cut, Bytes(data.begin(), data.begin() + long(keep))));
            RunResult r = run_tool("inspect " + cut + " " + dir + "/shots");
            // Status 0 means that something could be shown and 1 that the damage was reported. A
            // process ended by a signal gives neither.
            EXPECT_TRUE(r.status == 0 || r.status == 1)
                << name << " cut at " << keep << ": status " << r.status;
            // The status is not enough here: AddressSanitizer by default also ends the program
            // with 1, just like a reported damage, and the undefined-behaviour checks print
            // 'runtime error' and carry on. The error output is therefore searched for both.
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos)
                << name << " cut at " << keep << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos)
                << name << " cut at " << keep << r.err;
        }
    }
    // An empty text file counts as whole and not as cut off: it is shown as nothing, with status 0
    // and no message.
    ASSERT_TRUE(write_file(dir + "/CREDITS.TXT", Bytes()));
    RunResult empty = run_tool("inspect " + dir + "/CREDITS.TXT");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "") << "an empty text file";
}

TEST(Inspect, PlayerFileShowsNamesTotalsAndProgress) {
    // Two records of 668 bytes each, filled with zeros, so whatever is not set below reads as an
    // empty name or a count of 0.
    Bytes record(668 * 2, 0);
    std::string names[4] = {"ANNA", "SMITH", "TOM", "LUCY"};
    // The four names stand in fields of 40 bytes, at 0, 40, 80 and 120, and the zeros that fill
    // the record end them.
    for (int k = 0; k < 4; ++k)
        std::copy(names[k].begin(), names[k].end(), record.begin() + 40 * k);
    record[160] = 12;  // items presented
    record[164] = 10;  // items right
    // From byte 168 on each module has 50 bytes, one for each node. The top bit gives the star and
    // the lower seven bits the count, so 0x81 at node 3 of module 0 is printed as 3*x1, and 0x80
    // at node 0 of module 1 as 0*x0.
    record[168 + 0 * 50 + 3] = 0x81;
    record[168 + 1 * 50 + 0] = 0x80;
    // Byte 668 is the first byte of the second record. Just the first name is set, so the other
    // names are printed empty and no module lines follow.
    record[668] = 'B';
    record[669] = 'O';
    std::string dir = scratch_dir("inspect_usr");
    ASSERT_TRUE(write_file(dir + "/ENGLISH.USR", record));
    RunResult r = run_tool("inspect " + dir + "/ENGLISH.USR");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "player file: 2 records\n"
                     "player 'ANNA' 'SMITH' boy 'TOM' girl 'LUCY' items 12 right 10\n"
                     "  module 0: 3*x1\n"
                     "  module 1: 0*x0\n"
                     "player 'BO' '' boy '' girl '' items 0 right 0\n");
}

}  // namespace

namespace {

// A rebuilt course folder holds exactly what the sources make now; the players' files stay.
TEST_F(MiniCourse, RebuildRemovesWhatTheCourseNoLongerMakesButKeepsPlayers) {
    ASSERT_EQ(build().status, 0);
    // Three files that no build made: a player file, a note, and one with the extension of a
    // course file. The last shows that an extension is no reason for removal.
    write_file(out + "/ENGLISH.USR", "player");
    write_file(out + "/notes.md", "the author's own notes");
    write_file(out + "/OLD.PIC", "the author's own file of a course format");
    // With the scene renamed, nothing in the sources makes KITCHEN.PIC and KITCHEN.CRT any longer.
    // These are the 2 files that the tool must report as removed.
    ASSERT_TRUE(
        replace_in_file(src + "/house.txt", "node 3 scene KITCHEN", "node 3 scene COOKING"));
    RunResult r = build();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 left from an earlier build removed"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out + "/KITCHEN.PIC"));
    EXPECT_FALSE(fs::exists(out + "/KITCHEN.CRT"));
    EXPECT_TRUE(fs::exists(out + "/COOKING.PIC"));
    for (const char* kept : {"ENGLISH.USR", "notes.md", "OLD.PIC"})
        EXPECT_TRUE(fs::exists(out + "/" + kept)) << kept;
}

// The author's files, some with the extension or the stem of a course file.
const char* const authors_files[] = {"notes.cfg",    "photo.pcx", "House.odt",  "city.jpg",
                                     "MODULE3.docx", "house.txt", "KITCHEN.bak"};

// Each file's content includes its own name, so a file that was swapped for another is noticed as
// well as one that was overwritten.
void write_authors_files(const std::string& dir) {
    for (const char* name : authors_files)
        write_file(dir + "/" + name, std::string("mine: ") + name);
}

// Compares the contents and not just whether the files are there. The text in 'when' tells the
// several calls in one test apart.
void expect_authors_files(const std::string& dir, const std::string& when) {
    for (const char* name : authors_files)
        EXPECT_EQ(read_whole_file(dir + "/" + name), std::string("mine: ") + name)
            << name << " " << when;
}

// A folder of someone's own files is refused; with --force the course is written among them,
// and neither that build nor a later one removes any of them.
TEST_F(MiniCourse, ABuildNeverRemovesAFileItDidNotMake) {
    // The folder exists and holds files, but no build has been made in it. That is the state in
    // which the tool must refuse.
    fs::create_directories(out);
    write_authors_files(out);
    RunResult refused = build();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(out + "/PL.CFG"));
    expect_authors_files(out, "after a refused build");

    // With --force the course goes into the folder beside the files that were there.
    RunResult forced = run_tool("build " + src + " " + out + " --force");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(fs::exists(out + "/PL.CFG"));
    expect_authors_files(out, "after a forced build");

    // The renamed scene gives the next build something to remove, so the test can show that
    // KITCHEN.PIC goes while the files beside it stay.
    ASSERT_TRUE(
        replace_in_file(src + "/house.txt", "node 3 scene KITCHEN", "node 3 scene COOKING"));
    // No --force is needed this time, since the folder now holds an earlier build.
    RunResult rebuilt = build();
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_FALSE(fs::exists(out + "/KITCHEN.PIC"));
    expect_authors_files(out, "after a rebuild");
}

// The course built into its own source folder leaves every source as it was.
TEST_F(MiniCourse, ABuildIntoItsOwnSourceKeepsTheSources) {
    std::string house = read_whole_file(src + "/house.txt");
    // The source folder holds files that no build made, so without --force the tool refuses it
    // like any other such folder.
    EXPECT_EQ(run_tool("build " + src + " " + src).status, 1);
    EXPECT_EQ(read_whole_file(src + "/house.txt"), house);
    // The second round matters most: the folder then holds the first round's output among the
    // sources, and the clearing away of old files must tell the two apart.
    for (int round = 0; round < 2; ++round) {
        RunResult r = run_tool("build " + src + " " + src + " --force");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_whole_file(src + "/house.txt"), house) << "round " << round;
        EXPECT_TRUE(fs::exists(src + "/course.txt"));
        EXPECT_TRUE(fs::exists(src + "/HOUSE.ENG"));
    }
}

// What the manifest says is believed only for plain names of the folder, and a file the build
// would replace must be one a build made.
TEST_F(MiniCourse, TheManifestCannotReachOutsideTheFolderOrClaimAnAuthorsFile) {
    ASSERT_EQ(build().status, 0);
    // The folder lies beside the output folder, so a path that begins with '../' in the manifest
    // would really reach it.
    std::string outside = out + "_outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    write_file(outside + "/victim.txt", "keep me");
    std::string manifest = out + "/parlaso-course.manifest";
    // Three bad entries are added to the list the tool wrote: a path that climbs out of the
    // folder, an absolute path, and '..' itself. If they were believed, the next build would take
    // them for its own old files and remove them.
    write_file(manifest, read_whole_file(manifest) + "../" + fs::path(outside).filename().string() +
                             "/victim.txt\n" + outside + "/victim.txt\n..\n");
    // The bad entries must not stop the build either; it succeeds and leaves them alone.
    ASSERT_EQ(build().status, 0);
    EXPECT_EQ(read_whole_file(outside + "/victim.txt"), "keep me");

    // This file is put there before the scene is renamed to COOKING, so the next build wants to
    // write to a name that is already taken by a file it did not make.
    write_file(out + "/COOKING.PIC", "mine");
    ASSERT_TRUE(
        replace_in_file(src + "/house.txt", "node 3 scene KITCHEN", "node 3 scene COOKING"));
    RunResult r = build();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("COOKING.PIC"), std::string::npos) << r.err;
    EXPECT_EQ(read_whole_file(out + "/COOKING.PIC"), "mine");
    // The old scene's file is still there, although the new sources no longer make it. The refusal
    // must therefore come before anything is removed or written, or the folder would be left half
    // changed.
    EXPECT_TRUE(fs::exists(out + "/KITCHEN.PIC")) << "a refused build removes nothing";
}

}  // namespace
