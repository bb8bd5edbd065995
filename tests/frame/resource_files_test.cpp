// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_state.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "frame_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A current directory and a resource folder below it, each file holding its own place.
class ResourceLookup : public testing::Test {
protected:
    // The scratch folder has to be current before "extra" is made, as that name is relative. The
    // path is set without a final separator and the name table is empty, so a test has to call
    // scan_resource_directory() after writing its files to have them listed.
    void SetUp() override {
        root_ = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
        here_ = std::make_unique<InFolder>(root_);
        fs::create_directories("extra");
        program_settings.resource_path = "extra";
        frame_state.resource_names.clear();
    }
    // Clears the globals for later tests, then destroys the InFolder, which makes the previous
    // folder current again.
    void TearDown() override {
        program_settings.resource_path.clear();
        frame_state.resource_names.clear();
        here_.reset();
    }

    // The contents of the file as open_resource_file finds it, or "missing".
    static std::string opened(const char* name) {
        // Most tests write different contents under the same name in both folders, so the text
        // returned tells which of the two was opened.
        FILE* f = open_resource_file(name);
        if (!f) return "missing";
        std::string bytes = read_stream(f);
        std::fclose(f);
        return bytes;
    }

    fs::path root_;
    std::unique_ptr<InFolder> here_;
};
}  // namespace

TEST_F(ResourceLookup, ResourceFolderWinsAndOtherFilesComeFromHere) {
    write_file("TITLE.PCX", "here");
    write_file("extra/TITLE.PCX", "extra");
    write_file("BIG.PLF", "here");
    write_file("extra/city.sce", "extra city");
    scan_resource_directory();

    // The scan has added the separator, so a file name can be appended to the path directly.
    EXPECT_EQ(program_settings.resource_path, "extra/");
    const std::pair<const char*, const char*> found[] = {
        {"TITLE.PCX", "extra"}, {"title.pcx", "extra"},     {"BIG.PLF", "here"},
        {"big.plf", "here"},    {"CITY.SCE", "extra city"}, {"SMALL.PLF", "missing"}};
    // A name is found whichever side has the capitals: "title.pcx" opens TITLE.PCX and "CITY.SCE"
    // opens city.sce. BIG.PLF is not in the resource folder, so the current one supplies it.
    for (auto [name, contents] : found) EXPECT_EQ(opened(name), contents) << name;
}

TEST_F(ResourceLookup, TrailingSeparatorIsAddedOnce) {
    scan_resource_directory();
    EXPECT_EQ(program_settings.resource_path, "extra/");
    // The second scan meets a path that already ends in a separator and must leave it alone.
    scan_resource_directory();
    EXPECT_EQ(program_settings.resource_path, "extra/");
}

TEST_F(ResourceLookup, EmptyPathMeansTheCurrentDirectoryOnly) {
    program_settings.resource_path.clear();
    write_file("PL.CFG", "here");
    write_file("extra/PL.CFG", "extra");
    scan_resource_directory();
    // No separator is added to an empty path, since "/" by itself would mean the root folder.
    EXPECT_EQ(program_settings.resource_path, "");
    EXPECT_TRUE(frame_state.resource_names.empty());
    EXPECT_EQ(opened("pl.cfg"), "here");
}

// Neither the file with a leading dot nor the folder SUB.NAV enters the table. Because the table
// decides where to look, files of the same names in the current folder are opened instead.
TEST_F(ResourceLookup, HiddenFilesAndFoldersAreNotListed) {
    write_file("extra/.HIDDEN", "x");
    write_file("extra/SUB.NAV/inner", "x");
    write_file("extra/HOUSE.NAV", "extra");
    write_file(".HIDDEN", "here");
    write_file("SUB.NAV", "here");
    scan_resource_directory();

    EXPECT_EQ(frame_state.resource_names, std::vector<std::string>{"HOUSE.NAV"});
    EXPECT_EQ(opened(".HIDDEN"), "here");
    EXPECT_EQ(opened("SUB.NAV"), "here");
}

