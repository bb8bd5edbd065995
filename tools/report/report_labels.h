// SPDX-License-Identifier: GPL-3.0-or-later
// The report's own words in the languages it knows, and what it knows about course languages.
#pragma once

#include <string>

struct ReportLabels {
    const char* code;     // the page's lang attribute
    const char* heading;  // under the language's name
    const char* warning;
    const char* nobody;
    const char* boy;
    const char* girl;
    const char* words_asked;
    const char* words_right;
    const char* parts_finished;
    const char* none_yet;
    const char* scene;
    const char* finished;
    const char* yes;
    const char* not_yet;
    const char* times_played;
    const char* practise;  // heading of the sheet, followed by the child's name
    const char* practise_intro;
    const char* nothing_left;
    const char* picture_missing;
    const char* class_heading;
    const char* pupil;
    const char* scenes_finished;
    const char* pupils_finished;
    const char* of;  // "3 of 5"
    const char* found_in;
    // From the answers journal.
    const char* damaged;     // counts that cannot be
    const char* no_journal;  // the page has no journal at all
    const char* no_answers;  // this player has no answers in it
    const char* answers_heading;
    const char* played;
    const char* right_first;
    const char* right_second;
    const char* wrong_twice;
    const char* shown;
    const char* typed_wrong;
    const char* word;
    const char* typed;
    const char* missed_intro;
    const char* shown_mark;  // after a word given away by "pl"
    const char* started_not_finished;
    const char* nothing_missed;
    const char* class_words;
    const char* pupils_missed;
    const char* made_on;  // followed by the day the report was made
    // The spreadsheet's own column headings; the others are the page's words.
    const char* first_name;
    const char* second_name;
    const char* boy_column;
    const char* girl_column;
    const char* part;
    const char* scene_number;
    const char* first_played;
    const char* last_played;
};

// The labels of a language code; English for a code the report does not know.
const ReportLabels& report_labels(const std::string& code);

// The language a reader of the report reads, as the locale names it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set ("fr_CH.UTF-8" is French). "" when that one is a language
// the report has no words in (C, POSIX, Italian), or none is set.
std::string reader_language(const char* lc_all, const char* lc_messages, const char* lang);

// A course language the report knows by its stem: its code and its name as written in it.
struct KnownLanguage {
    const char* stem;
    const char* code;
    const char* name;
};
// Null for a stem the report does not know.
const KnownLanguage* known_language(const std::string& stem);
