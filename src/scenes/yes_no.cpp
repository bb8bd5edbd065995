/*
 * Asks one question on a blacked-out screen and waits until the language's yes or no letter
 * arrives, from the real keyboard or from one drawn on the screen. The question is drawn and its
 * speech started while the palette is faded, so the text appears whole with the fade-in. Both the
 * letters and the answer are turned into capitals before they are compared.
 */
#include "scenes/yes_no.h"

#include <cstdio>
#include <cstring>

#include "display/palette.h"
#include "frame/language_data.h"
#include "platform/machine.h"
#include "rules/course_rules.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"

namespace {

constexpr int16_t QUESTION_Y = 95;
// An extended key counts as a space: never an answer.
constexpr int EXTENDED_KEY_AS = ' ';

int next_answer_key(OnScreenKeyboard* keyboard) {
    // A waiting real key goes first; the drawn keyboard is polled only when there is none.
    if (key_waiting()) {
        int code = read_key();
        // A zero announces an extended key whose second code follows. It is read away here, or the
        // next call would take it for a typed letter.
        if (code == 0) {
            read_key();
            code = EXTENDED_KEY_AS;
        }
        return code;
    }
    return poll_keyboard(keyboard);
}

}  // namespace

int16_t ask_yes_no() {
    fade_out(FADE_STEPS);
    flush_keys();
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);

    char yes = to_language_upper(language_data.messages[MESSAGE_YES][0]);
    char no = to_language_upper(language_data.messages[MESSAGE_NO][0]);
    char question[50];
    std::snprintf(question, sizeof question, "%s (%c/%c) ?",
                  language_data.messages[MESSAGE_LEAVE_QUESTION],
                  language_data.messages[MESSAGE_YES][0], language_data.messages[MESSAGE_NO][0]);
    // A question 119 pixels wide starts at column (319 - 119) / 2 = 100.
    draw_text(static_cast<int16_t>((319 - text_width(question)) / 2), QUESTION_Y, COLOUR_RED,
              question);
    speak_lines({language_data.messages[MESSAGE_LEAVE_QUESTION],
                 language_data.messages[MESSAGE_YES], language_data.messages[MESSAGE_NO]});
    fade_in(FADE_STEPS);

    KeyboardHolder holder{make_keyboard(yes_no_keyboard, KEYBOARD_X, KEYBOARD_Y)};
    pointer_enable();
    pointer_show();
    char answer;
    do {
        answer = to_language_upper(static_cast<char>(next_answer_key(holder.keyboard)));
    } while (answer != yes && answer != no);
    pointer_disable();
    set_entry(0, 0, 0, 0);
    fade_out(FADE_STEPS);
    destroy_keyboard(holder.keyboard);
    holder.keyboard = nullptr;
    return answer == yes ? 1 : 0;
}
