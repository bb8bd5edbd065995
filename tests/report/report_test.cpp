#include "report/report.h"

#include "formats/answer_journal.h"
#include "report/report_command.h"
#include "report/report_labels.h"

#include "platform/machine.h"
#include "platform/screenshot.h"
#include "profile/player_file.h"
#include "scenes/pic_file.h"
#include "support/chromium.h"
#include "support/fixture_course.h"
#include "support/whole_files.h"

#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh course whose first module has two scenes, Kitchen and Garden. Garden is
// a copy of Kitchen under another name, with its second item made see-through, so the two scenes
// share their words and tests tell them apart by title or number.
struct ReportFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // The folder is named after the running test, so tests do not overwrite one another's
        // files and the files of the last run stay there to look at.
        dir = std::string(PARLASO_TEST_TMP) + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        FixtureCourseOptions options = standard_fixture_options();
        // A copy, not a reference: the push_back below may move the vector's elements.
        FixtureScene second = options.scenes[0];
        second.name = "SCENE2";
        second.title = "Garden";
        second.items[1].transparent = true;
        options.scenes.push_back(second);
        write_fixture_course(dir, options);
    }
};

// A stored record with the given names; the scene in HOUSE node `scene` has progress `byte`.
std::string record_bytes(const char* first, const char* second, const char* boy, int32_t asked,
                         int32_t right, int scene, uint8_t byte) {
    PlayerRecord r{};
    // strncpy writes at most one byte less than the field, and the record began as zeros, so a
    // name that is too long is cut and still ends in a zero byte.
    std::strncpy(r.first_name, first, PLAYER_NAME_SIZE - 1);
    std::strncpy(r.second_name, second, PLAYER_NAME_SIZE - 1);
    std::strncpy(r.boy_name, boy, PLAYER_NAME_SIZE - 1);
    r.items_presented = asked;
    r.items_correct = right;
    // Scene 0 stands for no progress. In the byte, 0x80 marks the scene as done and the low seven
    // bits count how often it was finished: 0x81 is done and finished once, 0x01 is finished once
    // but not done.
    if (scene > 0) r.progress[scene] = byte;
    uint8_t raw[PLAYER_RECORD_SIZE];
    encode_player_record(r, raw);
    // The length is passed because the record is full of zero bytes, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<char*>(raw), PLAYER_RECORD_SIZE);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Returns the status as the system gives it, not the exit code. It can be compared with 0
// directly, but any other value has to go through WEXITSTATUS.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Reads a whole file without changing its bytes. A file that cannot be opened gives an empty
// string, so a missing output fails in the check that follows.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// libpng reads the picture back; nothing of ours is between.
bool decode_png(const std::string& png, std::vector<uint8_t>& rgba, int& width, int& height) {
    png_image image{};
    // libpng's simplified reader refuses an image whose version is not set. The other fields must
    // start as zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer from it: four
    // bytes a pixel here, so a 30 by 20 picture needs 2400 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    // A row stride of 0 means rows without gaps, which the pixel arithmetic of the callers relies
    // on. No background is given since the alpha channel is kept.
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

TEST_F(ReportFixture, OutlineHasTheTitlesAndWordsOfTheLanguage) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    // Fatal, as the checks on the scenes below have no meaning for a module that did not load.
    ASSERT_TRUE(course.modules[0].loaded);
    EXPECT_EQ(course.language_name, "English");
    ASSERT_EQ(course.modules[0].scenes.size(), 2u);
    EXPECT_EQ(course.modules[0].scenes[0].title, "Kitchen");
    EXPECT_EQ(course.modules[0].scenes[1].title, "Garden");
    ASSERT_EQ(course.modules[0].scenes[0].words.size(), 2u);
    EXPECT_EQ(course.modules[0].scenes[0].words[0].word, "the cup");
    EXPECT_EQ(course.modules[0].scenes[0].words[1].word, "apple");
    EXPECT_FALSE(course.modules[1].loaded);  // the fixture has no CITY
    // A module that is absent keeps its place in the list, so module indexes stay the same, and
    // shows its file name as title. That is no reason for a warning.
    EXPECT_EQ(course.modules[1].title, "CITY");
    EXPECT_TRUE(course.warnings.empty());
}

// The page's own words follow the course language, English for one the report does not know,
// and the course's texts on a page in other words say which language they are in.
TEST(ReportLabels, FollowTheCourseLanguage) {
    struct Case {
        const char* stem;
        const char* lang;
        const char* name;
        const char* label;
    } cases[] = {
        {"ENGLISH", "en", "English", "Words to practise"},
        {"FRANCAIS", "fr", "Français", "Mots à apprendre"},
        {"ITALIANO", "it", "Italiano", "Parole da ripassare"},
        {"SVENSKA", "sv", "Svenska", "Ord att öva på"},
        {"CYMRAEG", "en", "CYMRAEG", "Words to practise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        std::string dir = std::string(PARLASO_TEST_TMP) + "/labels_" + c.stem;
        fs::remove_all(dir);
        FixtureCourseOptions options = standard_fixture_options();
        options.stem = c.stem;
        write_fixture_course(dir, options);
        CourseOutline course = read_course_outline(dir, c.stem);
        EXPECT_EQ(course.language_name, c.name);
        Report report = build_report(course, c.stem, record_bytes("Ugo", "Neri", "", 0, 0, 0, 0));
        std::string html = render_html(course, report);
        EXPECT_TRUE(contains(html, std::string("<html lang=\"") + c.lang + "\">"));
        EXPECT_TRUE(contains(html, c.label));
        EXPECT_TRUE(contains(html, "<h4>Kitchen</h4>"));
        // German words around the French course's texts, which keep their own language.
        if (std::string(c.stem) == "FRANCAIS") {
            std::string german = render_html(course, report, "de");
            EXPECT_TRUE(contains(german, "<html lang=\"de\">"));
            EXPECT_TRUE(contains(german, "<h4><span lang=\"fr\">Kitchen</span></h4>"));
        }
    }
}

// The reader's language is the locale's first variable that is set; a language the report
// has no words in leaves the choice to the course.
TEST(ReportLabels, ReaderLanguageFromTheLocale) {
    struct Case {
        const char *lc_all, *lc_messages, *lang, *expected;
    } cases[] = {
        {nullptr, nullptr, "fr_CH.UTF-8", "fr"}, {"", "", "de_DE", "de"},
        {nullptr, "es_ES@euro", "en_GB", "es"},  {"en_US.UTF-8", "fr_FR", "de_DE", "en"},
        {"C.UTF-8", nullptr, "fr_FR.UTF-8", ""}, {nullptr, nullptr, "fi_FI.UTF-8", ""},
        {nullptr, nullptr, "sv_SE.UTF-8", "sv"}, {nullptr, "pt_BR", nullptr, "pt"},
        {nullptr, nullptr, "POSIX", ""},         {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader_language(c.lc_all, c.lc_messages, c.lang), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
}

// A French course read by a German reader: the page's and the table's own words in German
// with the day it was made, the course's words in French, an elided article joined to its
// word wherever an answer is shown; a reader in a language the report lacks gets the course's.
TEST(ReportLabels, TheReaderReadsTheLabelsAndTheWordsStayTheCourses) {
    const std::string dir = std::string(PARLASO_TEST_TMP) + "/reader_german";
    fs::remove_all(dir);
    FixtureCourseOptions options = standard_fixture_options();
    options.stem = "FRANCAIS";
    options.lead_words = {"l'", "la"};
    options.scenes[0].items[0].strings = {"l' oeuf"};
    write_fixture_course(dir, options);
    write_file(dir + "/FRANCAIS.USR", record_bytes("Lea", "Roth", "", 2, 1, 0, 0));
    const CourseOutline course = read_course_outline(dir, "FRANCAIS");
    write_file(
        dir + "/FRANCAIS.ANS", journal_start() + [&] {
            JournalEntry e;
            e.time = "2027-03-02T10:00:00Z";
            e.first_name = "Lea";
            e.second_name = "Roth";
            e.module = "HOUSE";
            e.scene = course.modules[0].scenes[0].number;
            e.item = 1;
            e.answer = "l' oeuf";
            e.typed = "euf";
            e.try_number = 1;
            e.outcome = AnswerOutcome::wrong;
            return encode_journal_line(e);
        }());
    const std::string german = report_command("LANG=de_DE.UTF-8") + " FRANCAIS " + dir;
    ASSERT_EQ(run(german + " --output " + dir + "/r.html"), 0);
    const std::string html = slurp(dir + "/r.html");
    EXPECT_TRUE(contains(html, "<html lang=\"de\">"));
    EXPECT_TRUE(contains(html, "<p class=\"made\">Bericht erstellt am 20")) << html;
    EXPECT_TRUE(contains(html, "<span lang=\"fr\">l&#39;oeuf</span>"));
    EXPECT_TRUE(contains(html, "aria-label=\"l&#39;oeuf\""));
    EXPECT_FALSE(contains(html, "l&#39; oeuf"));
    ASSERT_EQ(run(german + " --csv --output " + dir + "/r.csv"), 0);
    const std::string csv = slurp(dir + "/r.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFVorname,Nachname,Name des Jungen,", 0), 0u) << csv;
    EXPECT_TRUE(contains(csv, ",Kitchen,noch nicht,0,2027-03-02T10:00:00Z,")) << csv;
    ASSERT_EQ(run(report_command() + " --journal " + dir + "/FRANCAIS.ANS > " + dir + "/j.txt"), 0);
    EXPECT_TRUE(contains(slurp(dir + "/j.txt"), "(l'oeuf)  try 1: \"euf\" wrong"));

    ASSERT_EQ(run(report_command("LANG=fi_FI.UTF-8") + " FRANCAIS " + dir + " --output " + dir +
                  "/fi.html"),
              0);
    EXPECT_TRUE(contains(slurp(dir + "/fi.html"), "<html lang=\"fr\">"));
}

// The report reads the course, its pictures and the players' records with no machine: none
// lives while it works and none is made.
TEST_F(ReportFixture, ReadsWithNoMachine) {
    ASSERT_EQ(Machine::machines_alive(), 0);
    const int made = Machine::machines_made();
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    Report report = build_report(course, "ENGLISH", record_bytes("Ugo", "Neri", "", 4, 3, 1, 1));
    EXPECT_EQ(Machine::machines_made(), made);
    EXPECT_EQ(Machine::machines_alive(), 0);
    ASSERT_TRUE(course.modules[0].loaded);
    EXPECT_FALSE(course.modules[0].scenes[0].words[0].picture.png.empty());
    EXPECT_EQ(report.players.size(), 1u);
}

// The first item has a placement record after it, the second places itself: each picture
// must be the item's own image, read past the other records, with colour 0 see-through only
// where the record is not opaque.
TEST_F(ReportFixture, ItemPicturesAreTheItemsOwnImages) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    // The raw file is kept to read the palette from, so the expected colours do not pass through
    // the code under test.
    std::vector<uint8_t> pic = read_file_bytes(dir + "/SCENE2.PIC");
    // The sizes differ between the two items, so a picture taken from the wrong record shows up as
    // a wrong width or height. Only the second item was made transparent in the fixture.
    struct Case {
        size_t item;
        int width, height;
        uint8_t colour;
        bool holed;
    } cases[] = {{0, 60, 60, FIXTURE_ITEM_COLOUR_BASE, false},
                 {1, 30, 20, FIXTURE_ITEM_COLOUR_BASE + 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Scene 1 is Garden, the one with the see-through item.
        const WordLine::Picture& picture = course.modules[0].scenes[1].words[c.item].picture;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(decode_png(picture.png, rgba, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const uint8_t* corner = &rgba[0];
        // Four bytes a pixel, row by row. For the 30 by 20 item the middle is row 10, column 15:
        // pixel 315, byte 1260.
        const uint8_t* middle = &rgba[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
        // The palette starts after two bytes and holds three bytes a colour, so colour c begins at
        // 2 + 3c. The values are compared as they stand, without scaling.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(corner[k], pic[2 + c.colour * 3 + k]);
        EXPECT_EQ(corner[3], 255);
        // The middle of the second item is see-through, while the corner above must be solid in
        // both. Together they show that only part of the item became clear.
        EXPECT_EQ(middle[3], c.holed ? 0 : 255);
    }
}

// A picture file that cannot be used costs the pictures of its scene, never its words.
TEST_F(ReportFixture, DamagedPictureFileKeepsTheWords) {
    // Read before the loop, since each case below removes or replaces this file.
    std::vector<uint8_t> good = read_file_bytes(dir + "/SCENE1.PIC");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"missing", {}, "missing"},
        {"not a picture", {'P', 'I', 0, 0}, "not a picture file"},
        {"cut off in the first item", std::vector<uint8_t>(good.begin(), good.begin() + 800),
         "cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first lets an empty list of bytes mean that no file is there, and
        // keeps one case's contents out of the next.
        fs::remove(dir + "/SCENE1.PIC");
        if (!c.bytes.empty()) write_file_bytes(dir + "/SCENE1.PIC", c.bytes);
        // The outline is read anew for each case because the pictures are decoded and the warnings
        // collected in this call.
        CourseOutline course = read_course_outline(dir, "ENGLISH");
        const SceneLine& scene = course.modules[0].scenes[0];
        ASSERT_EQ(scene.words.size(), 2u);
        EXPECT_EQ(scene.words[0].word, "the cup");
        EXPECT_TRUE(scene.words[0].picture.png.empty());
        // One warning for the file, though the scene has two items without it.
        ASSERT_EQ(course.warnings.size(), 1u);
        EXPECT_TRUE(contains(course.warnings[0], "SCENE1.PIC")) << course.warnings[0];
        EXPECT_TRUE(contains(course.warnings[0], c.reason)) << course.warnings[0];
        // The damage stays within its scene: Garden has its own file and keeps its pictures.
        EXPECT_FALSE(course.modules[0].scenes[1].words[0].picture.png.empty());
    }
}

// An item record claiming a size far beyond the screen gives a picture no larger than the
// screen, decoded from the data there is.
TEST_F(ReportFixture, OversizedItemIsClippedToTheScreen) {
    std::vector<uint8_t> pic = read_file_bytes(dir + "/SCENE1.PIC");
    PicRecordHeader background = decode_pic_header(&pic[PIC_RECORDS_AT]);
    // Records follow one another without gaps: the first item's header comes after the
    // background's header and its data_length bytes of data.
    size_t item = PIC_RECORDS_AT + PIC_HEADER_BYTES + background.data_length;
    PicRecordHeader header = decode_pic_header(&pic[item]);
    // Only the claimed size changes. The data length and the data stay as they were, so the
    // picture has far more room than there are bytes to fill it.
    header.width = 32000;
    header.height = 32000;
    encode_pic_header(header, &pic[item]);
    write_file_bytes(dir + "/SCENE1.PIC", pic);
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    const WordLine::Picture& picture = course.modules[0].scenes[0].words[0].picture;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(decode_png(picture.png, rgba, w, h));
    // The limits are the 320 by 200 pixels of the screen. At the claimed 32000 by 32000 the RGBA
    // buffer would take about 4 GB.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(course.modules[0].scenes[0].words[1].word, "apple");
}

TEST_F(ReportFixture, PlayersWithTotalsScenesAndCompleteModules) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    int kitchen = course.modules[0].scenes[0].number;
    int garden = course.modules[0].scenes[1].number;
    std::string file = record_bytes("Anna", "Berg", "Tom", 10, 8, kitchen, 0x80 | 2) +
                       record_bytes("Ben", "Cole", "", 3, 1, garden, 0x01);
    // Anna has done both scenes: HOUSE counts as complete for her.
    file[PLAYER_PROGRESS_AT + garden] = static_cast<char>(0x81);
    Report report = build_report(course, "ENGLISH", file);
    ASSERT_EQ(report.players.size(), 2u);
    EXPECT_TRUE(report.warnings.empty());
    const PlayerReport& anna = report.players[0];
    EXPECT_EQ(anna.boy_name, "Tom");
    EXPECT_EQ(anna.items_correct, 8);
    EXPECT_TRUE(anna.scenes[0][0].done);
    EXPECT_EQ(anna.scenes[0][0].times_finished, 2);
    EXPECT_EQ(anna.modules_complete, std::vector<int>{0});
    const PlayerReport& ben = report.players[1];
    EXPECT_FALSE(ben.scenes[0][1].done);
    EXPECT_EQ(ben.scenes[0][1].times_finished, 1);
    EXPECT_TRUE(ben.modules_complete.empty());

    std::string html = render_html(course, report);
    EXPECT_TRUE(contains(html, "<html lang=\"en\">"));
    EXPECT_TRUE(contains(html, "<h2>Anna Berg</h2>"));
    EXPECT_TRUE(contains(html, "Words answered right</dt><dd>8 (80 %)"));
    EXPECT_TRUE(
        contains(html, "<td>Kitchen</td><td class=\"state\">yes</td><td class=\"num\">2</td>"));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing to fetch
    // Anna has nothing left to practise; Ben has the garden's words, with their pictures.
    size_t ben_at = html.find("<h2>Ben Cole</h2>");
    ASSERT_NE(ben_at, std::string::npos);
    EXPECT_TRUE(contains(html.substr(0, ben_at), "there is nothing left to practise"));
    std::string bens = html.substr(ben_at);
    std::string sheet = bens.substr(bens.find("class=\"sheet\""));
    EXPECT_TRUE(contains(sheet, "<h4>Garden</h4>"));
    EXPECT_TRUE(contains(sheet, "<h4>Kitchen</h4>"));
    EXPECT_TRUE(contains(sheet, "aria-label=\"the cup\""));
    EXPECT_TRUE(contains(html, "data:image/png;base64,"));

    // The table names a module by the title the world map gives it, never by its file name.
    const std::string house = course.modules[0].title;
    EXPECT_NE(house, "HOUSE");
    std::string csv = render_csv(course, report);
    EXPECT_TRUE(contains(csv, "Anna,Berg,Tom,,10,8," + house + "," + house + "," +
                                  std::to_string(kitchen) + ",Kitchen,yes,2,,,,,,\r\n"))
        << csv;
    EXPECT_TRUE(contains(csv, "Ben,Cole,,,3,1,," + house + "," + std::to_string(garden) +
                                  ",Garden,not yet,1,,,,,,\r\n"));
}

// Three machines' files: Anna played on the first two, so she is one pupil with the scenes of
// both and the sums of the counters, which stop at their limits rather than wrap.
TEST_F(ReportFixture, ClassOfThreeFilesMergesAPupil) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    int kitchen = course.modules[0].scenes[0].number;
    int garden = course.modules[0].scenes[1].number;
    // Both counters are placed just below their limits. Asked is INT32_MAX - 1 and gains 4 from
    // the second file, and Kitchen's 120 finishes gain 10. The results must be INT32_MAX and 127,
    // not a negative number or 130 running into the done bit.
    std::string first = record_bytes("ANNA", "BERG", "", INT32_MAX - 1, 5, kitchen, 0x80 | 120) +
                        record_bytes("BEN", "COLE", "TOM", 2, 2, 0, 0);
    std::string second = record_bytes("ANNA", "BERG", "MAX", 4, 3, garden, 0x80 | 3);
    // The value 10 lacks the done bit. Kitchen must stay done all the same, since the first file
    // has it done.
    second[PLAYER_PROGRESS_AT + kitchen] = 10;  // played there too, with a wrong answer
    std::string third = record_bytes("CARA", "DIAZ", "", 6, 6, garden, 0x81) +
                        record_bytes("CARA", "DIAZ", "", 50, 0, 0, 0);  // never used
    // This form takes each file with a name. The names end up in the pupil's sources and in the
    // warnings.
    Report report = build_report(
        course,
        {{"pc1/ENGLISH.USR", first}, {"pc2/ENGLISH.USR", second}, {"pc3/ENGLISH.USR", third}});
    ASSERT_EQ(report.players.size(), 3u);
    const PlayerReport& anna = report.players[0];
    EXPECT_EQ(anna.first_name, "ANNA");
    EXPECT_EQ(anna.items_presented, INT32_MAX);
    EXPECT_EQ(anna.items_correct, 8);
    // The first file has no boy's name for her, so the one from the second fills the gap.
    EXPECT_EQ(anna.boy_name, "MAX");
    EXPECT_TRUE(anna.scenes[0][0].done);
    EXPECT_EQ(anna.scenes[0][0].times_finished, 127);
    EXPECT_TRUE(anna.scenes[0][1].done);
    // Neither file alone completes HOUSE: Kitchen is done in the first and Garden in the second.
    // The module counts only after merging.
    EXPECT_EQ(anna.modules_complete, std::vector<int>{0});
    EXPECT_EQ(anna.sources, (std::vector<std::string>{"pc1/ENGLISH.USR", "pc2/ENGLISH.USR"}));
    // Merging is for different files. A second record of the same name within one file is left out
    // with a warning, so the 50 questions are not added to the 6.
    EXPECT_EQ(report.players[2].items_presented, 6);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_TRUE(contains(report.warnings[0], "Record 2 of pc3/ENGLISH.USR")) << report.warnings[0];

    std::string html = render_html(course, report);
    size_t anna_rows = 0;
    // Moves one character on after each match so the search goes forward. The merged pupil must
    // have a single row in the class table.
    for (size_t at = html.find("<td>ANNA BERG</td>"); at != std::string::npos;
         at = html.find("<td>ANNA BERG</td>", at + 1))
        ++anna_rows;
    EXPECT_EQ(anna_rows, 1u);
    // Three pupils after merging: Kitchen is done by Anna alone, Garden by Anna and Cara.
    EXPECT_TRUE(contains(html, "<td>Kitchen</td><td class=\"num\">1 of 3</td>"));
    EXPECT_TRUE(contains(html, "<td>Garden</td><td class=\"num\">2 of 3</td>"));
}

// Names as a damaged or hostile file may hold them: inert in a spreadsheet, plain text on the
// page, without control characters anywhere.
TEST_F(ReportFixture, HostileNamesAreInert) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    struct Case {
        const char* name;
        const char* csv;
        const char* html;
    } cases[] = {
        {"\t=1+1", "'=1+1", "=1+1"},
        {"\r-2+3", "'-2+3", "-2+3"},
        {"=SUM(A1)", "'=SUM(A1)", "=SUM(A1)"},
        {"@cmd", "'@cmd", "@cmd"},
        {"+1", "'+1", "+1"},
        {";cmd", "\"';cmd\"", ";cmd"},
        {"a\x01"
         "b\x7f"
         "c",
         "abc", "abc"},
        {"Zo\x89 \"<3\"", "\"Zoë \"\"<3\"\"\"", "Zoë &quot;&lt;3&quot;"},
        {"<script>x", "<script>x", "&lt;script&gt;x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report = build_report(course, "ENGLISH", record_bytes(c.name, "X", "", 0, 0, 0, 0));
        std::string csv = render_csv(course, report);
        std::string row = csv.substr(csv.find("\r\n") + 2);
        EXPECT_EQ(row.substr(0, row.find(",X,")), c.csv);
        std::string html = render_html(course, report);
        EXPECT_TRUE(contains(html, std::string("<h2>") + c.html + " X</h2>"));
        EXPECT_EQ(html.find("<script"), std::string::npos);
        for (char k : html) EXPECT_TRUE(k == '\n' || static_cast<unsigned char>(k) >= 0x20);
    }
}

TEST_F(ReportFixture, DamagedFileGivesWhatCanBeReadAndWarnings) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    std::string file = record_bytes("Anna", "Berg", "", 1, 1, 0, 0);
    // The second record's first name fills its field: no terminator.
    std::string second = record_bytes("x", "Cole", "", 0, 0, 0, 0);
    // The first name lies at the start of the record. It is overwritten after encoding because
    // record_bytes always leaves room for a terminator.
    std::memset(&second[0], 'A', PLAYER_NAME_SIZE);
    // The 300 bytes are too few for a third record, so they must be reported as left over and not
    // turned into a player.
    file += second + std::string(300, '\x07');
    Report report = build_report(course, "ENGLISH", file);
    ASSERT_EQ(report.players.size(), 2u);
    // Reading has to stop at the end of the field. Running on would add the second name's bytes.
    EXPECT_EQ(report.players[1].first_name, std::string(PLAYER_NAME_SIZE, 'A'));
    // The order is that of the file: first the unterminated name in record 2, then the remainder
    // at the end.
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_TRUE(contains(report.warnings[0], "Record 2"));
    EXPECT_TRUE(contains(report.warnings[1], "300 bytes"));
    EXPECT_TRUE(contains(render_html(course, report), "class=\"warning\""));
}

// A journal line of a fixture scene's item.
std::string answer_line(const char* first, const char* time, int scene, int item, const char* typed,
                        int try_number, AnswerOutcome outcome) {
    JournalEntry e;
    e.time = time;
    e.first_name = first;
    e.second_name = "Berg";
    e.module = "HOUSE";
    e.scene = scene;
    e.item = item;
    e.answer = item == 1 ? "the cup" : "apple";
    e.typed = typed;
    e.try_number = try_number;
    e.outcome = outcome;
    return encode_journal_line(e);
}

// Two pupils with journals in two files, one of them told out of order: a word missed and later
// answered right is not to practise; a word given away is, marked as shown; the class sees how
// many pupils still have each word; damaged and unknown lines are warned of and left out.
TEST_F(ReportFixture, TheJournalGivesTheWordsToPractise) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    const int kitchen = course.modules[0].scenes[0].number;
    const int garden = course.modules[0].scenes[1].number;
    const auto W = AnswerOutcome::wrong, R = AnswerOutcome::right, S = AnswerOutcome::shown;
    fs::create_directories(dir + "/pc1");
    fs::create_directories(dir + "/pc2");
    write_file(dir + "/pc1/ENGLISH.USR", record_bytes("Anna", "Berg", "", 4, 3, kitchen, 0x01) +
                                             record_bytes("Cleo", "Berg", "", 2, 1, garden, 0x01));
    write_file(
        dir + "/pc1/english.ans",
        journal_start() + answer_line("Anna", "2027-03-02T10:00:00Z", kitchen, 1, "cap", 1, W) +
            answer_line("Anna", "2027-03-02T10:00:09Z", kitchen, 1, "cop", 2, W) +
            answer_line("Anna", "2027-03-02T10:00:20Z", kitchen, 2, "pl", 1, S) + "damaged line\n" +
            answer_line("Nobody", "2027-03-02T10:00:00Z", kitchen, 1, "x", 1, W) +
            answer_line("Cleo", "2027-03-01T09:00:00Z", garden, 1, "kup", 1, W) +
            answer_line("Cleo", "2027-03-01T09:00:05Z", garden, 1, "cup", 2, R) +
            answer_line("Cleo", "2027-03-01T09:00:09Z", garden, 2, "pl", 1, S));
    // Anna on the second machine, a day later: she now knows the cup. Told first, it still
    // counts as the latest.
    write_file(dir + "/pc2/ENGLISH.USR", record_bytes("Anna", "Berg", "", 2, 2, kitchen, 0x81));
    write_file(dir + "/pc2/ENGLISH.ANS",
               journal_start() +
                   answer_line("Anna", "2027-03-03T08:00:00Z", kitchen, 1, "cup", 1, R));
    std::vector<PlayerFile> files;
    for (const char* pc : {"/pc2/ENGLISH.USR", "/pc1/ENGLISH.USR"}) {
        const std::string path = dir + pc;
        files.push_back({path, read_whole_file(path), journal_beside(path)});
    }
    ASSERT_FALSE(files[1].journal_path.empty()) << "the journal in lower case is found";
    Report report = build_report(course, files);
    ASSERT_EQ(report.players.size(), 2u);
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_TRUE(contains(report.warnings[0], "Line 6 of " + dir + "/pc1/english.ans"));
    EXPECT_TRUE(contains(report.warnings[1], "Line 7 of")) << report.warnings[1];

    const PlayerReport& anna = report.players[0];
    ASSERT_TRUE(anna.journal);
    const SceneAnswers& a = anna.answers.at({0, 0});
    EXPECT_EQ(a.first_time, "2027-03-02T10:00:00Z");
    EXPECT_EQ(a.last_time, "2027-03-03T08:00:00Z");
    EXPECT_EQ(a.right_first, 1);
    EXPECT_EQ(a.right_second, 0);
    EXPECT_EQ(a.wrong_twice, 1);
    EXPECT_EQ(a.shown, 1);
    EXPECT_FALSE(a.words.at(0).to_practise);
    EXPECT_EQ(a.words.at(0).wrong_typed, (std::vector<std::string>{"cap", "cop"}));
    EXPECT_TRUE(a.words.at(1).to_practise);
    EXPECT_TRUE(a.words.at(1).shown);
    const PlayerReport& cleo = report.players[1];
    EXPECT_FALSE(cleo.answers.at({0, 1}).words.at(0).to_practise);
    EXPECT_TRUE(cleo.answers.at({0, 1}).words.at(1).to_practise);

    // Both have the apple to practise, in different scenes; nobody the cup.
    ASSERT_EQ(report.missed.size(), 2u);
    EXPECT_EQ(report.missed[0].item, 1);
    EXPECT_EQ(report.missed[0].pupils, 1);

    const std::string html = render_html(course, report);
    const std::string anna_page =
        html.substr(html.find("<h2>Anna Berg</h2>"),
                    html.find("<h2>Cleo Berg</h2>") - html.find("<h2>Anna Berg</h2>"));
    const std::string sheet = anna_page.substr(anna_page.find("class=\"sheet\""));
    EXPECT_TRUE(contains(sheet, "aria-label=\"apple\""));
    EXPECT_FALSE(contains(sheet, "aria-label=\"the cup\""));
    EXPECT_TRUE(contains(sheet, "(shown, not known)"));
    EXPECT_FALSE(contains(sheet, "Garden"));
    EXPECT_TRUE(contains(anna_page, "<td>the cup</td><td>cap, cop</td><td>Kitchen</td>"));
    EXPECT_TRUE(contains(anna_page, "2027-03-02 – 2027-03-03"));
    EXPECT_TRUE(contains(html, "Words the class should practise together"));
    EXPECT_FALSE(contains(html, "There is no answers journal"));
    // Cleo played the garden to its end once: it is not "started, not finished".
    EXPECT_FALSE(contains(html, "Started, not finished yet"));
    const std::string csv = render_csv(course, report);
    EXPECT_TRUE(
        contains(csv, ",Kitchen,yes,2,2027-03-02T10:00:00Z,2027-03-03T08:00:00Z,1,0,1,1\r\n"))
        << csv;
}

// A file of 1,000 records whose names have no end mark and whose counts cannot be: the
// warnings are three and a count, and the counts are shown as damaged, never as a share.
TEST_F(ReportFixture, DamageIsSummarisedAndImpossibleCountsAreDamaged) {
    CourseOutline course = read_course_outline(dir, "ENGLISH");
    std::string file;
    for (int i = 0; i < 1000; ++i) {
        std::string r = record_bytes("x", std::to_string(i).c_str(), "", 2, 1000, 0, 0);
        std::memset(&r[0], 'A', PLAYER_NAME_SIZE);
        file += r;
    }
    Report report = build_report(course, "ENGLISH", file);
    ASSERT_EQ(report.players.size(), 1000u);
    ASSERT_EQ(report.warnings.size(), 4u);
    EXPECT_TRUE(contains(report.warnings[3], "And 997 more records of ENGLISH.USR with a name"))
        << report.warnings[3];
    EXPECT_TRUE(report.players[0].counts_damaged);
    const std::string html = render_html(course, report);
    EXPECT_FALSE(contains(html, "50000 %"));
    EXPECT_FALSE(contains(html, "1000 of 2"));
    EXPECT_TRUE(contains(html, "Words answered right</dt><dd>damaged</dd>"));
    EXPECT_TRUE(contains(html, "There is no answers journal"));
    EXPECT_TRUE(contains(render_csv(course, report), ",damaged,damaged,"));
    Report fine = build_report(course, "ENGLISH", record_bytes("Anna", "Berg", "", 2, 2, 0, 0));
    EXPECT_FALSE(fine.players[0].counts_damaged);
}

TEST_F(ReportFixture, CommandWritesHtmlAndCsvAndReadsAClassFolder) {
    std::ofstream(dir + "/english.usr", std::ios::binary)
        << record_bytes("Anna", "Berg", "", 2, 1, 2, 0x81);
    std::string tool = report_command();
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --output " + dir + "/r.html"), 0);
    EXPECT_TRUE(contains(slurp(dir + "/r.html"), "Anna Berg"));
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --csv --output " + dir + "/r.csv"), 0);
    EXPECT_EQ(slurp(dir + "/r.csv")
                  .rfind("\xEF\xBB\xBF"
                         "First name,Second name,",
                         0),
              0u);
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --labels de --output " + dir + "/de.html"), 0);
    EXPECT_TRUE(contains(slurp(dir + "/de.html"), "<html lang=\"de\">"));

    // A class folder: a file per machine, and a machine's copied data folder.
    fs::create_directories(dir + "/class/pc3");
    std::ofstream(dir + "/class/pc1.usr", std::ios::binary)
        << record_bytes("Anna", "Berg", "", 2, 1, 0, 0);
    std::ofstream(dir + "/class/pc2.USR", std::ios::binary)
        << record_bytes("Ben", "Cole", "", 2, 1, 0, 0);
    std::ofstream(dir + "/class/pc3/ENGLISH.USR", std::ios::binary)
        << record_bytes("Anna", "Berg", "", 5, 5, 0, 0);
    std::ofstream(dir + "/class/notes.txt") << "not a player file";
    // The folder, and one of its files named again: that file is read once.
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --players " + dir + "/class --players " + dir +
                  "/class/pc1.usr --csv --output " + dir + "/class.csv"),
              0);
    std::string csv = slurp(dir + "/class.csv");
    EXPECT_TRUE(contains(csv, "Anna,Berg,,,7,6,")) << csv;
    EXPECT_TRUE(contains(csv, "Ben,Cole,,,2,1,")) << csv;
}

