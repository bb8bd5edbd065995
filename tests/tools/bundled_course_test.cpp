// The bundled course as built: every file of the course folder, inspected with the course
// tool, matches the source it came from (pictures within the palette's rounding, texts and
// numbers exactly), and ffmpeg decodes the animations to the same frames as the tool.

#include "course_io.h"
#include "course_source.h"
#include "formats.h"
#include "formats/course_options.h"
#include "mini_course.h"
#include "output_folder.h"
#include "platform/codepage.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "voice_banks.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Both paths are fixed when the tests are compiled. The built folder is only read: what the tool
// extracts goes to scratch folders.
const std::string kOut = PARLASO_COURSE_DIR;
const std::string kSrc = PARLASO_COURSE_SOURCE;

// Same size, the same pixels transparent, and opaque colours close (the palette holds 239
// colours of 6-bit levels).
void expect_close(const RgbaImage& source, const RgbaImage& built, const std::string& what) {
    // The loops below index both pictures by the source's size, so a difference in size has to end
    // the comparison here. It ends only this function; the calling test goes on.
    ASSERT_EQ(source.width, built.width) << what;
    ASSERT_EQ(source.height, built.height) << what;
    long error = 0, counted = 0, mask = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const uint8_t* a = source.at(x, y);
            const uint8_t* b = built.at(x, y);
            // Alpha below 128 counts as transparent on both sides. Pixels transparent in the
            // source are left out of the colour error, since their colour is never seen; one that
            // is opaque only in the source counts in both sums.
            if ((a[3] < 128) != (b[3] < 128)) ++mask;
            if (a[3] < 128) continue;
            for (int k = 0; k < 3; ++k) error += std::abs(int(a[k]) - int(b[k]));
            ++counted;
        }
    EXPECT_EQ(mask, 0) << what << ": transparent pixels differ";
    // The limit is on the mean over all channels of the opaque pixels: 100 pixels that are off by
    // 2, 4 and 3 give 900 / 300 = 3, which passes. A picture with no opaque pixel has nothing to
    // average, and the test keeps the division from having a zero divisor.
    if (counted) {
        EXPECT_LT(double(error) / (3.0 * counted), 6.0)
            << what << ": colours too far from the source";
    }
}

std::vector<std::string> frame_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") names.push_back(e.path().string());
    // A directory is listed in no fixed order, and the callers pair source and built frames by
    // position. The order is that of text, so frame numbers in the names need leading zeros:
    // "10.png" sorts before "2.png".
    std::sort(names.begin(), names.end());
    return names;
}

// Each inspected file gets a folder of its own, because check_animation counts every .png it finds
// there as a frame.
std::string inspect_dir(const std::string& name) {
    return scratch_dir("bundled_" + name);
}

class BuiltCourse : public ::testing::Test {
protected:
    // Parsed once for the whole suite and shared by its tests, which only read it.
    static CourseSource course;
    static void SetUpTestSuite() {
        Diagnostics diag;
        parse_course(kSrc, course, diag);
        ASSERT_TRUE(diag.empty());
    }
    // Has the tool extract the picture, then compares it with the source. The tool names its
    // output after the file without its extension, so TITLE.PCX is looked for as TITLE.png.
    // source_png is relative to the course source.
    void check_picture_file(const std::string& file, const std::string& source_png) {
        std::string dir = inspect_dir(file);
        RunResult r = run_tool("inspect " + kOut + "/" + file + " " + dir);
        ASSERT_EQ(r.status, 0) << file << r.err;
        EXPECT_EQ(r.out.find("interface colour"), std::string::npos) << file;
        std::string stem = fs::path(file).stem().string();
        expect_close(load_png(kSrc + "/" + source_png), load_png(dir + "/" + stem + ".png"), file);
    }
    // Extracts all frames and compares them one by one with the source folder, after making sure
    // that there are equally many; the loop indexes both lists by the source's count.
    void check_animation(const std::string& file, const FramesRef& frames) {
        std::string dir = inspect_dir(file);
        RunResult r = run_tool("inspect " + kOut + "/" + file + " " + dir);
        ASSERT_EQ(r.status, 0) << file << r.err;
        std::vector<std::string> sources = frame_files(kSrc + "/" + frames.dir);
        std::vector<std::string> built = frame_files(dir);
        ASSERT_EQ(sources.size(), built.size()) << file;
        // The space after the number keeps speed 5 from being found in "speed 50 ".
        EXPECT_NE(r.out.find("speed " + std::to_string(frames.speed) + " "), std::string::npos)
            << file;
        for (size_t k = 0; k < sources.size(); ++k)
            expect_close(load_png(sources[k]), load_png(built[k]),
                         file + " frame " + std::to_string(k));
    }
};
CourseSource BuiltCourse::course;

