// The parents' and teachers' report: what the player file of one language says about each
// child, told with the course's own scene titles. It reads; it never writes a course file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SceneLine {
    int module = 0;
    int number = 0;
    std::string title;  // UTF-8; the node's name when the course gives it no title
};

struct ModuleOutline {
    int module = 0;
    std::string name;            // HOUSE, CITY, ...
    bool loaded = false;         // false: its files are missing or broken
    std::vector<SceneLine> scenes;  // the picture scenes, in node order
};

struct CourseOutline {
    std::vector<ModuleOutline> modules;
};

struct SceneResult {
    bool done = false;
    int times_finished = 0;
};

struct PlayerReport {
    std::string first_name, second_name, boy_name, girl_name;  // UTF-8
    int64_t items_presented = 0, items_correct = 0;
    std::vector<std::string> modules_complete;
    // Per module of the outline, per scene of that module.
    std::vector<std::vector<SceneResult>> scenes;
};

struct Report {
    std::string language;
    std::vector<PlayerReport> players;
    std::vector<std::string> warnings;
};

// Reads the course's modules in the given language (scene files and text files) from the
// course folder. Modules that cannot be read are marked as not loaded.
CourseOutline read_course_outline(const std::string& course_dir, const std::string& language);

// Reads the player file's bytes against the outline. Damage (a last piece shorter than a
// record, a name without its terminator) is reported in the warnings; what can be read is kept.
Report build_report(const CourseOutline& course, const std::string& language,
                    const std::string& player_file_bytes);

std::string render_html(const CourseOutline& course, const Report& report);
std::string render_csv(const CourseOutline& course, const Report& report);
