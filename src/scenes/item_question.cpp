// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenes/item_question.h"

#include "content/nodes.h"
#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/language_data.h"
#include "platform/machine.h"
#include "profile/answer_journal.h"
#include "profile/player_file.h"
#include "rules/course_rules.h"
#include "scenes/pic_file.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"

#include <cstdio>
#include <cstring>
#include <string>

SceneState scene_state;

void reset_scene_state() {
    scene_state = SceneState{};
}

namespace {

// The first text of the item asked last, with its article.
const char* asked_answer = nullptr;

constexpr int FIRST_WORD_BYTES = 20;
constexpr Box feedback_box = {0, 0, 319, 29};
constexpr Box answer_heading_box = {0, 0, 319, 30};

// The divisors of the two tones of the buzz: 405 Hz, then an octave below, 202.6 Hz.
constexpr uint16_t BUZZ_HIGH_DIVISOR = 0x0B80;
constexpr uint16_t BUZZ_LOW_DIVISOR = 0x1700;

// Turns the speaker off however the buzz ends (also when the run ends in the middle of it).
struct SpeakerGuard {
    SpeakerGuard() = default;
    ~SpeakerGuard() { pc->speaker_off(); }
    SpeakerGuard(const SpeakerGuard&) = delete;
    SpeakerGuard& operator=(const SpeakerGuard&) = delete;
};

int16_t strip_text_y() {
    return static_cast<int16_t>((30 - line_height()) / 2);
}

void draw_centred_in_strip(const char* text, uint8_t colour) {
    draw_text(static_cast<int16_t>((319 - text_width(text)) / 2), strip_text_y(), colour, text);
}

// The first blank-delimited word of a text, at most 19 characters.
void first_word_of(const char* text, char* word) {
    word[0] = '\0';
    std::sscanf(text, "%19s", word);
}

}  // namespace

// The lead words are tried from the last entry to the first.
char* take_article(char* expected, std::string& prompt) {
    char word[FIRST_WORD_BYTES];
    first_word_of(expected, word);
    for (int k = language_data.lead_word_count - 1; k >= 0; --k) {
        if (k >= static_cast<int>(std::size(language_data.lead_words))) continue;
        if (!texts_match(word, language_data.lead_words[k])) continue;
        prompt += word;
        // An elided article joins its word, as it is written: "C'EST L'ARBRE". An empty
        // answer meets an empty lead word of a blank line of the list.
        const size_t word_length = std::strlen(word);
        if (!is_elided_article(word)) prompt += ' ';
        // Past the article and the character after it, but never past the text's own end.
        const size_t skip = word_length + 1;
        const size_t length = std::strlen(expected);
        return expected + (skip < length ? skip : length);
    }
    return expected;
}

// So that "banana " is "banana".
std::string tidied(const char* text) {
    std::string out;
    for (const char* in = text; *in; ++in) {
        if (*in == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += *in;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool answer_matches(char* answer, char* accepted) {
    // First as they stand, which in upper-case mode also leaves both in capitals.
    if (texts_match(answer, accepted)) return true;
    std::string typed = tidied(answer), wanted = tidied(accepted);
    return texts_match(typed.data(), wanted.data()) != 0;
}

bool is_pl(const char* answer) {
    const std::string a = tidied(answer);
    return a.size() == 2 && (a[0] == 'p' || a[0] == 'P') && (a[1] == 'l' || a[1] == 'L');
}

namespace {

// Typing "pl" gives the answer away: it is shown in the strip and counts as right.
void give_answer_away(char* answer, int16_t y) {
    std::snprintf(answer, ANSWER_BYTES, "%s", scene_state.expected_answer);
    fill_box(COLOUR_DARK_GREY, feedback_box);
    draw_text(1, y, COLOUR_RED, scene_state.expected_answer);
    pointer_show();
    wait_hundredths(100);
}

}  // namespace

// The expected answer (past its article), then strings 1 to 5.
int16_t judge(char* answer) {
    if (texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_GIRL_TOKEN]) &&
        answer_matches(answer, player_state.record.girl_name))
        return ASK_RIGHT;
    if (texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_BOY_TOKEN]) &&
        answer_matches(answer, player_state.record.boy_name))
        return ASK_RIGHT;
    char* text = scene_state.expected_answer;
    for (int i = 0; i < ITEM_STRING_COUNT; ++i) {
        if (answer_matches(answer, text)) return ASK_RIGHT;
        text += std::strlen(text) + 1;
    }
    return ASK_WRONG;
}

bool folded_answer_right(char* answer) {
    char* text = scene_state.expected_answer;
    for (int i = 0; i < ITEM_STRING_COUNT; ++i) {
        if (answers_match(answer, text)) return true;
        text += std::strlen(text) + 1;
    }
    return false;
}

