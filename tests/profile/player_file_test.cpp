/*
 * Checks how a player's record is looked up, merged and written back, and how an interrupted save
 * is finished. Most tests work in a fresh folder: the fixture fills the program's global state, a
 * look-up reads the record into it, the test changes it, and a save is compared with the expected
 * bytes of the file. The look-up must come before the save, as it sets the position and the
 * starting values that the save builds on. Cut saves are imitated by writing the files that a
 * power cut would leave and then looking the player up again.
 */
#include "content/nodes.h"
#include "formats/save_redo.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "profile/player_file.h"
#include "support/fixture_course.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A stored record built byte by byte, independently of the program's encoder.
std::vector<uint8_t> stored_record(const std::string& first, const std::string& second,
                                   const std::string& boy, int32_t presented, int32_t correct,
                                   uint8_t progress_fill) {
    // The layout is fixed: names at 0, 40 and 80, two totals at 160 and 164, and 500 progress
    // bytes from 168 to the end at 668. Bytes 120 to 159 stay zero here.
    std::vector<uint8_t> r(668, 0);
    std::memcpy(r.data() + 0, first.data(), first.size());
    std::memcpy(r.data() + 40, second.data(), second.size());
    std::memcpy(r.data() + 80, boy.data(), boy.size());
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first: 0x01020304 is stored as 04 03 02 01. The cast to unsigned
        // makes -2 come out as FE FF FF FF.
        r[160 + i] = static_cast<uint8_t>(static_cast<uint32_t>(presented) >> (8 * i));
        r[164 + i] = static_cast<uint8_t>(static_cast<uint32_t>(correct) >> (8 * i));
    }
    // A period of 7 does not divide the 50 scenes of a row, so progress that lands in the wrong
    // row shows up as different bytes.
    for (int i = 0; i < 500; ++i) r[168 + i] = static_cast<uint8_t>(progress_fill + i % 7);
    return r;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    // A player file is nothing but records one after another, without a header, so joining them
    // gives a whole file.
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Two records of one player that differ in every part of the record.
std::vector<uint8_t> record_bytes(const char* first, const char* boy, int32_t presented,
                                  uint8_t fill) {
    PlayerRecord r{};
    std::strcpy(r.first_name, first);
    std::strcpy(r.second_name, "SMITH");
    std::strcpy(r.boy_name, boy);
    r.items_presented = r.items_correct = presented;
    std::memset(r.progress, fill, sizeof r.progress);
    std::vector<uint8_t> bytes(PLAYER_RECORD_SIZE);
    encode_player_record(r, bytes.data());
    return bytes;
}

// Builds a complete redo file with the program's own encoder: the record to be written and the
// offset in the player file where it belongs.
std::vector<uint8_t> redo_for(uint32_t position, const std::vector<uint8_t>& record) {
    SaveRedo redo;
    redo.position = position;
    std::memcpy(redo.record, record.data(), PLAYER_RECORD_SIZE);
    std::vector<uint8_t> bytes(SAVE_REDO_SIZE);
    encode_save_redo(redo, bytes.data());
    return bytes;
}

// The points of a write of `size` bytes at which a cut is tried: every one near both ends and
// near each 512-byte sector's edge, and a spread between.
std::vector<size_t> cut_points(size_t size) {
    std::vector<size_t> points;
    // The second test is written as a sum because size - 8 would wrap round for a small size. For
    // size 669 the list holds 0 to 7, 509 to 515, 662 to 668 and the multiples of 37. The full
    // size itself is not a cut and is left out.
    for (size_t k = 0; k < size; ++k)
        if (k < 8 || k + 8 > size || k % 512 < 4 || k % 512 > 508 || k % 37 == 0)
            points.push_back(k);
    return points;
}

