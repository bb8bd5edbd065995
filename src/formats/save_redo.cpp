// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/save_redo.h"

#include "formats/little_endian.h"

#include <cstring>

namespace {

// Fills all eight bytes with no NUL, so it is compared by size and not as a string.
constexpr uint8_t REDO_MARK[SAVE_REDO_MARK_SIZE] = {'P', 'L', 'R', 'E', 'D', 'O', '1', 0x1A};

}  // namespace

uint32_t crc32_of(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // No bytes at all give 0.
    return ~crc;
}

void encode_save_redo(const SaveRedo& redo, uint8_t out[SAVE_REDO_SIZE]) {
    std::memcpy(out, REDO_MARK, SAVE_REDO_MARK_SIZE);
    store_u32(out + SAVE_REDO_POSITION_AT, redo.position);
    store_u32(out + SAVE_REDO_LENGTH_AT, PLAYER_RECORD_SIZE);
    std::memcpy(out + SAVE_REDO_RECORD_AT, redo.record, PLAYER_RECORD_SIZE);
    // Has to be last, as the check covers the 684 bytes stored above.
    store_u32(out + SAVE_REDO_CHECK_AT, crc32_of(out, SAVE_REDO_CHECK_AT));
}

bool decode_save_redo(const uint8_t* bytes, size_t size, SaveRedo& redo) {
    // The size is tested first, so a short input is never read past its end.
    if (size != SAVE_REDO_SIZE || std::memcmp(bytes, REDO_MARK, SAVE_REDO_MARK_SIZE) != 0)
        return false;
    if (load_u32(bytes + SAVE_REDO_CHECK_AT) != crc32_of(bytes, SAVE_REDO_CHECK_AT)) return false;
    if (load_u32(bytes + SAVE_REDO_LENGTH_AT) != PLAYER_RECORD_SIZE) return false;
    const uint32_t position = load_u32(bytes + SAVE_REDO_POSITION_AT);
    // Positions are 0, 668, 1336 and so on; the upper limit keeps the record's end within a signed
    // 32-bit number.
    if (position % PLAYER_RECORD_SIZE != 0 || position > INT32_MAX - PLAYER_RECORD_SIZE)
        return false;
    // Reached only when every test has passed: a refused file leaves `redo` unchanged.
    redo.position = position;
    std::memcpy(redo.record, bytes + SAVE_REDO_RECORD_AT, PLAYER_RECORD_SIZE);
    return true;
}
