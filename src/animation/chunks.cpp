#include "animation/chunks.h"

#include "formats/little_endian.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

const uint8_t* chunk_pointer = nullptr;
uint16_t first_row = 0;
uint16_t last_row = SCREEN_HEIGHT - 1;

static size_t bytes_left(const uint8_t* p, const uint8_t* end) {
    return p < end ? static_cast<size_t>(end - p) : 0;
}

// Runs in animations are mostly a few pixels long and of every length, so that a branch on
// the length guesses wrong and a call to memcpy or memset costs more than the move. A run of
// up to 16 bytes is therefore merged into the 16 screen bytes at its place under a mask of
// its length: the bytes after the run are written back as they were. Longer runs move in
// 16-byte blocks, the last one overlapping the one before.
constexpr size_t BLOCK = 16;
alignas(BLOCK) constexpr uint8_t RUN_MASK[2 * BLOCK] = {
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
static inline void merge_block(uint8_t* to, uint64_t low, uint64_t high, size_t n) {
    uint64_t mask_low = load8(RUN_MASK + BLOCK - n), mask_high = load8(RUN_MASK + BLOCK + 8 - n);
    store8(to, (low & mask_low) | (load8(to) & ~mask_low));
    store8(to + 8, (high & mask_high) | (load8(to + 8) & ~mask_high));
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
    first_row = first;
    last_row = last;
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
    if (!find_chunk(chunk_pointer, buffer_end, span)) return false;

    pc->pointer_disable();
    const ChunkTarget machine{pc->video, write_dac, nullptr};
    const bool sound = decode_chunk_data(machine, span, first_row, last_row);
    chunk_pointer = span.end;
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

// The most a delta packet can take of the data (skip, size and 127 literal bytes) and of the
// screen (a skip of 255 and a repeat of 128); the block that merge_block reads and writes for
// a short run lies within both.
constexpr size_t LONGEST_DELTA_PACKET = 2 + 127;
constexpr size_t FARTHEST_DELTA_PACKET = 255 + 128;

// Most packets lie well inside the data and the screen: they are decoded here without a test
// per byte. Returns the packets left for the careful loop.
static unsigned delta_packets_inside(uint8_t* screen, size_t& pos, const uint8_t*& p,
                                     const uint8_t* end, unsigned packets) {
    for (; packets > 0 && bytes_left(p, end) >= LONGEST_DELTA_PACKET &&
           pos + FARTHEST_DELTA_PACKET <= SCREEN_BYTES;
         --packets) {
        pos += p[0];
        int size = static_cast<int8_t>(p[1]);
        p += 2;
        if (size >= 0) {
            size_t n = static_cast<size_t>(size);
            if (n <= BLOCK)
                merge_block(screen + pos, load8(p), load8(p + 8), n);
            else
                copy_blocks(screen + pos, p, n);
            p += n;
            pos += n;
        } else {
            size_t n = static_cast<size_t>(-size);
            uint64_t word = *p * EVERY_BYTE;
            if (n <= BLOCK)
                merge_block(screen + pos, word, word, n);
            else
                fill_blocks(screen + pos, *p, n);
            ++p;
            pos += n;
        }
    }
    return packets;
}

static bool decode_delta_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                               uint16_t first, uint16_t last) {
    if (bytes_left(p, end) < 4) return false;
    size_t line = size_t{load_u16(p)} * SCREEN_WIDTH;
    unsigned lines = load_u16(p + 2);
    p += 4;
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    for (; lines > 0; --lines, line += SCREEN_WIDTH) {
        if (p >= end) return false;
        unsigned packets = *p++;
        bool draw = line >= window_top && line <= window_bottom;
        size_t pos = line;
        if (draw) packets = delta_packets_inside(screen, pos, p, end, packets);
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

// Writes n bytes of runs in whole 16-byte blocks from `to` on: up to 15 bytes after the run
// are overwritten too. `from` must be readable for as many blocks.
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

// A byte-run line's packets lie end to end from the start of its row, so each is written in
// whole blocks into a line buffer, the next packet overwriting what the last one spilled;
// the bytes the packets covered then go to the screen in one copy. A line that covers more
// than the buffer holds goes on straight to the screen.
constexpr size_t BYTE_RUN_LINE_BUFFER = 2 * SCREEN_WIDTH;

namespace {
struct ByteRunLine {
    uint8_t* screen;
    size_t line;           // screen offset of the row
    size_t covered = 0;    // bytes of the line decoded so far
    bool pending = false;  // decoded into the buffer, not yet on the screen
    ByteRunLine* before;   // the line decoded before, which reaches the screen first
    uint8_t buffer[BYTE_RUN_LINE_BUFFER + SPILL];

    // The buffered bytes to the screen, as far as it reaches; false when it ended first.
    bool flush() {
        if (!before->show_pending()) return false;
        return copy_pixels(screen, line, buffer, covered, buffer + covered);
    }
    // A line is shown only once the next one has been decoded: by then the stores into its
    // buffer are done and the copy reads them at full speed.
    bool show_pending() {
        if (!pending) return true;
        pending = false;
        return copy_pixels(screen, line, buffer, covered, buffer + covered);
    }
};
}  // namespace

// Most packets lie well inside the data and the line buffer: they are decoded here with the
// fewest tests. Returns the packets left for the careful loop.
static unsigned byte_run_packets_inside(ByteRunLine& l, const uint8_t*& p, const uint8_t* end,
                                        unsigned packets) {
    constexpr size_t LONGEST_PACKET = 2 + 128 + SPILL;  // with what a spill reads after it
    for (; packets > 0 && bytes_left(p, end) >= LONGEST_PACKET; --packets) {
        int size = static_cast<int8_t>(p[0]);
        size_t n = static_cast<size_t>(size >= 0 ? size : -size);
        if (l.covered + n > BYTE_RUN_LINE_BUFFER) break;
        if (size >= 0) {
            spill_fill(l.buffer + l.covered, p[1], n);
            p += 2;
        } else {
            spill_copy(l.buffer + l.covered, p + 1, n);
            p += 1 + n;
        }
        l.covered += n;
    }
    return packets;
}

static bool byte_run_line(ByteRunLine& l, const uint8_t*& p, const uint8_t* end, unsigned packets,
                          bool draw) {
    bool buffering = draw;
    if (draw) packets = byte_run_packets_inside(l, p, end, packets);
    auto fail = [&] {
        if (buffering) l.flush();
        return false;
    };
    for (; packets > 0; --packets) {
        if (p >= end) return fail();
        int size = static_cast<int8_t>(*p++);
        size_t n = static_cast<size_t>(size >= 0 ? size : -size);
        if (buffering && l.covered + n > BYTE_RUN_LINE_BUFFER) {
            buffering = false;
            if (!l.flush()) return false;
        }
        uint8_t* buffered = l.buffer + l.covered;
        size_t pos = l.line + l.covered;
        if (size >= 0) {
            if (p >= end) return fail();
            if (buffering)
                spill_fill(buffered, *p, n);
            else if (draw && !fill_pixels(l.screen, pos, *p, n))
                return false;
            ++p;
        } else {
            size_t readable = bytes_left(p, end);
            if (!buffering) {
                if (draw && !copy_pixels(l.screen, pos, p, n, end)) return false;
            } else if (readable >= n + SPILL) {
                spill_copy(buffered, p, n);
            } else {
                std::memcpy(buffered, p, std::min(n, readable));
                if (readable < n) {
                    l.covered += readable;
                    return fail();
                }
            }
            if (readable < n) return false;
            p += n;
        }
        l.covered += n;
    }
    l.pending = buffering;
    return true;
}

// The packet count of each line is used as it stands: exactly that many packets are read,
// whether or not they fill the line.
static bool decode_byte_run_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end,
                                  uint16_t first, uint16_t last) {
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    ByteRunLine lines[2];
    lines[0].before = &lines[1];
    lines[1].before = &lines[0];
    size_t line = 0;
    for (int row = 0; row < BYTE_RUN_LINES; ++row, line += SCREEN_WIDTH) {
        ByteRunLine& l = lines[row % 2];
        if (p >= end) return l.before->show_pending() && false;
        unsigned packets = *p++;
        l.screen = screen;
        l.line = line;
        l.covered = 0;
        bool draw = line >= window_top && line <= window_bottom;
        bool whole = byte_run_line(l, p, end, packets, draw);
        if (!l.before->show_pending() || !whole) return false;
    }
    return lines[0].show_pending() && lines[1].show_pending();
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