// Gives each test a folder of its own and resets the global settings the player file depends on.
// use_folder() has to come first in a test that touches files, since the paths are built from dir.
class PlayerFile : public ::testing::Test {
protected:
    void use_folder(const std::string& name) {
        dir = fresh_folder(name);
        previous = fs::current_path();
        // The program looks in the current folder, so the test moves there before the rescan
        // replaces what an earlier test had listed.
        fs::current_path(dir);
        program_settings.resource_path.clear();
        scan_resource_directory();
        program_settings.language_stem = "ENGLISH";
        program_settings.case_mode = CaseMode::mixed;
        std::strcpy(language_data.lower_letters, "abcdefghijklmnopqrstuvwxyz");
        std::strcpy(language_data.upper_letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    }
    void TearDown() override {
        // A test that never called use_folder() has no folder to go back to.
        if (!previous.empty()) fs::current_path(previous);
    }
    void identify(const char* first, const char* second) {
        std::memset(&player_state.record, 0xEE,
                    sizeof player_state.record);  // stale memory must not leak
        // The name fields are cleared in full because strcpy stops at the terminator. The bytes
        // behind it go into the file and are expected to be zero.
        std::memset(player_state.record.first_name, 0, 40);
        std::memset(player_state.record.second_name, 0, 40);
        std::strcpy(player_state.record.first_name, first);
        std::strcpy(player_state.record.second_name, second);
        std::memset(content_state.progress, 0xEE, sizeof content_state.progress);
    }
    // The player identified and looked up in the file: where the record was found, or -1.
    int32_t look_up(const char* first, const char* second) {
        // The look-up searches for the names in player_state, so they must be set before it.
        identify(first, second);
        read_player_record();
        return player_state.record_position;
    }
    std::vector<uint8_t> usr() const { return read_file_bytes((dir / "ENGLISH.USR").string()); }
    void write_usr(const std::vector<uint8_t>& bytes) const {
        write_file_bytes((dir / "ENGLISH.USR").string(), bytes);
    }

    // The state a cut save left, then the next program's look-up of the player.
    std::vector<uint8_t> look_up_after(const std::vector<uint8_t>& file,
                                       const std::vector<uint8_t>& redo) {
        write_usr(file);
        // An empty redo stands for no redo file at all, not for an empty one.
        if (!redo.empty()) write_file_bytes((dir / "ENGLISH.USR.redo").string(), redo);
        look_up("ANNA", "SMITH");
        // Holds for a redo that was applied and for one that was refused. If it stayed, a later
        // look-up could write an old record over a newer save.
        EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR.redo")) << "the redo file is left behind";
        return usr();
    }

    fs::path dir;
    fs::path previous;
};

TEST_F(PlayerFile, EncodedRecordHasTheStoredLayout) {
    PlayerRecord r{};
    std::strcpy(r.first_name, "ANNA");
    std::strcpy(r.second_name, "SMITH");
    std::strcpy(r.boy_name, "Tom");
    r.items_presented = 0x01020304;
    r.items_correct = -2;
    for (int i = 0; i < 500; ++i) r.progress[i] = static_cast<uint8_t>(9 + i % 7);
    uint8_t bytes[668];
    encode_player_record(r, bytes);
    std::vector<uint8_t> expected = stored_record("ANNA", "SMITH", "Tom", 0x01020304, -2, 9);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 668), expected);
    PlayerRecord back{};
    decode_player_record(bytes, back);
    // Both structs start as zeros, so comparing them whole catches a filled field that decoding
    // leaves out.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST_F(PlayerFile, NoFileMeansANewPlayerAndTheFileIsCreatedAtTheEnd) {
    use_folder("player_new");
    EXPECT_EQ(look_up("ANNA", "SMITH"), -1);
    // A look-up that finds nothing still counts as done: known is set, and the stale 0xEE bytes
    // have to be replaced by zeros.
    EXPECT_TRUE(player_state.known);
    EXPECT_EQ(player_state.record.items_presented, 0);
    EXPECT_EQ(player_state.record.boy_name[0], '\0');
    EXPECT_EQ(content_state.progress[3][7], 0);
    content_state.progress[0][2] = 0x81;
    player_state.record.items_presented = 2;
    player_state.record.items_correct = 2;
    write_player_record();
    std::vector<uint8_t> expected = stored_record("ANNA", "SMITH", "", 2, 2, 0);
    // stored_record() adds its pattern of 0 to 6 even for a fill of 0, so the progress is cleared
    // before the one changed scene is set.
    std::fill(expected.begin() + 168, expected.end(), 0);
    expected[168 + 2] = 0x81;
    EXPECT_EQ(usr(), expected);
}