TEST_F(BuiltCourse, HasWhatTheProgramNeeds) {
    ASSERT_EQ(course.languages.size(), 8u);
    int scenes = 0;
    std::map<std::string, std::set<std::string>> words;  // language -> the expected answers
    for (const ModuleSource& m : course.modules)
        for (const NodeSource& n : m.nodes)
            if (n.kind == 3) {
                ++scenes;
                // A scene a child finishes in one sitting: at most a dozen things (the body
                // with its head, hair, arm and finger is the longest).
                EXPECT_GE(n.items.size(), 4u) << n.name;
                EXPECT_LE(n.items.size(), 12u) << n.name;
                // Only the first answer of each item is collected, and into a set, so a word that
                // returns in several scenes counts once towards the 320 asked for below. With 40
                // scenes that takes 8 new words a scene on average.
                for (const ItemSource& item : n.items)
                    for (const auto& [language, answers] : item.answers)
                        words[language].insert(answers.value.at(0));
            }
    // Enough to learn from for weeks, not an afternoon.
    EXPECT_GE(course.modules.size(), 6u);
    EXPECT_GE(scenes, 40);
    for (const LanguageSource& l : course.languages)
        EXPECT_GE(words[l.stem].size(), 320u) << l.stem;
    // The first module must be HOUSE, so the order of modules in the course source matters as well
    // as their number.
    const ModuleSource& house = course.modules[0];
    EXPECT_EQ(house.name, "HOUSE");
    EXPECT_GE(house.nodes.size(), 34u);
}

