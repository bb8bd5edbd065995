// SPDX-License-Identifier: GPL-3.0-or-later
// The player file: LANGUAGE.USR, a plain sequence of 668-byte player records, one per player,
// in the order in which the players first got a record. No header, no version, no checksum.
#pragma once

#include <cstdint>

constexpr int PLAYER_NAME_SIZE = 40;        // each text field, its NUL included
constexpr int PLAYER_PROGRESS_BYTES = 500;  // 10 module rows of 50 bytes
constexpr int PLAYER_RECORD_SIZE = 668;

// Field offsets inside the stored record: the fields follow each other without gaps
// (the counts are little-endian 32-bit integers).
constexpr int PLAYER_FIRST_NAME_AT = 0;
constexpr int PLAYER_SECOND_NAME_AT = PLAYER_FIRST_NAME_AT + PLAYER_NAME_SIZE;     // 40
constexpr int PLAYER_BOY_NAME_AT = PLAYER_SECOND_NAME_AT + PLAYER_NAME_SIZE;       // 80
constexpr int PLAYER_GIRL_NAME_AT = PLAYER_BOY_NAME_AT + PLAYER_NAME_SIZE;         // 120
constexpr int PLAYER_ITEMS_PRESENTED_AT = PLAYER_GIRL_NAME_AT + PLAYER_NAME_SIZE;  // 160
constexpr int PLAYER_ITEMS_CORRECT_AT = PLAYER_ITEMS_PRESENTED_AT + 4;             // 164
constexpr int PLAYER_PROGRESS_AT = PLAYER_ITEMS_CORRECT_AT + 4;                    // 168
static_assert(PLAYER_PROGRESS_AT + PLAYER_PROGRESS_BYTES == PLAYER_RECORD_SIZE,
              "no field left out");

// The record as held in memory. Texts are NUL-terminated within their fields (code page 850);
// the bytes after the terminator have no meaning (a new record has zeros there).
struct PlayerRecord {
    char first_name[PLAYER_NAME_SIZE];
    char second_name[PLAYER_NAME_SIZE];
    char boy_name[PLAYER_NAME_SIZE];
    char girl_name[PLAYER_NAME_SIZE];
    int32_t items_presented;
    int32_t items_correct;
    uint8_t progress[PLAYER_PROGRESS_BYTES];
};
static_assert(sizeof(PlayerRecord) == PLAYER_RECORD_SIZE, "the stored record is 668 bytes");

// A record with no family names and no progress: its player stopped before the family
// sequence gave the children their names, and has played nothing.
bool record_shows_no_play(const PlayerRecord& record);

// The 668 bytes of a record as stored, whatever the host's byte order.
void encode_player_record(const PlayerRecord& record, uint8_t out[PLAYER_RECORD_SIZE]);
void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord& record);
