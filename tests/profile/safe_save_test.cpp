// A save cut short anywhere (a power cut leaves any prefix of a write on the disk): the next
// look-up finds the player file as it was before the save or as the save meant to leave it,
// never a record of both; the redo file's check catches every torn or damaged copy of it.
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

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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
    for (size_t k = 0; k < size; ++k)
        if (k < 8 || k + 8 > size || k % 512 < 4 || k % 512 > 508 || k % 37 == 0)
            points.push_back(k);
    return points;
}

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_folder(std::string("safe_save_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        previous = fs::current_path();
        fs::current_path(dir);
        resource_path.clear();
        scan_resource_directory();
        language_stem = "ENGLISH";
        case_mode = CaseMode::mixed;
    }
    void TearDown() override { fs::current_path(previous); }

    // The state a cut save left, then the next program's look-up of the player.
    std::vector<uint8_t> look_up_after(const std::vector<uint8_t>& usr,
                                       const std::vector<uint8_t>& redo) {
        write_file_bytes((dir / "ENGLISH.USR").string(), usr);
        if (!redo.empty()) write_file_bytes((dir / "ENGLISH.USR.redo").string(), redo);
        std::memset(&player_record, 0, sizeof player_record);
        std::strcpy(player_record.first_name, "ANNA");
        std::strcpy(player_record.second_name, "SMITH");
        read_player_record();
        EXPECT_FALSE(fs::exists(dir / "ENGLISH.USR.redo")) << "the redo file is left behind";
        return read_file_bytes((dir / "ENGLISH.USR").string());
    }

    fs::path dir, previous;
};

TEST_F(SafeSave, ACutAnywhereLeavesTheOldRecordOrTheNewOne) {
    const std::vector<uint8_t> other = record_bytes("BEN", "Max", 3, 0x11);
    const std::vector<uint8_t> old_anna = record_bytes("ANNA", "Tom", 7, 0x01);
    const std::vector<uint8_t> new_anna = record_bytes("ANNA", "Bob", 9, 0x82);
    const struct {
        const char* what;
        std::vector<uint8_t> before;  // the file before the save; the record goes at 668
    } saves[] = {{"rewritten in place", other + old_anna}, {"appended", other}};
    const std::vector<uint8_t> after = other + new_anna;
    const std::vector<uint8_t> redo = redo_for(PLAYER_RECORD_SIZE, new_anna);
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        for (size_t k : cut_points(SAVE_REDO_SIZE)) {
            SCOPED_TRACE("the redo file cut after " + std::to_string(k) + " bytes");
            const std::vector<uint8_t> cut(redo.begin(), redo.begin() + static_cast<long>(k));
            ASSERT_EQ(look_up_after(save.before, k == 0 ? std::vector<uint8_t>{0} : cut),
                      save.before);
        }
        for (size_t k : cut_points(PLAYER_RECORD_SIZE + 1)) {
            SCOPED_TRACE("the record cut after " + std::to_string(k) + " bytes");
            std::vector<uint8_t> torn = other + new_anna;
            torn.resize(PLAYER_RECORD_SIZE + k);
            if (save.before.size() > torn.size())
                torn.insert(torn.end(), save.before.begin() + static_cast<long>(torn.size()),
                            save.before.end());
            ASSERT_EQ(look_up_after(torn, redo), after);
            ASSERT_EQ(record_position, PLAYER_RECORD_SIZE);
            ASSERT_EQ(player_record.items_presented, 9) << "the finished save is the one read";
        }
    }
}

// A redo file for a place the player file does not reach belongs to no save of it.
TEST_F(SafeSave, ARedoFileBeyondTheFileIsDropped) {
    const std::vector<uint8_t> other = record_bytes("BEN", "Max", 3, 0x11);
    EXPECT_EQ(look_up_after(other, redo_for(3 * PLAYER_RECORD_SIZE, other)), other);
}

TEST(SaveRedo, TheCheckIsZlibsCrc32AndCatchesEveryFlippedBit) {
    const char* check = "123456789";
    EXPECT_EQ(crc32_of(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    std::vector<uint8_t> record(PLAYER_RECORD_SIZE, 0x5A);
    std::vector<uint8_t> bytes = redo_for(2 * PLAYER_RECORD_SIZE, record);
    SaveRedo redo;
    ASSERT_TRUE(decode_save_redo(bytes.data(), bytes.size(), redo));
    EXPECT_EQ(redo.position, 2u * PLAYER_RECORD_SIZE);
    EXPECT_EQ(std::memcmp(redo.record, record.data(), PLAYER_RECORD_SIZE), 0);
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = bytes;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_FALSE(decode_save_redo(damaged.data(), damaged.size(), redo)) << "bit " << bit;
    }
    bytes.push_back(0);
    EXPECT_FALSE(decode_save_redo(bytes.data(), bytes.size(), redo)) << "a longer file";
}

}  // namespace