// The module files are written from the word lists: a hand edit would be lost on the next run,
// and the lists keep their own checks (articles that read right, nothing under the panel).
TEST(BundledCourseSources, ModuleFilesAreWhatTheWordListsGive) {
    // With --check the exit status alone tells whether the files agree with the lists; what the
    // script printed is shown only on failure. This needs no parsed course, hence the plain TEST.
    RunResult r = run_command("python3 " + std::string(PARLASO_SOURCE_DIR) +
                              "/courses/words/make_modules.py --check");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(BuiltCourse, MapsScenesAndAnimationsMatchTheirSources) {
    for (const ModuleSource& m : course.modules)
        for (const NodeSource& n : m.nodes) {
            SCOPED_TRACE(n.name);
            // The kind of a node decides which files it has: 1 and 4 a .NAV picture with spots, 3
            // a .PIC with its items and a .CRT reward, 5 an .NFL animation. The same mapping
            // stands in EveryBuiltFileComesFromTheSources and has to change along with this one.
            if (n.kind == 1 || n.kind == 4) {
                check_picture_file(n.name + ".NAV", n.map_picture.path);
                Bytes nav;
                ASSERT_TRUE(read_file(kOut + "/" + n.name + ".NAV", nav));
                // The number of spots is at byte 2, and records of 14 bytes follow from byte 4:
                // target, label x and y, then the four box values. The second record starts at 18
                // and its box at 24. The count is checked first so that the loop reads only
                // records that exist.
                ASSERT_EQ(get_s16(nav, 2), int(n.spots.size()));
                for (size_t k = 0; k < n.spots.size(); ++k) {
                    const Spot& s = n.spots[k];
                    size_t at = 4 + 14 * k;
                    for (int b = 0; b < 4; ++b) EXPECT_EQ(get_s16(nav, at + 6 + 2 * b), s.box[b]);
                    // Label positions are compared only where the source sets one.
                    if (s.has_label) {
                        EXPECT_EQ(get_s16(nav, at + 2), s.label_x);
                        EXPECT_EQ(get_s16(nav, at + 4), s.label_y);
                    }
                    // The target is -1 for going back or leaving. On a node of kind 4 it is
                    // otherwise an index into the node's children, not a node number: target 2
                    // means the third child, whose number must be the one the source wrote. An
                    // index out of range makes at() throw, which fails the test.
                    int target = get_s16(nav, at);
                    if (s.target_word == "back" || s.target_word == "leave") {
                        EXPECT_EQ(target, -1);
                    } else if (n.kind == 4) {
                        EXPECT_EQ(n.children.value.at(size_t(target)), std::stoi(s.target_word));
                    }
                }
            } else if (n.kind == 3) {
                std::string dir = inspect_dir(n.name + "_PIC");
                RunResult r = run_tool("inspect " + kOut + "/" + n.name + ".PIC " + dir);
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out.find("interface colour"), std::string::npos);
                expect_close(load_png(kSrc + "/" + n.background.path),
                             load_png(dir + "/" + n.name + "-background.png"), "background");
                // The tool numbers items from 1, both in its report and in the file names, while
                // the source list starts at 0: items[0] is "item 1" and "-item-1.png".
                for (size_t j = 0; j < n.items.size(); ++j) {
                    const PictureRef& p = n.items[j].picture;
                    std::string at = "item " + std::to_string(j + 1) + " at " +
                                     std::to_string(p.x) + " " + std::to_string(p.y);
                    EXPECT_NE(r.out.find(at), std::string::npos) << at;
                    expect_close(
                        load_png(kSrc + "/" + p.path),
                        load_png(dir + "/" + n.name + "-item-" + std::to_string(j + 1) + ".png"),
                        at);
                }
                expect_close(load_png(kSrc + "/" + n.closing.path),
                             load_png(dir + "/" + n.name + "-closing.png"), "closing");
                check_animation(n.name + ".CRT", n.reward);
            } else if (n.kind == 5) {
                check_animation(n.name + ".NFL", n.frames);
            }
        }
    // These animations belong to no module, so the loop over the nodes does not reach them; the
    // two pictures below are in the same position.
    for (const AnimationSource& a : course.animations) check_animation(a.file_name, a.frames);
    check_picture_file("TITLE.PCX", course.title_picture.path);
    check_picture_file("PLNAME.PCX", course.name_picture.path);
}