TEST_F(PlayerFile, FirstMatchingRecordWinsAndIsRewrittenInPlace) {
    use_folder("player_returning");
    const auto other = stored_record("BEN", "JONES", "Max", 5, 4, 1);
    const auto first = stored_record("ANNA", "SMITH", "Tom", 7, 6, 2);
    const auto twin = stored_record("ANNA", "SMITH", "Bob", 9, 9, 3);
    write_usr(joined({other, first, twin}));
    // 668 is the offset of the second record. The twin with the same names at 1336 must not be
    // taken.
    ASSERT_EQ(look_up("ANNA", "SMITH"), 668);
    EXPECT_STREQ(player_state.record.boy_name, "Tom");
    EXPECT_EQ(player_state.record.items_presented, 7);
    EXPECT_EQ(content_state.progress[0][0], first[168]);
    // Row 9, column 49 is byte 9 * 50 + 49 = 499 of the progress, which is 168 + 499 = 667 in the
    // record.
    EXPECT_EQ(content_state.progress[9][49], first[667]);

    player_state.record.items_presented = 10;
    content_state.progress[1][3] = 0x85;
    write_player_record();
    std::vector<uint8_t> changed = first;
    changed[160] = 10;
    // Row 1, column 3 is byte 53 of the progress. Changing these two bytes alone also shows that
    // the rest of the record is written back as it was read.
    changed[168 + 53] = 0x85;
    EXPECT_EQ(usr(), joined({other, changed, twin}));
}

TEST_F(PlayerFile, SecondPlayerIsAppendedAndTheFirstStaysAsItWas) {
    use_folder("player_second");
    const auto first = stored_record("ANNA", "SMITH", "Tom", 7, 6, 2);
    write_usr(first);
    EXPECT_EQ(look_up("BEN", "JONES"), -1);
    EXPECT_EQ(player_state.record.items_correct, 0);  // nothing of the stale record or of Anna's
    EXPECT_EQ(content_state.progress[0][0], 0);
    write_player_record();
    const std::vector<uint8_t> file = usr();
    ASSERT_EQ(file.size(), 1336u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 668), first);
    // The string is built up to the first zero byte, so it holds just the name at the start of the
    // second record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 668), "BEN");
}

TEST_F(PlayerFile, ShortLastPieceIsNeverARecordAndANewOneTakesItsPlace) {
    use_folder("player_short_piece");
    const auto first = stored_record("BEN", "JONES", "", 1, 1, 0);
    const auto cut = stored_record("ANNA", "SMITH", "Tom", 7, 6, 2);
    // 300 bytes hold both names whole, so a look-up that compared names without checking the
    // length would find Anna in this piece.
    write_usr(joined({first, std::vector<uint8_t>(cut.begin(), cut.begin() + 300)}));
    EXPECT_EQ(look_up("ANNA", "SMITH"), -1);
    EXPECT_EQ(player_state.record.boy_name[0], '\0');
    write_player_record();
    const std::vector<uint8_t> file = usr();
    // Two whole records: the new one starts at 668, over the piece. Appending behind the piece
    // would give 1636 bytes and put every later record out of step.
    ASSERT_EQ(file.size(), 1336u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 668), first);
    EXPECT_EQ(look_up("ANNA", "SMITH"), 668);
}

TEST_F(PlayerFile, UpperCaseModeMatchesNamesThroughTheLanguagesCapitals) {
    use_folder("player_upper");
    write_usr(stored_record("anna", "smith", "Tom", 7, 6, 2));
    // The same stored bytes are looked up in both modes. Upper mode maps the stored "anna" to
    // "ANNA" through the two letter tables, while mixed mode compares the letters as they stand.
    program_settings.case_mode = CaseMode::upper;
    EXPECT_EQ(look_up("ANNA", "SMITH"), 0);
    program_settings.case_mode = CaseMode::mixed;
    EXPECT_EQ(look_up("ANNA", "SMITH"), -1);
}

