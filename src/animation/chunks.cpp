// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/chunks.h"

#include "animation/chunk_loops.h"
#include "formats/little_endian.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

ChunkCursor chunk_cursor;

// Runs in animations are mostly a few pixels long and of every length, so that a branch on
// the length guesses wrong and a call to memcpy or memset costs more than the move. A run of
// up to 16 bytes is therefore merged into the 16 screen bytes at its place under a mask of
// its length: the bytes after the run are written back as they were. Longer runs move in
// 16-byte blocks, the last one overlapping the one before.
constexpr size_t BLOCK = 16;
// Read at RUN_MASK + 2 * BLOCK - n: the first n bytes (at most 32) are 0xFF, the rest 0.
alignas(4 * BLOCK) constexpr uint8_t RUN_MASK[4 * BLOCK] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;

static inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

static inline void store8(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// The first n (at most 16) of the 16 bytes at `to` take the words' bytes; to + 16 must lie
// within the screen.
static inline void merge_word(uint8_t* to, uint64_t word, size_t n, size_t at) {
    uint64_t mask = load8(RUN_MASK + 2 * BLOCK - n + at);
    store8(to + at, (word & mask) | (load8(to + at) & ~mask));
}

// Sixteen bytes as one value, which the compiler keeps in a vector register where it has them.
typedef uint8_t Block16 __attribute__((vector_size(BLOCK)));

static inline Block16 load16(const uint8_t* p) {
    Block16 v;
    std::memcpy(&v, p, BLOCK);
    return v;
}

static inline void merge_16(uint8_t* to, Block16 block, size_t n, size_t at) {
    Block16 mask = load16(RUN_MASK + 2 * BLOCK - n + at), old = load16(to + at);
    block = (block & mask) | (old & ~mask);
    std::memcpy(to + at, &block, BLOCK);
}

static inline void merge_block(uint8_t* to, uint64_t low, uint64_t high, size_t n) {
    merge_word(to, low, n, 0);
    merge_word(to, high, n, 8);
}

static inline void copy_blocks(uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t i = 0; i + BLOCK < n; i += BLOCK) std::memcpy(to + i, from + i, BLOCK);
    std::memcpy(to + n - BLOCK, from + n - BLOCK, BLOCK);
}

static inline void fill_blocks(uint8_t* to, uint8_t value, size_t n) {
    for (size_t i = 0; i + BLOCK < n; i += BLOCK) std::memset(to + i, value, BLOCK);
    std::memset(to + n - BLOCK, value, BLOCK);
}

// Below this many bytes the block loops beat memcpy and memset.
constexpr size_t LIBRARY_MOVE_FROM = 256;

// Copies n pixel bytes to the screen at offset pos, as far as both the source and the screen
// allow; false when either ran out first.
static inline bool copy_pixels(uint8_t* screen, size_t pos, const uint8_t* src, size_t n,
                               const uint8_t* end) {
    size_t readable = bytes_left(src, end);
    if (n <= BLOCK && readable >= BLOCK && pos + BLOCK <= SCREEN_BYTES) {
        merge_block(screen + pos, load8(src), load8(src + 8), n);
        return true;
    }
    if (n <= readable && pos <= SCREEN_BYTES && n <= SCREEN_BYTES - pos) {
        if (n >= LIBRARY_MOVE_FROM)
            std::memcpy(screen + pos, src, n);
        else if (n >= BLOCK)
            copy_blocks(screen + pos, src, n);
        else
            std::memcpy(screen + pos, src, n);  // a short run at the very end of the data
        return true;
    }
    size_t writable = pos < SCREEN_BYTES ? std::min(std::min(n, readable), SCREEN_BYTES - pos) : 0;
    std::memcpy(screen + pos, src, writable);
    return false;
}

// Writes one pixel value n times at offset pos, as far as the screen allows.
static inline bool fill_pixels(uint8_t* screen, size_t pos, uint8_t value, size_t n) {
    if (pos + BLOCK <= SCREEN_BYTES && n <= BLOCK) {
        uint64_t word = value * EVERY_BYTE;
        merge_block(screen + pos, word, word, n);
        return true;
    }
    if (pos <= SCREEN_BYTES && n <= SCREEN_BYTES - pos) {
        if (n >= LIBRARY_MOVE_FROM || n < BLOCK)
            std::memset(screen + pos, value, n);
        else
            fill_blocks(screen + pos, value, n);
        return true;
    }
    size_t writable = pos < SCREEN_BYTES ? std::min(n, SCREEN_BYTES - pos) : 0;
    std::memset(screen + pos, value, writable);
    return false;
}

