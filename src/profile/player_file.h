// The player file: LANGUAGE.USR, a plain sequence of 668-byte player records, one per player,
// in the order in which the players first got a record. No header, no version, no checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int PLAYER_NAME_SIZE = 40;          // each text field, its NUL included
constexpr int PLAYER_PROGRESS_BYTES = 500;    // 10 module rows of 50 bytes
constexpr int PLAYER_RECORD_SIZE = 668;

// Field offsets inside the stored record (little-endian integers).
constexpr int PLAYER_FIRST_NAME_AT = 0;
constexpr int PLAYER_SECOND_NAME_AT = 40;
constexpr int PLAYER_BOY_NAME_AT = 80;
constexpr int PLAYER_GIRL_NAME_AT = 120;
constexpr int PLAYER_ITEMS_PRESENTED_AT = 160;
constexpr int PLAYER_ITEMS_CORRECT_AT = 164;
constexpr int PLAYER_PROGRESS_AT = 168;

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

// The current player's record. The name screen fills the two names before the file is read.
extern PlayerRecord player_record;
// Byte position of the current player's record in the file, or -1 when it has none there yet.
extern int32_t record_position;

// The 668 bytes of a record as stored, whatever the host's byte order.
void encode_player_record(const PlayerRecord& record, uint8_t out[PLAYER_RECORD_SIZE]);
void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord& record);

// File name of the player file of the current language: language_stem + ".USR".
const char* player_file_name();

// Looks the player up by the two names; sets record_position and, when found, takes the stored
// record. A player not found keeps the typed names and starts with empty fields. A player file
// that is a link or not a regular file is refused (said on standard error): nothing is then
// ever written to it.
void read_player_record();
// Saves the record, under the file's lock: where the player's record stands in the file now
// (found again by the two names), else appended after the last whole record; the file is made
// when there is none. Whatever another program saved for the same player meanwhile is kept
// beside what this one achieved (merge_player_records). A record is written whole or not at
// all: after a failure the file holds what it held before (an append is cut back to the whole
// records). False when the record could not be saved; the reason is said on standard error.
bool write_player_record();
// Saves the record once the player is known; called whenever the progress has grown.
void save_player_progress();
// False once a save has failed and no later one has succeeded; the reason in the text.
bool player_progress_saved();
const std::string& player_save_error();

// Adds a finished scene's items to the totals, which stop at their largest value.
void add_scene_totals(int32_t presented, int32_t correct);

// The record that holds both what this program achieved since `base` (the stored record it
// last read or wrote) and what the file holds now (`stored`, perhaps written by another program
// meanwhile): totals and run counts add both sides' growth, a completion mark or a family name
// takes the side that changed it.
PlayerRecord merge_player_records(const PlayerRecord& base, const PlayerRecord& mine,
                                  const PlayerRecord& stored);

// True once the player has been identified (read_player_record ran): from then on the record
// is saved even when the run ends by the window being closed.
extern bool player_known;
// Forgets the player and the player file, as before start-up.
void reset_player_state();
