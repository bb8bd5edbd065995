// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length encoded images (the PCX scheme) held in memory in pieces of 16000 bytes and
// drawn onto the screen in screen rows (row 0 at the top), and whole PCX pictures shown with a
// fade through black.
#pragma once

#include "formats/pcx.h"

#include <cstdint>
#include <cstdio>

constexpr int IMAGE_PIECE_BYTES = 16000;
constexpr int IMAGE_MAX_PIECES = 10;
constexpr int IMAGE_LINE_BUFFER_BYTES = 368;

struct ImageRecord {
    uint8_t pcx_header[PCX_HEADER_BYTES];  // filled by show_pcx
    int32_t data_size;                     // bytes of encoded data asked for
    int16_t width;                         // pixels per row drawn: clipped at the right screen edge
    int16_t rows;                          // rows drawn: clipped at the bottom screen edge
    int32_t bytes_per_line;                // decoded bytes per row, even
    uint16_t screen_offset;                // row * 320 + column of the top-left pixel
    int16_t piece_count;                   // pieces held
    uint8_t* pieces[IMAGE_MAX_PIECES];     // from the DOS heap
    int16_t piece_bytes[IMAGE_MAX_PIECES];  // bytes actually read into each piece
    int16_t loaded_width;                   // width and rows as clipped when loaded
    int16_t loaded_rows;
};

// Makes the record empty (no pieces). A record must be empty (or released) before
// load_image fills it: load_image starts a new set of pieces without releasing old ones.
void init_image(ImageRecord& record);
// Reads up to data_size bytes of encoded data from the file's current position into new
// pieces, for an image of width x height at screen column x, row y (its top-left pixel).
// Stops quietly when the DOS heap runs out or the file ends. A position off the screen loads
// nothing.
void load_image(ImageRecord& record, FILE* file, int32_t data_size, int32_t bytes_per_line,
                int32_t width, int32_t height, int32_t x, int32_t y);
// Moves the image's top-left pixel to screen column x, row y.
void set_image_position(ImageRecord& record, int32_t x, int32_t y);
// Decodes the pieces onto the screen; opaque false leaves pixels of value 0 out. Takes the
// mouse pointer off first, as the kit's drawing does; pointer_show brings it back.
void draw_image(const ImageRecord& record, bool opaque);
// What draw_image draws, decoded into a screen's worth of bytes (SCREEN_BYTES) of the caller's
// own, without the machine: for a tool that shows a course's pictures elsewhere.
void decode_image(const ImageRecord& record, bool opaque, uint8_t* screen);
// Releases all pieces.
void release_image(ImageRecord& record);

// Reads a PCX picture from the file's current position and shows it at screen (x, y) with a
// fade through black and the picture's palette; closes the file. Shows nothing unless the
// screen is in mode 13h and the picture has 8 bits per pixel in one plane; false only when the
// file is cut short in its header.
bool show_pcx(ImageRecord& record, FILE* file, int32_t x, int32_t y);
// Opens the named file through the resource lookup and shows it at (0, 0); a missing, empty
// or cut file is fatal error 18 after a fade.
void show_pcx_file(const char* name);

// The decoder behind draw_image (display_state.decoder): one line buffer for the whole
// program, since only one image is drawn at a time. A piece is decoded on from where the previous
// one stopped.
enum class DecodeResult { image_complete, need_piece, need_piece_with_count };

struct ImageDecoder {
    uint8_t line[IMAGE_LINE_BUFFER_BYTES];
    int32_t missing;        // bytes still missing in the current row
    int32_t position;       // decoded bytes of the current row so far
    int16_t pending_count;  // count of a run whose value starts the next piece
    int16_t rows_left;
    uint8_t* screen;  // where the rows go
    int32_t offset;   // screen offset of the current row
    int16_t width;
    int32_t bytes_per_line;
    bool transparent;
};

// Decodes one piece of piece_bytes bytes; fresh starts a new image row, otherwise the row
// (and a pending count) of the previous piece goes on.
DecodeResult decode_piece(const uint8_t* piece, int32_t piece_bytes, bool fresh);