// Every failure says which file and what went wrong, with a status that is not 0.
TEST_F(ReportFixture, CommandFailuresNameTheFile) {
    std::ofstream(dir + "/ENGLISH.USR", std::ios::binary)
        << record_bytes("Anna", "Berg", "", 2, 1, 0, 0);
    fs::create_directories(dir + "/empty");
    std::string tool = report_command();
    std::string err = dir + "/err.txt";
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"ENGLISH " + dir + " --players " + dir + "/MISSING.USR", 1,
         "cannot read the player file " + dir + "/MISSING.USR: No such file"},
        {"ENGLISH " + dir + " --players " + dir + "/empty", 1,
         dir + "/empty holds no player files"},
        {"ENGLISH " + dir + " --output /dev/full", 1, "cannot write /dev/full: No space left"},
        {"ENGLISH " + dir + " --csv --output " + dir + "/no/such/r.csv", 1,
         "cannot write " + dir + "/no/such/r.csv"},
        {"ENGLISH " + dir + " --output " + dir + "/ENGLISH.USR", 1,
         "will not write the report over the player file " + dir + "/ENGLISH.USR"},
        {"FRANCAIS " + dir, 1, "no player file FRANCAIS.USR in " + dir},
        {"ENGLISH " + dir + "/nowhere", 1, dir + "/nowhere is not a folder"},
        {"../ENGLISH " + dir, 2, "not a language name"},
        {"ENGLISH " + dir + " --labels xx", 2, "no labels in 'xx'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = run(tool + " " + c.arguments + " > /dev/null 2> " + err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_TRUE(contains(slurp(err), c.message)) << slurp(err);
    }
    EXPECT_EQ(slurp(dir + "/ENGLISH.USR"), record_bytes("Anna", "Berg", "", 2, 1, 0, 0));
    // Standard output that cannot take the page fails too.
    EXPECT_NE(run(tool + " ENGLISH " + dir + " > /dev/full 2> " + err), 0);
    EXPECT_TRUE(contains(slurp(err), "cannot write the standard output")) << slurp(err);
}

