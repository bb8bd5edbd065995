// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/letter_folds.h"

#include <cstring>
#include <initializer_list>

namespace {

// A letter in both of its cases (code page 850) and its plain spellings in small letters.
struct Letter {
    // Both hold the same code when the letter has no capital of its own, as for ß and ÿ.
    char small, capital;
    // The list only refers to an array that lasts as long as the call it is passed in, so
    // make_folds copies each spelling into a string of its own.
    std::initializer_list<const char*> plain;
};

// Raises letters among the first `capitals` characters only, and only a to z: "ae" with 1 gives
// "Ae", and "a'" with 2 gives "A'" because the apostrophe passes through.
std::string capitalised(const std::string& plain, size_t capitals) {
    std::string out = plain;
    for (size_t i = 0; i < out.size() && i < capitals; ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return out;
}

// Every spelling in both cases; a spelling of two letters also with only its first a capital,
// as a word that begins with it is written in mixed case ("Aepfel").
LetterFolds make_folds(std::initializer_list<Letter> letters,
                       std::vector<PlainSpelling> capitals = {}) {
    // The second list is taken over unchanged; folded_equal never reads it, only capital_spelling
    // does.
    LetterFolds folds{{}, std::move(capitals)};
    for (const Letter& l : letters)
        for (const char* p : l.plain) {
            const std::string plain = p;
            // For ä with "a" and "ae" the rows become ä: a, Ä: A, ä: ae, Ä: AE, Ä: Ae. For ß both
            // cases share one code, so "ss", "SS" and "Ss" all stand under it.
            folds.plain.push_back({l.small, plain});
            folds.plain.push_back({l.capital, capitalised(plain, plain.size())});
            // A single letter is skipped because its row would repeat the one above. A spelling
            // such as "a'" does give the same row twice, which costs a second try but changes no
            // result.
            if (plain.size() > 1) folds.plain.push_back({l.capital, capitalised(plain, 1)});
        }
    return folds;
}

// ß has no capital in code page 850; it is written SS among capitals.
constexpr char SHARP_S = '\xE1';

// The table is built on the first call and kept until the program ends, so references to it, and
// the text pointers capital_spelling takes from it, stay valid. The other languages' tables are
// kept the same way.
const LetterFolds& german() {
    static const LetterFolds folds = make_folds({{'\x84', '\x8E', {"a", "ae"}},
                                                 {'\x94', '\x99', {"o", "oe"}},
                                                 {'\x81', '\x9A', {"u", "ue"}},
                                                 {SHARP_S, SHARP_S, {"ss"}},
                                                 {'\x82', '\x90', {"e"}}},
                                                {{SHARP_S, "SS"}});
    return folds;
}

// ÿ stands for its own capital, so both "y" and "Y" are accepted for it. It has no entry among the
// capitals, and capital_spelling gives nullptr for it.
const LetterFolds& french() {
    static const LetterFolds folds = make_folds({{'\x85', '\xB7', {"a"}},
                                                 {'\x83', '\xB6', {"a"}},
                                                 {'\x87', '\x80', {"c"}},
                                                 {'\x82', '\x90', {"e"}},
                                                 {'\x8A', '\xD4', {"e"}},
                                                 {'\x88', '\xD2', {"e"}},
                                                 {'\x89', '\xD3', {"e"}},
                                                 {'\x8C', '\xD7', {"i"}},
                                                 {'\x8B', '\xD8', {"i"}},
                                                 {'\x93', '\xE2', {"o"}},
                                                 {'\x97', '\xEB', {"u"}},
                                                 {'\x96', '\xEA', {"u"}},
                                                 {'\x81', '\x9A', {"u"}},
                                                 {'\x98', '\x98', {"y"}}});
    return folds;
}

// ú and ü share the spelling "u", so an answer with one in place of the other is also equal.
const LetterFolds& spanish() {
    static const LetterFolds folds = make_folds({{'\xA0', '\xB5', {"a"}},
                                                 {'\x82', '\x90', {"e"}},
                                                 {'\xA1', '\xD6', {"i"}},
                                                 {'\xA2', '\xE0', {"o"}},
                                                 {'\xA3', '\xE9', {"u"}},
                                                 {'\x81', '\x9A', {"u"}},
                                                 {'\xA4', '\xA5', {"n"}}});
    return folds;
}

// Italian without accents is often written with an apostrophe after the vowel ("citta'").
const LetterFolds& italian() {
    // The bare vowel is tried first. For "città" against "citta'" it leaves the apostrophe over
    // and fails, and then "a'" matches to the end.
    static const LetterFolds folds = make_folds({{'\x85', '\xB7', {"a", "a'"}},
                                                 {'\x8A', '\xD4', {"e", "e'"}},
                                                 {'\x82', '\x90', {"e", "e'"}},
                                                 {'\x8D', '\xDE', {"i", "i'"}},
                                                 {'\x95', '\xE3', {"o", "o'"}},
                                                 {'\x97', '\xEB', {"u", "u'"}}});
    return folds;
}

// Four accented forms of a share one plain letter, so folded_equal takes any of them for any other
// in the same case.
const LetterFolds& portuguese() {
    static const LetterFolds folds = make_folds({{'\xA0', '\xB5', {"a"}},
                                                 {'\x83', '\xB6', {"a"}},
                                                 {'\xC6', '\xC7', {"a"}},
                                                 {'\x85', '\xB7', {"a"}},
                                                 {'\x87', '\x80', {"c"}},
                                                 {'\x82', '\x90', {"e"}},
                                                 {'\x88', '\xD2', {"e"}},
                                                 {'\xA1', '\xD6', {"i"}},
                                                 {'\xA2', '\xE0', {"o"}},
                                                 {'\x93', '\xE2', {"o"}},
                                                 {'\xE4', '\xE5', {"o"}},
                                                 {'\xA3', '\xE9', {"u"}}});
    return folds;
}

// An accented letter without a row, here or in another table, matches only itself.
const LetterFolds& dutch() {
    static const LetterFolds folds =
        make_folds({{'\x89', '\xD3', {"e"}}, {'\x8B', '\xD8', {"i"}}, {'\x82', '\x90', {"e"}}});
    return folds;
}

// å and ä both have "a", which makes them equal to each other as well, while "aa" is accepted only
// for å and "ae" only for ä.
const LetterFolds& swedish() {
    static const LetterFolds folds = make_folds({{'\x86', '\x8F', {"a", "aa"}},
                                                 {'\x84', '\x8E', {"a", "ae"}},
                                                 {'\x94', '\x99', {"o", "oe"}},
                                                 {'\x82', '\x90', {"e"}}});
    return folds;
}

// Umlauts fold to the single vowel here and not to "ae", "oe" or "ue", unlike in the German table.
// æ and ø have no row, although is_small_letter knows them.
const LetterFolds& any_language() {
    static const LetterFolds folds =
        make_folds({{'\x85', '\xB7', {"a"}},   {'\xA0', '\xB5', {"a"}}, {'\x83', '\xB6', {"a"}},
                    {'\x84', '\x8E', {"a"}},   {'\xC6', '\xC7', {"a"}}, {'\x86', '\x8F', {"a"}},
                    {'\x87', '\x80', {"c"}},   {'\x8A', '\xD4', {"e"}}, {'\x82', '\x90', {"e"}},
                    {'\x88', '\xD2', {"e"}},   {'\x89', '\xD3', {"e"}}, {'\x8D', '\xDE', {"i"}},
                    {'\xA1', '\xD6', {"i"}},   {'\x8C', '\xD7', {"i"}}, {'\x8B', '\xD8', {"i"}},
                    {'\xA4', '\xA5', {"n"}},   {'\x95', '\xE3', {"o"}}, {'\xA2', '\xE0', {"o"}},
                    {'\x93', '\xE2', {"o"}},   {'\x94', '\x99', {"o"}}, {'\xE4', '\xE5', {"o"}},
                    {'\x97', '\xEB', {"u"}},   {'\xA3', '\xE9', {"u"}}, {'\x96', '\xEA', {"u"}},
                    {'\x81', '\x9A', {"u"}},   {'\xEC', '\xED', {"y"}}, {'\x98', '\x98', {"y"}},
                    {SHARP_S, SHARP_S, {"ss"}}},
                   {{SHARP_S, "SS"}});
    return folds;
}

// strncmp stops at the end of a shorter text, so nothing is read beyond it and a spelling that
// runs past the end is no match.
bool starts_with(const char* text, const std::string& start) {
    return std::strncmp(text, start.c_str(), start.size()) == 0;
}

// The spellings of `letter`, each tried by `next` until one leads to a match.
template <typename Next>
bool any_spelling(char letter, const LetterFolds& folds, Next next) {
    // `next` compares the whole rest of both texts, not just this spelling. When the rest fails,
    // the loop goes on to the letter's next spelling, which is how a wrong first choice is taken
    // back.
    for (const PlainSpelling& s : folds.plain)
        if (s.letter == letter && next(s.plain)) return true;
    return false;
}

}  // namespace

// Stems are compared exactly, in capitals; a stem in small letters gets the general table.
const LetterFolds& letter_folds(const std::string& language_stem) {
    if (language_stem == "DEUTSCH" || language_stem == "GERMAN") return german();
    if (language_stem == "FRANCAIS" || language_stem == "FRENCH") return french();
    if (language_stem == "ESPANOL" || language_stem == "SPANISH") return spanish();
    if (language_stem == "ITALIANO" || language_stem == "ITALIAN") return italian();
    if (language_stem == "PORTUGUES" || language_stem == "PORTUGUESE") return portuguese();
    if (language_stem == "NEDERLAND" || language_stem == "DUTCH") return dutch();
    if (language_stem == "SVENSKA" || language_stem == "SWEDISH") return swedish();
    return any_language();
}

bool folded_equal(const char* a, const char* b, const LetterFolds& folds) {
    // Both texts must end together. No spelling in the tables is empty, so a letter left over on
    // one side can never be matched by nothing on the other.
    if (*a == '\0' || *b == '\0') return *a == *b;
    // Equal letters are tried first, but a failure later on still falls through to the spellings.
    // "Käse" against "Kaese": K matches, ä as "a" leaves "se" against "ese" and fails, then ä as
    // "ae" leaves "se" against "se" and succeeds.
    if (*a == *b && folded_equal(a + 1, b + 1, folds)) return true;
    // A letter of one side typed plainly on the other, or both letters with one plain spelling.
    return any_spelling(*a, folds,
                        [&](const std::string& p) {
                            // The start is checked before the step, so b + p.size() is at most the
                            // end of b.
                            return starts_with(b, p) && folded_equal(a + 1, b + p.size(), folds);
                        }) ||
           any_spelling(*b, folds,
                        [&](const std::string& p) {
                            return starts_with(a, p) && folded_equal(a + p.size(), b + 1, folds);
                        }) ||
           any_spelling(*a, folds, [&](const std::string& p) {
               // Neither text holds the plain spelling here, so each moves on by one letter: è and
               // é meet in "e", but É and è do not, since "E" and "e" differ.
               return any_spelling(*b, folds, [&](const std::string& q) {
                   return p == q && folded_equal(a + 1, b + 1, folds);
               });
           });
}

bool is_small_letter(char c) {
    // This list serves all languages and does not depend on the fold tables, so a letter added to
    // a table must be added here too if it is to count as small.
    static const std::string accented =
        "\x85\xA0\x83\x84\xC6\x86\x87\x8A\x82\x88\x89\x8D\xA1\x8C\x8B\xA4\x95\xA2\x93\x94\xE4\x97"
        "\xA3\x96\x81\xEC\x98\x91\x9B\xE1";
    return (c >= 'a' && c <= 'z') || (c != '\0' && accented.find(c) != std::string::npos);
}

const char* capital_spelling(char letter, const LetterFolds& folds) {
    // The pointer leads into the table's own string and is good only as long as `folds` is.
    // nullptr is the usual answer for a letter with no entry, so callers have to check for it.
    for (const PlainSpelling& s : folds.capitals)
        if (s.letter == letter) return s.plain.c_str();
    return nullptr;
}
