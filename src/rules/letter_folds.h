// SPDX-License-Identifier: GPL-3.0-or-later
// How each language writes its letters plainly: a child without an accent, an umlaut or ß on
// the keyboard types "e" for "é", "ae" or "a" for "ä" and "ss" for "ß". A course that folds
// letters (fold-letters yes in PLOPTS.CFG) accepts such an answer as right; a course that does
// not compares exactly.
//
// The tables, in code page 850:
//   German (DEUTSCH, GERMAN)     ä = a = ae, ö = o = oe, ü = u = ue, ß = ss, é = e;
//                                in capitals ß is written SS
//   French (FRANCAIS, FRENCH)    à â = a, ç = c, é è ê ë = e, î ï = i, ô = o, ù û ü = u, ÿ = y
//   Spanish (ESPANOL, SPANISH)   á = a, é = e, í = i, ó = o, ú ü = u, ñ = n
//   Italian (ITALIANO, ITALIAN)  à = a = a', è é = e = e', ì = i = i', ò = o = o', ù = u = u'
//   Portuguese (PORTUGUES, PORTUGUESE)
//                                á â ã à = a, ç = c, é ê = e, í = i, ó ô õ = o, ú = u
//   Dutch (NEDERLAND, DUTCH)     ë é = e, ï = i
//   Swedish (SVENSKA, SWEDISH)   å = a = aa, ä = a = ae, ö = o = oe, é = e
//   any other language           every accented letter = its plain letter, ß = ss
// Each letter stands in both cases: "Ä" is "A", "AE" or "Ae".
#pragma once

#include <string>
#include <vector>

struct PlainSpelling {
    char letter;        // code page 850
    std::string plain;  // what may be typed for it
};

struct LetterFolds {
    std::vector<PlainSpelling> plain;     // a letter may stand more than once (ä: a, ae)
    std::vector<PlainSpelling> capitals;  // how a letter without a capital is written in capitals
};

// The table of the language with that stem (the other languages' table when none is its own).
const LetterFolds& letter_folds(const std::string& language_stem);

// Whether the texts are equal once each letter may stand for one of its plain spellings, on
// either side (so "è" and "é" are equal too). Letter case counts as it does in exact matching.
bool folded_equal(const char* a, const char* b, const LetterFolds& folds);

// Whether the character (code page 850) is a small letter: a to z, an accented small letter,
// æ, ø or ß.
bool is_small_letter(char c);

// How the language writes the letter among capitals when it has no capital of its own ("SS"
// for ß), or nullptr.
const char* capital_spelling(char letter, const LetterFolds& folds);
