// The course walker: reads a built course folder for one language and plans whole headless
// runs of the program over it. A plan is an input script (clicks at kit coordinates and typed
// answers, each input after a settle that waits on the program) together with what the run
// must leave behind: the player's record byte for byte, and screenshots with the pixels each
// should show.
//
// The walker works on any course: it follows the module trees, the hot spots of the maps and
// the items of the picture scenes as the files give them, and finds its own way from the world
// map to every picture scene and back.
#pragma once

#include "formats/course_options.h"
#include "profile/player_file.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- the course as the walker sees it ------------------------------------------------------

struct WalkItem {
    std::array<std::string, 6> strings;  // code page 850; string 0 is the expected answer
    int width = 0, height = 0;           // of the item's image in the .PIC file
};

struct WalkNode {
    int module = 0;
    int number = 0;
    int kind = 0;  // a SceneKind: world map, family, picture scene, ...
    std::string name;
    bool has_title = false;
    std::string title;          // code page 850
    int parent = 0;             // node number in the same module, 0 for none
    std::vector<int> children;  // node numbers
    std::vector<WalkItem> items;
};

struct WalkNavEntry {
    int target = 0;
    int label_x = 0, label_y = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct WalkModule {
    bool loaded = false;
    std::string text_file;        // the module's text file in the walk's language: HOUSE.ENG
    std::vector<WalkNode> nodes;  // index = node number; entry 0 unused
    const WalkNode* node(int number) const;
};

struct WalkCourse {
    std::string dir;
    std::string stem;
    bool upper_case = false;
    std::string lower_letters, upper_letters;
    std::vector<std::string> lead_words;  // the list as read, its closing "*" entry included
    std::vector<std::string> messages;    // 60 entries
    std::string lead_in;                  // opens every item's prompt
    std::array<int, 256> big_advances{};  // big-font width of each character as shown
    int caret_width = 0;                  // of the text entry's caret in the big font
    std::array<WalkModule, 10> modules;
    std::array<std::string, 12> world_labels;               // as the world map gathers them
    std::map<std::string, std::vector<WalkNavEntry>> navs;  // by node name
    int small_line_height = 0;
    // Small-font widths of the texts the maps show, as the program measures them.
    std::map<std::string, int> label_widths;
    int mark_width = 0;  // of the completion mark "%"
    // Big-font widths of the scene titles, the width of the title's mark " %" and the line height.
    std::map<std::string, int> title_widths;
    int title_mark_width = 0;
    int big_line_height = 0;
    CourseOptions options;  // as the program reads them from the course's options file
    // Faults of the data found while reading (an answer that cannot be typed, a map that
    // cannot be left, a scene that cannot be reached, ...).
    std::vector<std::string> problems;
    // Faults a player sees but that do not stop a walk: labels of a map that overlap (a later
    // label's box hides part of an earlier one, its completion mark perhaps) or leave the screen.
    std::vector<std::string> layout_problems;

    const WalkNode* node(int module, int number) const;
};

// Reads the folder for the language `stem` with the program's own readers (language data,
// module files, fonts, the items of the .PIC files) on a heap of its own, with no machine, and the
// .NAV tables as their layout gives them. A course that cannot be read at all has a problem saying
// why.
// `mixed_switch`: read as the program does when started with -m (text as written, letter case
// counts in answers).
WalkCourse read_walk_course(const std::string& dir, const std::string& stem,
                            bool mixed_switch = false);

// The language stem PL.CFG names as the default.
std::string default_language(const std::string& dir);

// ---- plans ---------------------------------------------------------------------------------

// What the player does in one run of a picture scene.
enum class SceneTreatment {
    all_right,    // every item right (typed, an alternative, "pl" or the family's names)
    wrong_twice,  // one item wrong twice, so that its answer is written out; the rest right
    wrong_once,   // one item wrong at the first try and right at the second
    esc_midway,   // the first item right, then Esc: the scene counts for nothing
    tab_midway,   // the first item wrong once, then Tab at the second try
};

struct WalkVisit {
    int module = 0, number = 0;
    std::vector<SceneTreatment> runs;  // the scene is played once per entry, in order
};

struct WalkOptions {
    std::string first_name, second_name;  // UTF-8, letters of the language
    std::string boy_name, girl_name;      // typed in the family sequence when it runs
    bool returning = false;               // the record exists: the run starts on the world map
    std::vector<WalkVisit> visits;        // the scenes to play; visited nearest first
    std::string shot_prefix;              // screenshots are named prefix + number + what
    // Click every spot of every map at least once on the way (a spot that no click point can
    // reach, or that leads nowhere, is a problem of the plan).
    bool every_spot = false;
};

// A screenshot the run takes and what it must show.
struct ShotCheck {
    enum Kind { map, title, first_item, scene_end } kind = map;
    std::string name;  // file name without ".png"
    std::string what;  // for messages: which scene or map
    // map: the labels drawn and whether each carries the completion mark, with the small
    // font's line height and the mark's width.
    struct Label {
        int x = 0, y = 0, width = 0;
        bool complete = false;
        bool covered = false;  // a later label's box lies over it: its pixels are not checked
        std::string text;
    };
    std::vector<Label> labels;
    int line_height = 0, mark_width = 0;
    // title: the scene's title, centred at kit y 100, and whether it carries the mark " %".
    int title_width = 0, title_mark_width = 0, title_height = 0;
    bool title_complete = false;
    // first_item: the item image's size, which sets the panel's size.
    int item_width = 0, item_height = 0;
    // The pointer's picture may cover this kit box; nothing under it is checked.
    int pointer_x = 0, pointer_y = 0;
    CourseOptions options;  // the course's colours
};

// A moment of the run where the program waits for the player: the script up to there and the
// record as it stands then. A run whose script ends there is the window closed at that moment:
// the record must be saved as it stands.
struct WalkSnapshot {
    std::string script;
    PlayerRecord record{};
    std::string where;
};

struct WalkPlan {
    std::string script;       // the input script
    PlayerRecord expected{};  // the record the run must leave
    std::vector<ShotCheck> shots;
    std::vector<std::string> route;       // what the plan does, one line a step, for messages
    std::vector<WalkSnapshot> snapshots;  // from the first node on, one per input
    std::vector<std::string> problems;
    int scenes_finished = 0;           // picture scene runs played to their end
    int spots = 0, spots_clicked = 0;  // with every_spot: the maps' spots, and those clicked
    int64_t virtual_ms = 0;            // the script lasts at least this long in virtual time
};

// Plans one run. `start` is the record as the player file holds it before the run (ignored
// for a new player, who starts with empty fields). Problems (a scene that cannot be reached,
// an answer that cannot be typed) are listed in the plan; the script is still made.
WalkPlan plan_walk(const WalkCourse& course, const WalkOptions& options, const PlayerRecord& start);

// Every picture scene of the loaded modules, by module and node number.
std::vector<WalkVisit> all_picture_scenes(const WalkCourse& course);

// Checks a screenshot against its ShotCheck; empty when it shows what it must, else why not.
std::string check_shot(const ShotCheck& check, const std::string& png_path);

// The record's 668 bytes as stored.
std::vector<uint8_t> record_bytes(const PlayerRecord& record);
// Where two records differ, field by field, for messages; empty when equal.
std::string describe_record_difference(const std::vector<uint8_t>& expected,
                                       const std::vector<uint8_t>& actual);
