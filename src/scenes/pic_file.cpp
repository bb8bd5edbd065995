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
