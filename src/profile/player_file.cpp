#include "profile/player_file.h"

#include "content/nodes.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "text_input/font.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

PlayerRecord player_record;
int32_t record_position = -1;
bool player_known = false;

static_assert(sizeof(progress) == PLAYER_PROGRESS_BYTES, "the progress table is saved whole");

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void put_int32(uint8_t* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t get_int32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

std::string file_name_text;

// The stored name fields of a record, each a NUL-terminated text even when the file's field
// has no terminator inside its 40 bytes.
struct StoredNames {
    char first[PLAYER_NAME_SIZE + 1];
    char second[PLAYER_NAME_SIZE + 1];
};

StoredNames stored_names(const uint8_t* bytes)
{
    StoredNames names{};
    std::memcpy(names.first, bytes + PLAYER_FIRST_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(names.second, bytes + PLAYER_SECOND_NAME_AT, PLAYER_NAME_SIZE);
    return names;
}

bool is_this_player(const uint8_t* bytes)
{
    StoredNames names = stored_names(bytes);
    return texts_match(names.first, player_record.first_name) &&
           texts_match(names.second, player_record.second_name);
}

long file_length(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(f);
}

// One write of the whole record at its offset, then on to the disk, so that a failure can
// never leave half a record or touch the records around it.
void write_record_at(FILE* f, long offset)
{
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(player_record, bytes);
    std::fflush(f);
    const int fd = fileno(f);
    if (fd < 0 || offset < 0)
        return;
    if (pwrite(fd, bytes, sizeof bytes, offset) == static_cast<ssize_t>(sizeof bytes))
        fsync(fd);
}

// Where a new player's record goes: after the last whole record. A shorter piece at the end
// is never read as a record, so the new one takes its place and is found next time.
long append_position(FILE* f)
{
    const long length = file_length(f);
    if (length < 0)
        return -1;
    return length - length % PLAYER_RECORD_SIZE;
}

} // namespace

void encode_player_record(const PlayerRecord& record, uint8_t out[PLAYER_RECORD_SIZE])
{
    std::memcpy(out + PLAYER_FIRST_NAME_AT, record.first_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_SECOND_NAME_AT, record.second_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_BOY_NAME_AT, record.boy_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_GIRL_NAME_AT, record.girl_name, PLAYER_NAME_SIZE);
    put_int32(out + PLAYER_ITEMS_PRESENTED_AT, record.items_presented);
    put_int32(out + PLAYER_ITEMS_CORRECT_AT, record.items_correct);
    std::memcpy(out + PLAYER_PROGRESS_AT, record.progress, PLAYER_PROGRESS_BYTES);
}

void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord& record)
{
    std::memcpy(record.first_name, in + PLAYER_FIRST_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.second_name, in + PLAYER_SECOND_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.boy_name, in + PLAYER_BOY_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.girl_name, in + PLAYER_GIRL_NAME_AT, PLAYER_NAME_SIZE);
    record.items_presented = get_int32(in + PLAYER_ITEMS_PRESENTED_AT);
    record.items_correct = get_int32(in + PLAYER_ITEMS_CORRECT_AT);
    std::memcpy(record.progress, in + PLAYER_PROGRESS_AT, PLAYER_PROGRESS_BYTES);
    // The family names are shown and compared as texts: keep them inside their fields.
    record.boy_name[PLAYER_NAME_SIZE - 1] = '\0';
    record.girl_name[PLAYER_NAME_SIZE - 1] = '\0';
}

const char* player_file_name()
{
    file_name_text = language_stem + ".USR";
    return file_name_text.c_str();
}

void clear_player_progress()
{
    std::memset(player_record.boy_name, 0, PLAYER_NAME_SIZE);
    std::memset(player_record.girl_name, 0, PLAYER_NAME_SIZE);
    player_record.items_presented = 0;
    player_record.items_correct = 0;
    std::memset(player_record.progress, 0, PLAYER_PROGRESS_BYTES);
    std::memset(progress, 0, sizeof progress);
}

void read_player_record()
{
    record_position = -1;
    player_known = true;
    clear_player_progress();
    File f(open_resource_file(player_file_name(), 0));
    if (!f)
        return;
    uint8_t bytes[PLAYER_RECORD_SIZE];
    for (;;) {
        const long position = std::ftell(f.get());
        if (position < 0)
            return;
        if (std::fread(bytes, 1, sizeof bytes, f.get()) != sizeof bytes)
            return;
        if (is_this_player(bytes)) {
            record_position = static_cast<int32_t>(position);
            decode_player_record(bytes, player_record);
            std::memcpy(progress, player_record.progress, sizeof progress);
            return;
        }
    }
}

void write_player_record()
{
    std::memcpy(player_record.progress, progress, sizeof progress);
    const char* name = player_file_name();
    File f(open_resource_file(name, 1));
    if (f) {
        write_record_at(f.get(), record_position != -1 ? record_position : append_position(f.get()));
        return;
    }
    f.reset(create_resource_file(name));
    if (!f)
        return;
    // Normally a new, empty file; should one have appeared meanwhile, its records stay.
    write_record_at(f.get(), append_position(f.get()));
}
