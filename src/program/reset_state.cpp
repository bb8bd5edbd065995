// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/reset_state.h"

#include "animation/animation.h"
#include "content/module_loader.h"
#include "display/display_state.h"
#include "frame/frame_state.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "profile/player_file.h"
#include "program/display_startup.h"
#include "scenes/item_question.h"
#include "text_input/keyboard.h"

// Calls each subsystem's own reset in turn, from scene and content state to settings and frame
// state. It keeps no state itself and reports no result; what is put back is decided inside the
// calls.
void reset_program_state() {
    reset_scene_state();
    reset_content_state();
    reset_animation_state();
    reset_text_input_state();
    reset_pointer_state();
    reset_display_state();
    reset_player_state();
    reset_language_data();
    reset_settings();
    reset_frame_state();
}
