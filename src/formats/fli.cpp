// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/fli.h"

#include "formats/little_endian.h"

#include <cstring>

namespace {

// The 16-bit fields of the file header after its 32-bit size, where they stand.
struct HeaderField {
    // Byte offset from the start of the file header.
    int at;
    // A pointer to member, so one row serves both reading into a header and writing from it.
    uint16_t FliHeader::*field;
};
// Decoder and encoder both walk this table, so an offset changed here changes for both. The fields
// cover bytes 4 to 17, and the size before them is handled apart because it takes four bytes.
constexpr HeaderField HEADER_FIELDS[] = {
    {4, &FliHeader::magic},
    {FLI_AT_FRAME_COUNT, &FliHeader::frame_count},
    {8, &FliHeader::width},
    {10, &FliHeader::height},
    {12, &FliHeader::depth},
    {14, &FliHeader::flags},
    {FLI_AT_SPEED, &FliHeader::speed},
};

}  // namespace

// Nothing is checked: magic, width and height come back as stored, replacing the defaults of
// FliHeader.
FliHeader decode_fli_header(const uint8_t in[FLI_HEADER_BYTES]) {
    FliHeader header;
    header.size = load_u32(in);
    for (const HeaderField& f : HEADER_FIELDS) header.*f.field = load_u16(in + f.at);
    return header;
}

void encode_fli_header(const FliHeader& header, uint8_t out[FLI_HEADER_BYTES]) {
    // Must come before the stores: bytes 18 to 127 belong to no field and would otherwise keep
    // whatever the caller's buffer held.
    std::memset(out, 0, FLI_HEADER_BYTES);
    store_u32(out, header.size);
    for (const HeaderField& f : HEADER_FIELDS) store_u16(out + f.at, header.*f.field);
}

FliFrameHeader decode_fli_frame_header(const uint8_t in[FLI_FRAME_HEADER_BYTES]) {
    FliFrameHeader header;
    header.size = load_u32(in);
    header.magic = load_u16(in + 4);
    header.chunk_count = load_u16(in + FLI_FRAME_AT_CHUNK_COUNT);
    return header;
}

void encode_fli_frame_header(const FliFrameHeader& header, uint8_t out[FLI_FRAME_HEADER_BYTES]) {
    // Bytes 8 to 15 have no field, and this is what makes them zero.
    std::memset(out, 0, FLI_FRAME_HEADER_BYTES);
    store_u32(out, header.size);
    store_u16(out + 4, header.magic);
    store_u16(out + FLI_FRAME_AT_CHUNK_COUNT, header.chunk_count);
}

FliChunkHeader decode_chunk_header(const uint8_t in[CHUNK_HEADER_BYTES]) {
    return FliChunkHeader{load_u32(in), load_u16(in + 4)};
}

void encode_chunk_header(const FliChunkHeader& header, uint8_t out[CHUNK_HEADER_BYTES]) {
    store_u32(out, header.size);
    store_u16(out + 4, header.type);
}