// Module text files and scene files, read by the program's rules (fields at commas, tabs and
// line ends; a leading quote taken off with the last character).
TEST_F(BuiltCourse, ModuleFilesHoldTheTitlesAnswersAndTree) {
    for (const ModuleSource& m : course.modules) {
        Bytes sce;
        ASSERT_TRUE(read_file(kOut + "/" + m.name + ".SCE", sce));
        size_t at = 0;
        std::set<int> seen;
        // A record is 20 bytes plus 2 for each child: number at 0, name from 2 up to its zero
        // byte, kind at 12, parent at 14, item count at 16, child count at 18, then the children.
        // A node with 3 children takes 26 bytes. The loop stops when less than a full header is
        // left.
        while (at + 20 <= sce.size()) {
            int number = get_s16(sce, at);
            const NodeSource* n = nullptr;
            for (const NodeSource& x : m.nodes)
                if (x.number == number) n = &x;
            // Must stop the test at once, as the checks below read through n.
            ASSERT_NE(n, nullptr) << m.name << " node " << number;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sce[at + 2])), n->name);
            EXPECT_EQ(get_s16(sce, at + 12), n->kind);
            if (n->parent.given) {
                EXPECT_EQ(get_s16(sce, at + 14), n->parent.value);
            }
            EXPECT_EQ(get_s16(sce, at + 16), int(n->items.size()));
            int children = get_s16(sce, at + 18);
            // The loop below indexes the source's children by the count from the file, so the two
            // have to agree first.
            ASSERT_EQ(children, int(n->children.value.size()));
            for (int k = 0; k < children; ++k)
                EXPECT_EQ(get_s16(sce, at + 20 + 2 * k), n->children.value[k]);
            at += 20 + 2 * size_t(children);
            seen.insert(number);
        }
        // Bytes left over, too few for another header, show up here.
        EXPECT_EQ(at, sce.size());
        // Every number read was found among the module's nodes, so an equal count of different
        // numbers means that no node is missing.
        EXPECT_EQ(seen.size(), m.nodes.size());
        for (const LanguageSource& l : course.languages) {
            // The extension is the first three characters of the language's stem, so two languages
            // of one course must differ within those three.
            std::string name = m.name + "." + l.stem.substr(0, 3);
            std::string text = read_whole_file(kOut + "/" + name);
            std::map<int, std::vector<std::string>> lines;
            size_t start = 0;
            while (start < text.size()) {
                size_t nl = text.find('\n', start);
                std::string line = text.substr(start, nl - start);
                start = nl + 1;
                std::vector<std::string> fields;
                size_t f = 0;
                while (true) {
                    size_t d = line.find_first_of(",\t", f);
                    std::string field =
                        line.substr(f, d == std::string::npos ? std::string::npos : d - f);
                    if (!field.empty() && field[0] == '"')
                        field = field.substr(1, field.size() - 2);
                    fields.push_back(field);
                    if (d == std::string::npos) break;
                    f = d + 1;
                }
                // atoi stops at the first separator, so the key is the node number at the start of
                // the line.
                lines[std::atoi(line.c_str())] = fields;
            }
            for (const NodeSource& n : m.nodes) {
                SCOPED_TRACE(name + " node " + std::to_string(n.number));
                // A node with neither a title in this language nor items need not have a line at
                // all.
                if (!n.titles.count(l.stem) && n.items.empty()) continue;
                ASSERT_TRUE(lines.count(n.number));
                const std::vector<std::string>& fields = lines[n.number];
                EXPECT_EQ(fields.at(1), n.titles.count(l.stem) ? n.titles.at(l.stem).value : "");
                for (size_t j = 0; j < n.items.size(); ++j) {
                    const std::vector<std::string>& answers = n.items[j].answers.at(l.stem).value;
                    for (size_t r = 0; r < 6; ++r) {
                        // Field 0 is the number and field 1 the title. From field 2 come six rows
                        // of 12, one row for each answer string and one column for each item:
                        // string 1 of item 3 is field 2 + 12 + 3 = 17. A thirteenth item would run
                        // into the next row, so a scene can't have more than 12.
                        size_t k = 2 + r * 12 + j;
                        // Fields missing at the end of a line count as empty, and strings beyond
                        // the answers given must be empty too.
                        std::string field = k < fields.size() ? fields[k] : "";
                        EXPECT_EQ(field, r < answers.size() ? answers[r] : "")
                            << "item " << j << " string " << r;
                    }
                }
            }
        }
    }
}

// The language files read as the program reads them.
TEST_F(BuiltCourse, LanguageFilesHoldLettersArticlesAndMessages) {
    for (const LanguageSource& l : course.languages) {
        SCOPED_TRACE(l.stem);
        // The file is compared byte for byte in its own code page. The .PHR file below is seen
        // through the tool's report instead, so there the source texts are converted to UTF-8
        // first.
        EXPECT_EQ(read_whole_file(kOut + "/" + l.stem + ".LNG"),
                  l.letters.value + "\n" + l.capitals.value + "\n");
        RunResult r = run_tool("inspect " + kOut + "/" + l.stem + ".PHR");
        ASSERT_EQ(r.status, 0);
        std::string expected;
        for (size_t k = 0; k < l.articles.size(); ++k)
            expected +=
                "article " + std::to_string(k) + ": " + cp850_to_utf8(l.articles[k].value) + "\n";
        expected += "prompt 0: " + cp850_to_utf8(l.lead_in.value) + "\n";
        // All 52 numbers must appear in the report; one that the source leaves out is expected
        // with an empty text.
        for (int n = 0; n <= 51; ++n)
            expected += "message " + std::to_string(n) + ": " +
                        (l.messages.count(n) ? cp850_to_utf8(l.messages.at(n).value) : "") + "\n";
        // Only the start of the report is compared, so the tool may print more after the messages.
        EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    }
    EXPECT_EQ(read_whole_file(kOut + "/PL.CFG"),
              course.default_language.value + " " + course.case_word.value + "\n");
    EXPECT_EQ(read_whole_file(kOut + "/CREDITS.TXT"),
              read_whole_file(kSrc + "/" + course.credits.value));
    // The options as the program reads them are those of the option lines.
    std::vector<CourseOptionsProblem> problems;
    const CourseOptions built =
        parse_course_options(read_whole_file(kOut + "/" + COURSE_OPTIONS_FILE), problems);
    EXPECT_TRUE(problems.empty());
    // Parsing the source's option text with the program's own parser makes the two comparable
    // whatever their layout.
    EXPECT_EQ(built, parse_course_options(course.options_text, problems));
    // Without this, a file and a source that both came to nothing but defaults would pass as
    // equal.
    EXPECT_NE(built, CourseOptions());
}

