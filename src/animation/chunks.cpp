#include "animation/chunks.h"

#include "formats/little_endian.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

const uint8_t* chunk_pointer = nullptr;
uint16_t first_row = 0;
uint16_t last_row = SCREEN_HEIGHT - 1;


static size_t bytes_left(const uint8_t* p, const uint8_t* end)
{
    return p < end ? static_cast<size_t>(end - p) : 0;
}

// Runs in animations are mostly a few pixels long, where a call to memcpy or memset costs
// more than the move: up to 16 bytes are moved with fixed-size (inlined) moves that may
// overlap each other but never touch a byte outside the run.
static inline void move_small(uint8_t* to, const uint8_t* from, size_t n)
{
    if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

static inline void move_pixels(uint8_t* to, const uint8_t* from, size_t n)
{
    if (n <= 16)
        move_small(to, from, n);
    else
        std::memcpy(to, from, n);
}

static inline void set_pixels(uint8_t* to, uint8_t value, size_t n)
{
    if (n <= 16) {
        uint8_t pattern[16];
        std::memset(pattern, value, sizeof pattern);
        move_small(to, pattern, n);
    } else {
        std::memset(to, value, n);
    }
}

// Copies n pixel bytes to the screen at offset pos, as far as both the source and the screen
// allow; false when either ran out first.
static inline bool copy_pixels(uint8_t* screen, size_t pos, const uint8_t* src, size_t n,
                               const uint8_t* end)
{
    if (n <= bytes_left(src, end) && pos <= SCREEN_BYTES && n <= SCREEN_BYTES - pos) {
        move_pixels(screen + pos, src, n);
        return true;
    }
    size_t readable = std::min(n, bytes_left(src, end));
    size_t writable = pos < SCREEN_BYTES ? std::min(readable, SCREEN_BYTES - pos) : 0;
    std::memcpy(screen + pos, src, writable);
    return false;
}

// Writes one pixel value n times at offset pos, as far as the screen allows.
static inline bool fill_pixels(uint8_t* screen, size_t pos, uint8_t value, size_t n)
{
    if (pos <= SCREEN_BYTES && n <= SCREEN_BYTES - pos) {
        set_pixels(screen + pos, value, n);
        return true;
    }
    size_t writable = pos < SCREEN_BYTES ? std::min(n, SCREEN_BYTES - pos) : 0;
    std::memset(screen + pos, value, writable);
    return false;
}

// The window as rows that exist; false when it holds none.
static bool clamp_window(uint16_t& first, uint16_t& last)
{
    last = std::min<uint16_t>(last, SCREEN_HEIGHT - 1);
    return first <= last;
}

bool render_chunks(uint16_t first, uint16_t last, uint16_t count, const uint8_t* buffer_end)
{
    first_row = first;
    last_row = last;
    for (uint16_t i = 0; i < count; ++i)
        if (!decode_chunk(buffer_end)) return false;
    return true;
}

bool find_chunk(const uint8_t* chunk, const uint8_t* buffer_end, ChunkSpan& span)
{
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
static bool decode_delta_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end, uint16_t first,
                               uint16_t last);
static void decode_black_chunk(uint8_t* screen, uint16_t first, uint16_t last);
static bool decode_byte_run_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end, uint16_t first,
                                  uint16_t last);
static bool decode_copy_chunk(uint8_t* screen, const uint8_t* data, const uint8_t* end, uint16_t first,
                              uint16_t last);

bool decode_chunk_data(const ChunkTarget& target, const ChunkSpan& span, uint16_t first, uint16_t last)
{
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

static void write_dac(void*, int index, const uint8_t* levels, size_t bytes)
{
    pc->dac_write(index, levels, bytes);
}

// The mouse pointer is off the screen while the chunk is drawn.
bool decode_chunk(const uint8_t* buffer_end)
{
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
static bool decode_colour_chunk(const ChunkTarget& target, const uint8_t* p, const uint8_t* end)
{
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
        if (whole > 0) target.write_colours(target.context, static_cast<int>(index & 0xFF), p, whole * 3);
        p += whole * 3;
        index += static_cast<unsigned>(whole);
        if (whole < count) return false;
    }
    return true;
}

static bool decode_delta_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end, uint16_t first,
                               uint16_t last)
{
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

static void decode_black_chunk(uint8_t* screen, uint16_t first, uint16_t last)
{
    if (!clamp_window(first, last)) return;
    std::memset(screen + size_t{first} * SCREEN_WIDTH, 0,
                size_t(last - first + 1) * SCREEN_WIDTH);
}

// The packet count of each line is used as it stands: exactly that many packets are read,
// whether or not they fill the line.
static bool decode_byte_run_chunk(uint8_t* screen, const uint8_t* p, const uint8_t* end, uint16_t first,
                                  uint16_t last)
{
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    size_t line = 0;
    for (int row = 0; row < BYTE_RUN_LINES; ++row, line += SCREEN_WIDTH) {
        if (p >= end) return false;
        unsigned packets = *p++;
        bool draw = line >= window_top && line <= window_bottom;
        size_t pos = line;
        for (; packets > 0; --packets) {
            if (p >= end) return false;
            int size = static_cast<int8_t>(*p++);
            if (size >= 0) {
                size_t n = static_cast<size_t>(size);
                if (p >= end) return false;
                if (draw && !fill_pixels(screen, pos, *p, n)) return false;
                ++p;
                pos += n;
            } else {
                size_t n = static_cast<size_t>(-size);
                if (draw && !copy_pixels(screen, pos, p, n, end)) return false;
                if (bytes_left(p, end) < n) return false;
                p += n;
                pos += n;
            }
        }
    }
    return true;
}

static bool decode_copy_chunk(uint8_t* screen, const uint8_t* data, const uint8_t* end, uint16_t first,
                              uint16_t last)
{
    if (!clamp_window(first, last)) return true;
    size_t offset = size_t{first} * SCREEN_WIDTH;
    size_t n = size_t(last - first + 1) * SCREEN_WIDTH;
    size_t available = bytes_left(data, end);
    if (available <= offset) return false;
    return copy_pixels(screen, offset, data + offset, n, end);
}
