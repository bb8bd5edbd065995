// Checking a run's screenshots: the pixels each should show, against the PNG the run wrote.
#include "play/course_walker.h"

#include "content/completion_mark.h"
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/palette.h"
#include "formats/course_config.h"
#include "formats/file_closer.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "platform/headless_machine.h"
#include "platform/screenshot.h"
#include "program/display_startup.h"
#include "scenes/item_panel.h"
#include "scenes/item_question.h"
#include "scenes/navigation.h"
#include "scenes/pic_file.h"
#include "text_input/font.h"
#include "text_input/keyboard.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <queue>
#include <set>
#include <sstream>

namespace {

using Rgb = std::array<uint8_t, 3>;

// An interface colour as a screenshot of the course shows it.
Rgb interface_rgb(const ShotCheck& check, int entry) {
    const std::array<uint8_t, 3> c = interface_levels(check.options, entry);
    return {dac_level_to_rgb(c[0]), dac_level_to_rgb(c[1]), dac_level_to_rgb(c[2])};
}

// Kit rows count upward from 0 at the bottom of the screen, so the last kit row is the top line of
// the image.
constexpr int LAST_COLUMN = SCREEN_WIDTH - 1, TOP_KIT_ROW = SCREEN_HEIGHT - 1;

// The screenshot as rows of three-byte pixels, top line first. at_kit turns the row round and
// checks no bounds, so callers must keep x within 0 to LAST_COLUMN and y within 0 to TOP_KIT_ROW.
struct Screen {
    std::vector<uint8_t> rgb;
    Rgb at_kit(int x, int y) const {
        size_t i =
            (static_cast<size_t>(TOP_KIT_ROW - y) * SCREEN_WIDTH + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The pointer's position is its top left corner: it covers POINTER_WIDTH columns to the right and
// POINTER_HEIGHT rows downward, towards smaller kit y. Both boxes include their edges, so sharing
// a single pixel counts as overlap.
bool box_under_pointer(const ShotCheck& c, int x1, int y1, int x2, int y2) {
    return x1 <= c.pointer_x + POINTER_WIDTH - 1 && x2 >= c.pointer_x && y1 <= c.pointer_y &&
           y2 >= c.pointer_y - (POINTER_HEIGHT - 1);
}

bool under_pointer(const ShotCheck& c, int x, int y) {
    return box_under_pointer(c, x, y, x, y);
}

// Whether a pixel of the colour lies in the kit box, leaving out what the pointer covers.
bool colour_in_box(const Screen& s, const ShotCheck& c, Rgb colour, int x1, int y1, int x2,
                   int y2) {
    // The box is clipped to the screen because at_kit checks nothing. A box wholly off the screen,
    // or one with its ends reversed, has no pixels and gives false.
    for (int y = std::max(y1, 0); y <= std::min(y2, TOP_KIT_ROW); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, LAST_COLUMN); ++x)
            if (!under_pointer(c, x, y) && s.at_kit(x, y) == colour) return true;
    return false;
}

// Each label's text, on its black box from kit (x, y - h) upward, with its completion mark or
// without.
std::string wrong_map(const Screen& s, const ShotCheck& check) {
    const Rgb white = interface_rgb(check, COLOUR_WHITE),
              mark_colour = interface_rgb(check, completion_mark_colour(check.options));
    std::string why;
    for (const ShotCheck::Label& l : check.labels) {
        int y1 = l.y - check.line_height, y2 = l.y;
        // A label that is covered, or whose box the pointer touches, is skipped altogether,
        // because missing white pixels there would prove nothing.
        if (l.covered || box_under_pointer(check, l.x, y1, l.x + l.width, y2)) continue;
        // A label of zero width has no text to draw, so no white is asked for; its mark is still
        // checked.
        if (l.width > 0 && !colour_in_box(s, check, white, l.x, y1, l.x + l.width - 1, y2))
            why += "the label \"" + l.text + "\" is not drawn; ";
        // The mark is looked for directly right of the text, in at least one column even when
        // mark_width is 0. The result must equal l.complete, so a mark on an unfinished scene is
        // as much a fault as a missing one.
        bool mark = colour_in_box(s, check, mark_colour, l.x + l.width, y1,
                                  l.x + l.width + std::max(check.mark_width, 1) - 1, y2);
        if (mark != l.complete)
            why += "the label \"" + l.text + "\" " +
                   (l.complete ? "lacks the completion mark; " : "has a completion mark; ");
    }
    return why;
}

// The title centred on kit row 100, its mark after it or not.
std::string wrong_title(const Screen& s, const ShotCheck& check) {
    const Rgb white = interface_rgb(check, COLOUR_WHITE),
              mark_colour = interface_rgb(check, completion_mark_colour(check.options));
    std::string why;
    int x = (SCREEN_WIDTH - check.title_width) / 2;
    int y2 = 100 + check.title_height - 1;
    // The title's text comes from the first label and serves only for the message.
    std::string title = check.labels.empty() ? "" : check.labels[0].text;
    if (check.title_width > 0 &&
        !colour_in_box(s, check, white, x, 100, x + check.title_width - 1, y2))
        why += "the title \"" + title + "\" is not shown; ";
    // This is the column just after the title, also when the halving above rounds down. On a
    // screen 640 wide, a title 101 wide would start at 269, end at 369 and have its mark from 370.
    int mark_x = (check.title_width + SCREEN_WIDTH) / 2;
    bool mark =
        colour_in_box(s, check, mark_colour, mark_x, 100, mark_x + check.title_mark_width - 1, y2);
    if (mark != check.title_complete)
        why += std::string("the title ") + (check.title_complete ? "lacks" : "has") +
               " the mark \" %\"; ";
    return why;
}

// Whether the kit pixel has the interface colour, or the pointer covers it.
bool shows(const Screen& s, const ShotCheck& check, int x, int y, int colour) {
    return under_pointer(check, x, y) || s.at_kit(x, y) == interface_rgb(check, colour);
}

// The answer strip and the item panel, sized from the first item's image.
std::string wrong_first_item(const Screen& s, const ShotCheck& check) {
    // The pixel at column 2, row 1 stands for the whole strip: dark grey there means that it is
    // drawn.
    std::string why = shows(s, check, 2, 1, COLOUR_DARK_GREY) ? "" : "no answer strip; ";
    const int w = item_panel_width(check.item_width), top = item_panel_kit_top(check.item_height);
    const int edge = item_panel_left(check.item_width);
    // Halfway between the strip's top and the panel's top, so that the samples on the left edge
    // keep clear of the panel's corners and horizontal borders.
    const int middle = (ANSWER_STRIP_TOP + top) / 2;
    // Each sample is taken only when it lies on the screen, since a large image can push the
    // panel's edges beyond it and at_kit must not be asked for such a pixel.
    if (edge >= 0 && !shows(s, check, edge, middle, COLOUR_YELLOW))
        why += "the item panel's left edge is not at column " + std::to_string(edge) + "; ";
    // Three columns inside the yellow edge the panel's grey fill must show. Together the two
    // samples fix where the left side is, and so the width the message names.
    if (edge + 3 <= LAST_COLUMN && !shows(s, check, edge + 3, middle, COLOUR_DARK_GREY))
        why += "the item panel is not " + std::to_string(w) + " wide; ";
    if (top <= TOP_KIT_ROW && !shows(s, check, LAST_COLUMN - 1, top, COLOUR_YELLOW))
        why += "the item panel's top edge is not at kit row " + std::to_string(top) + "; ";
    return why;
}

// The closing message on the strip.
std::string wrong_scene_end(const Screen& s, const ShotCheck& check) {
    std::string why = shows(s, check, 2, 1, COLOUR_DARK_GREY) ? "" : "no message strip; ";
    // Any yellow pixel counts as the message. The search leaves out the strip's outermost rows, so
    // that colour there cannot pass for text.
    if (!colour_in_box(s, check, interface_rgb(check, COLOUR_YELLOW), 0, 2, LAST_COLUMN,
                       ANSWER_STRIP_TOP - 2))
        why += "the closing message is not shown; ";
    return why;
}

}  // namespace

// Reads the screenshot and hands it to the one checker for its kind. The checkers return their
// faults joined by "; ", or nothing when all is well, and the shot's name and description are put
// in front only when there is a fault.
std::string check_shot(const ShotCheck& check, const std::string& png_path) {
    Screen s;
    int width = 0, height = 0;
    // The size must match exactly because at_kit computes its index from SCREEN_WIDTH and
    // SCREEN_HEIGHT. A picture of another size is therefore reported just like a missing one.
    if (!read_rgb_png(png_path, s.rgb, width, height) || width != SCREEN_WIDTH ||
        height != SCREEN_HEIGHT)
        return "no screenshot " + png_path;
    std::string why;
    switch (check.kind) {
    case ShotCheck::map: why = wrong_map(s, check); break;
    case ShotCheck::title: why = wrong_title(s, check); break;
    case ShotCheck::first_item: why = wrong_first_item(s, check); break;
    case ShotCheck::scene_end: why = wrong_scene_end(s, check); break;
    }
    return why.empty() ? "" : check.name + " (" + check.what + "): " + why;
}
