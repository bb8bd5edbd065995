// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/player_record.h"

#include "formats/little_endian.h"

#include <cstring>

// Each name is copied as its full 40 bytes, whatever follows the NUL included, so the stored bytes
// depend on the whole field and not only on its text.
void encode_player_record(const PlayerRecord& record, uint8_t out[PLAYER_RECORD_SIZE]) {
    std::memcpy(out + PLAYER_FIRST_NAME_AT, record.first_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_SECOND_NAME_AT, record.second_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_BOY_NAME_AT, record.boy_name, PLAYER_NAME_SIZE);
    std::memcpy(out + PLAYER_GIRL_NAME_AT, record.girl_name, PLAYER_NAME_SIZE);
    // The counts are the only fields wider than a byte, so they alone need a fixed byte order; the
    // rest can be copied as they are.
    store_u32(out + PLAYER_ITEMS_PRESENTED_AT, static_cast<uint32_t>(record.items_presented));
    store_u32(out + PLAYER_ITEMS_CORRECT_AT, static_cast<uint32_t>(record.items_correct));
    std::memcpy(out + PLAYER_PROGRESS_AT, record.progress, PLAYER_PROGRESS_BYTES);
}

void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord& record) {
    std::memcpy(record.first_name, in + PLAYER_FIRST_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.second_name, in + PLAYER_SECOND_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.boy_name, in + PLAYER_BOY_NAME_AT, PLAYER_NAME_SIZE);
    std::memcpy(record.girl_name, in + PLAYER_GIRL_NAME_AT, PLAYER_NAME_SIZE);
    record.items_presented = load_i32(in + PLAYER_ITEMS_PRESENTED_AT);
    record.items_correct = load_i32(in + PLAYER_ITEMS_CORRECT_AT);
    std::memcpy(record.progress, in + PLAYER_PROGRESS_AT, PLAYER_PROGRESS_BYTES);
    // The family names are shown and compared as texts: keep them inside their fields.
    record.boy_name[PLAYER_NAME_SIZE - 1] = '\0';
    // Encoding a decoded record again can therefore differ from the input only at bytes 119 and
    // 159, the last ones of these two fields.
    record.girl_name[PLAYER_NAME_SIZE - 1] = '\0';
}

bool record_shows_no_play(const PlayerRecord& record) {
    // The first byte decides whether a name is empty. Either name alone is enough to count as
    // play, and items_presented and items_correct are not consulted.
    if (record.boy_name[0] != '\0' || record.girl_name[0] != '\0') return false;
    // One byte other than zero anywhere in the 500 counts as progress.
    for (uint8_t byte : record.progress)
        if (byte != 0) return false;
    return true;
}
