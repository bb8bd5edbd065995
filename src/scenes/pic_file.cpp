#include "scenes/pic_file.h"

namespace {

void put16(uint8_t* at, int16_t value)
{
    const auto v = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

int16_t get16(const uint8_t* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

} // namespace

void encode_pic_header(const PicRecordHeader& header, uint8_t out[PIC_HEADER_BYTES])
{
    out[0] = header.reserved;
    out[1] = header.flags;
    put16(out + 2, header.x);
    put16(out + 4, header.y);
    put16(out + 6, header.width);
    put16(out + 8, header.height);
    const auto length = static_cast<uint32_t>(header.data_length);
    for (int i = 0; i < 4; ++i)
        out[10 + i] = static_cast<uint8_t>(length >> (8 * i));
}

PicRecordHeader decode_pic_header(const uint8_t in[PIC_HEADER_BYTES])
{
    PicRecordHeader header{};
    header.reserved = in[0];
    header.flags = in[1];
    header.x = get16(in + 2);
    header.y = get16(in + 4);
    header.width = get16(in + 6);
    header.height = get16(in + 8);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(in[10 + i]) << (8 * i);
    header.data_length = static_cast<int32_t>(length);
    return header;
}

namespace {

// Reads the next header and passes over its data; false when either is cut off.
bool next_record(FILE* file, long length, PicItemPlace& record, std::string& error)
{
    uint8_t bytes[PIC_HEADER_BYTES];
    const long at = std::ftell(file);
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        error = "a record header is cut off at byte " + std::to_string(at);
        return false;
    }
    record.header = decode_pic_header(bytes);
    record.data_at = at + PIC_HEADER_BYTES;
    const int32_t data = record.header.data_length;
    if (data < 0 || data > PIC_MAX_DATA_LENGTH || data > length - record.data_at) {
        error = "the record at byte " + std::to_string(at) + " is damaged or cut off";
        return false;
    }
    return std::fseek(file, record.data_at + data, SEEK_SET) == 0;
}

} // namespace

bool find_pic_items(FILE* file, int item_count, uint8_t palette[PIC_PALETTE_BYTES],
                    std::vector<PicItemPlace>& items, std::string& error)
{
    items.clear();
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    uint8_t magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, file) != 2 || magic[0] != PIC_MAGIC_0 || magic[1] != PIC_MAGIC_1) {
        error = "it is not a picture file (no \"pi\" at its start)";
        return false;
    }
    if (std::fread(palette, 1, PIC_PALETTE_BYTES, file) != PIC_PALETTE_BYTES) {
        error = "its palette is cut off";
        return false;
    }
    PicItemPlace record{};
    if (!next_record(file, length, record, error))
        return false;
    if (pic_background(record.header) && !next_record(file, length, record, error))
        return false;
    for (int i = 0; i < item_count; ++i) {
        items.push_back(record);
        PicItemPlace placement{};
        if (!pic_self_placing(record.header) && !next_record(file, length, placement, error))
            return false;
        // The closing record follows the last item; it is not needed here.
        if (i + 1 < item_count && !next_record(file, length, record, error))
            return false;
    }
    return true;
}
