// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/safe_save.h"

#include "formats/player_record.h"
#include "formats/save_redo.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::string save_redo_path(const std::string& path) {
    return path + ".redo";
}

std::string damaged_copy_path(const std::string& path) {
    return path + ".damaged";
}

namespace {

// What stood at `at` before a write that failed: the old record (which may still be there in
// part, a write beyond the file size limit having changed nothing), or the end of the file.
bool put_back(RecordFile& file, long at, long length, const uint8_t* old_bytes) {
    if (old_bytes == nullptr) return file.cut_to(std::min(length, at));
    if (file.write_at(at, old_bytes, PLAYER_RECORD_SIZE)) return true;
    uint8_t now[PLAYER_RECORD_SIZE];
    return file.read_at(at, now, sizeof now) && std::equal(now, now + sizeof now, old_bytes);
}

}  // namespace

bool finish_cut_save(RecordFile& file, const std::string& path, std::string& why) {
    const std::string redo_path = save_redo_path(path);
    std::vector<uint8_t> bytes;
    if (!side_file::read_whole(redo_path, SAVE_REDO_SIZE + 1, bytes)) return true;
    SaveRedo redo;
    const long length = file.length();
    if (!decode_save_redo(bytes.data(), bytes.size(), redo) || length < 0 ||
        static_cast<long>(redo.position) > length) {
        // Torn before the player file was touched: the file is as it was before that save.
        side_file::remove(redo_path);
        return true;
    }
    if (!file.write_at(redo.position, redo.record, PLAYER_RECORD_SIZE)) {
        why = "a save cut short could not be finished: " + file.error();
        return false;
    }
    std::fprintf(stderr, "Parlaso: a save cut short in %s was finished from %s\n", path.c_str(),
                 redo_path.c_str());
    side_file::remove(redo_path);
    return true;
}

bool write_record_safely(RecordFile& file, const std::string& path, long at, long length,
                         const uint8_t* old_bytes, const uint8_t* bytes, std::string& why) {
    SaveRedo redo;
    redo.position = static_cast<uint32_t>(at);
    std::copy(bytes, bytes + PLAYER_RECORD_SIZE, redo.record);
    uint8_t redo_bytes[SAVE_REDO_SIZE];
    encode_save_redo(redo, redo_bytes);
    const std::string redo_path = save_redo_path(path);
    if (!side_file::write_whole(redo_path, redo_bytes, sizeof redo_bytes, why)) {
        side_file::remove(redo_path);
        why = "its redo file could not be written: " + why;
        return false;
    }
    if (!file.write_at(at, bytes, PLAYER_RECORD_SIZE)) {
        why = file.error();
        // Left in place, the redo file finishes the save at the next start instead.
        if (put_back(file, at, length, old_bytes)) side_file::remove(redo_path);
        return false;
    }
    if (!side_file::remove(redo_path)) {
        why = "its redo file could not be removed";
        return false;
    }
    return true;
}

bool keep_cut_piece(RecordFile& file, const std::string& path, long whole, long length,
                    std::string& why) {
    std::vector<uint8_t> piece(static_cast<size_t>(length - whole));
    if (!file.read_at(whole, piece.data(), piece.size())) {
        why = file.error();
        return false;
    }
    std::string made;
    if (!side_file::write_new(damaged_copy_path(path), piece.data(), piece.size(), made, why)) {
        why = "the cut piece at its end could not be kept aside: " + why;
        return false;
    }
    std::fprintf(stderr, "Parlaso: %s ended with %ld bytes of a cut record; they are kept in %s\n",
                 path.c_str(), length - whole, made.c_str());
    return true;
}