TEST_F(PlayerFile, FileInTheCurrentFolderIsUsedWhenTheResourcePathHasNone) {
    use_folder("player_cwd");
    fs::create_directories(dir / "extra");
    // The folder has a file in it but no player file, so the look-up has to go on to the current
    // folder.
    write_file_bytes((dir / "extra" / "OTHER.DAT").string(), {1});
    program_settings.resource_path = (dir / "extra").string();
    scan_resource_directory();
    write_usr(stored_record("ANNA", "SMITH", "Tom", 7, 6, 2));
    EXPECT_EQ(look_up("ANNA", "SMITH"), 0);
    player_state.record.items_correct = 42;
    write_player_record();
    EXPECT_EQ(usr()[164], 42);
    // The save goes back to the file the record came from. A copy in the resource path would hide
    // the real file from the next run.
    EXPECT_FALSE(fs::exists(dir / "extra" / "ENGLISH.USR"));
}

TEST_F(PlayerFile, NewFileIsMadeInTheResourcePathAndReadFromThereNextTime) {
    use_folder("player_made_in_resource_path");
    fs::create_directories(dir / "extra");
    program_settings.resource_path = (dir / "extra").string();
    scan_resource_directory();
    ASSERT_EQ(look_up("ANNA", "SMITH"), -1);
    player_state.record.items_presented = 3;
    write_player_record();
    EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR"));
    ASSERT_EQ(fs::file_size(dir / "extra" / "ENGLISH.USR"), 668u);

    // The next run lists it in the resource path and finds the player there.
    write_usr(stored_record("ANNA", "SMITH", "Decoy", 9, 9, 0));
    scan_resource_directory();
    EXPECT_EQ(look_up("ANNA", "SMITH"), 0);
    EXPECT_EQ(player_state.record.items_presented, 3);
    EXPECT_EQ(player_state.record.boy_name[0], '\0');
}

TEST_F(PlayerFile, PlayerFileThatIsAFolderIsLeftAloneAndTheFailureIsSaid) {
    use_folder("player_unwritable");
    fs::create_directories(dir / "ENGLISH.USR");
    EXPECT_EQ(look_up("ANNA", "SMITH"), -1);
    player_state.record.items_correct = 42;
    EXPECT_FALSE(write_player_record());
    EXPECT_FALSE(player_progress_saved());
    EXPECT_NE(player_save_error().find("ENGLISH.USR"), std::string::npos) << player_save_error();
    EXPECT_TRUE(fs::is_directory(dir / "ENGLISH.USR"));
    // Nothing may be created inside the folder either, such as a file left over from the failed
    // save.
    EXPECT_TRUE(fs::is_empty(dir / "ENGLISH.USR"));
}

// Another program saved the same player meanwhile (here after this one found no record): the
// record is found again where it now stands and holds both programs' progress.
TEST_F(PlayerFile, WhatAnotherProgramSavedForThePlayerIsKept) {
    use_folder("player_saved_elsewhere");
    const auto other = stored_record("BEN", "JONES", "Max", 5, 4, 1);
    write_usr(other);
    // Looked up before the other program's save is written, so this program starts from an empty
    // record and takes the player for a new one.
    ASSERT_EQ(look_up("ANNA", "SMITH"), -1);

    std::vector<uint8_t> theirs = stored_record("ANNA", "SMITH", "Tom", 5, 4, 0);
    std::fill(theirs.begin() + 168, theirs.end(), 0);
    theirs[168 + 2] = 0x81;  // they finished the scene, all right
    theirs[168 + 3] = 0x01;  // and another one with a mistake
    write_usr(joined({other, theirs}));

    player_state.record.items_presented = 2;
    player_state.record.items_correct = 1;
    content_state.progress[0][2] = 0x01;  // this window: the first scene with a mistake
    content_state.progress[0][4] = 0x81;  // and a third scene all right
    ASSERT_TRUE(write_player_record());
    std::vector<uint8_t> both = theirs;
    // The totals add up what each program counted: 5 + 2 presented here, and 4 + 1 correct on the
    // next line.
    both[160] = 7;
    both[164] = 5;
    both[168 + 2] = 0x82;  // two runs; the completion was not this window's to take away
    both[168 + 4] = 0x81;
    EXPECT_EQ(usr(), joined({other, both}));
    EXPECT_EQ(player_state.record_position, 668);
    EXPECT_STREQ(player_state.record.boy_name, "Tom") << "the merged record is the one played on";
    // The scene that only the other program played is now in memory too, so a further save does
    // not lose it.
    EXPECT_EQ(content_state.progress[0][3], 0x01);
}

