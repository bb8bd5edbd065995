#include "formats/fli.h"

#include "formats/little_endian.h"

#include <cstring>

FliHeader decode_fli_header(const uint8_t in[FLI_HEADER_BYTES])
{
    FliHeader header;
    header.size = load_u32(in);
    header.magic = load_u16(in + 4);
    header.frame_count = load_u16(in + FLI_AT_FRAME_COUNT);
    header.width = load_u16(in + 8);
    header.height = load_u16(in + 10);
    header.depth = load_u16(in + 12);
    header.flags = load_u16(in + 14);
    header.speed = load_u16(in + FLI_AT_SPEED);
    return header;
}

void encode_fli_header(const FliHeader& header, uint8_t out[FLI_HEADER_BYTES])
{
    std::memset(out, 0, FLI_HEADER_BYTES);
    store_u32(out, header.size);
    store_u16(out + 4, header.magic);
    store_u16(out + FLI_AT_FRAME_COUNT, header.frame_count);
    store_u16(out + 8, header.width);
    store_u16(out + 10, header.height);
    store_u16(out + 12, header.depth);
    store_u16(out + 14, header.flags);
    store_u16(out + FLI_AT_SPEED, header.speed);
}

FliFrameHeader decode_fli_frame_header(const uint8_t in[FLI_FRAME_HEADER_BYTES])
{
    FliFrameHeader header;
    header.size = load_u32(in);
    header.magic = load_u16(in + 4);
    header.chunk_count = load_u16(in + FLI_FRAME_AT_CHUNK_COUNT);
    return header;
}

void encode_fli_frame_header(const FliFrameHeader& header, uint8_t out[FLI_FRAME_HEADER_BYTES])
{
    std::memset(out, 0, FLI_FRAME_HEADER_BYTES);
    store_u32(out, header.size);
    store_u16(out + 4, header.magic);
    store_u16(out + FLI_FRAME_AT_CHUNK_COUNT, header.chunk_count);
}

FliChunkHeader decode_chunk_header(const uint8_t in[CHUNK_HEADER_BYTES])
{
    return FliChunkHeader{load_u32(in), load_u16(in + 4)};
}

void encode_chunk_header(const FliChunkHeader& header, uint8_t out[CHUNK_HEADER_BYTES])
{
    store_u32(out, header.size);
    store_u16(out + 4, header.type);
}