// The page as a browser shows it: headless Chromium takes a screenshot, and the table's
// header cells (light blue) must be in the picture.
TEST_F(ReportFixture, ChromiumShowsTheTable) {
    std::string browser = chromium();
    if (browser.empty()) GTEST_FAIL() << "no chromium";
    std::ofstream(dir + "/ENGLISH.USR", std::ios::binary)
        << record_bytes("Anna", "Berg", "Tom", 4, 3, 2, 0x81);
    std::string tool = report_command();
    ASSERT_EQ(run(tool + " ENGLISH " + dir + " --output " + dir + "/r.html"), 0);
    std::string shot = dir + "/r.png";
    ASSERT_EQ(run(browser + chromium_flags(dir) + " --window-size=600,800 --screenshot=" + shot +
                  " file://" + dir + "/r.html >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png(shot, rgb, w, h));
    int header_pixels = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] == 0xE8 && rgb[i + 1] == 0xEE && rgb[i + 2] == 0xFC) ++header_pixels;
    EXPECT_GT(header_pixels, 1000);
}

// The bundled course in French and German, printed by Chromium to A4 and read back from the
// PDF: the page's own words in that language, the course's titles and the words still to learn,
// and the items' pictures on the sheet.
TEST(ReportPrinted, FrenchAndGermanPagesOnA4) {
    std::string course_dir = std::string(PARLASO_BUILD_DIR) + "/course";
    if (!fs::exists(course_dir + "/PL.CFG")) GTEST_FAIL() << "the bundled course is not built";
    std::string browser = chromium();
    if (browser.empty()) GTEST_FAIL() << "no chromium";
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> labels;
    } cases[] = {
        {"FRANCAIS",
         "fr",
         {"Où en sont les joueurs", "Bonnes réponses", "Mots à apprendre", "Terminée"}},
        {"DEUTSCH",
         "de",
         {"So weit sind die Spieler", "Richtig beantwortete Wörter", "Wörter zum Üben",
          "Geschafft"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        std::string dir = std::string(PARLASO_TEST_TMP) + "/printed_" + c.lang;
        fs::remove_all(dir);
        fs::create_directories(dir);
        CourseOutline course = read_course_outline(course_dir, c.language);
        const ModuleOutline& house = course.modules[0];
        ASSERT_GE(house.scenes.size(), 2u);
        const SceneLine& done = house.scenes[0];
        const SceneLine& open = house.scenes[1];
        EXPECT_NE(house.title, "HOUSE");
        std::string users = dir + "/" + c.language + ".USR";
        std::ofstream(users, std::ios::binary)
            << record_bytes("LEA", "ROTH", "", 6, 5, done.number, 0x81);
        std::string tool = report_command();
        ASSERT_EQ(run(tool + " " + c.language + " " + course_dir + " --players " + users +
                      " --output " + dir + "/r.html"),
                  0);
        EXPECT_TRUE(
            contains(slurp(dir + "/r.html"), std::string("<html lang=\"") + c.lang + "\">"));
        ASSERT_EQ(run(browser + chromium_flags(dir) + " --no-pdf-header-footer --print-to-pdf=" +
                      dir + "/r.pdf file://" + dir + "/r.html >/dev/null 2>&1"),
                  0);
        ASSERT_EQ(run("pdftotext -layout " + dir + "/r.pdf " + dir + "/r.txt"), 0);
        std::string text = slurp(dir + "/r.txt");
        for (const std::string& label : c.labels) EXPECT_TRUE(contains(text, label)) << label;
        EXPECT_FALSE(contains(text, "Words to practise"));
        EXPECT_TRUE(contains(text, house.title)) << house.title;
        EXPECT_TRUE(contains(text, course.language_name));
        EXPECT_TRUE(contains(text, open.title)) << open.title;
        EXPECT_TRUE(contains(text, open.words[0].word)) << open.words[0].word;
        ASSERT_EQ(run("pdfinfo " + dir + "/r.pdf > " + dir + "/info.txt"), 0);
        std::string info = slurp(dir + "/info.txt");
        EXPECT_TRUE(contains(info, "(A4)")) << info;
        // The child's progress follows the heading; the sheet starts a page of its own: only
        // blanks since the last page break.
        EXPECT_LT(text.find("LEA ROTH"), text.find('\f'));
        size_t sheet = text.find(c.labels[2]);
        size_t page = text.rfind('\f', sheet);
        ASSERT_NE(page, std::string::npos);
        EXPECT_EQ(text.substr(page + 1, sheet - page - 1).find_first_not_of(" \n"),
                  std::string::npos);
        ASSERT_EQ(run("pdfimages -list " + dir + "/r.pdf > " + dir + "/images.txt"), 0);
        std::string images = slurp(dir + "/images.txt");
        EXPECT_GE(std::count(images.begin(), images.end(), '\n'),
                  2 + static_cast<long>(open.words.size()))
            << images;
    }
}

// --journal prints a journal one answer a line and warns of what it cannot read.
TEST_F(ReportFixture, CommandPrintsAJournal) {
    write_file(dir + "/ENGLISH.ANS", journal_start() +
                                         answer_line("Anna", "2027-03-02T10:00:00Z", 2, 1, "c\tap",
                                                     1, AnswerOutcome::wrong) +
                                         "2027-03-02T10:00:00Z\tcut");
    const std::string tool = report_command();
    ASSERT_EQ(run(tool + " --journal " + dir + "/ENGLISH.ANS > " + dir + "/out.txt 2> " + dir +
                  "/err.txt"),
              0);
    EXPECT_EQ(slurp(dir + "/out.txt"), "2027-03-02T10:00:00Z  Anna Berg  HOUSE scene 2 item 1 "
                                       "(the cup)  try 1: \"cap\" wrong\n");
    EXPECT_TRUE(contains(slurp(dir + "/err.txt"), "line 4 cannot be read (the line was cut off)"))
        << slurp(dir + "/err.txt");
    EXPECT_EQ(run(tool + " --journal " + dir + "/none.ANS 2> " + dir + "/err.txt"), 1 << 8);
    EXPECT_TRUE(contains(slurp(dir + "/err.txt"), "cannot read the journal"));
}

}  // namespace
