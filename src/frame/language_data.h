// What differs per language: its letters (.LNG) and its interface messages and word lists
// (.PHR), read once at start-up together with PL.CFG. Texts are code page 850 bytes.
#pragma once

#include <cstdint>

#include "formats/course_options.h"
#include "rules/course_rules.h"

// What the language's files say, read at start-up.
struct LanguageState {
    // The language's letters, lower-case and upper-case forms position by position.
    char lower_letters[128] = {};
    char upper_letters[128] = {};
    // Short words the word activity may show instead of asking for them.
    char lead_words[10][10] = {};
    int16_t lead_word_count = 0;  // includes the entry that ended the list
    // Short texts; entry 0 begins the prompt of the word activity.
    char prompt_words[20][10] = {};
    int16_t prompt_word_count = 0;  // includes the entry that ended the list
    // Interface messages by fixed entry number (0, 1, 2: the name screen).
    char messages[60][40] = {};
    int16_t message_count = 0;
    // The course's PLOPTS.CFG, or what a course without it means.
    CourseOptions course_options;
};
extern LanguageState language_data;
// Forgets the letters, words, messages and course options, as before start-up.
void reset_language_data();

// Lists the resource path, reads PL.CFG (completing language_stem and case_mode), PLOPTS.CFG
// when the course has one (a line it cannot use is said on standard error), the .LNG
// file, checks free memory and reads the .PHR file. Ends the program with fatal_error 1, 13,
// 24 or 3 when a file is missing, its first words unusable or memory short.
void read_language_files();
// read_language_files, then refuses what would leave the player stuck: a .LNG without letters
// (no name could be typed) is error 13, a .PHR whose yes and no messages do not begin with two
// different letters (the program could not be left) is error 3.
void load_language_data();

// The language's upper-case form of a character: the character at the same position in
// upper_letters when it occurs in lower_letters, else the character itself.
char to_language_upper(char c);
