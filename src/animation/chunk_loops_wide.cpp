// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders' inner loops with AVX-512 masked stores. A masked store writes exactly the
// packet's pixels and nothing around them, so that a delta packet needs no merge with the
// screen bytes the packet before has just written (which the processor cannot take from its
// pending stores) and a byte-run row needs no copy of itself to put back what a spill would
// overwrite. Only this file is compiled for those instructions (the build gives it its own
// flags on x86-64), and its loops are only called where the processor has them: the rest of
// the program runs on any x86-64.
#include "animation/chunk_loops.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__BMI2__)
#include <immintrin.h>

namespace {

// The first n (at most 64) lanes.
inline __mmask64 first_lanes(size_t n) {
    return _cvtu64_mask64(_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)));
}

// A literal's lanes are read from the data, a run's all take its value: no branch on the kind,
// which the processor cannot guess.
inline __m512i packet_lanes(const uint8_t* data, uint8_t value, __mmask64 literal) {
    return _mm512_mask_loadu_epi8(_mm512_set1_epi8(static_cast<char>(value)), literal, data);
}

// Where the delta packet after the one at p starts: 2 + n bytes on for a literal, 3 for a run.
// The next packet's decoding waits on this, so it is chosen by the shortest chain from the
// size byte, without a branch (which would be guessed wrong half the time): the compilers
// make a branch of a choice between two places, so the conditional move is written out.
inline const uint8_t* next_delta_packet(const uint8_t* p) {
    const size_t size = p[1];
    const uint8_t* next = p + 2 + size;
    asm("cmpq $127, %[size]\n\tcmova %[run], %[next]"
        : [next] "+r"(next)
        : [size] "r"(size), [run] "r"(p + 3)
        : "cc");
    return next;
}

// One packet that lies inside the data and the screen.
inline void delta_packet(uint8_t* screen, size_t& pos, const uint8_t*& p) {
    pos += p[0];
    const int64_t size = static_cast<int8_t>(p[1]);
    const int64_t run = size >> 63;  // all ones for a run, 0 for a literal
    const size_t n = static_cast<size_t>((size ^ run) - run);
    const __mmask64 kind = _cvtu64_mask64(~static_cast<uint64_t>(run));
    _mm512_mask_storeu_epi8(screen + pos, first_lanes(n), packet_lanes(p + 2, p[2], kind));
    if (n > 64) {  // rare in a delta; a literal's last byte is the data's 129th
        const __mmask64 rest = first_lanes(n - 64);
        _mm512_mask_storeu_epi8(screen + pos + 64, rest,
                                packet_lanes(p + 66, p[2], _kand_mask64(kind, rest)));
    }
    p = next_delta_packet(p);
    pos += n;
}

void delta_inside(uint8_t* screen, DeltaCursor& at, const uint8_t* end, size_t last_line) {
    delta_lines_inside(screen, at, end, last_line, [](uint8_t* to, size_t& pos, const uint8_t*& p) {
        delta_packet(to, pos, p);
    });
}

unsigned byte_run_inside(uint8_t* row, size_t& line_covered, const uint8_t*& next,
                         const uint8_t* end, unsigned packets) {
    size_t covered = line_covered;
    const uint8_t* p = next;
    for (; packets > 0 && bytes_left(p, end) >= LONGEST_BYTE_RUN_PACKET; --packets) {
        const int size = static_cast<int8_t>(p[0]);
        uint8_t* to = row + covered;
        // A branch on the kind: the packets of a byte-run row mostly take turns, which the
        // processor learns, and while its guess holds a run's successor is known at once.
        if (size >= 0) {
            const size_t n = static_cast<size_t>(size);
            if (covered + n > SCREEN_WIDTH) break;
            const __m512i fill = _mm512_set1_epi8(static_cast<char>(p[1]));
            _mm512_mask_storeu_epi8(to, first_lanes(n), fill);
            _mm512_mask_storeu_epi8(to + 64, first_lanes(n > 64 ? n - 64 : 0), fill);
            p += 2;
            covered += n;
        } else {
            const size_t n = static_cast<size_t>(-size);
            if (covered + n > SCREEN_WIDTH) break;
            // Written whatever the length (no lanes for 64 or fewer): a branch on it would be
            // guessed wrong half the time.
            _mm512_mask_storeu_epi8(to, first_lanes(n), _mm512_loadu_si512(p + 1));
            _mm512_mask_storeu_epi8(to + 64, first_lanes(n > 64 ? n - 64 : 0),
                                    _mm512_loadu_si512(p + 65));
            p += 1 + n;
            covered += n;
        }
    }
    line_covered = covered;
    next = p;
    return packets;
}

const ChunkLoops wide{"avx512", delta_inside, byte_run_inside};

}  // namespace

const ChunkLoops* const built_wide_chunk_loops = &wide;

#else

const ChunkLoops* const built_wide_chunk_loops = nullptr;

#endif
