// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/course_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Works out course and screen rules from its arguments alone: letter case, accepted characters,
// the keyboard grid, the text an answer strip takes, progress counts and label boxes. The only
// data kept here are two constant name tables. answer_characters_taken measures a whole text by
// asking entry_takes_more before each character, with the start and limit from the two answer
// functions, and joined_elision leaves the choice of article to is_elided_article.
const char module_names[MODULE_COUNT][MODULE_NAME_BYTES] = {
    "HOUSE",   "CITY",    "COUNTRY", "MODULE1", "MODULE2",
    "MODULE3", "MODULE4", "MODULE5", "MODULE6", "MODULE7",
};

const char* const family_animations[FAMILY_ANIMATION_COUNT] = {
    "1DAD.CRT",    "2ADDMUM.CRT", "3ADDBOY.CRT", "4ADDGIRL.CRT",
    "5ADDDOG.CRT", "6ADDCAT.CRT", "7ADDPT3.CRT", "8TAKEPIC.CRT",
};

char language_upper(char c, const char* lower_letters, const char* upper_letters) {
    // strchr also finds the terminating zero, so '\0' would otherwise count as the place after the
    // last small letter.
    if (c == '\0') return c;
    const char* found = std::strchr(lower_letters, c);
    if (!found) return c;
    size_t position = static_cast<size_t>(found - lower_letters);
    // A letter beyond the end of the upper-case word has no upper-case form of its own.
    if (position >= std::strlen(upper_letters)) return c;
    return upper_letters[position];
}

std::string language_upper(std::string text, const std::string& lower_letters,
                           const std::string& upper_letters) {
    for (char& c : text) c = language_upper(c, lower_letters.c_str(), upper_letters.c_str());
    return text;
}

bool can_be_typed(uint8_t character, const std::string& lower_letters,
                  const std::string& upper_letters, const std::string& extra_keys) {
    if (character == 0) return false;
    const char c = static_cast<char>(character);
    return lower_letters.find(c) != std::string::npos ||
           upper_letters.find(c) != std::string::npos || extra_keys.find(c) != std::string::npos;
}

int keyboard_cells(int letters, bool mixed, bool tab) {
    // The 8 is four fixed keys of two cells: 26 letters in mixed case with tab need 8 + 2 + 26 + 2
    // = 38.
    return 8 + (mixed ? 2 : 0) + letters + (tab ? 2 : 0);
}

KeyboardGrid choose_keyboard_grid(int cells) {
    for (int columns = 6;; ++columns) {
        // For 38 cells, 6 columns give 7 rows, which is not fewer than the columns; 7 columns give
        // 6 rows and 42 - 38 = 4 spare, which passes.
        int rows = cells / columns + 1;
        int spare = rows * columns - cells;
        if (spare >= 3 && columns - spare >= 2 && rows < columns)
            return KeyboardGrid{rows, columns, spare};
    }
}

bool entry_takes_more(int length, int max_length, int caret_end, int right_limit) {
    return length < max_length - 1 && caret_end <= right_limit;
}

int answer_entry_x(int prompt_width) {
    return prompt_width + 1;
}

int answer_right_limit(int caret_width) {
    return 319 - caret_width;
}

size_t answer_characters_taken(const std::string& text, int prompt_width, int caret_width,
                               const std::array<int, 256>& widths) {
    int x = answer_entry_x(prompt_width);
    size_t taken = 0;
    // Room is tested before a character is added, so its own width is not looked at. With a prompt
    // of 100 and caret and letters 8 wide, x starts at 101 and 26 characters fit.
    while (taken < text.size() &&
           entry_takes_more(static_cast<int>(taken), ANSWER_BYTES, x + caret_width,
                            answer_right_limit(caret_width)))
        x += widths[static_cast<uint8_t>(text[taken++])];
    return taken;
}

uint8_t progress_after_run(uint8_t byte, bool all_right) {
    // Stopping at 127 keeps the increment from carrying into the done bit.
    if ((byte & PROGRESS_COUNT_MASK) < PROGRESS_COUNT_MAX) ++byte;
    return all_right ? uint8_t(byte | PROGRESS_DONE) : uint8_t(byte & ~PROGRESS_DONE);
}

int32_t add_saturating(int32_t total, int32_t more) {
    // The sum is made in 64 bits so that it cannot overflow before it is capped.
    const int64_t sum = static_cast<int64_t>(total) + std::max<int32_t>(more, 0);
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

LabelBox map_label_box(int x, int y, int text_width, int mark_width, int line_height) {
    return LabelBox{x - 2, y - line_height, x + text_width + mark_width, y};
}

bool is_elided_article(const std::string& word) {
    return !word.empty() && word.back() == '\'';
}

std::string joined_elision(const std::string& answer) {
    const size_t end = answer.find(' ');
    if (end == std::string::npos || !is_elided_article(answer.substr(0, end))) return answer;
    const size_t next = answer.find_first_not_of(' ', end);
    // An article with nothing but spaces after it has no word to join and stays as it is.
    if (next == std::string::npos) return answer;
    return answer.substr(0, end) + answer.substr(next);
}
