// The current player's record in the player file of the language (its layout:
// formats/player_record.h).
#pragma once

#include "formats/player_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The current player.
struct PlayerState {
    // The player's record. The name screen fills the two names before the file is read.
    PlayerRecord record{};
    // Byte position of the record in the file, or -1 when it has none there yet.
    int32_t record_position = -1;
    // True once the player has been identified (read_player_record ran): from then on the
    // record is saved even when the run ends by the window being closed.
    bool known = false;
};
extern PlayerState player_state;

// File name of the player file of the current language: language_stem + ".USR".
const char* player_file_name();

// Looks the player up by the two names; sets record_position and, when found, takes the stored
// record. A player not found keeps the typed names and starts with empty fields. A player file
// that is a link, a hard-linked file or not a regular file is refused (said on standard error):
// nothing is then ever written to it. A file that cannot be read now (locked for longer than a
// look-up waits, a read error twice) is looked at again by each save, which then adds this run
// to what it finds. A save that another run left half done is finished first.
void read_player_record();
// Saves the record, under the file's lock: where the player's record stands in the file now
// (found again by the two names), else appended after the last whole record; the file is made
// when there is none. Whatever another program saved for the same player meanwhile is kept
// beside what this one achieved (merge_player_records). A record is written whole or not at
// all: after a failure the file holds what it held before (an append is cut back to the whole
// records), and a power cut cannot tear it (safe_save.h). A save waits its turn for the lock,
// keeping the window alive; a record that would not change is not written. False when the
// record could not be saved; the reason is said on standard error, and the progress stays in
// memory for the next save.
bool write_player_record();
// Saves the record once the player is known; called whenever the progress has grown. The
// first failed save of a run is shown to the player (save_notice.h).
void save_player_progress();
// Shows the player a failed save not shown yet (the look-up and save_player_progress do so
// themselves).
void tell_player_of_failed_save();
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

// Forgets the player and the player file, as before start-up.
void reset_player_state();
