// SPDX-License-Identifier: GPL-3.0-or-later
// A small FLI writer for the tests and the benchmark: builds chunks from screens and colours,
// frames from chunks and whole files from frames, so that every chunk type and packet rule
// can be put into a file that ffmpeg decodes independently.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using Screen = std::array<uint8_t, 64000>;

struct FliChunk {
    uint16_t type = 0;
    Bytes data;                  // after the 6-byte header
    int32_t size_override = -1;  // a size field that lies (malformed files)
};

struct FliFrame {
    std::vector<FliChunk> chunks;
    int32_t size_override = -1;         // a frame size field that lies
    int32_t chunk_count_override = -1;  // a chunk count that lies
};

// One colour packet: skip entries, then the colours (red, green, blue, 0..63). A packet of
// 256 colours is written with the count 0.
struct ColourPacket {
    uint8_t skip = 0;
    std::vector<std::array<uint8_t, 3>> colours;
};

FliChunk colour_chunk(const std::vector<ColourPacket>& packets);
FliChunk black_chunk();
FliChunk copy_chunk(const Screen& screen);
// Byte-run encoding of a whole screen: every line's packets cover exactly 320 pixels; runs of
// at least min_run equal bytes become repeat packets, the rest literal packets.
FliChunk byte_run_chunk(const Screen& screen, int min_run = 3);
// Line-compressed delta from `before` to `after`: only changed lines between the first and
// the last changed one, gaps longer than 255 pixels bridged by empty packets.
FliChunk delta_chunk(const Screen& before, const Screen& after, int min_run = 3);
// A chunk made of raw bytes of any type.
FliChunk raw_chunk(uint16_t type, Bytes data);

Bytes chunk_bytes(const FliChunk& chunk);  // header and data
Bytes frame_bytes(const FliFrame& frame);
// The whole file: header (frame count = frames.size() unless overridden, bytes 18 and 19 of
// the header kept zero), the frames, then the ring frame when given.
Bytes fli_file(const std::vector<FliFrame>& frames, uint16_t speed, const FliFrame* ring = nullptr,
               int32_t frame_count_override = -1);
void write_file(const std::string& path, const Bytes& bytes);

void put_u16(Bytes& out, uint16_t value);
void put_u32(Bytes& out, uint32_t value);