// The window as rows that exist; false when it holds none.
static bool clamp_window(uint16_t& first, uint16_t& last) {
    last = std::min<uint16_t>(last, SCREEN_HEIGHT - 1);
    return first <= last;
}

bool render_chunks(uint16_t first, uint16_t last, uint16_t count, const uint8_t* buffer_end) {
    chunk_cursor.first_row = first;
    chunk_cursor.last_row = last;
    for (uint16_t i = 0; i < count; ++i)
        if (!decode_chunk(buffer_end)) return false;
    return true;
}

bool find_chunk(const uint8_t* chunk, const uint8_t* buffer_end, ChunkSpan& span) {
    if (bytes_left(chunk, buffer_end) < CHUNK_HEADER_BYTES) return false;
    const FliChunkHeader header = decode_chunk_header(chunk);
    const uint16_t size = size_low16(header.size);
    if (size < CHUNK_HEADER_BYTES) return false;
    span.type = header.type;
    span.data = chunk + CHUNK_HEADER_BYTES;
    span.end = chunk + std::min<size_t>(size, bytes_left(chunk, buffer_end));
    return true;
}

static bool decode_colour_chunk(const ChunkTarget& target, const uint8_t* p, const uint8_t* end);
static bool decode_delta_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                               uint16_t first, uint16_t last);
static void decode_black_chunk(uint8_t* screen, uint16_t first, uint16_t last);
static bool decode_byte_run_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                                  uint16_t first, uint16_t last);
static bool decode_copy_chunk(uint8_t* screen, const uint8_t* data, const uint8_t* end,
                              uint16_t first, uint16_t last);

bool decode_chunk_data(const ChunkTarget& target, const ChunkSpan& span, uint16_t first,
                       uint16_t last) {
    uint8_t* const screen = target.screen;
    switch (span.type) {
    case CHUNK_COLOUR: return decode_colour_chunk(target, span.data, span.end);
    case CHUNK_DELTA: return decode_delta_chunk(screen, span.data, span.end, first, last);
    case CHUNK_BLACK: decode_black_chunk(screen, first, last); return true;
    case CHUNK_BYTE_RUN: return decode_byte_run_chunk(screen, span.data, span.end, first, last);
    case CHUNK_COPY: return decode_copy_chunk(screen, span.data, span.end, first, last);
    default: return true;
    }
}

static void write_dac(void*, int index, const uint8_t* levels, size_t bytes) {
    pc->dac_write(index, levels, bytes);
}

// The mouse pointer is off the screen while the chunk is drawn.
bool decode_chunk(const uint8_t* buffer_end) {
    ChunkSpan span;
    if (!find_chunk(chunk_cursor.next, buffer_end, span)) return false;

    pc->pointer_disable();
    const ChunkTarget machine{pc->video_to_write(), write_dac, nullptr};
    const bool sound =
        decode_chunk_data(machine, span, chunk_cursor.first_row, chunk_cursor.last_row);
    chunk_cursor.next = span.end;
    pc->pointer_enable();
    pc->pointer_show();
    return sound;
}

// Colours go to the DAC only; the index wraps after entry 255 as the DAC's own does.
static bool decode_colour_chunk(const ChunkTarget& target, const uint8_t* p, const uint8_t* end) {
    if (bytes_left(p, end) < 2) return false;
    unsigned packets = load_u16(p);
    p += 2;
    unsigned index = 0;
    for (; packets > 0; --packets) {
        if (bytes_left(p, end) < 2) return false;
        index += p[0];
        size_t count = p[1] ? p[1] : 256;
        p += 2;
        size_t whole = std::min(count, bytes_left(p, end) / 3);
        if (whole > 0)
            target.write_colours(target.context, static_cast<int>(index & 0xFF), p, whole * 3);
        p += whole * 3;
        index += static_cast<unsigned>(whole);
        if (whole < count) return false;
    }
    return true;
}

