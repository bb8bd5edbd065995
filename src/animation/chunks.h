// Drawing one FLI frame: its chunks are decoded straight from the frame buffer into video
// memory and, for colour chunks, into the DAC (never into working_palette: callers that need
// the palette to match the screen read the DAC back). Every decoder can be held to a window
// of screen rows; the animation player always passes rows 0 to 199.
//
// The frame buffer comes from a file, so nothing in it is trusted: every decoder is given the
// end of the bytes it may read and stops at the first byte that would be read past it or
// written past the screen, reporting false. What was drawn up to that point stays drawn.
#pragma once

#include <cstdint>

enum ChunkType : uint16_t {
    CHUNK_COLOUR = 11,
    CHUNK_DELTA = 12,
    CHUNK_BLACK = 13,
    CHUNK_BYTE_RUN = 15,
    CHUNK_COPY = 16,
};
constexpr int CHUNK_HEADER_BYTES = 6;
constexpr int BYTE_RUN_LINES = 200;

// Where render_chunks reads the next chunk header; advanced past every chunk it handles, so
// after a frame's last chunk it points just behind the chunks.
extern const uint8_t* chunk_pointer;
// The row window of the chunks being decoded (screen rows, 0 at the top, both included).
extern uint16_t first_row;
extern uint16_t last_row;

// Decodes count chunks from chunk_pointer into rows first to last. buffer_end is the end of
// the frame's chunk bytes. False when a chunk ran past buffer_end or drew past the screen; the
// chunks after it are then not decoded and chunk_pointer is left at the faulty chunk.
bool render_chunks(uint16_t first, uint16_t last, uint16_t count, const uint8_t* buffer_end);
// Decodes the one chunk at chunk_pointer within the current window and advances past it.
// Unknown types are skipped by their size. The mouse pointer is off the screen meanwhile.
bool decode_chunk(const uint8_t* buffer_end);

// The decoders; data is the chunk's data (after the 6-byte header), end the end of the chunk.
bool decode_colour_chunk(const uint8_t* data, const uint8_t* end);
bool decode_delta_chunk(const uint8_t* data, const uint8_t* end, uint16_t first, uint16_t last);
void decode_black_chunk(uint16_t first, uint16_t last);
bool decode_byte_run_chunk(const uint8_t* data, const uint8_t* end, uint16_t first, uint16_t last);
bool decode_copy_chunk(const uint8_t* data, const uint8_t* end, uint16_t first, uint16_t last);
