// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a save that a power cut, a kill or a full disk must not tear, on a player file
// already open and locked (record_file.h):
//
//   1. the new record and its position go to the redo file beside the player file, synced;
//   2. the record is written in place, synced and read back;
//   3. the redo file is removed, and the folder synced.
//
// Whoever takes the lock next (this program at its start, or any other program's save) first
// finishes a save that stopped between 1 and 3 from a whole redo file; a torn redo file means
// the player file was not touched yet, and it is dropped.
#pragma once

#include "profile/record_file.h"

#include <cstdint>
#include <string>

// How long a look-up or a save waits for its turn while other programs hold the file.
constexpr int PLAYER_LOCK_WAIT_MS = 60000;

// The redo file and the kept copy of a cut piece, beside the player file at `path`.
std::string save_redo_path(const std::string& path);
std::string damaged_copy_path(const std::string& path);

// Finishes a save left half done, if the redo file says there is one. False (the reason in
// `why`) when a whole redo file could not be written into the player file.
bool finish_cut_save(RecordFile& file, const std::string& path, std::string& why);

// Writes the record at `at` through the redo file. `old_bytes` is the record that stood there,
// or null for an append at the end of `length` bytes; after a failure the file holds what it
// held before.
bool write_record_safely(RecordFile& file, const std::string& path, long at, long length,
                         const uint8_t* old_bytes, const uint8_t* bytes, std::string& why);

// The piece of a record after the last whole one (from `whole` to `length`), copied to a new
// file beside the player file before anything writes there, and said on standard error.
bool keep_cut_piece(RecordFile& file, const std::string& path, long whole, long length,
                    std::string& why);
