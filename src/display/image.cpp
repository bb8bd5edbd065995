// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/image.h"

#include "display/display_state.h"
#include "frame/fatal_error.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstring>

// Choices where the encoded data is not what a well-made picture holds:
// - A run longer than the bytes still missing in a row is cut at the row's end; the rest of
//   the run is dropped (the next row starts with the next byte of data).
// - Rows longer than the line buffer (bytes per line above 368) are decoded in full, but only
//   their first 368 bytes are kept; the pixels drawn (at most 320 a row) all lie among them.
// - Only whole rows reach the screen. Data that ends inside a row (a short file, a piece the
//   heap could not hold) leaves that row and those below it as the screen had them.
// - Only bytes actually read from the file are decoded: the last piece is decoded up to the
//   bytes read into it, never through the unused rest of its 16000 bytes.
// - A picture is never drawn wider than its decoded rows (bytes per line), so bytes of the line
//   buffer that the current row did not fill are never shown.
// - A position with a negative x or y is refused like one past the screen's edge;
//   set_image_position re-clips the load-time width and rows to the new place.

namespace {

bool position_on_screen(int32_t x, int32_t y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

// Width and rows that fit the screen from (x, y), never beyond the decoded row.
void clip_to_position(ImageRecord& record, int32_t x, int32_t y) {
    int32_t width = std::min<int32_t>(record.loaded_width, SCREEN_WIDTH - x);
    width = std::min<int32_t>(width, record.bytes_per_line);
    record.width = static_cast<int16_t>(std::max<int32_t>(width, 0));
    int32_t rows = std::min<int32_t>(record.loaded_rows, SCREEN_HEIGHT - y);
    record.rows = static_cast<int16_t>(std::max<int32_t>(rows, 0));
    record.screen_offset = static_cast<uint16_t>(y * SCREEN_WIDTH + x);
}

void start_line(ImageDecoder& d) {
    d.missing = d.bytes_per_line;
    d.position = 0;
}

void write_run(ImageDecoder& d, int count, uint8_t value) {
    count = std::min<int32_t>(count, d.missing);
    int32_t stored_end = std::min<int32_t>(d.position + count, IMAGE_LINE_BUFFER_BYTES);
    if (d.position < stored_end)
        std::memset(d.line + d.position, value, static_cast<size_t>(stored_end - d.position));
    d.position += count;
    d.missing -= count;
}

// Copies a completed row to the screen; true when it was the last row to draw.
bool finish_row(ImageDecoder& d) {
    uint8_t* screen = d.screen + d.offset;
    if (d.transparent) {
        for (int i = 0; i < d.width; ++i)
            if (d.line[i] != 0) screen[i] = d.line[i];
    } else {
        std::memcpy(screen, d.line, static_cast<size_t>(d.width));
    }
    d.offset += SCREEN_WIDTH;
    --d.rows_left;
    return d.rows_left <= 0;
}

// The longest run a count byte gives, and the block its run is written in: a run is stored
// in whole blocks, the bytes after it in the line buffer being overwritten by the next runs of
// the row or lying past its end (never shown).
constexpr int32_t LONGEST_RUN = 0x3F;
constexpr int32_t RUN_BLOCK = 16;
constexpr int32_t RUN_SPAN = (LONGEST_RUN + RUN_BLOCK) / RUN_BLOCK * RUN_BLOCK;

// Decodes the runs of the current row that lie wholly in the piece and in the line buffer,
// with the fewest tests; returns the index of the first byte it left for the careful loop.
int32_t decode_runs_inside(ImageDecoder& d, const uint8_t* piece, int32_t i, int32_t piece_bytes) {
    while (d.missing > 0 && i + 1 < piece_bytes &&
           d.position + RUN_SPAN <= IMAGE_LINE_BUFFER_BYTES) {
        uint8_t byte = piece[i];
        if (byte < 0xC0) {
            d.line[d.position++] = byte;
            --d.missing;
            ++i;
        } else {
            int32_t count = std::min<int32_t>(byte & 0x3F, d.missing);
            for (int32_t k = 0; k < count; k += RUN_BLOCK)
                std::memset(d.line + d.position + k, piece[i + 1], RUN_BLOCK);
            d.position += count;
            d.missing -= count;
            i += 2;
        }
    }
    return i;
}

}  // namespace

DecodeResult decode_piece(const uint8_t* piece, int32_t piece_bytes, bool fresh) {
    ImageDecoder& d = display_state.decoder;
    int32_t i = 0;
    if (fresh) {
        start_line(d);
        d.pending_count = -1;
    }
    for (;;) {
        if (d.pending_count < 0) {
            i = decode_runs_inside(d, piece, i, piece_bytes);
            if (d.missing == 0) {
                if (finish_row(d)) return DecodeResult::image_complete;
                start_line(d);
                continue;
            }
        }
        int count;
        uint8_t value;
        if (d.pending_count >= 0 && i < piece_bytes) {
            count = d.pending_count;
            d.pending_count = -1;
            value = piece[i++];
        } else {
            if (i >= piece_bytes) return DecodeResult::need_piece;
            uint8_t byte = piece[i++];
            if ((byte & PCX_RUN_FLAG) != PCX_RUN_FLAG) {
                count = 1;
                value = byte;
            } else {
                count = byte & PCX_RUN_COUNT;
                if (i >= piece_bytes) {
                    d.pending_count = static_cast<int16_t>(count);
                    return DecodeResult::need_piece_with_count;
                }
                value = piece[i++];
            }
        }
        write_run(d, count, value);
        if (d.missing == 0) {
            if (finish_row(d)) return DecodeResult::image_complete;
            start_line(d);
        }
    }
}

void init_image(ImageRecord& record) {
    std::memset(&record, 0, sizeof record);
}

void load_image(ImageRecord& record, FILE* file, int32_t data_size, int32_t bytes_per_line,
                int32_t width, int32_t height, int32_t x, int32_t y) {
    record.piece_count = 0;
    record.data_size = data_size;
    if (bytes_per_line % 2 != 0) ++bytes_per_line;
    record.bytes_per_line = bytes_per_line;
    record.width = record.rows = 0;
    record.loaded_width = record.loaded_rows = 0;
    record.screen_offset = 0;
    if (!position_on_screen(x, y)) return;
    record.loaded_width = static_cast<int16_t>(std::clamp<int32_t>(width, 0, SCREEN_WIDTH - x));
    record.loaded_rows = static_cast<int16_t>(std::clamp<int32_t>(height, 0, SCREEN_HEIGHT - y));
    clip_to_position(record, x, y);

    int32_t remaining = data_size;
    while (remaining > 0 && record.piece_count < IMAGE_MAX_PIECES) {
        auto* piece = static_cast<uint8_t*>(heap_alloc(IMAGE_PIECE_BYTES));
        if (!piece) return;
        size_t wanted = static_cast<size_t>(std::min<int32_t>(remaining, IMAGE_PIECE_BYTES));
        size_t got = std::fread(piece, 1, wanted, file);
        if (got == 0) {
            heap_free(piece);
            return;
        }
        record.pieces[record.piece_count] = piece;
        record.piece_bytes[record.piece_count] = static_cast<int16_t>(got);
        ++record.piece_count;
        remaining -= static_cast<int32_t>(got);
        if (got < wanted) return;  // the file has ended
    }
}

void set_image_position(ImageRecord& record, int32_t x, int32_t y) {
    if (!position_on_screen(x, y)) {
        record.width = record.rows = 0;
        record.screen_offset = 0;
        return;
    }
    clip_to_position(record, x, y);
}

namespace {
bool has_rows(const ImageRecord& record) {
    return record.piece_count > 0 && record.width > 0 && record.rows > 0 &&
           record.bytes_per_line > 0;
}
}  // namespace

void draw_image(const ImageRecord& record, bool opaque) {
    if (!has_rows(record)) return;
    // The pointer comes off first so that its saved background stays true to the screen;
    // the caller brings it back with pointer_show, as after any drawing.
    pc->pointer_disable();
    decode_image(record, opaque, pc->video_to_write());
    pc->pointer_enable();
}

void decode_image(const ImageRecord& record, bool opaque, uint8_t* screen) {
    if (!has_rows(record)) return;
    ImageDecoder& d = display_state.decoder;
    d.screen = screen;
    d.transparent = !opaque;
    d.width = record.width;
    d.rows_left = record.rows;
    d.bytes_per_line = record.bytes_per_line;
    d.offset = record.screen_offset;
    for (int p = 0; p < record.piece_count; ++p) {
        DecodeResult result = decode_piece(record.pieces[p], record.piece_bytes[p], p == 0);
        if (result == DecodeResult::image_complete) break;
    }
}

void release_image(ImageRecord& record) {
    for (int p = 0; p < record.piece_count; ++p) {
        heap_free(record.pieces[p]);
        record.pieces[p] = nullptr;
    }
    record.piece_count = 0;
}

bool show_pcx(ImageRecord& record, FILE* file, int32_t x, int32_t y) {
    if (std::fread(record.pcx_header, 1, PCX_HEADER_BYTES, file) != PCX_HEADER_BYTES) {
        std::fclose(file);
        return false;
    }
    const uint8_t* header = record.pcx_header;
    long start = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long length = std::ftell(file);
    std::fseek(file, start, SEEK_SET);
    const PcxHeader fields = decode_pcx_header(header);
    int bits = fields.bits_per_pixel;
    long data_size = length - PCX_HEADER_BYTES - (bits == 8 ? PCX_PALETTE_BLOCK_BYTES : 0);
    if (pc->video_mode() != VIDEO_MODE_VGA || bits != 8 || fields.planes != 1) {
        std::fclose(file);  // a picture of another kind is passed over, as no picture
        return true;
    }
    load_image(record, file, static_cast<int32_t>(std::max<long>(data_size, 0)),
               fields.bytes_per_line, fields.x_max + 1, fields.y_max + 1, x, y);

    uint8_t block[PCX_PALETTE_BLOCK_BYTES] = {};
    if (length < PCX_PALETTE_BLOCK_BYTES ||
        std::fseek(file, length - PCX_PALETTE_BLOCK_BYTES, SEEK_SET) != 0 ||
        std::fread(block, 1, sizeof block, file) != sizeof block)
        block[0] = 0;  // no palette block: the colours stay as they are
    fade_out(FADE_STEPS);
    if (block[0] == PCX_PALETTE_MARKER)
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            set_entry(i, block[3 * i + 1] / 4, block[3 * i + 2] / 4, block[3 * i + 3] / 4);
    draw_image(record, true);
    fade_in(FADE_STEPS);
    std::fclose(file);
    return true;
}

void show_pcx_file(const char* name) {
    FILE* file = open_resource_file(name, 0);
    if (!file) fatal_error_after_fade(ErrorCode::pcx_picture, name, cannot_open_problem);
    ImageRecord record;
    init_image(record);
    bool shown = show_pcx(record, file, 0, 0);
    release_image(record);
    if (!shown)
        fatal_error_after_fade(ErrorCode::pcx_picture, name,
                               "it is cut short or not a picture of 8 bits in one plane");
}
