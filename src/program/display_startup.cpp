#include "program/display_startup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "platform/machine.h"
#include "text_input/font.h"
#include "text_input/input.h"

namespace {

// The pointer as drawn, top row first: a figure with a cap whose arm points to the right; the
// hand ends at column 37 of row 9. '.' is transparent, the letters are interface colours.
constexpr const char* POINTER_ART[POINTER_HEIGHT] = {
    "............BKB.......................", "........KBBBBBBBBBB...................",
    ".......KBBBBKBBBBBBB..................", "......KKKKBBBBBKBBBBB.................",
    "......EKKKKBKBBBKBBBDDDDDDD...........", "......EKKKKKKKBKBKBDKKKKKKKDD.........",
    ".....EEEKKKKBKKBDDDKKKKKKKKKKD........", ".....EEEKKKKKDDKKKKKKEKKEKKKKD........",
    ".....EEEKDDDEKKEKKEKEKKEKKKEK..F......", ".....EEEEEEEEEEEEEEEEEEEEEE....FFFFFFF",
    ".....GGFFGGAHHFFGAHHFFF.......FFGFF...", ".....GGGFFAHAIHFAHAIHFF......FFFFGF...",
    ".....GGGFFAHHIHFAHHIHFF....FFFFGFF....", ".....GGGFFAAHHAFAAHHAFFFFFFFFGG.......",
    "......GGFFFAAAGFFAAAFFFFFFFGG.........", "......GGFFFFFGFFFFFFFFGFGGG...........",
    "......GGFFFIFFGGFFIFFFGG..............", ".......GGFFFIFFFFIFFF.................",
    "........GGFFFIIIIFFF..................", ".........GGFFFFFFFFGF.................",
    ".........GFGGFFFFGGFF.................", ".........GFFF....GFFF.................",
    ".........GFFF....GFFF.................", ".......AAAAAA....AAAAA................",
    ".......KKAAKK....KKAAK................", ".......KKAAKK....KKAAK................",
    ".......KKJAKK....KKAJJA...............", "....AAJJAAJAA....AAJAJKKA.............",
    "..KKKJAAJKKAA....AKKJAAJKKKA..........", ".AAAJAAKKAKAA....AKAKKJAAJJAA.........",
    "AAAAAJJAKAKKA....KKAKAJJJAAAA.........", "AAAAAAAAKKAK......AKKAAAAAAAA.........",
};

constexpr uint8_t pointer_index(char c) {
    switch (c) {
    case 'A': return 228;
    case 'B': return 230;
    case 'D': return 231;
    case 'E': return 232;
    case 'F': return 233;
    case 'G': return 234;
    case 'H': return 235;
    case 'I': return 236;
    case 'J': return 237;
    case 'K': return 238;
    default: return 0;
    }
}

struct RunCount {
    int runs = 0;
    int pixels = 0;
};

constexpr RunCount count_runs() {
    RunCount count;
    for (int r = 0; r < POINTER_HEIGHT; ++r) {
        for (int c = 0; c < POINTER_WIDTH; ++c) {
            if (!pointer_index(POINTER_ART[r][c])) continue;
            ++count.pixels;
            if (c == 0 || !pointer_index(POINTER_ART[r][c - 1])) ++count.runs;
        }
    }
    return count;
}

constexpr RunCount POINTER_COUNT = count_runs();
static_assert(POINTER_COUNT.runs == POINTER_RUN_COUNT);
constexpr int POINTER_IMAGE_BYTES = POINTER_COUNT.runs * 4 + POINTER_COUNT.pixels;

// Runs of a skip and a count (16 bits each, little-endian) and the pixels; each skip counts
// screen bytes from the pixel after the previous run (rows are 320 bytes apart).
constexpr std::array<uint8_t, POINTER_IMAGE_BYTES> encode_pointer() {
    std::array<uint8_t, POINTER_IMAGE_BYTES> bytes{};
    int out = 0;
    int pen = 0;  // screen offset after the previous run
    for (int r = 0; r < POINTER_HEIGHT; ++r) {
        int c = 0;
        while (c < POINTER_WIDTH) {
            if (!pointer_index(POINTER_ART[r][c])) {
                ++c;
                continue;
            }
            int start = c;
            while (c < POINTER_WIDTH && pointer_index(POINTER_ART[r][c])) ++c;
            int skip = r * SCREEN_WIDTH + start - pen;
            int count = c - start;
            bytes[out++] = static_cast<uint8_t>(skip & 0xFF);
            bytes[out++] = static_cast<uint8_t>(skip >> 8);
            bytes[out++] = static_cast<uint8_t>(count & 0xFF);
            bytes[out++] = static_cast<uint8_t>(count >> 8);
            for (int k = start; k < c; ++k) bytes[out++] = pointer_index(POINTER_ART[r][k]);
            pen = r * SCREEN_WIDTH + c;
        }
    }
    return bytes;
}

constexpr auto POINTER_BYTES = encode_pointer();

constexpr int16_t POINTER_START_X = 160, POINTER_START_Y = 100;

// The screen under the pointer and where it was drawn.
uint8_t pointer_background[POINTER_WIDTH * POINTER_HEIGHT];
int16_t pointer_saved_x = 0, pointer_saved_y = 0;
uint8_t pointer_drawn = 0;
int16_t pointer_toggle = 1;

// A run of the picture: where it lies from the picture's top-left pixel and where its pixels
// are in POINTER_BYTES. Each run lies within one row.
struct PointerRun {
    int row, column, count, first_byte;
};

constexpr uint16_t run_field(int at) {
    return static_cast<uint16_t>(POINTER_BYTES[at] | (POINTER_BYTES[at + 1] << 8));
}

constexpr std::array<PointerRun, POINTER_RUN_COUNT> decode_pointer_runs() {
    std::array<PointerRun, POINTER_RUN_COUNT> runs{};
    int pen = 0;  // offset from the picture's top-left pixel
    int at = 0;
    for (PointerRun& run : runs) {
        pen += run_field(at);
        run.count = run_field(at + 2);
        run.row = pen / SCREEN_WIDTH;
        run.column = pen % SCREEN_WIDTH;
        run.first_byte = at + 4;
        at += 4 + run.count;
        pen += run.count;
    }
    return runs;
}

constexpr auto POINTER_RUNS = decode_pointer_runs();

// The part of `count` pixels from column x of screen row `row` that lies on the screen: the
// pixels skipped at the start and the screen offset of the first one kept; false when none
// does. The limits keep the pointer on the screen; a pixel that would fall off it is skipped
// rather than written past video memory.
bool clip_span(int x, int row, int& count, int& skip, int& offset) {
    if (row < 0 || row >= SCREEN_HEIGHT) return false;
    skip = x < 0 ? -x : 0;
    count = std::min(count, SCREEN_WIDTH - x) - skip;
    offset = row * SCREEN_WIDTH + x + skip;
    return count > 0;
}

}  // namespace

