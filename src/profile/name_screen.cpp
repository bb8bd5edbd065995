/*
 * Shows the name picture, has the player type two texts in turn and stores them in capitals in the
 * player record. An ending of 0 from the editor leads on to the next step; any other ending
 * restores the picture and starts again from the first text. The loop is therefore left only when
 * both texts have been given, and the record is not touched before that.
 */
#include "profile/name_screen.h"

#include "display/image.h"
#include "display/palette.h"
#include "frame/language_data.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "profile/player_file.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"

#include <cstring>

namespace {

constexpr int TEXT_BYTES = 40;
constexpr int16_t TEXT_X = 35;
constexpr int16_t TEXT_RIGHT_LIMIT = 285;

// Enter on an empty text keeps the caret where it is.
int16_t edit_until_given(char* text, int16_t y) {
    int16_t ending;
    do ending = edit_text(text, TEXT_BYTES, TEXT_X, y, COLOUR_GREEN, TEXT_RIGHT_LIMIT);
    while (ending == 0 && text[0] == '\0');
    return ending;
}

void store_upper(char* field, const char* text) {
    // Clearing the whole field removes the rest of a longer earlier name. The loop stops one byte
    // short of PLAYER_NAME_SIZE, so the last byte stays zero and a longer text is cut.
    std::memset(field, 0, PLAYER_NAME_SIZE);
    for (int i = 0; i < PLAYER_NAME_SIZE - 1 && text[i] != '\0'; ++i)
        field[i] = to_language_upper(text[i]);
}

// Releases the screen copy however the screen ends.
struct HeapBlock {
    uint8_t* bytes;
    ~HeapBlock() { heap_free(bytes); }
};

}  // namespace

void enter_player_name() {
    show_pcx_file("PLNAME.PCX");
    set_interface_colours();
    upload_palette();
    HeapBlock copy{static_cast<uint8_t*>(heap_alloc(SCREEN_BYTES))};
    // Copied before any prompt is drawn, so that putting it back wipes both prompts and typed
    // text.
    if (copy.bytes != nullptr) std::memcpy(copy.bytes, pc->video, SCREEN_BYTES);
    allow_key(0);
    allow_key(KEY_ESCAPE);

    char first[TEXT_BYTES];
    char second[TEXT_BYTES];
    for (;;) {
        draw_text(TEXT_X, 106, COLOUR_RED, language_data.messages[0]);
        draw_text(TEXT_X, 86, COLOUR_RED, language_data.messages[1]);
        pointer_show();
        speak_lines({language_data.messages[0], language_data.messages[1]});
        first[0] = second[0] = '\0';
        int16_t ending = edit_until_given(first, 46);
        if (ending == 0) {
            draw_text(TEXT_X, 66, COLOUR_YELLOW, language_data.messages[2]);
            pointer_show();
            speak(language_data.messages[2]);
            ending = edit_until_given(second, 26);
        }
        if (ending == 0) break;
        if (copy.bytes != nullptr) std::memcpy(pc->video_to_write(), copy.bytes, SCREEN_BYTES);
    }
    allow_key(0);
    store_upper(player_state.record.first_name, first);
    store_upper(player_state.record.second_name, second);
}
