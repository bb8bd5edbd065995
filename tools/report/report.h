// SPDX-License-Identifier: GPL-3.0-or-later
// The parents' and teachers' report: what the player files of one language say about each
// child, told with the course's own titles and words. It reads; it never writes a course file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One item of a picture scene as the child meets it.
struct WordLine {
    std::string word;  // UTF-8: the expected answer with its article
    struct Picture {
        std::string png;  // empty when the picture file gives none
        int width = 0, height = 0;
    } picture;
};

struct SceneLine {
    int module = 0;
    int number = 0;
    std::string title;  // UTF-8; the node's name when the course gives it no title
    std::vector<WordLine> words;
};

struct ModuleOutline {
    int module = 0;
    std::string name;               // HOUSE, CITY, ...
    std::string title;              // UTF-8, as the course's world map names it; else the name
    bool loaded = false;            // false: its files are missing or broken
    std::vector<SceneLine> scenes;  // the picture scenes, in node order
};

struct CourseOutline {
    std::string language;       // the stem: FRANCAIS
    std::string language_name;  // as written in that language: Français
    std::string language_code;  // en, fr, de, es; empty for a language the report does not know
    std::vector<ModuleOutline> modules;
    std::vector<std::string> warnings;  // pictures that could not be read
};

struct SceneResult {
    bool done = false;
    int times_finished = 0;
};

// What the answers journal says of one word for one player.
struct WordAnswers {
    bool to_practise = false;  // answered wrong, or given away, and not answered right since
    bool shown = false;        // the latest miss was the answer given away by "pl"
    int64_t last_seconds = 0;  // of the latest answer (since 1970, UTC)
    std::vector<std::string> wrong_typed;  // what was typed wrong, each once, the first few
};

// What the journal says of one scene for one player.
struct SceneAnswers {
    std::string first_time, last_time;  // the first and the latest answer (UTC, ISO 8601)
    int right_first = 0;                // right at the first try
    int right_second = 0;               // right at the second try
    int wrong_twice = 0;                // wrong at both tries: the answer was written out
    int shown = 0;                      // given away by "pl"
    std::vector<WordAnswers> words;     // by item index, one for every word of the scene
};

using SceneKey = std::pair<int, int>;  // index into the outline's modules, then their scenes

struct PlayerReport {
    std::string first_name, second_name, boy_name, girl_name;  // UTF-8
    int64_t items_presented = 0, items_correct = 0;
    bool counts_damaged = false;  // the totals cannot be (negative, or more right than asked)
    bool journal = false;         // the journal holds answers of this player
    std::map<SceneKey, SceneAnswers> answers;  // the scenes the journal has answers for
    std::vector<int> modules_complete;         // module numbers
    // Per module of the outline, per scene of that module.
    std::vector<std::vector<SceneResult>> scenes;
    std::vector<std::string> sources;  // the player files the pupil was found in
};

// A word and how many pupils still have it to practise.
struct MissedWord {
    SceneKey scene;
    int item = 0;
    int pupils = 0;
};

struct Report {
    std::string language;
    std::vector<PlayerReport> players;
    std::vector<std::string> warnings;
    bool journal = false;            // some player file has an answers journal beside it
    std::vector<MissedWord> missed;  // most pupils first
    std::string made_on;             // the day it is made (YYYY-MM-DD); "": not said
};

// One player file as read: where it came from (for messages) and its bytes, and the answers
// journal beside it (empty when there is none), which is read line by line.
struct PlayerFile {
    std::string path;
    std::string bytes;
    std::string journal_path;
};

// The journal beside a player file (LANGUAGE.ANS for LANGUAGE.USR, in any letter case), or
// "" when there is none.
std::string journal_beside(const std::string& player_file_path);

// Reads the course's modules in the given language (scene files, text files and the scenes'
// pictures) from the course folder. Modules that cannot be read are marked as not loaded.
CourseOutline read_course_outline(const std::string& course_dir, const std::string& language);

// Reads the player files against the outline. A pupil found in several files (the same two
// names) is one pupil: a scene done in any file is done, the counters add up. Damage (a last
// piece shorter than a record, a name without its terminator) is reported in the warnings;
// what can be read is kept.
Report build_report(const CourseOutline& course, const std::vector<PlayerFile>& files);
// One player file named after the language.
Report build_report(const CourseOutline& course, const std::string& language,
                    const std::string& player_file_bytes);

// The languages the report's own words are written in.
bool known_label_language(const std::string& code);
// The report's words for a course language: its own when the report knows it, else English.
std::string label_language_for(const CourseOutline& course);

// The page is handed to `sink` piece by piece as it is made, so that a class of any size
// never needs the whole page in memory.
using PageSink = std::function<void(const std::string&)>;
// One language's part of a page.
struct CourseReport {
    const CourseOutline& course;
    const Report& report;
};
// A page of several languages, one after the other, in one language's words.
void render_html(const std::vector<CourseReport>& parts, const std::string& labels,
                 const PageSink& sink);
void render_html(const CourseOutline& course, const Report& report, const std::string& labels,
                 const PageSink& sink);
std::string render_html(const CourseOutline& course, const Report& report,
                        const std::string& labels);
std::string render_html(const CourseOutline& course, const Report& report);
// A table for a spreadsheet (UTF-8, marked as such for it), its headings in the labels'
// language.
std::string render_csv(const CourseOutline& course, const Report& report,
                       const std::string& labels);
std::string render_csv(const CourseOutline& course, const Report& report);
void render_csv(const CourseOutline& course, const Report& report, const std::string& labels,
                const PageSink& sink);
// A journal as a table to read: one answer a line, damaged lines said on `warnings`.
void render_journal(FILE* journal, const PageSink& sink, std::vector<std::string>& warnings);
// A text for an HTML page: its markup characters written as entities, control characters
// left out.
std::string html_escape(const std::string& raw);
// A spreadsheet cell: never read as a formula, without control characters, quoted as needed.
std::string csv_field(const std::string& text);
