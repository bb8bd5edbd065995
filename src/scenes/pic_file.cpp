// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenes/pic_file.h"

namespace {

// Reads the next header and passes over its data; false when either is cut off.
bool next_record(FILE* file, long length, PicItemPlace& record, std::string& error) {
    uint8_t bytes[PIC_HEADER_BYTES];
    // Taken before the read, so that both messages name the byte where the record begins.
    const long at = std::ftell(file);
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        error = "a record header is cut off at byte " + std::to_string(at);
        return false;
    }
    record.header = decode_pic_header(bytes);
    record.data_at = at + PIC_HEADER_BYTES;
    const int32_t data = record.header.data_length;
    // Compared with what is left of the file: with 1000 bytes and data_at 900, a length of 100
    // passes and 101 is refused.
    if (data < 0 || data > PIC_MAX_DATA_LENGTH || data > length - record.data_at) {
        error = "the record at byte " + std::to_string(at) + " is damaged or cut off";
        return false;
    }
    return std::fseek(file, record.data_at + data, SEEK_SET) == 0;
}

}  // namespace

// Even with an item_count of 0 the first record must be whole. On failure, items keeps the records
// found so far.
bool find_pic_items(FILE* file, int item_count, uint8_t palette[PIC_PALETTE_BYTES],
                    std::vector<PicItemPlace>& items, std::string& error) {
    items.clear();
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    uint8_t magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, file) != 2 || !pic_magic_at(magic)) {
        error = "it is not a picture file (no \"pi\" at its start)";
        return false;
    }
    if (std::fread(palette, 1, PIC_PALETTE_BYTES, file) != PIC_PALETTE_BYTES) {
        error = "its palette is cut off";
        return false;
    }
    PicItemPlace record{};
    if (!next_record(file, length, record, error)) return false;
    // The first record may be a background; if so, the first item is the record after it.
    if (pic_background(record.header) && !next_record(file, length, record, error)) return false;
    for (int i = 0; i < item_count; ++i) {
        items.push_back(record);
        // An item that does not place itself is followed by a placement record. It is read into
        // its own variable only to move the file past it.
        PicItemPlace placement{};
        if (!pic_self_placing(record.header) && !next_record(file, length, placement, error))
            return false;
        // The closing record follows the last item; it is not needed here.
        if (i + 1 < item_count && !next_record(file, length, record, error)) return false;
    }
    return true;
}
