// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/save_notice.h"

#include "display/display_state.h"
#include "display/palette.h"
#include "frame/language_data.h"
#include "platform/machine.h"
#include "text_input/font.h"
#include "text_input/input.h"

#include <cstring>

namespace {

const std::vector<std::string> ENGLISH_LINES = {"Your progress could not be saved.",
                                                "Please ask a grown-up to check it."};
constexpr int16_t FIRST_LINE_Y = 120;
constexpr int16_t CLICK_X = 138;
constexpr int16_t CLICK_Y = 40;

// The screen, the display's colours and the program's palette, put back afterwards.
struct KeptScreen {
    // The members fill in declaration order: a copy of the screen bytes, then the program's
    // palette; the constructor body reads the display's own colours last. The two sets of colours
    // are kept apart because they can differ, and put_back restores each from its own copy.
    std::vector<uint8_t> video{pc->video, pc->video + SCREEN_BYTES};
    uint8_t shown[PALETTE_BYTES];
    Palette palette = display_state.palette;
    KeptScreen() { pc->dac_read(0, shown, sizeof shown); }
    void put_back() {
        std::memcpy(pc->video_to_write(), video.data(), SCREEN_BYTES);
        display_state.palette = palette;
        pc->dac_write(0, shown, sizeof shown);
    }
};

// Centres each line: a text 101 wide starts at x = (319 - 101) / 2 = 109. After each line y drops
// by the line height plus 4, so the first line has the largest y.
void draw_lines(const std::vector<std::string>& lines) {
    int16_t y = FIRST_LINE_Y;
    for (const std::string& line : lines) {
        draw_text(static_cast<int16_t>((319 - text_width(line.c_str())) / 2), y, COLOUR_WHITE,
                  line.c_str());
        y = static_cast<int16_t>(y - line_height() - 4);
    }
}

}  // namespace

std::vector<std::string> save_notice_lines() {
    return language_data.course_options.save_failed_lines.empty()
               ? ENGLISH_LINES
               : language_data.course_options.save_failed_lines;
}

void show_save_notice() {
    if (pc == nullptr || pc->video_mode() != VIDEO_MODE_VGA) return;
    const std::vector<std::string> lines = save_notice_lines();
    std::string said;
    for (const std::string& line : lines) said += (said.empty() ? "" : " ") + line;
    pc->notify_player(said);
    // Taken before the screen and the palette are cleared; any later, and put_back would bring
    // back the black notice screen.
    KeptScreen kept;
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
    std::memset(display_state.palette.colours, 0, PALETTE_BYTES);
    set_interface_colours();
    draw_lines(lines);
    upload_palette();
    wait_for_click(CLICK_X, CLICK_Y);
    kept.put_back();
}