const uint8_t* const pointer_image = POINTER_BYTES.data();
const int pointer_image_bytes = POINTER_IMAGE_BYTES;

void draw_pointer(int16_t x, int16_t y) {
    if (pointer_drawn) return;
    pointer_saved_x = x;
    pointer_saved_y = y;
    int top = kit_row(y);
    std::memset(pointer_background, 0, sizeof pointer_background);
    for (int r = 0; r < POINTER_HEIGHT; ++r) {
        int count = POINTER_WIDTH, skip, offset;
        if (clip_span(x, top + r, count, skip, offset))
            std::memcpy(pointer_background + r * POINTER_WIDTH + skip, pc->video + offset,
                        size_t(count));
    }
    for (const PointerRun& run : POINTER_RUNS) {
        int count = run.count, skip, offset;
        if (clip_span(x + run.column, top + run.row, count, skip, offset))
            std::memcpy(pc->video_to_write() + offset, POINTER_BYTES.data() + run.first_byte + skip,
                        size_t(count));
    }
    pointer_drawn = 1;
}

void erase_pointer() {
    if (!pointer_drawn) return;
    int top = kit_row(pointer_saved_y);
    for (int r = 0; r < POINTER_HEIGHT; ++r) {
        int count = POINTER_WIDTH, skip, offset;
        if (clip_span(pointer_saved_x, top + r, count, skip, offset))
            std::memcpy(pc->video_to_write() + offset,
                        pointer_background + r * POINTER_WIDTH + skip, size_t(count));
    }
    pointer_drawn = 0;
}

void reset_pointer_state() {
    pointer_drawn = 0;
    pointer_toggle = 1;
}

void pointer_hook(int16_t x, int16_t y) {
    bool draw = pointer_toggle != 0;
    pointer_toggle = !pointer_toggle;
    if (draw)
        draw_pointer(x, y);
    else
        erase_pointer();
}

void check_video_mode() {
    if (pc->video_mode() == VIDEO_MODE_VGA) return;
    const std::string& why = pc->display_error();
    std::fprintf(stderr, "parlas: %s; set PARLASO_VIDEO=headless to run without a window\n",
                 why.empty() ? "the display cannot be opened" : why.c_str());
    fatal_error(ErrorCode::no_vga);
}

void start_display_and_input() {
    start_clock();
    if (!pc->mouse_installed() || pc->mouse_reset() != -1)
        fatal_error_after_fade(ErrorCode::no_mouse_driver);
    open_graphics();
    check_video_mode();
    set_interface_colours();
    upload_palette();
    show_pcx_file("TITLE.PCX");
    reset_pointer_state();
    pc->set_pointer_hook(pointer_hook);
    pc->set_pointer_limits(POINTER_LIMIT_X1, POINTER_LIMIT_Y1, POINTER_LIMIT_X2, POINTER_LIMIT_Y2);
    pc->set_linear_motion();
    pc->set_pointer_position(POINTER_START_X, POINTER_START_Y);
    font_state.small = load_font("SMALL.PLF");
    font_state.keyboard = load_font("SWKB.PLF");
    font_state.big = load_font("BIG.PLF");
    select_font(font_state.big);
}
