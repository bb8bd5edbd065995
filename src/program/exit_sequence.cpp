/*
 * Ends a run on the screen and then on the text output: the closing animation and the fade come
 * first, then the graphics close and a framed credits box goes to standard output. The box is
 * built once, on first use, in a static table of code page 437 rows. credits_line hands out those
 * rows, and credits_text_utf8 converts them for show_credits, which can also be called alone.
 */
#include "program/exit_sequence.h"

#include "animation/animation.h"
#include "display/kit.h"
#include "display/palette.h"
#include "platform/codepage.h"
#include "platform/machine.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char BOX_VERTICAL = '\xB3';
constexpr char BOX_HORIZONTAL = '\xC4';
constexpr int LABEL_COLUMN = 3;
constexpr int VALUE_COLUMN = 28;

// Rows 3 to 18 of the box: a label at column 3 and its value at column 28; rows 4, 9 and 15
// stay empty inside the frame.
struct CreditRow {
    int row;
    const char* label;
    const char* value;
};

// Rows must stay within 3 to 18, the ones framed before these texts go in. A value has room for 51
// characters (80 - 1 - 28); a label longer than 25 would run into the value beside it.
const CreditRow credit_rows[] = {
    {3, "Program", "Parlaso, version " PARLASO_VERSION},
    {5, "What it is", "A picture-and-word program: children learn the"},
    {6, "", "words of a foreign language by naming the things"},
    {7, "", "they see in painted scenes"},
    {8, "Course", "The picture course that comes with the program"},
    {10, "Authors", "The Parlaso developers"},
    {11, "Pictures", "Drawn for the course and made from freely"},
    {12, "", "licensed emoji; CREDITS.TXT names each source"},
    {13, "Fonts", "Made from freely licensed bitmap fonts"},
    {14, "Licences", "GPL 3 or later; the course CC BY-SA 4.0"},
    {16, "Runs on", "Today's desktops, on a stand-in PC of its own"},
    {17, "", "(in a window, or headless for tests)"},
    {18, "", "Thank you for playing!"},
};

char credit_lines[CREDITS_ROWS][CREDITS_COLUMNS + 1];
bool credit_lines_built = false;

// Cuts the text so that it never reaches the right border, and copies no terminator. The column
// must be at most 79: beyond that the room would wrap to a huge unsigned number.
void put_text(char* line, int column, const char* text) {
    const size_t room = static_cast<size_t>(CREDITS_COLUMNS - 1 - column);
    const size_t length = std::strlen(text);
    std::memcpy(line + column, text, length < room ? length : room);
}

void make_edge(char* line, char left, char right) {
    std::memset(line, BOX_HORIZONTAL, CREDITS_COLUMNS);
    line[0] = left;
    line[CREDITS_COLUMNS - 1] = right;
}

void make_framed(char* line) {
    std::memset(line, ' ', CREDITS_COLUMNS);
    line[0] = BOX_VERTICAL;
    line[CREDITS_COLUMNS - 1] = BOX_VERTICAL;
}

void build_credit_lines() {
    if (credit_lines_built) return;
    make_edge(credit_lines[0], '\xDA', '\xBF');
    make_framed(credit_lines[1]);
    const char* product = "PARLASO";
    // Centred in the 78 columns between the borders: 7 letters start at 1 + 71 / 2 = 36.
    put_text(credit_lines[1], 1 + (78 - static_cast<int>(std::strlen(product))) / 2, product);
    make_edge(credit_lines[2], '\xC3', '\xB4');
    // Framing blanks the whole row, so it has to come before the texts.
    for (int row = 3; row <= 18; ++row) make_framed(credit_lines[row]);
    for (const CreditRow& r : credit_rows) {
        put_text(credit_lines[r.row], LABEL_COLUMN, r.label);
        put_text(credit_lines[r.row], VALUE_COLUMN, r.value);
    }
    make_edge(credit_lines[19], '\xC3', '\xB4');
    make_framed(credit_lines[20]);
    put_text(credit_lines[20], 17, "PARLASO is available in other languages");
    make_edge(credit_lines[21], '\xC0', '\xD9');
    for (auto& line : credit_lines) line[CREDITS_COLUMNS] = '\0';
    credit_lines_built = true;
}

}  // namespace

const char* credits_line(int row) {
    build_credit_lines();
    // A row out of range gives an empty string, not null.
    if (row < 0 || row >= CREDITS_ROWS) return "";
    return credit_lines[row];
}

std::string credits_text_utf8() {
    std::string text;
    for (int row = 0; row < CREDITS_ROWS; ++row) {
        text += cp437_to_utf8(credits_line(row));
        text += '\n';
    }
    return text;
}

void show_credits() {
    // Each row fills the text screen's width; the cursor ends at the start of row 22.
    const std::string text = credits_text_utf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void play_exit_sequence() {
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
    play_crt("CLOSE.CRT");
    // Read after the animation, so that the fade starts from the colours it left on the display.
    read_display_palette();
    set_entry(0, 0, 0, 0);
    fade_out(FADE_STEPS);
    close_graphics();
    show_credits();
}
