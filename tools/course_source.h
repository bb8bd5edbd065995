// SPDX-License-Identifier: GPL-3.0-or-later
// The course source: UTF-8 text files and PNG pictures, as the author writes them.
//
//   course.txt          languages, the default language and case, the title and name-screen
//                       pictures, the three fonts, the global animations, the modules, credits,
//                       the course's options (colours, the done mark, ...)
//   <language file>     letters, capitals, articles, the prompt's lead-in and the messages
//   <module file>       the nodes of one module with their maps, scenes, items and answers
//   <hard-words file>   words beyond a first course, by level and language
//
// The author's guide (docs/authoring.md) describes every keyword.
#pragma once

#include "course_io.h"
#include "formats/course_options.h"

#include <map>
#include <string>
#include <vector>

struct Where {
    std::string file;
    int line = 0;
};

template <typename T>
struct Placed {
    T value{};
    Where where;
    bool given = false;
};

// An author's recording of one text: `voice FILE` under the line that gives the text.
struct RecordingSource {
    Where where;
    std::string language;
    std::string text;  // code page 850
    std::string path;  // relative to the source folder
};

// How the voice says a word that espeak-ng would stress or say wrongly: `pronounce WORD SPOKEN`,
// where SPOKEN is what espeak-ng is given for it (a respelling, or its phoneme input [[...]]).
struct PronunciationSource {
    Where where;
    std::string word;    // code page 850
    std::string spoken;  // code page 850
};

struct LanguageSource {
    std::string stem;
    std::string path;
    Where where;                            // its line in course.txt
    Placed<std::string> letters, capitals;  // code page 850
    std::vector<Placed<std::string>> articles;
    Placed<std::string> lead_in;
    std::map<int, Placed<std::string>> messages;
    Placed<std::string> speech;  // the espeak-ng voice that speaks the language's texts
    std::vector<RecordingSource> recordings;
    std::vector<PronunciationSource> pronunciations;
};

struct Spot {
    Where where;
    std::string target_word;
    int target = 0;  // as written into the .NAV file, resolved by the build
    bool has_label = false;
    int label_x = 0, label_y = 0;
    int box[4] = {0, 0, 0, 0};
};

struct PictureRef {
    Where where;
    std::string path;  // relative to the course folder
    int x = 0, y = 0;
    bool opaque = false;
    bool given = false;
};

struct FramesRef {
    Where where;
    std::string dir;
    int speed = 6;
    bool given = false;
};

// A word of the hard-words file: too hard for a first course, first fit for `level`.
struct HardWord {
    Where where;
    std::string language;
    int level = 0;
    std::string word;  // code page 850
};

struct ItemSource {
    Where where;
    PictureRef picture;  // its place in the scene is picture.x, picture.y
    PictureRef place;    // optional: another image drawn at its place when answered right
    std::map<std::string, Placed<std::vector<std::string>>> answers;  // language -> code page 850
};

struct NodeSource {
    Where where;
    int number = 0;
    std::string kind_word;
    int kind = 0;
    std::string name;
    Placed<int> parent;
    Placed<std::vector<int>> children;
    std::map<std::string, Placed<std::string>> titles;  // language -> code page 850
    PictureRef map_picture;
    std::vector<Spot> spots;
    PictureRef background;
    PictureRef closing;
    FramesRef reward;  // scenes: NAME.CRT
    FramesRef frames;  // animation links: NAME.NFL
    std::vector<ItemSource> items;
};

struct ModuleSource {
    Where where;
    std::string name;
    std::string path;
    std::vector<NodeSource> nodes;
    std::vector<RecordingSource> recordings;
};

struct FontSource {
    Where where;
    std::string path;
    int size = 12;
    bool given = false;
};

struct AnimationSource {
    std::string file_name;  // e.g. CLOSE.CRT
    FramesRef frames;
};

struct CourseSource {
    std::string dir;
    Placed<std::string> default_language;
    Placed<std::string> case_word;  // UPPER or MIXED
    std::vector<LanguageSource> languages;
    PictureRef title_picture, name_picture;
    FontSource small_font, keyboard_font, big_font;
    std::vector<AnimationSource> animations;
    std::vector<ModuleSource> modules;
    Placed<std::string> credits;
    // hard-words FILE: words beyond a first course, by level, that no item may ask for.
    Placed<std::string> hard_words_path;
    std::vector<HardWord> hard_words;
    // The `option KEY VALUES...` lines, one a line in the options file's own form, and what
    // they choose (folded letters change what the tool checks and writes).
    std::string options_text;
    Where options_where;  // the first of them
    CourseOptions options;
};

// Reads course.txt and every file it names. Mistakes of form go into diag.
void parse_course(const std::string& dir, CourseSource& course, Diagnostics& diag);