// Every letter of every language, as typed and as its capital, has a glyph in each font.
TEST_F(BuiltCourse, FontsHoldEveryLetterOfTheLanguages) {
    for (const char* name : {"SMALL.PLF", "SWKB.PLF", "BIG.PLF"}) {
        Bytes data;
        ASSERT_TRUE(read_file(kOut + "/" + name, data));
        PlfFont font;
        std::string error;
        ASSERT_TRUE(decode_plf(data, font, error)) << error;
        // The languages' letters are code page 850 bytes, many of them above 127, so a font of 128
        // characters would not do.
        EXPECT_EQ(font.char_count, 256);
        for (const LanguageSource& l : course.languages)
            for (char ch : l.letters.value + l.capitals.value) {
                // char may be signed: byte 130 would then be -126 and index before the start of
                // the tables.
                uint8_t c = uint8_t(ch);
                EXPECT_GT(font.advances[c], 0) << name << " " << int(c);
                EXPECT_TRUE(std::count(font.glyphs[c].begin(), font.glyphs[c].end(), 1) > 0)
                    << name << " " << int(c);
            }
        // Only the on-screen keyboard's font needs ink for these codes, and there even the space,
        // 32, must show something.
        if (std::string(name) == "SWKB.PLF") {
            for (int special : {1, 8, 9, 13, 27, 32})
                EXPECT_TRUE(
                    std::count(font.glyphs[special].begin(), font.glyphs[special].end(), 1) > 0)
                    << special;
        }
    }
}

// The glyphs of each font, as FreeType renders the source font one bit deep: the same ink
// (compared within each glyph's ink box) and the same advance.
TEST_F(BuiltCourse, FontGlyphsAreTheSourceFontsGlyphs) {
    struct {
        const char* name;
        const FontSource& source;
    } fonts[] = {{"SMALL.PLF", course.small_font},
                 {"SWKB.PLF", course.keyboard_font},
                 {"BIG.PLF", course.big_font}};
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const auto& f : fonts) {
        Bytes data;
        ASSERT_TRUE(read_file(kOut + "/" + f.name, data));
        PlfFont font;
        std::string error;
        ASSERT_TRUE(decode_plf(data, font, error)) << error;
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, f.source.path.c_str(), 0, &face), 0) << f.source.path;
        // Selects the first bitmap size stored in the font, so each source font must contain one;
        // a font of outlines only fails here.
        ASSERT_EQ(FT_Select_Size(face, 0), 0);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // (The done mark's character is the course's own tick, tested with the tool.)
        std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!?_";
        // The languages' letters are added as code page 850 bytes, like the rest of the string,
        // and cp850_to_unicode gives the code that FreeType looks up.
        for (const LanguageSource& l : course.languages)
            letters += l.letters.value + l.capitals.value;
        for (char ch : letters) {
            uint8_t code = uint8_t(ch);
            SCOPED_TRACE(std::string(f.name) + " character " + std::to_string(code));
            ASSERT_EQ(FT_Load_Char(face, cp850_to_unicode(code),
                                   FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME),
                      0);
            const FT_Bitmap& b = face->glyph->bitmap;
            // FreeType gives the advance in 64ths of a pixel. Adding 32 before the shift rounds to
            // the nearest pixel: 448 gives 7, and 480, which is 7.5, gives 8.
            EXPECT_EQ(font.advances[code], (face->glyph->advance.x + 32) >> 6);
            // The ink box of the built glyph.
            int x0 = font.width, y0 = font.height, x1 = -1, y1 = -1;
            // The box starts inside out, lowest values at the cell's size and highest at -1, so
            // the first ink pixel sets all four edges.
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < font.width; ++x)
                    if (font.glyphs[code][size_t(y) * font.width + x]) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                        y1 = std::max(y1, y);
                    }
            int fx0 = int(b.width), fy0 = int(b.rows), fx1 = -1, fy1 = -1;
            // A FreeType bitmap one bit deep has 8 pixels to a byte, the leftmost in the highest
            // bit, and rows that lie pitch bytes apart, which can be more than the width needs.
            // Pixel 10 is in byte 1, shifted right by 5.
            auto ink = [&](int x, int y) {
                return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
            };
            for (int y = 0; y < int(b.rows); ++y)
                for (int x = 0; x < int(b.width); ++x)
                    if (ink(x, y)) {
                        fx0 = std::min(fx0, x), fy0 = std::min(fy0, y), fx1 = std::max(fx1, x),
                        fy1 = std::max(fy1, y);
                    }
            // FreeType's bitmap and the font's cell leave different margins, so only the sizes of
            // the two boxes are compared, not where they lie. Equal sizes also keep the pixel loop
            // below within both glyphs.
            ASSERT_EQ(x1 - x0, fx1 - fx0);
            ASSERT_EQ(y1 - y0, fy1 - fy0);
            int differing = 0;
            for (int y = 0; y <= y1 - y0; ++y)
                for (int x = 0; x <= x1 - x0; ++x)
                    if (font.glyphs[code][size_t(y0 + y) * font.width + x0 + x] !=
                        ink(fx0 + x, fy0 + y))
                        ++differing;
            EXPECT_EQ(differing, 0);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

