// SPDX-License-Identifier: GPL-3.0-or-later
// The inner loops of the delta and byte-run decoders: the packets that lie well inside the
// data and the screen, where a decoder may read and write whole blocks without a test per
// byte. Most of an animation's time is spent here. The portable loops run everywhere (the
// browser build among them); a processor with AVX-512 (its byte and vector-length parts) and
// BMI2 gets loops that write each packet with masked stores, chosen once at start-up. Every
// set of loops draws the same bytes and stops at the same packet. The wide loops' file alone
// is compiled for those instructions: what it shares with the rest is in this header, with
// internal linkage, so that no copy of it made for them is taken by another file.
#pragma once

#include "platform/machine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

static inline size_t bytes_left(const uint8_t* p, const uint8_t* end) {
    return p < end ? static_cast<size_t>(end - p) : 0;
}

// The most a delta packet can take of the data (skip, size and 127 literal bytes) and of the
// screen (a skip of 255 and a repeat of 128). The inner loop takes a packet only while this
// much of both is left.
constexpr size_t LONGEST_DELTA_PACKET = 2 + 127;
constexpr size_t FARTHEST_DELTA_PACKET = 255 + 128;
// The most a byte-run packet takes of the data: its size byte and 128 bytes.
constexpr size_t LONGEST_BYTE_RUN_PACKET = 1 + 128;
// What a byte-run row's inner loop may write past the row (its stores spill), which must lie
// within the screen: the row's loop is used only where it does.
constexpr size_t BYTE_RUN_SPILL = 32;

// Where the decoding of a delta chunk stands.
struct DeltaCursor {
    size_t line;       // the screen offset of the line's first pixel
    size_t pos;        // the screen offset the next packet's skip counts from
    const uint8_t* p;  // the next packet
    unsigned packets;  // the line's packets left
    unsigned lines;    // the lines after this one
};

struct ChunkLoops {
    const char* name;
    // Decodes delta packets from `at` on while the line has packets left and
    // LONGEST_DELTA_PACKET bytes of data and FARTHEST_DELTA_PACKET of the screen are left. When
    // the line's packets are done it goes on with the next line, reading its packet count, as
    // long as there is one, it starts at or above the screen offset last_line and a byte of
    // data is left. `at` is left where the careful loop takes over.
    void (*delta_inside)(uint8_t* screen, DeltaCursor& at, const uint8_t* end, size_t last_line);
    // Decodes byte-run packets of the row at `row` from p on, `covered` pixels of it already
    // drawn, while packets are left, each ends within the row and LONGEST_BYTE_RUN_PACKET bytes
    // of data are left; covered and p are advanced past them. The pixels of the row after the
    // last packet and the BYTE_RUN_SPILL bytes after the row are left as they were. Returns the
    // packets left for the careful loop.
    unsigned (*byte_run_inside)(uint8_t* row, size_t& covered, const uint8_t*& p,
                                const uint8_t* end, unsigned packets);
};

// The delta lines of a set of loops, whose `packet` decodes one packet that lies inside the
// data and the screen and advances pos and p past it. Lines follow one another in the data,
// so that going on from one to the next here keeps the place in registers.
template <typename Packet>
static inline void delta_lines_inside(uint8_t* screen, DeltaCursor& at, const uint8_t* end,
                                      size_t last_line, Packet packet) {
    size_t line = at.line, pos = at.pos;
    const uint8_t* p = at.p;  // locals, which the screen's stores cannot alias
    unsigned packets = at.packets, lines = at.lines;
    for (;;) {
        for (; packets > 0 && bytes_left(p, end) >= LONGEST_DELTA_PACKET &&
               pos + FARTHEST_DELTA_PACKET <= SCREEN_BYTES;
             --packets)
            packet(screen, pos, p);
        if (packets > 0 || lines == 0 || line + SCREEN_WIDTH > last_line || p >= end) break;
        --lines;
        line += SCREEN_WIDTH;
        pos = line;
        packets = *p++;
    }
    at = DeltaCursor{line, pos, p, packets, lines};
}

extern const ChunkLoops portable_chunk_loops;
// The masked-store loops, where the build made them (else null); wide_chunk_loops gives them
// only where this processor runs them.
extern const ChunkLoops* const built_wide_chunk_loops;
const ChunkLoops* wide_chunk_loops();

// The loops the decoders use: the widest this processor runs, unless use_chunk_loops chose
// others (the tests and the benchmarks compare them).
const ChunkLoops& chunk_loops();
void use_chunk_loops(const ChunkLoops& loops);
// Every set of loops this processor runs, the portable ones first.
std::vector<const ChunkLoops*> runnable_chunk_loops();