// A resource folder that does not exist is no error: the table stays empty and files come from the
// current folder.
TEST_F(ResourceLookup, UnreadableFolderListsNothing) {
    program_settings.resource_path = "no_such_folder";
    write_file("TITLE.PCX", "here");
    scan_resource_directory();
    EXPECT_TRUE(frame_state.resource_names.empty());
    EXPECT_EQ(opened("TITLE.PCX"), "here");
}

TEST_F(ResourceLookup, FullTableFallsBackToTheFolderItself) {
    // The table holds 100 names, so F100 to F104 do not fit. The numbers are padded to three
    // digits so that order by name is also order by number, and the first hundred are F000 to
    // F099.
    for (int i = 0; i < 105; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%03d.DAT", i);
        write_file(fs::path("extra") / name, std::string("extra ") + name);
        write_file(name, std::string("here ") + name);
    }
    write_file("ONLYHERE.DAT", "here only");
    scan_resource_directory();

    ASSERT_EQ(frame_state.resource_names.size(), 100u);
    EXPECT_EQ(frame_state.resource_names.front(), "F000.DAT");
    EXPECT_EQ(frame_state.resource_names.back(), "F099.DAT");
    EXPECT_TRUE(is_resource_file("f050.dat"));
    // Not in the table, but a full table may be missing names, so the folder itself is asked. The
    // copy in the current folder says "here", which would show a lookup that gave up at the table.
    EXPECT_TRUE(is_resource_file("F104.DAT"));
    EXPECT_EQ(opened("f104.dat"), "extra F104.DAT");
    EXPECT_EQ(opened("F000.DAT"), "extra F000.DAT");
    EXPECT_FALSE(is_resource_file("ONLYHERE.DAT"));
    EXPECT_EQ(opened("ONLYHERE.DAT"), "here only");
}

TEST_F(ResourceLookup, TableNotFullIsNotAskedAgain) {
    write_file("extra/A.DAT", "extra");
    scan_resource_directory();
    // Appears after the listing: a table that is not full is taken as complete.
    write_file("extra/LATE.DAT", "extra late");
    write_file("LATE.DAT", "here late");
    // The price of trusting a table that is not full: a file added after the scan is not seen
    // until the next scan.
    EXPECT_EQ(opened("LATE.DAT"), "here late");
}

// The creation path is the resource path followed by the name, with the separator the scan has
// added; with an empty path the bare name is left.
TEST_F(ResourceLookup, NewFilesAreMadeInTheResourceFolder) {
    scan_resource_directory();
    EXPECT_EQ(resource_creation_path("GERMAN.USR"), "extra/GERMAN.USR");
    program_settings.resource_path.clear();
    EXPECT_EQ(resource_creation_path("GERMAN.USR"), "GERMAN.USR");
}

TEST_F(ResourceLookup, RewriteModeNeitherCreatesNorTruncates) {
    write_file("PLAYER.USR", "0123456789");
    scan_resource_directory();
    // Mode 1 opens an existing file for reading and writing. A missing one gives null and, unlike
    // a "w" mode, leaves no empty file behind.
    EXPECT_EQ(open_resource_file("NOBODY.USR", 1), nullptr);
    EXPECT_FALSE(fs::exists("NOBODY.USR"));

    FILE* f = open_resource_file("player.usr", 1);
    ASSERT_NE(f, nullptr);
    // Two bytes are written at offset 4, so "45" becomes "xy" while the rest and the length of ten
    // stay as they were.
    std::fseek(f, 4, SEEK_SET);
    std::fputs("xy", f);
    std::fclose(f);
    EXPECT_EQ(read_whole_file("PLAYER.USR"), "0123xy6789");
}