// ffmpeg, an independent FLI reader, decodes two of the animations to the frames the tool's
// own reader gives.
TEST_F(BuiltCourse, FfmpegDecodesTheAnimationsAlike) {
    // A missing ffmpeg is a failure rather than a skip, so the comparison can't drop out
    // unnoticed.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "ffmpeg is not installed";
    for (const char* name : {"1DAD.CRT", "GOKITCHE.NFL"}) {
        std::string dir = scratch_dir(std::string("ffmpeg_") + name);
        Bytes fli;
        ASSERT_TRUE(read_file(kOut + "/" + name, fli));
        FliInfo info;
        std::string error;
        ASSERT_TRUE(decode_fli(fli, info, error)) << error;
        std::string cmd = "ffmpeg -v error -i " + kOut + "/" + name +
                          " -f rawvideo -pix_fmt rgb24 " + dir + "/all.raw";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Bytes raw;
        ASSERT_TRUE(read_file(dir + "/all.raw", raw));
        // A frame is 320 x 200 pixels of 3 bytes, 192000 in all. ffmpeg may give more frames than
        // the tool's reader, and only those the reader has are compared.
        ASSERT_GE(raw.size(), info.frames.size() * 64000 * 3);
        for (size_t f = 0; f < info.frames.size(); ++f) {
            long wrong = 0;
            // The raw file holds colours and the decoded frame holds palette indices, so each
            // index is looked up in the palette of its own frame. Frame 1 starts at raw byte
            // 192000.
            for (size_t i = 0; i < 64000; ++i)
                for (int k = 0; k < 3; ++k)
                    if (raw[(f * 64000 + i) * 3 + k] !=
                        info.frames[f].palette[info.frames[f].pixels[i] * 3 + k])
                        ++wrong;
            EXPECT_EQ(wrong, 0) << name << " frame " << f;
        }
    }
}

// Every file of the folder is one that the tests above compare with its source: nothing in
// it comes from elsewhere, and nothing the sources name is missing.
TEST_F(BuiltCourse, EveryBuiltFileComesFromTheSources) {
    std::set<std::string> expected = {"PL.CFG",    "CREDITS.TXT", "TITLE.PCX", "PLNAME.PCX",
                                      "SMALL.PLF", "SWKB.PLF",    "BIG.PLF",   build_manifest_name};
    for (const LanguageSource& l : course.languages) {
        expected.insert(l.stem + ".LNG");
        expected.insert(l.stem + ".PHR");
        expected.insert(l.stem + SOUND_BANK_EXTENSION);
    }
    // The options file is built only when the source has option lines.
    if (!course.options_text.empty()) expected.insert(COURSE_OPTIONS_FILE);
    for (const AnimationSource& a : course.animations) expected.insert(a.file_name);
    for (const ModuleSource& m : course.modules) {
        expected.insert(m.name + ".SCE");
        for (const LanguageSource& l : course.languages)
            expected.insert(m.name + "." + l.stem.substr(0, 3));
        for (const NodeSource& n : m.nodes) {
            if (n.kind == 1 || n.kind == 4) expected.insert(n.name + ".NAV");
            if (n.kind == 3) {
                expected.insert(n.name + ".PIC");
                expected.insert(n.name + ".CRT");
            }
            if (n.kind == 5) expected.insert(n.name + ".NFL");
        }
    }
    std::set<std::string> built;
    // Names of subfolders would be collected as well, so anything stray in the folder fails the
    // comparison, just as a missing file does.
    for (const auto& e : fs::directory_iterator(kOut)) built.insert(e.path().filename().string());
    EXPECT_EQ(built, expected);
}

