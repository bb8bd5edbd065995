#include "profile/player_file.h"

#include "profile/answer_journal.h"
#include "profile/record_file.h"
#include "profile/safe_save.h"
#include "profile/save_notice.h"

#include "content/nodes.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/machine.h"
#include "text_input/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

PlayerState player_state;

static_assert(sizeof(content_state.progress) == PLAYER_PROGRESS_BYTES,
              "the progress table is saved whole");

namespace {

std::string file_name_text;

// The stored record of the current player as this program last read or wrote it: what the
// file held before this program's own changes since then.
PlayerRecord stored_record;
// Why the player file was refused at the start (a link, not a regular file, unreadable);
// empty when it was not. A refused file is never written.
std::string refusal;
bool last_save_failed = false;
std::string save_error;
// The player is told of the first failed save of a run, once.
bool notice_due = false;
bool notice_shown = false;
// Set when the window was closed while the program waited for the file's lock: the close is
// passed on once the wait is over.
bool closed_while_waiting = false;
bool wait_traced = false;

// The stored name fields of a record, each a NUL-terminated text even when the file's field
// has no terminator inside its 40 bytes.
struct StoredNames {
    char first[PLAYER_NAME_SIZE + 1];
    char second[PLAYER_NAME_SIZE + 1];
};

StoredNames stored_names(const uint8_t* bytes) {
    StoredNames names{};
    std::memcpy(names.first, bytes + PLAYER_FIRST_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(names.second, bytes + PLAYER_SECOND_NAME_AT, PLAYER_NAME_SIZE);
    return names;
}

bool is_this_player(const uint8_t* bytes) {
    StoredNames names = stored_names(bytes);
    return texts_match(names.first, player_state.record.first_name) &&
           texts_match(names.second, player_state.record.second_name);
}

constexpr long NOT_FOUND = -1;
constexpr long NOT_READ = -2;

// Where the player's first record stands among the file's whole records, NOT_FOUND, or
// NOT_READ; the record's bytes go to `bytes`. A shorter piece at the end is never read as a
// record.
long find_player(RecordFile& file, uint8_t bytes[PLAYER_RECORD_SIZE]) {
    const long length = file.length();
    if (length < 0) return NOT_READ;
    for (long at = 0; at + PLAYER_RECORD_SIZE <= length; at += PLAYER_RECORD_SIZE) {
        if (!file.read_at(at, bytes, PLAYER_RECORD_SIZE)) return NOT_READ;
        if (is_this_player(bytes)) return at;
    }
    return NOT_FOUND;
}

// A new player's stored record: the two names, everything else empty.
PlayerRecord empty_record() {
    PlayerRecord record{};
    std::memcpy(record.first_name, player_state.record.first_name, PLAYER_NAME_SIZE);
    std::memcpy(record.second_name, player_state.record.second_name, PLAYER_NAME_SIZE);
    return record;
}

void adopt_record(const PlayerRecord& record) {
    player_state.record = record;
    stored_record = record;
    std::memcpy(content_state.progress, player_state.record.progress,
                sizeof content_state.progress);
}

// Said once, however often the same failure comes again. `tell`: the player is to see it (a
// look-up that the saves will try again is not shown).
bool say_failure(const std::string& error, bool tell = true) {
    if (!last_save_failed || error != save_error) std::fprintf(stderr, "%s\n", error.c_str());
    last_save_failed = true;
    save_error = error;
    notice_due = tell && !notice_shown;
    return false;
}

bool save_failed(const std::string& why, bool tell = true) {
    return say_failure(
        std::string("the progress could not be saved in ") + player_file_name() + ": " + why, tell);
}

// The player file as the resource lookup finds it, or a new one where it is made.
std::string player_file_path(bool& exists) {
    const std::string path = resource_file_path(player_file_name());
    RecordFile probe(path, RecordFile::Mode::read);
    exists = !probe.missing();
    return exists ? path : resource_creation_path(player_file_name());
}

// While another program holds the file, the window stays alive and the close of it is kept
// for later: a save that waits is never given up for it.
void keep_window_alive() {
    if (pc == nullptr) return;
    if (!wait_traced) pc->trace("waits for %s", player_file_name());
    wait_traced = true;
    try {
        pc->pump();
    } catch (const WindowClosed&) {
        closed_while_waiting = true;
    }
}

bool lock_in_turn(RecordFile& file) {
    wait_traced = false;
    const bool locked = file.lock(keep_window_alive, PLAYER_LOCK_WAIT_MS);
    if (wait_traced && pc != nullptr) pc->trace("has %s", player_file_name());
    return locked;
}

// What this program added since `base`, added to what the file holds now. A damaged file may
// hold any value: the growth is taken whole, and never below nothing.
int32_t merge_total(int32_t base, int32_t mine, int32_t stored) {
    const int64_t grown = std::clamp<int64_t>(static_cast<int64_t>(mine) - base, 0, INT32_MAX);
    return add_saturating(stored, static_cast<int32_t>(grown));
}

uint8_t merge_progress_byte(uint8_t base, uint8_t mine, uint8_t stored) {
    if (mine == base) return stored;
    if (stored == base) return mine;
    const int grown = std::max((mine & PROGRESS_COUNT_MASK) - (base & PROGRESS_COUNT_MASK), 0);
    const int count = std::min((stored & PROGRESS_COUNT_MASK) + grown, int{PROGRESS_COUNT_MAX});
    const uint8_t done = ((mine ^ base) & PROGRESS_DONE) ? mine : stored;
    return static_cast<uint8_t>((done & PROGRESS_DONE) | count);
}

void merge_name(char* out, const char* base, const char* mine, const char* stored) {
    std::memcpy(out, std::memcmp(mine, base, PLAYER_NAME_SIZE) != 0 ? mine : stored,
                PLAYER_NAME_SIZE);
}

}  // namespace

const char* player_file_name() {
    file_name_text = program_settings.language_stem + ".USR";
    return file_name_text.c_str();
}

namespace {

// A save that another run left half done is finished before the file is read. False when it
// could not be: the record it was writing may be torn, and only the redo file holds it whole.
bool finish_cut_save_first(const std::string& path, std::string& why) {
    if (!side_file::exists(save_redo_path(path))) return true;
    RecordFile file(path, RecordFile::Mode::rewrite);
    if (!file.is_open() || !lock_in_turn(file)) {
        why = file.error();
        return file.missing();
    }
    return finish_cut_save(file, path, why);
}

// One reading of the player file: NOT_READ when it could not be read (the reason in
// `refusal` when it never may be).
long find_in_file(const std::string& path, uint8_t bytes[PLAYER_RECORD_SIZE], std::string& why) {
    RecordFile file(path, RecordFile::Mode::read);
    if (file.missing()) return NOT_FOUND;
    if (file.refused()) refusal = file.error();
    const long at = file.is_open() && lock_in_turn(file) ? find_player(file, bytes) : NOT_READ;
    if (at == NOT_READ) why = file.error();
    return at;
}

// What the player file holds for the player, found under its lock. A file that could not be
// read is read again at each save, and the run's progress is kept meanwhile; a file that may
// never be written (a link) is left alone.
void look_player_up() {
    const std::string path = resource_file_path(player_file_name());
    uint8_t bytes[PLAYER_RECORD_SIZE];
    std::string why;
    long at = NOT_READ;
    // A single failed read (a drive waking up) is tried once more.
    for (int attempt = 0; attempt < 2 && at == NOT_READ && refusal.empty(); ++attempt)
        if (finish_cut_save_first(path, why)) at = find_in_file(path, bytes, why);
    if (!refusal.empty()) {
        save_failed(refusal + "; it is left alone");
    } else if (at == NOT_READ) {
        save_failed("it could not be read (" + why + "); what is played is kept until it can",
                    false);
    } else if (at != NOT_FOUND) {
        PlayerRecord found{};
        decode_player_record(bytes, found);
        adopt_record(found);
        player_state.record_position = static_cast<int32_t>(at);
    }
}

// Where the record goes in the locked file, and the record: this program's one, merged with
// what the file holds there when the player has a record in it. False when the file could
// not be read.
bool place_record(RecordFile& file, long& at, long& length, uint8_t old_bytes[PLAYER_RECORD_SIZE],
                  PlayerRecord& record) {
    at = find_player(file, old_bytes);
    length = file.length();
    if (at == NOT_READ || length < 0) return false;
    record = player_state.record;
    if (at != NOT_FOUND) {
        PlayerRecord stored{};
        decode_player_record(old_bytes, stored);
        record = merge_player_records(stored_record, player_state.record, stored);
    }
    return true;
}

// The new record in the locked file at `path`.
bool store_record(RecordFile& file, const std::string& path) {
    std::string why;
    if (!finish_cut_save(file, path, why)) return save_failed(why);
    uint8_t old_bytes[PLAYER_RECORD_SIZE];
    long at = NOT_FOUND, length = 0;
    PlayerRecord record;
    if (!place_record(file, at, length, old_bytes, record)) return save_failed(file.error());
    const bool found = at != NOT_FOUND;
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    if (!found) {
        at = length - length % PLAYER_RECORD_SIZE;
        if (at > INT32_MAX - PLAYER_RECORD_SIZE) return save_failed("the file is too long");
        if (at < length && !keep_cut_piece(file, path, at, length, why)) return save_failed(why);
    }
    // A record that would stay the same is not written again: nothing can be lost by it.
    const bool same = found && std::memcmp(bytes, old_bytes, sizeof bytes) == 0;
    if (!same &&
        !write_record_safely(file, path, at, length, found ? old_bytes : nullptr, bytes, why))
        return save_failed(why);
    player_state.record_position = static_cast<int32_t>(at);
    adopt_record(record);
    return true;
}

// Nothing was achieved since the record was last saved or read, and no answer waits for the
// journal.
bool nothing_to_save() {
    if (last_save_failed || player_state.record_position == -1 || answers_waiting() > 0)
        return false;
    uint8_t mine[PLAYER_RECORD_SIZE], stored[PLAYER_RECORD_SIZE];
    encode_player_record(player_state.record, mine);
    encode_player_record(stored_record, stored);
    return std::memcmp(mine, stored, sizeof mine) == 0;
}

// Passes on a close of the window that came while the program waited for the file.
void pass_on_close() {
    if (!closed_while_waiting) return;
    closed_while_waiting = false;
    throw WindowClosed{};
}

}  // namespace

void read_player_record() {
    player_state.record_position = -1;
    player_state.known = true;
    refusal.clear();
    last_save_failed = false;
    start_answer_journal();
    adopt_record(empty_record());
    if (is_safe_file_stem(player_file_name())) look_player_up();
    pass_on_close();
    tell_player_of_failed_save();
}

bool write_player_record() {
    std::memcpy(player_state.record.progress, content_state.progress,
                sizeof content_state.progress);
    if (!refusal.empty()) return save_failed(refusal + "; it is left alone");
    if (!is_safe_file_stem(player_file_name()))
        return save_failed("the language's name cannot name a file");
    if (nothing_to_save()) return true;
    bool exists = false;
    const std::string path = player_file_path(exists);
    RecordFile file(path, exists ? RecordFile::Mode::rewrite : RecordFile::Mode::create);
    if (file.refused()) refusal = file.error();
    if (!file.is_open() || !lock_in_turn(file)) return save_failed(file.error());
    if (!store_record(file, path)) return false;
    std::string journal_error;
    if (!write_answer_journal(path, journal_error)) return say_failure(journal_error);
    last_save_failed = false;
    return true;
}

void save_player_progress() {
    if (!player_state.known) return;
    write_player_record();
    pass_on_close();
    tell_player_of_failed_save();
}

void tell_player_of_failed_save() {
    if (!notice_due || !last_save_failed) return;
    notice_due = false;
    notice_shown = true;
    show_save_notice();
}

bool player_progress_saved() {
    return !last_save_failed;
}

const std::string& player_save_error() {
    return save_error;
}

void add_scene_totals(int32_t presented, int32_t correct) {
    player_state.record.items_presented =
        add_saturating(player_state.record.items_presented, presented);
    player_state.record.items_correct = add_saturating(player_state.record.items_correct, correct);
}

PlayerRecord merge_player_records(const PlayerRecord& base, const PlayerRecord& mine,
                                  const PlayerRecord& stored) {
    PlayerRecord out = mine;
    merge_name(out.boy_name, base.boy_name, mine.boy_name, stored.boy_name);
    merge_name(out.girl_name, base.girl_name, mine.girl_name, stored.girl_name);
    out.items_presented =
        merge_total(base.items_presented, mine.items_presented, stored.items_presented);
    out.items_correct = merge_total(base.items_correct, mine.items_correct, stored.items_correct);
    for (int i = 0; i < PLAYER_PROGRESS_BYTES; ++i)
        out.progress[i] =
            merge_progress_byte(base.progress[i], mine.progress[i], stored.progress[i]);
    return out;
}

void reset_player_state() {
    player_state = PlayerState{};
    file_name_text.clear();
    stored_record = PlayerRecord{};
    refusal.clear();
    last_save_failed = false;
    save_error.clear();
    closed_while_waiting = false;
    notice_due = notice_shown = false;
    reset_answer_journal();
}
