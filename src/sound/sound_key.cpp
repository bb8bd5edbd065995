/*
 * Builds the filing form of a text in one pass, folding each letter by way of Unicode and holding
 * white space back until another character follows it.
 */
#include "sound/sound_key.h"

#include "platform/codepage.h"

#include <cstdint>

namespace {

// The small letter of a Western European capital, as Latin-1 pairs them.
char32_t small_letter(char32_t ch) {
    if (ch >= U'A' && ch <= U'Z') return ch + 32;
    // 0xD7 is the multiplication sign, which has no small form. É, 0xC9, becomes é, 0xE9.
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;
    return ch;
}

}  // namespace

std::string sound_key(const std::string& text) {
    std::string key;
    bool gap = false;
    for (char c : text) {
        uint8_t code = static_cast<uint8_t>(c);
        if (code == ' ' || code == '\t' || code == '\r' || code == '\n') {
            gap = !key.empty();
            continue;
        }
        if (gap) key += ' ';
        gap = false;
        int folded = unicode_to_cp850(small_letter(cp850_to_unicode(code)));
        // A small letter that code page 850 lacks leaves the original byte in place.
        key += static_cast<char>(folded >= 0 ? folded : code);
    }
    return key;
}