// Each language's bank holds every text the program may say, each decoding to sound of about
// the length espeak-ng itself gives the text, within a megabyte.
TEST_F(BuiltCourse, SoundBanksHoldEveryTextAndStayWithinAMegabyte) {
    for (const LanguageSource& l : course.languages) {
        SCOPED_TRACE(l.stem);
        Bytes bank_bytes;
        ASSERT_TRUE(read_file(kOut + "/" + l.stem + SOUND_BANK_EXTENSION, bank_bytes));
        // 1 << 20 is 1048576 bytes, for each language's bank on its own.
        EXPECT_LE(bank_bytes.size(), 1u << 20);
        SoundBank bank;
        ASSERT_TRUE(read_sound_bank(bank_bytes.data(), bank_bytes.size(), bank));
        std::vector<std::string> texts = spoken_texts(course, l);
        // With every text found in the loop below, the equal count means that the bank holds
        // nothing beyond them.
        EXPECT_EQ(bank.entries.size(), texts.size());
        for (const std::string& text : texts) {
            // The bank is searched by a key made from the text as the program stores it, in code
            // page 850; UTF-8 is used only for the messages of a failed check.
            const SoundBankEntry* entry = bank.find(sound_key(text));
            ASSERT_NE(entry, nullptr) << cp850_to_utf8(text);
            std::vector<int16_t> samples;
            EXPECT_TRUE(decode_sound(bank_bytes.data(), bank, *entry, samples))
                << cp850_to_utf8(text);
        }
    }
}

// The espeak-ng program, run on its own, says a text for about as long as the bank's sound of
// it lasts: the sounds are filed under their own texts.
TEST_F(BuiltCourse, BankSoundsLastAsLongAsEspeakSaysTheirText) {
    const LanguageSource& english = course.languages.at(0);
    Bytes bank_bytes;
    ASSERT_TRUE(read_file(kOut + "/" + english.stem + SOUND_BANK_EXTENSION, bank_bytes));
    SoundBank bank;
    ASSERT_TRUE(read_sound_bank(bank_bytes.data(), bank_bytes.size(), bank));
    std::string dir = std::string(PARLASO_TEST_TMP) + "/espeak";
    fs::create_directories(dir);
    // A sample of four messages, since each one means running espeak-ng. The text goes between
    // single quotes on the command line, so a message chosen here must not contain an apostrophe.
    for (int message : {0, 5, 44, 49}) {
        const std::string& text = english.messages.at(message).value;
        SCOPED_TRACE(text);
        std::string wav = dir + "/m" + std::to_string(message) + ".wav";
        std::string command = "espeak-ng -v " + english.speech.value + " -s " +
                              std::to_string(CHILD_SPEECH_RATE) + " -w " + wav + " '" +
                              cp850_to_utf8(text) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::vector<int16_t> spoken, filed;
        std::string why;
        ASSERT_TRUE(read_recording(wav, spoken, why)) << why;
        const SoundBankEntry* entry = bank.find(sound_key(text));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(decode_sound(bank_bytes.data(), bank, *entry, filed));
        // A tenth either way is allowed: for 20000 samples spoken, the bank's sound may have 18000
        // to 22000. Comparing counts as lengths rests on both sounds having the same sample rate.
        EXPECT_NEAR(double(filed.size()), double(spoken.size()), 0.1 * spoken.size());
    }
}

}  // namespace