TEST(PlayerRecordMerge, EachSideKeepsWhatItAchieved) {
    struct Row {
        const char* what;
        uint8_t base, mine, stored, merged;
    };
    // The low seven bits count runs, and 0x80 marks a scene finished all right. The merged count
    // is stored plus what mine added to base, at most 127. The mark is mine where mine changed it,
    // otherwise the stored one. So base 0x81, mine 0x02 and stored 0x82 give a count of 2 + 1 and
    // a cleared mark: 0x03.
    const Row rows[] = {
        {"only this program played", 0x02, 0x83, 0x02, 0x83},
        {"only the other program played", 0x02, 0x02, 0x83, 0x83},
        {"both finished it all right", 0x00, 0x81, 0x81, 0x82},
        {"both ran it with a mistake, then the other all right", 0x01, 0x02, 0x82, 0x83},
        {"this one took the completion away, the other ran it too", 0x81, 0x02, 0x82, 0x03},
        {"this one completed it, the other ran it with a mistake", 0x01, 0x82, 0x02, 0x83},
        {"the counts stop at 127", 0x7E, 0xFF, 0x7F, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlayerRecord base{}, mine{}, stored{};
        base.progress[7] = row.base;
        mine.progress[7] = row.mine;
        stored.progress[7] = row.stored;
        EXPECT_EQ(merge_player_records(base, mine, stored).progress[7], row.merged);
    }

    PlayerRecord base{}, mine{}, stored{};
    base.items_presented = 10;
    mine.items_presented = 14;
    // This side added 4, which would go 2 past the largest value, so the merged total has to stop
    // there instead of turning negative.
    stored.items_presented = INT32_MAX - 2;
    std::strcpy(base.boy_name, "TOM");
    std::strcpy(mine.boy_name, "TOM");
    std::strcpy(stored.boy_name, "MAX");
    std::strcpy(base.girl_name, "AMY");
    std::strcpy(mine.girl_name, "ZOE");
    std::strcpy(stored.girl_name, "AMY");
    const PlayerRecord merged = merge_player_records(base, mine, stored);
    EXPECT_EQ(merged.items_presented, INT32_MAX);
    // Each name follows the side that changed it: the boy's was changed in the file, the girl's by
    // this program.
    EXPECT_STREQ(merged.boy_name, "MAX");
    EXPECT_STREQ(merged.girl_name, "ZOE");
}

TEST(PlayerTotals, StopAtTheirLargestValue) {
    struct Row {
        int32_t before, added, after;
    };
    // The second row reaches the limit exactly and the third would pass it by 7. Both must end at
    // the limit, as signed overflow is undefined in C++.
    const Row rows[] = {
        {0, 12, 12},
        {INT32_MAX - 5, 5, INT32_MAX},
        {INT32_MAX - 5, 12, INT32_MAX},
        {INT32_MAX, 1, INT32_MAX},
    };
    for (const Row& row : rows) {
        player_state.record.items_presented = row.before;
        player_state.record.items_correct = row.before;
        add_scene_totals(row.added, row.added);
        EXPECT_EQ(player_state.record.items_presented, row.after)
            << row.before << " + " << row.added;
        EXPECT_EQ(player_state.record.items_correct, row.after) << row.before << " + " << row.added;
    }
}

// ---- a save cut short anywhere: a power cut leaves any prefix of a write on the disk -----

TEST_F(PlayerFile, ASaveCutAnywhereLeavesTheOldRecordOrTheNewOne) {
    use_folder("player_cut_save");
    const std::vector<uint8_t> other = record_bytes("BEN", "Max", 3, 0x11);
    const std::vector<uint8_t> old_anna = record_bytes("ANNA", "Tom", 7, 0x01);
    const std::vector<uint8_t> new_anna = record_bytes("ANNA", "Bob", 9, 0x82);
    const struct {
        const char* what;
        // The same position serves both cases: with two records the save overwrites the second
        // one, with one record it extends the file.
        std::vector<uint8_t> before;  // the file before the save; the record goes at 668
    } saves[] = {{"rewritten in place", joined({other, old_anna})}, {"appended", other}};
    const std::vector<uint8_t> after = joined({other, new_anna});
    const std::vector<uint8_t> redo = redo_for(PLAYER_RECORD_SIZE, new_anna);
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        for (size_t k : cut_points(SAVE_REDO_SIZE)) {
            SCOPED_TRACE("the redo file cut after " + std::to_string(k) + " bytes");
            const std::vector<uint8_t> cut(redo.begin(), redo.begin() + static_cast<long>(k));
            // A cut after 0 bytes is tried with a file of one zero byte, because look_up_after()
            // takes an empty vector to mean that there is no redo file.
            ASSERT_EQ(look_up_after(save.before, k == 0 ? std::vector<uint8_t>{0} : cut),
                      save.before);
        }
        // The extra 1 brings in the cut at the full record size: the record is complete, but the
        // redo file has not been removed yet.
        for (size_t k : cut_points(PLAYER_RECORD_SIZE + 1)) {
            SCOPED_TRACE("the record cut after " + std::to_string(k) + " bytes");
            std::vector<uint8_t> torn = joined({other, new_anna});
            torn.resize(PLAYER_RECORD_SIZE + k);
            // When the record is rewritten in place, the old bytes follow the new ones. A cut at
            // 100 leaves new bytes from 668 to 767 and old ones up to 1335. When it is appended,
            // the file simply ends at the cut.
            if (save.before.size() > torn.size())
                torn.insert(torn.end(), save.before.begin() + static_cast<long>(torn.size()),
                            save.before.end());
            ASSERT_EQ(look_up_after(torn, redo), after);
            ASSERT_EQ(player_state.record_position, PLAYER_RECORD_SIZE);
            ASSERT_EQ(player_state.record.items_presented, 9)
                << "the finished save is the one read";
        }
    }
}

