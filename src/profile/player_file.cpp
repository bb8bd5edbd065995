#include "profile/player_file.h"

#include "profile/answer_journal.h"
#include "profile/record_file.h"

#include "content/nodes.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "text_input/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

PlayerRecord player_record;
int32_t record_position = -1;
bool player_known = false;

static_assert(sizeof(progress) == PLAYER_PROGRESS_BYTES, "the progress table is saved whole");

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
    return texts_match(names.first, player_record.first_name) &&
           texts_match(names.second, player_record.second_name);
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
    std::memcpy(record.first_name, player_record.first_name, PLAYER_NAME_SIZE);
    std::memcpy(record.second_name, player_record.second_name, PLAYER_NAME_SIZE);
    return record;
}

void adopt_record(const PlayerRecord& record) {
    player_record = record;
    stored_record = record;
    std::memcpy(progress, player_record.progress, sizeof progress);
}

// Said once, however often the same failure comes again.
bool say_failure(const std::string& error) {
    if (!last_save_failed || error != save_error) std::fprintf(stderr, "%s\n", error.c_str());
    last_save_failed = true;
    save_error = error;
    return false;
}

bool save_failed(const std::string& why) {
    return say_failure(std::string("the progress could not be saved in ") + player_file_name() +
                       ": " + why);
}

// The player file as the resource lookup finds it, or a new one where it is made.
std::string player_file_path(bool& exists) {
    const std::string path = resource_file_path(player_file_name());
    RecordFile probe(path, RecordFile::Mode::read);
    exists = !probe.missing();
    return exists ? path : resource_creation_path(player_file_name());
}

// One whole record at `at`; a failure puts back what stood there: the old record, or the
// file's whole records when it was an append.
bool put_record(RecordFile& file, long at, long length, const uint8_t* old_bytes,
                const PlayerRecord& record) {
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    if (file.write_at(at, bytes, sizeof bytes)) return true;
    const std::string why = file.error();
    if (old_bytes != nullptr)
        file.write_at(at, old_bytes, PLAYER_RECORD_SIZE);
    else
        file.cut_to(std::min(length, at));
    return save_failed(why);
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
    file_name_text = language_stem + ".USR";
    return file_name_text.c_str();
}

// What the player file holds for the player, found under its lock. False when it exists but
// cannot be read: it is then never written, lest a second record be made for the player.
bool look_player_up() {
    RecordFile file(resource_file_path(player_file_name()), RecordFile::Mode::read);
    if (file.missing()) return true;
    uint8_t bytes[PLAYER_RECORD_SIZE];
    const long at = file.is_open() && file.lock() ? find_player(file, bytes) : NOT_READ;
    if (at == NOT_READ) {
        refusal = file.error();
        return false;
    }
    if (at != NOT_FOUND) {
        PlayerRecord found{};
        decode_player_record(bytes, found);
        adopt_record(found);
        record_position = static_cast<int32_t>(at);
    }
    return true;
}

void read_player_record() {
    record_position = -1;
    player_known = true;
    refusal.clear();
    last_save_failed = false;
    start_answer_journal();
    adopt_record(empty_record());
    if (is_safe_file_stem(player_file_name()) && !look_player_up())
        save_failed(refusal + "; it is left alone");
}

// The new record at `at` in the locked file: this program's one, merged with what the file
// holds there when the player has a record in it.
bool store_record(RecordFile& file) {
    uint8_t old_bytes[PLAYER_RECORD_SIZE];
    long at = find_player(file, old_bytes);
    const long length = file.length();
    if (at == NOT_READ || length < 0) return save_failed(file.error());
    const bool found = at != NOT_FOUND;
    PlayerRecord record = player_record;
    if (found) {
        PlayerRecord stored{};
        decode_player_record(old_bytes, stored);
        record = merge_player_records(stored_record, player_record, stored);
    } else {
        at = length - length % PLAYER_RECORD_SIZE;
    }
    if (at > INT32_MAX - PLAYER_RECORD_SIZE) return save_failed("the file is too long");
    if (!put_record(file, at, length, found ? old_bytes : nullptr, record)) return false;
    record_position = static_cast<int32_t>(at);
    adopt_record(record);
    return true;
}

bool write_player_record() {
    std::memcpy(player_record.progress, progress, sizeof progress);
    if (!refusal.empty()) return save_failed(refusal + "; it is left alone");
    if (!is_safe_file_stem(player_file_name()))
        return save_failed("the language's name cannot name a file");
    bool exists = false;
    const std::string path = player_file_path(exists);
    RecordFile file(path, exists ? RecordFile::Mode::rewrite : RecordFile::Mode::create);
    if (!file.is_open() || !file.lock()) return save_failed(file.error());
    if (!store_record(file)) return false;
    std::string journal_error;
    if (!write_answer_journal(path, journal_error)) return say_failure(journal_error);
    last_save_failed = false;
    return true;
}

void save_player_progress() {
    if (player_known) write_player_record();
}

bool player_progress_saved() {
    return !last_save_failed;
}

const std::string& player_save_error() {
    return save_error;
}

void add_scene_totals(int32_t presented, int32_t correct) {
    player_record.items_presented = add_saturating(player_record.items_presented, presented);
    player_record.items_correct = add_saturating(player_record.items_correct, correct);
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
    player_record = PlayerRecord{};
    record_position = -1;
    player_known = false;
    file_name_text.clear();
    stored_record = PlayerRecord{};
    refusal.clear();
    last_save_failed = false;
    save_error.clear();
    reset_answer_journal();
}
