// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing one FLI frame: its chunks are decoded straight from the frame buffer into video
// memory and, for colour chunks, into the DAC (never into the display's palette: callers that
// need the palette to match the screen read the DAC back). Every decoder can be held to a window
// of screen rows; the animation player always passes rows 0 to 199.
//
// The frame buffer comes from a file, so nothing in it is trusted: every decoder is given the
// end of the bytes it may read and stops at the first byte that would be read past it or
// written past the screen, reporting false. What was drawn up to that point stays drawn.
#pragma once

#include "formats/fli.h"
#include "platform/machine.h"

#include <cstddef>
#include <cstdint>

// What chunks are decoded into: a 320 x 200 screen and the colour registers. Colours come as
// whole entries of three 6-bit levels from entry `index` on; past entry 255 they go on at 0,
// as the DAC's own index does.
struct ChunkTarget {
    uint8_t* screen;
    void (*write_colours)(void* context, int index, const uint8_t* levels, size_t bytes);
    void* context;
};

// One chunk within its frame's bytes: its type and data. A size that claims more than the
// frame holds is cut to the frame (some writers overstate the last chunk).
struct ChunkSpan {
    uint16_t type;
    const uint8_t* data;
    const uint8_t* end;
};
// False when no whole chunk header stands at chunk or its size is below the header's own
// (such a size cannot lead to the next chunk and ends the frame).
bool find_chunk(const uint8_t* chunk, const uint8_t* buffer_end, ChunkSpan& span);
// Decodes a chunk into rows first to last of the target; a type without a decoder draws
// nothing. False when the chunk ran past its end or drew past the screen; what was drawn up
// to that point stays drawn. Uses nothing but its parameters.
bool decode_chunk_data(const ChunkTarget& target, const ChunkSpan& span, uint16_t first,
                       uint16_t last);

// Where the chunk decoder stands.
struct ChunkCursor {
    // Where render_chunks reads the next chunk header; advanced past every chunk it handles,
    // so after a frame's last chunk it points just behind the chunks.
    const uint8_t* next = nullptr;
    // The row window of the chunks being decoded (screen rows, 0 at the top, both included).
    uint16_t first_row = 0;
    uint16_t last_row = SCREEN_HEIGHT - 1;
};
extern ChunkCursor chunk_cursor;

// Decodes count chunks from chunk_cursor.next into rows first to last. buffer_end is the end of
// the frame's chunk bytes. False when a chunk ran past buffer_end or drew past the screen; the
// chunks after it are then not decoded and chunk_cursor.next is left at the faulty chunk.
bool render_chunks(uint16_t first, uint16_t last, uint16_t count, const uint8_t* buffer_end);
// Decodes the one chunk at chunk_cursor.next within the current window and advances past it.
// Unknown types are skipped by their size. The mouse pointer is off the screen meanwhile.
bool decode_chunk(const uint8_t* buffer_end);