TEST_F(ResourceLookup, TextStreamsSkipCarriageReturnsAndEndAtCtrlZ) {
    write_file("extra/ENGLISH.PHR", "LE\r\nLA\r\n*\r\n\x1aLOST\r\n");
    scan_resource_directory();

    // Mode "r" drops carriage returns and treats Ctrl-Z as the end, with the end-of-file flag set
    // as usual. Mode "rb" below returns the same file byte for byte, including what follows the
    // Ctrl-Z.
    FILE* text = fopen_resource_file("english.phr", "r");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(read_stream(text), "LE\nLA\n*\n");
    EXPECT_TRUE(std::feof(text));
    std::fclose(text);

    FILE* binary = fopen_resource_file("ENGLISH.PHR", "rb");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(read_stream(binary), "LE\r\nLA\r\n*\r\n\x1aLOST\r\n");
    std::fclose(binary);

    EXPECT_EQ(fopen_resource_file("MISSING.PHR", "r"), nullptr);
}

// Text is read into memory: with no room left for any file (a full or read-only temporary
// folder), a text resource still reads whole.
TEST_F(ResourceLookup, TextStreamsNeedNoRoomForFiles) {
    std::string text;
    for (int k = 0; k < 500; ++k) text += "line " + std::to_string(k) + "\r\n";
    write_file("extra/HOUSE.ENG", text);
    scan_resource_directory();
    // The limit set below holds for the whole process, so it is tried in a child and the test
    // program can go on writing files.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which ends a process by default. Ignored,
        // it leaves just a failed write that the code can notice.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, 0};
        // With a limit of zero no file can grow, so a reader that copied the text into a temporary
        // file would come back short or empty.
        setrlimit(RLIMIT_FSIZE, &none);
        FILE* stream = fopen_resource_file("HOUSE.ENG", "r");
        std::string got = stream ? read_stream(stream) : "missing";
        std::string expected = text;
        for (size_t at; (at = expected.find('\r')) != std::string::npos;) expected.erase(at, 1);
        // _exit() skips the exit handlers and does not flush the output buffers copied from the
        // parent, which would otherwise be printed twice.
        _exit(got == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this has to hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the text did not read whole";
}

TEST_F(ResourceLookup, DosTextReadersOnARawStream) {
    write_file("T.TXT", "AB\r\nCDEFG\r\nH\x1aZZ\n");
    FILE* f = open_resource_file("T.TXT");
    ASSERT_NE(f, nullptr);
    // Four bytes hold three characters and the terminator. "CDEFG" therefore comes in two pieces,
    // "CDE" and "FG\n", and the carriage return takes up no room in either.
    char buffer[4] = "???";
    EXPECT_STREQ(dos_text_fgets(buffer, 4, f), "AB\n");
    EXPECT_STREQ(dos_text_fgets(buffer, 4, f), "CDE");
    EXPECT_STREQ(dos_text_fgets(buffer, 4, f), "FG\n");
    EXPECT_STREQ(dos_text_fgets(buffer, 4, f), "H");
    // Nothing left before the Ctrl-Z: the buffer keeps what it held.
    EXPECT_EQ(dos_text_fgets(buffer, 4, f), nullptr);
    EXPECT_STREQ(buffer, "H");
    // The Ctrl-Z remains the end for later reads as well: "ZZ" behind it is not returned.
    EXPECT_EQ(dos_text_getc(f), EOF);
    std::fclose(f);
}

TEST_F(ResourceLookup, NamesThatWouldLeaveTheFolderAreRefused) {
    // SECRET.TXT and extra/X.LNG both exist, so a null result for their paths means that the name
    // was refused, not that nothing was there.
    write_file("SECRET.TXT", "secret");
    write_file("extra/X.LNG", "x");
    scan_resource_directory();
    for (const char* name :
         {"../SECRET.TXT", "..", "extra/X.LNG", "..\\SECRET.TXT", "/etc/passwd"}) {
        // Both kinds of slash and the bare ".." are refused, by the name check and by both ways of
        // opening. A dot within a name is allowed, as HOUSE.ENG below shows.
        EXPECT_FALSE(is_safe_file_stem(name)) << name;
        EXPECT_EQ(open_resource_file(name), nullptr) << name;
        EXPECT_EQ(fopen_resource_file(name, "r"), nullptr) << name;
    }
    EXPECT_TRUE(is_safe_file_stem("ENGLISH"));
    EXPECT_TRUE(is_safe_file_stem("HOUSE.ENG"));
}
