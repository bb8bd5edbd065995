#include "animation/chunks.h"

#include "platform/machine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

const uint8_t* chunk_pointer = nullptr;
uint16_t first_row = 0;
uint16_t last_row = SCREEN_HEIGHT - 1;

static uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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

// A chunk whose size claims more than the buffer holds is decoded from what the buffer holds
// (some writers overstate the last chunk); only a read or write out of bounds is a fault.
// A size below the header's own cannot lead to the next chunk and ends the frame.
bool decode_chunk(const uint8_t* buffer_end)
{
    if (bytes_left(chunk_pointer, buffer_end) < CHUNK_HEADER_BYTES) return false;
    uint16_t size = read_u16(chunk_pointer);  // the low 16 bits of the 32-bit size
    uint16_t type = read_u16(chunk_pointer + 4);
    if (size < CHUNK_HEADER_BYTES) return false;
    const uint8_t* data = chunk_pointer + CHUNK_HEADER_BYTES;
    const uint8_t* end = chunk_pointer + std::min<size_t>(size, bytes_left(chunk_pointer, buffer_end));

    pc->pointer_disable();
    bool sound = true;
    switch (type) {
    case CHUNK_COLOUR: sound = decode_colour_chunk(data, end); break;
    case CHUNK_DELTA: sound = decode_delta_chunk(data, end, first_row, last_row); break;
    case CHUNK_BLACK: decode_black_chunk(first_row, last_row); break;
    case CHUNK_BYTE_RUN: sound = decode_byte_run_chunk(data, end, first_row, last_row); break;
    case CHUNK_COPY: sound = decode_copy_chunk(data, end, first_row, last_row); break;
    default: break;  // a type without a decoder draws nothing
    }
    chunk_pointer = end;
    pc->pointer_enable();
    pc->pointer_show();
    return sound;
}

// Colours go to the DAC only; the index wraps after entry 255 as the DAC's own does.
bool decode_colour_chunk(const uint8_t* p, const uint8_t* end)
{
    if (bytes_left(p, end) < 2) return false;
    unsigned packets = read_u16(p);
    p += 2;
    unsigned index = 0;
    for (; packets > 0; --packets) {
        if (bytes_left(p, end) < 2) return false;
        index += p[0];
        size_t count = p[1] ? p[1] : 256;
        p += 2;
        size_t whole = std::min(count, bytes_left(p, end) / 3);
        if (whole > 0) pc->dac_write(static_cast<int>(index & 0xFF), p, whole * 3);
        p += whole * 3;
        index += static_cast<unsigned>(whole);
        if (whole < count) return false;
    }
    return true;
}

bool decode_delta_chunk(const uint8_t* p, const uint8_t* end, uint16_t first, uint16_t last)
{
    if (bytes_left(p, end) < 4) return false;
    size_t line = size_t{read_u16(p)} * SCREEN_WIDTH;
    unsigned lines = read_u16(p + 2);
    p += 4;
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    // Held locally: pixel stores could otherwise alias `pc` and force it to be reloaded.
    uint8_t* const screen = pc->video;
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

void decode_black_chunk(uint16_t first, uint16_t last)
{
    if (!clamp_window(first, last)) return;
    std::memset(pc->video + size_t{first} * SCREEN_WIDTH, 0,
                size_t(last - first + 1) * SCREEN_WIDTH);
}

// The packet count of each line is used as it stands: exactly that many packets are read,
// whether or not they fill the line.
bool decode_byte_run_chunk(const uint8_t* p, const uint8_t* end, uint16_t first, uint16_t last)
{
    const size_t window_top = size_t{first} * SCREEN_WIDTH;
    const size_t window_bottom = size_t{last} * SCREEN_WIDTH;
    uint8_t* const screen = pc->video;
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

bool decode_copy_chunk(const uint8_t* data, const uint8_t* end, uint16_t first, uint16_t last)
{
    if (!clamp_window(first, last)) return true;
    size_t offset = size_t{first} * SCREEN_WIDTH;
    size_t n = size_t(last - first + 1) * SCREEN_WIDTH;
    size_t available = bytes_left(data, end);
    if (available <= offset) return false;
    return copy_pixels(pc->video, offset, data + offset, n, end);
}