// A redo file for a place the player file does not reach belongs to no save of it.
TEST_F(PlayerFile, ARedoFileBeyondTheFileIsDropped) {
    use_folder("player_redo_beyond");
    const std::vector<uint8_t> other = record_bytes("BEN", "Max", 3, 0x11);
    // The redo file itself is intact but names offset 2004, while the player file ends at 668.
    // Applying it would leave a gap between the records.
    EXPECT_EQ(look_up_after(other, redo_for(3 * PLAYER_RECORD_SIZE, other)), other);
}

TEST(SaveRedoFile, TheCheckIsZlibsCrc32AndCatchesEveryFlippedBit) {
    const char* check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 result for these nine digits, so the check does not rest
    // on the program's own encoder.
    EXPECT_EQ(crc32_of(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    std::vector<uint8_t> record(PLAYER_RECORD_SIZE, 0x5A);
    std::vector<uint8_t> bytes = redo_for(2 * PLAYER_RECORD_SIZE, record);
    SaveRedo redo;
    // The undamaged bytes must decode first. Otherwise the refusals in the loop below would prove
    // nothing about the flipped bits.
    ASSERT_TRUE(decode_save_redo(bytes.data(), bytes.size(), redo));
    EXPECT_EQ(redo.position, 2u * PLAYER_RECORD_SIZE);
    EXPECT_EQ(std::memcmp(redo.record, record.data(), PLAYER_RECORD_SIZE), 0);
    // The flips cover the whole file, the position and the check value included, not just the
    // record.
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = bytes;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_FALSE(decode_save_redo(damaged.data(), damaged.size(), redo)) << "bit " << bit;
    }
    // The length has to match exactly, so one byte too many is refused even though the bytes
    // before it are intact.
    bytes.push_back(0);
    EXPECT_FALSE(decode_save_redo(bytes.data(), bytes.size(), redo)) << "a longer file";
}

}  // namespace