// One packet that lies inside the data and the screen.
static inline void delta_packet_inside(uint8_t* screen, size_t& pos, const uint8_t*& p) {
    pos += p[0];
    const int size = static_cast<int8_t>(p[1]);
    const int run = size >> 31;  // all ones for a run, 0 for a literal: no branch on it
    const size_t n = static_cast<size_t>((size ^ run) - run);
    if (n <= 2 * BLOCK) {
        const Block16 fill = Block16{} + p[2], keep_data = Block16{} + static_cast<uint8_t>(~run);
        uint8_t* to = screen + pos;
        merge_16(to, (load16(p + 2) & keep_data) | (fill & ~keep_data), n, 0);
        merge_16(to, (load16(p + 18) & keep_data) | (fill & ~keep_data), n, BLOCK);
        p += 2 + (((n - 1) & static_cast<size_t>(~run)) + 1);  // n bytes for a literal, 1 for a run
    } else if (size >= 0) {
        copy_blocks(screen + pos, p + 2, n);
        p += 2 + n;
    } else {
        fill_blocks(screen + pos, p[2], n);
        p += 3;
    }
    pos += n;
}

// Most packets lie well inside the data and the screen: they are decoded here without a test
// per byte. Which kind a packet is the processor cannot guess, so one of up to 32 pixels, run
// or literal, is merged into the 32 screen bytes at its place without a branch on it.
static void delta_packets_inside(uint8_t* screen, DeltaCursor& at, const uint8_t* end,
                                 size_t last_line) {
    delta_lines_inside(screen, at, end, last_line, [](uint8_t* to, size_t& pos, const uint8_t*& p) {
        delta_packet_inside(to, pos, p);
    });
}

static bool decode_delta_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                               uint16_t first, uint16_t last) {
    if (bytes_left(p, end) < 4) return false;
    size_t line = size_t{load_u16(p)} * SCREEN_WIDTH;
    unsigned lines = load_u16(p + 2);
    p += 4;
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    const auto inside = chunk_loops().delta_inside;
    for (; lines > 0; --lines, line += SCREEN_WIDTH) {
        if (p >= end) return false;
        DeltaCursor at{line, line, p + 1, *p, lines - 1};
        const bool draw = line >= window_top && line <= window_bottom;
        if (draw) {
            inside(screen, at, end, window_bottom);
            line = at.line;
            lines = at.lines + 1;
        }
        size_t pos = at.pos;
        p = at.p;
        unsigned packets = at.packets;
        for (; packets > 0; --packets) {
            if (bytes_left(p, end) < 2) return false;
            pos += p[0];
            int size = static_cast<int8_t>(p[1]);
            p += 2;
            if (size >= 0) {
                size_t n = static_cast<size_t>(size);
                if (draw && !copy_pixels(screen, pos, p, n, end)) return false;
                if (bytes_left(p, end) < n) return false;
                p += n;
                pos += n;
            } else {
                size_t n = static_cast<size_t>(-size);
                if (p >= end) return false;
                if (draw && !fill_pixels(screen, pos, *p, n)) return false;
                ++p;
                pos += n;
            }
        }
    }
    return true;
}

static void decode_black_chunk(uint8_t* screen, uint16_t first, uint16_t last) {
    if (!clamp_window(first, last)) return;
    std::memset(screen + size_t{first} * SCREEN_WIDTH, 0, size_t(last - first + 1) * SCREEN_WIDTH);
}

// Writes n (at most 128) bytes of runs in whole 16-byte blocks from `to` on: up to 32 bytes
// after the run are overwritten too. `from` must be readable for as many blocks.
// The first two blocks are written whatever the length: a loop that stops after one or two
// would be guessed wrong half the time.
constexpr size_t SPILL = 2 * BLOCK;

static inline void spill_copy(uint8_t* to, const uint8_t* from, size_t n) {
    std::memcpy(to, from, SPILL);
    for (size_t i = SPILL; i < n; i += BLOCK) std::memcpy(to + i, from + i, BLOCK);
}

static inline void spill_fill(uint8_t* to, uint8_t value, size_t n) {
    std::memset(to, value, SPILL);
    for (size_t i = SPILL; i < n; i += BLOCK) std::memset(to + i, value, BLOCK);
}

static_assert(SPILL == BYTE_RUN_SPILL);

// The row is kept block by block: as one memcpy of its size the compiler calls the library or
// a string instruction, either of which costs more than the line's packets.
template <size_t... Block>
static inline void copy_kept(uint8_t* to, const uint8_t* from, std::index_sequence<Block...>) {
    (std::memcpy(to + Block * BLOCK, from + Block * BLOCK, BLOCK), ...);
}

