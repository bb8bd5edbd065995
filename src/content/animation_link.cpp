// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/animation.h"
#include "content/nodes.h"
#include "display/display_state.h"
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "platform/machine.h"

#include <cstring>
#include <string>

static void clear_screen() {
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
}

// The file is opened before the fade but a failure is reported only once the screen is black, as
// fatal_error_after_fade needs; the null test comes first so that start_animation never gets a
// null animation.
void AnimationLinkNode::run() {
    std::string file_name = std::string(name) + ".NFL";
    Animation* animation = open_animation(file_name.c_str(), STANDARD_LEAD);
    AnimationCloser closer{animation, 1};
    fade_out(FADE_STEPS);
    clear_screen();
    if (!animation || !start_animation(animation))
        fatal_error_after_fade(ErrorCode::animation_missing, file_name, animation_problem);
    play_animation(animation);

    // Whatever colours the animation left behind, the next scene starts from black.
    read_display_palette();
    // Colour chunks change only the DAC, so the palette is read back before this second fade.
    display_state.palette.faded = 0;
    fade_out(FADE_STEPS);
    clear_screen();
    content_state.current_node = child_count != 0 ? children[0] : parent;
}
