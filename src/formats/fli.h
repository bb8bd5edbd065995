// SPDX-License-Identifier: GPL-3.0-or-later
// FLI animations: a 128-byte file header, then frames, each a 16-byte frame header followed by
// its chunks, each a 6-byte chunk header and its data. Frames are 320 x 200 pixels of 8 bits.
// After the counted frames a ring frame leads from the last frame back to the first.
#pragma once

#include <cstdint>

constexpr int FLI_WIDTH = 320;
constexpr int FLI_HEIGHT = 200;
constexpr int FLI_FRAME_BYTES = FLI_WIDTH * FLI_HEIGHT;

// Sizes are stored in 32 bits; the program reads only their low 16 (size_low16).
constexpr int FLI_HEADER_BYTES = 128;
constexpr uint16_t FLI_MAGIC = 0xAF11;
constexpr int FLI_AT_FRAME_COUNT = 6;
constexpr int FLI_AT_SPEED = 16;
struct FliHeader {
    uint32_t size = 0;
    uint16_t magic = FLI_MAGIC;
    uint16_t frame_count = 0;
    uint16_t width = FLI_WIDTH;
    uint16_t height = FLI_HEIGHT;
    uint16_t depth = 8;
    uint16_t flags = 0;
    uint16_t speed = 0;  // in 1/70 s; bytes 18 and 19 stay zero, as some readers take 16 to 19
};

constexpr int FLI_FRAME_HEADER_BYTES = 16;
constexpr uint16_t FLI_FRAME_MAGIC = 0xF1FA;
constexpr int FLI_FRAME_AT_CHUNK_COUNT = 6;
struct FliFrameHeader {
    uint32_t size = 0;  // the header and all chunks
    uint16_t magic = FLI_FRAME_MAGIC;
    uint16_t chunk_count = 0;
};

constexpr int CHUNK_HEADER_BYTES = 6;
struct FliChunkHeader {
    uint32_t size = 0;  // the header and the data
    uint16_t type = 0;
};
enum ChunkType : uint16_t {
    CHUNK_COLOUR = 11,
    CHUNK_DELTA = 12,
    CHUNK_BLACK = 13,
    CHUNK_BYTE_RUN = 15,
    CHUNK_COPY = 16,
};
// A byte-run chunk holds this many lines, whatever the frame's height.
constexpr int BYTE_RUN_LINES = 200;

inline uint16_t size_low16(uint32_t size) {
    return static_cast<uint16_t>(size);
}

FliHeader decode_fli_header(const uint8_t in[FLI_HEADER_BYTES]);
void encode_fli_header(const FliHeader& header, uint8_t out[FLI_HEADER_BYTES]);
FliFrameHeader decode_fli_frame_header(const uint8_t in[FLI_FRAME_HEADER_BYTES]);
void encode_fli_frame_header(const FliFrameHeader& header, uint8_t out[FLI_FRAME_HEADER_BYTES]);
FliChunkHeader decode_chunk_header(const uint8_t in[CHUNK_HEADER_BYTES]);
void encode_chunk_header(const FliChunkHeader& header, uint8_t out[CHUNK_HEADER_BYTES]);