// A byte-run line's packets lie end to end from the start of its row, so each is written
// straight to the screen in whole blocks, the next packet overwriting what the last one
// spilled. What the line's last packet spills past the line is put back from a copy of the row
// (and of the spill's reach into the next) taken before.
static unsigned byte_run_packets_in_blocks(uint8_t* row, size_t& line_covered, const uint8_t*& next,
                                           const uint8_t* end, unsigned packets) {
    constexpr size_t KEPT = SCREEN_WIDTH + SPILL;
    uint8_t kept[KEPT];
    copy_kept(kept, row, std::make_index_sequence<KEPT / BLOCK>());
    size_t covered = line_covered;
    const uint8_t* p = next;  // locals, which the screen's stores cannot alias
    for (; packets > 0 && bytes_left(p, end) >= LONGEST_BYTE_RUN_PACKET; --packets) {
        int size = static_cast<int8_t>(p[0]);
        size_t n = static_cast<size_t>(size >= 0 ? size : -size);
        if (covered + n > SCREEN_WIDTH) break;
        if (size >= 0) {
            spill_fill(row + covered, p[1], n);
            p += 2;
        } else {
            spill_copy(row + covered, p + 1, n);
            p += 1 + n;
        }
        covered += n;
    }
    std::memcpy(row + covered, kept + covered, SPILL);
    line_covered = covered;
    next = p;
    return packets;
}

// Advances `next` past the line's packets; false when the line ran past the data or the screen.
static bool byte_run_line(const ChunkLoops& loops, uint8_t* screen, size_t line,
                          const uint8_t*& next, const uint8_t* end, unsigned packets, bool draw) {
    const uint8_t* p = next;  // a local, which the screen's stores cannot alias
    size_t covered = 0;
    if (draw && line + SCREEN_WIDTH + BYTE_RUN_SPILL <= SCREEN_BYTES)
        packets = loops.byte_run_inside(screen + line, covered, p, end, packets);
    for (; packets > 0; --packets) {
        if (p >= end) return false;
        int size = static_cast<int8_t>(*p++);
        size_t n = static_cast<size_t>(size >= 0 ? size : -size);
        size_t pos = line + covered;
        if (size >= 0) {
            if (p >= end) return false;
            if (draw && !fill_pixels(screen, pos, *p, n)) return false;
            ++p;
        } else {
            if (draw && !copy_pixels(screen, pos, p, n, end)) return false;
            if (bytes_left(p, end) < n) return false;
            p += n;
        }
        covered += n;
    }
    next = p;
    return true;
}

// The packet count of each line is used as it stands: exactly that many packets are read,
// whether or not they fill the line.
static bool decode_byte_run_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                                  uint16_t first, uint16_t last) {
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    const ChunkLoops& loops = chunk_loops();
    size_t line = 0;
    for (int row = 0; row < BYTE_RUN_LINES; ++row, line += SCREEN_WIDTH) {
        if (p >= end) return false;
        unsigned packets = *p++;
        bool draw = line >= window_top && line <= window_bottom;
        if (!byte_run_line(loops, screen, line, p, end, packets, draw)) return false;
    }
    return true;
}

static bool decode_copy_chunk(uint8_t* screen, const uint8_t* data, const uint8_t* end,
                              uint16_t first, uint16_t last) {
    if (!clamp_window(first, last)) return true;
    size_t offset = size_t{first} * SCREEN_WIDTH;
    size_t n = size_t(last - first + 1) * SCREEN_WIDTH;
    size_t available = bytes_left(data, end);
    if (available <= offset) return false;
    return copy_pixels(screen, offset, data + offset, n, end);
}

const ChunkLoops portable_chunk_loops{"portable", delta_packets_inside, byte_run_packets_in_blocks};

const ChunkLoops* wide_chunk_loops() {
#if defined(__x86_64__)
    if (!built_wide_chunk_loops) return nullptr;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return built_wide_chunk_loops;
#endif
    return nullptr;
}

// Chosen once, before the first chunk is decoded.
static const ChunkLoops* loops_in_use = nullptr;

const ChunkLoops& chunk_loops() {
    if (!loops_in_use) {
        const ChunkLoops* wide = wide_chunk_loops();
        loops_in_use = wide ? wide : &portable_chunk_loops;
    }
    return *loops_in_use;
}

void use_chunk_loops(const ChunkLoops& loops) {
    loops_in_use = &loops;
}

std::vector<const ChunkLoops*> runnable_chunk_loops() {
    std::vector<const ChunkLoops*> loops{&portable_chunk_loops};
    if (const ChunkLoops* wide = wide_chunk_loops()) loops.push_back(wide);
    return loops;
}
