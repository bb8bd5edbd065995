// SPDX-License-Identifier: GPL-3.0-or-later
// The redo file of a save, beside the player file (LANGUAGE.USR.redo): the record about to be
// written and where, made whole on the disk before the player file is touched. A save torn by
// a power cut is finished from it at the next start; a redo file that is itself torn fails its
// check and is ignored, the player file then being as it was before the save.
//
// Layout (little-endian): the 8-byte mark, the record's byte position (32 bits), the record's
// length (32 bits, always 668), the record's bytes, then the CRC-32 of everything before it.
#pragma once

#include "formats/player_record.h"

#include <cstddef>
#include <cstdint>

constexpr int SAVE_REDO_MARK_SIZE = 8;
constexpr int SAVE_REDO_POSITION_AT = SAVE_REDO_MARK_SIZE;
constexpr int SAVE_REDO_LENGTH_AT = SAVE_REDO_POSITION_AT + 4;
constexpr int SAVE_REDO_RECORD_AT = SAVE_REDO_LENGTH_AT + 4;
constexpr int SAVE_REDO_CHECK_AT = SAVE_REDO_RECORD_AT + PLAYER_RECORD_SIZE;
constexpr int SAVE_REDO_SIZE = SAVE_REDO_CHECK_AT + 4;

// What a whole redo file says: write `record` at byte `position` of the player file.
struct SaveRedo {
    uint32_t position = 0;
    uint8_t record[PLAYER_RECORD_SIZE] = {};
};

void encode_save_redo(const SaveRedo& redo, uint8_t out[SAVE_REDO_SIZE]);
// False unless the bytes are exactly one whole redo file whose check holds and whose position
// is a record's.
bool decode_save_redo(const uint8_t* bytes, size_t size, SaveRedo& redo);

// The CRC-32 of zlib and PNG (polynomial 0xEDB88320).
uint32_t crc32_of(const uint8_t* bytes, size_t size);
