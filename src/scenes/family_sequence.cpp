/*
 * Plays a fixed script of eight animations, with captions after the first seven, and asks the
 * player for two names on the way. FamilySequenceNode::run leads from the opening title to a last
 * wait for a click, while the helpers draw, speak and time the captions. Each name goes straight
 * into the player's record and is saved before the next animation. At the end the content state's
 * current node is moved on, which is how the sequence hands over control.
 */
#include "animation/animation.h"
#include "content/nodes.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "platform/machine.h"
#include "profile/player_file.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"

#include <cstring>

namespace {

constexpr int NAME_BUFFER_BYTES = 40;
constexpr int16_t CAPTION_FILLER = 27;  // the empty line of groups shorter than four

// Four caption lines at the left edge, lh + 1 apart, over the last frame of the animation.
void show_captions(int first, int second, int third, int fourth) {
    set_interface_colours();
    upload_palette();
    const int16_t lh = line_height();
    // The first line is the highest, as y grows upward: with a line height of 10 the four stand at
    // 80, 69, 58 and 47.
    draw_text(0, 80, COLOUR_RED, language_data.messages[first]);
    draw_text(0, static_cast<int16_t>(79 - lh), COLOUR_RED, language_data.messages[second]);
    draw_text(0, static_cast<int16_t>(78 - 2 * lh), COLOUR_RED, language_data.messages[third]);
    draw_text(0, static_cast<int16_t>(77 - 3 * lh), COLOUR_RED, language_data.messages[fourth]);
    pointer_show();
    speak_lines({language_data.messages[first], language_data.messages[second],
                 language_data.messages[third], language_data.messages[fourth]});
}

// A child who cannot read yet hears the captions: with the voice on they stay until it has
// said them, and never less than the time they always had.
void wait_for_captions(int32_t hundredths) {
    // The full time passes first; the loop then lengthens it only while sound is still playing.
    wait_hundredths(hundredths);
    while (pc->sound_playing()) wait_hundredths(1);
}

SavedArea* save_or_fail(const Box& box) {
    SavedArea* area = save_area(box);
    // Running out of memory is treated as fatal here, so callers use the area without a check.
    if (area == nullptr) fatal_error_after_fade(ErrorCode::out_of_memory);
    return area;
}

Box caption_area() {
    // The lower edge lies 2 below the fourth caption's place, so the box must change along with
    // the spacing in show_captions.
    return Box{0, static_cast<int16_t>(75 - 3 * line_height()), 319, 100};
}

// Asks for a name until one is given; Esc or an empty Enter starts the entry again.
void enter_family_name(char* field) {
    const Box name_area = {0, 0, 250, static_cast<int16_t>(line_height() + 10)};
    char buffer[NAME_BUFFER_BYTES] = "";
    for (;;) {
        // Saved anew on each round, because both ways out of a round restore the area.
        SavedArea* area = save_or_fail(name_area);
        const int16_t ending = edit_text(buffer, NAME_BUFFER_BYTES, 0, 5, COLOUR_RED, 300);
        if (ending == KEY_ESCAPE || buffer[0] == '\0') {
            restore_area(area);
            // Esc can leave typed text in the buffer; without this the next round would begin with
            // it.
            buffer[0] = '\0';
            continue;
        }
        // Clearing the whole field removes the rest of a longer earlier name and leaves a zero
        // after the at most PLAYER_NAME_SIZE - 1 bytes copied.
        std::memset(field, 0, PLAYER_NAME_SIZE);
        std::memcpy(field, buffer, strnlen(buffer, PLAYER_NAME_SIZE - 1));
        restore_area(area);
        pointer_show();
        return;
    }
}

// The first group of captions, then, after a pause, the second in its place.
void show_two_groups(const int (&a)[4], const int (&b)[4], int16_t hundredths) {
    // Saved before the first group is drawn, so that restoring it gives the second a picture
    // without captions. The second group is left standing.
    SavedArea* area = save_or_fail(caption_area());
    show_captions(a[0], a[1], a[2], a[3]);
    wait_for_captions(hundredths);
    restore_area(area);
    show_captions(b[0], b[1], b[2], b[3]);
    wait_for_captions(hundredths);
}

void show_opening_title() {
    fade_out(FADE_STEPS);
    set_interface_colours();
    // The screen is cleared and the title drawn between the fades, so neither is seen happening.
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
    const int16_t lh = line_height();
    // Centred on 320 columns: a title 200 pixels wide starts at 60.
    draw_text(static_cast<int16_t>((320 - text_width(language_data.messages[3])) / 2), 120,
              COLOUR_WHITE, language_data.messages[3]);
    draw_text(static_cast<int16_t>((320 - text_width(language_data.messages[4])) / 2),
              static_cast<int16_t>(116 - lh), COLOUR_WHITE, language_data.messages[4]);
    pointer_show();
    speak_lines({language_data.messages[3], language_data.messages[4]});
    fade_in(FADE_STEPS);
    wait_for_captions(250);
    fade_out(FADE_STEPS);
}

}  // namespace

void FamilySequenceNode::run() {
    show_opening_title();
    play_crt(family_animations[0]);
    read_display_palette();
    show_captions(5, 6, 7, 8);
    wait_for_captions(400);

    play_crt(family_animations[1]);
    show_captions(9, 10, 11, 12);
    wait_for_captions(400);

    allow_key(0);
    allow_key(KEY_ESCAPE);
    play_crt(family_animations[2]);
    show_captions(13, 14, 15, 16);
    enter_family_name(player_state.record.boy_name);
    save_player_progress();

    play_crt(family_animations[3]);
    show_captions(17, 18, 19, 20);
    enter_family_name(player_state.record.girl_name);
    save_player_progress();

    play_crt(family_animations[4]);
    // Message 27 is the filler itself, so the second group shows two captions and two empty lines.
    show_two_groups({21, 22, 23, 24}, {25, 26, 27, CAPTION_FILLER}, 400);
    play_crt(family_animations[5]);
    show_two_groups({28, 29, 30, 31}, {32, 33, CAPTION_FILLER, CAPTION_FILLER}, 400);
    play_crt(family_animations[6]);
    show_two_groups({34, 35, CAPTION_FILLER, CAPTION_FILLER}, {36, 37, 38, CAPTION_FILLER}, 250);

    play_crt(family_animations[7]);
    set_interface_colours();
    upload_palette();
    wait_for_click(5, 180);
    // The first child comes next; a node without children goes back to its parent.
    content_state.current_node = child_count != 0 ? children[0] : parent;
}