int16_t ask_item(SceneNode* node, int16_t item_index, int16_t try_number) {
    std::string prompt = language_data.prompt_words[0];
    prompt += ' ';
    char* strings = node->items + (node->item_strings(item_index) - node->items);
    scene_state.expected_answer = take_article(strings, prompt);
    // The boy's and the girl's names are not in the language's sound bank.
    const bool family_name =
        texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_GIRL_TOKEN]) ||
        texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_BOY_TOKEN]);
    asked_answer = family_name ? nullptr : strings;

    const int16_t y = strip_text_y();
    draw_text(1, y, COLOUR_GREEN, prompt.c_str());
    const int16_t x = static_cast<int16_t>(answer_entry_x(text_width(prompt.c_str())));
    pointer_show();

    char answer[ANSWER_BYTES] = "";
    allow_key(0);
    allow_key(KEY_ESCAPE);
    allow_key(KEY_SPACE);
    allow_key(KEY_TAB);
    const int16_t right_limit = static_cast<int16_t>(answer_right_limit(text_width(ENTRY_CARET)));
    int16_t ending;
    do {
        ending = edit_text(answer, ANSWER_BYTES, x, y, COLOUR_RED, right_limit);
        if (tidied(answer).empty()) answer[0] = '\0';  // spaces alone are as empty as none
    } while (answer[0] == '\0' && ending != KEY_ESCAPE && ending != KEY_TAB);
    if (ending == KEY_ESCAPE) return ASK_ESCAPE;
    if (ending == KEY_TAB) return ASK_TAB;

    char typed[ANSWER_BYTES];
    std::memcpy(typed, answer, sizeof typed);
    const bool given_away = is_pl(answer);
    if (given_away) give_answer_away(answer, y);
    int16_t result = judge(answer);
    // The picture comes back at once and the item's own spelling is what is said.
    if (result == ASK_WRONG && folded_answer_right(answer)) result = ASK_RIGHT;
    note_answer(*node, item_index, try_number, typed,
                given_away            ? AnswerOutcome::shown
                : result == ASK_RIGHT ? AnswerOutcome::right
                                      : AnswerOutcome::wrong);
    if (result == ASK_WRONG && try_number == 0) show_wrong_try(answer);
    return result;
}

void show_wrong_try(const char* answer) {
    buzz();
    const int16_t y = strip_text_y();
    fill_box(COLOUR_DARK_GREY, feedback_box);
    draw_centred_in_strip(language_data.messages[MESSAGE_WRONG], COLOUR_YELLOW);
    pointer_show();
    speak(language_data.messages[MESSAGE_WRONG]);
    wait_hundredths(200);

    fill_box(COLOUR_DARK_GREY, feedback_box);
    const std::string joined =
        std::string(language_data.messages[MESSAGE_YOU_TYPED]) + " " + answer;
    const int16_t x = static_cast<int16_t>((319 - text_width(joined.c_str())) / 2);
    draw_text(x, y, COLOUR_YELLOW, language_data.messages[MESSAGE_YOU_TYPED]);
    draw_text(static_cast<int16_t>(x + text_width(language_data.messages[MESSAGE_YOU_TYPED]) +
                                   text_width(" ")),
              y, COLOUR_RED, answer);
    pointer_show();
    wait_hundredths(250);

    fill_box(COLOUR_DARK_GREY, feedback_box);
    draw_centred_in_strip(language_data.messages[MESSAGE_TRY_AGAIN], COLOUR_YELLOW);
    pointer_show();
    speak(language_data.messages[MESSAGE_TRY_AGAIN]);
    wait_hundredths(80);
    fill_box(COLOUR_DARK_GREY, feedback_box);
    pointer_show();
}

namespace {

// What the correction writes out: the word past its article, or, when the course asks for it,
// the answer with the article the prompt showed ("DIE KAROTTE", "L'ORANGE").
std::string corrected_answer() {
    const bool article_shown =
        asked_answer != nullptr && asked_answer != scene_state.expected_answer;
    if (!language_data.course_options.correction_article || !article_shown)
        return scene_state.expected_answer;
    return joined_elision(tidied(asked_answer));
}

}  // namespace

void speak_answer() {
    if (asked_answer != nullptr) speak(asked_answer);
}

void show_answer(ImageRecord* image, const PicRecordHeader& header) {
    if (scene_state.expected_answer == nullptr) return;
    if (texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_GIRL_TOKEN]))
        scene_state.expected_answer = player_state.record.girl_name;
    if (texts_match(scene_state.expected_answer, language_data.messages[MESSAGE_BOY_TOKEN]))
        scene_state.expected_answer = player_state.record.boy_name;

    fill_box(COLOUR_DARK_GREY, answer_heading_box);
    draw_centred_in_strip(language_data.messages[MESSAGE_RIGHT_ANSWER_IS], COLOUR_GREEN);
    Icon* cross = make_cross_icon();
    set_icon_position(cross, 290, 0);
    show_icon(cross);
    pointer_show();
    buzz();
    speak(language_data.messages[MESSAGE_RIGHT_ANSWER_IS]);
    wait_hundredths(100);
    destroy_icon(cross);

    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
    const int16_t lh = line_height();
    const int s = lh + header.height + 5;
    if (image != nullptr) {
        const int row = (199 - s) / 2;
        set_image_position(*image, (319 - header.width) / 2, row < 0 ? 0 : row);
        draw_image(*image, pic_opaque(header));
    }
    pointer_show();
    wait_hundredths(100);

    const std::string shown = corrected_answer();
    const int16_t y = static_cast<int16_t>(100 - s / 2);
    const int16_t x0 = static_cast<int16_t>((319 - text_width(shown.c_str())) / 2);
    int16_t x = x0;
    speak_answer();
    for (const char c : shown) {
        x = draw_char(x, y, COLOUR_RED, static_cast<uint8_t>(c));
        pointer_show();
        wait_hundredths(80);
    }
    draw_text(x0, y, 0, shown.c_str());
    pointer_show();
    wait_hundredths(50);
    draw_text(x0, y, COLOUR_RED, shown.c_str());
    pointer_show();
    wait_hundredths(200);
    wait_for_click(5, 180);
}

void buzz() {
    SpeakerGuard guard;
    pc->speaker_on(BUZZ_HIGH_DIVISOR);
    wait_hundredths(25);
    pc->speaker_on(BUZZ_LOW_DIVISOR);
    wait_hundredths(25);
}
