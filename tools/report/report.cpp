#include "report/report.h"

#include "content/module_loader.h"
#include "content/nodes.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/headless_machine.h"
#include "profile/player_file.h"

#include <cstring>
#include <functional>
#include <map>

namespace {

void collect_scenes(SceneNode* node, int module, std::map<int, SceneLine>& out) {
    if (!node) return;
    if (dynamic_cast<PictureSceneNode*>(node) && !out.count(node->number)) {
        SceneLine line;
        line.module = module;
        line.number = node->number;
        line.title = cp850_to_utf8(node->text && node->text[0] ? node->text : node->name);
        out[node->number] = line;
    }
    for (int i = 0; i < node->child_count; ++i) collect_scenes(node->children[i], module, out);
}

// A field of the stored record: up to its terminator, or all of it when there is none.
std::string record_text(const uint8_t* raw, int at, bool& terminated) {
    const char* field = reinterpret_cast<const char*>(raw + at);
    size_t length = strnlen(field, PLAYER_NAME_SIZE);
    terminated = length < PLAYER_NAME_SIZE;
    return cp850_to_utf8(std::string(field, length));
}

// Which modules the program would call complete: the roots of modules 1 to 9, and for HOUSE
// its two places on the world map. The course is loaded again with this player's progress.
std::vector<std::string> complete_modules(const CourseOutline& course) {
    std::vector<std::string> done;
    for (const ModuleOutline& m : course.modules) {
        if (!m.loaded) continue;
        ModuleSlot& slot = module_slots[m.module];
        if (!slot.loaded || !slot.root) continue;
        current_module = static_cast<int16_t>(m.module);
        bool complete;
        if (m.module == 0)
            complete = (!house_node_34 || house_node_34->is_complete()) &&
                       (!house_start || house_start->is_complete());
        else
            complete = slot.root->is_complete() != 0;
        if (complete) done.push_back(m.name);
    }
    return done;
}

void read_player(const CourseOutline& course, const uint8_t* raw, size_t index, Report& report) {
    PlayerRecord record;
    decode_player_record(raw, record);
    PlayerReport player;
    bool t1, t2, t3, t4;
    player.first_name = record_text(raw, PLAYER_FIRST_NAME_AT, t1);
    player.second_name = record_text(raw, PLAYER_SECOND_NAME_AT, t2);
    player.boy_name = record_text(raw, PLAYER_BOY_NAME_AT, t3);
    player.girl_name = record_text(raw, PLAYER_GIRL_NAME_AT, t4);
    if (!(t1 && t2 && t3 && t4))
        report.warnings.push_back("Record " + std::to_string(index + 1) +
                                  " has a name without its end mark; it is shown as far as "
                                  "its field goes.");
    player.items_presented = record.items_presented;
    player.items_correct = record.items_correct;
    std::memcpy(progress, record.progress, sizeof progress);
    player.modules_complete = complete_modules(course);
    for (const ModuleOutline& m : course.modules) {
        std::vector<SceneResult> results;
        for (const SceneLine& s : m.scenes) {
            uint8_t byte = progress[m.module][s.number];
            results.push_back({(byte & PROGRESS_DONE) != 0, byte & 0x7F});
        }
        player.scenes.push_back(results);
    }
    report.players.push_back(player);
}

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string csv_field(const std::string& text) {
    bool quote = text.find_first_of(",\"\n\r") != std::string::npos;
    // A leading = + - @ would make a spreadsheet read the field as a formula.
    bool formula = !text.empty() && std::strchr("=+-@", text[0]) != nullptr;
    std::string body = formula ? "'" + text : text;
    if (!quote) return body;
    std::string out = "\"";
    for (char c : body) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "–";
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

const char* STYLE = R"(
body { font-family: system-ui, sans-serif; margin: 1rem auto; max-width: 60rem; padding: 0 1rem;
       color: #222; line-height: 1.4; }
h1 { font-size: 1.6rem; } h2 { font-size: 1.3rem; margin-top: 2rem; border-bottom: 2px solid #36c; }
h3 { font-size: 1.05rem; margin: 1rem 0 .3rem; }
.warning { background: #fff3cd; border: 1px solid #e0b000; padding: .5rem .8rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; }
dl.facts dt { font-weight: 600; } dl.facts dd { margin: 0; }
table { border-collapse: collapse; width: 100%; margin-bottom: .5rem; }
th, td { border: 1px solid #bbb; padding: .25rem .5rem; text-align: left; }
th { background: #e8eefc; } td.num { text-align: right; }
tr.done td.state { color: #176317; font-weight: 600; } tr.open td.state { color: #8a4b00; }
@media print { body { max-width: none; } h2 { break-before: page; } table { font-size: 10pt; } }
@media (max-width: 30rem) { th, td { padding: .2rem .3rem; font-size: .9rem; } }
)";

void render_player_html(const CourseOutline& course, const PlayerReport& p, std::string& out) {
    out += "<section>\n<h2>" + html_escape(p.first_name) + " " + html_escape(p.second_name) +
           "</h2>\n<dl class=\"facts\">\n";
    auto fact = [&](const std::string& term, const std::string& value) {
        out += "<dt>" + term + "</dt><dd>" + value + "</dd>\n";
    };
    fact("The boy is called", p.boy_name.empty() ? "–" : html_escape(p.boy_name));
    fact("The girl is called", p.girl_name.empty() ? "–" : html_escape(p.girl_name));
    fact("Items asked", std::to_string(p.items_presented));
    fact("Items right", std::to_string(p.items_correct) + " (" +
                            percent(p.items_correct, p.items_presented) + ")");
    std::string complete;
    for (const std::string& m : p.modules_complete) complete += (complete.empty() ? "" : ", ") + m;
    fact("Modules complete", complete.empty() ? "none yet" : html_escape(complete));
    out += "</dl>\n";
    for (size_t mi = 0; mi < course.modules.size(); ++mi) {
        const ModuleOutline& m = course.modules[mi];
        if (m.scenes.empty()) continue;
        out += "<h3>" + html_escape(m.name) + "</h3>\n<table>\n<thead><tr><th>Scene</th>"
               "<th>Done</th><th>Played to the end</th></tr></thead>\n<tbody>\n";
        for (size_t si = 0; si < m.scenes.size(); ++si) {
            const SceneResult& r = p.scenes[mi][si];
            out += std::string("<tr class=\"") + (r.done ? "done" : "open") + "\"><td>" +
                   html_escape(m.scenes[si].title) + "</td><td class=\"state\">" +
                   (r.done ? "done" : "not yet") + "</td><td class=\"num\">" +
                   std::to_string(r.times_finished) + "</td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    out += "</section>\n";
}

}  // namespace

// The course tree lives on the DOS heap of this machine for as long as the tool runs, so the
// completeness rules can be asked again for every player.
HeadlessMachine report_machine;

CourseOutline read_course_outline(const std::string& course_dir, const std::string& language) {
    Machine* previous = pc;
    pc = &report_machine;
    for (ModuleSlot& slot : module_slots) unload_module(slot);
    resource_path = course_dir;
    language_stem = language;
    scan_resource_directory();
    CourseOutline course;
    for (int m = 0; m < MODULE_COUNT; ++m) {
        ModuleOutline outline;
        outline.module = m;
        outline.name = module_names[m];
        try {
            outline.loaded = load_module(static_cast<int16_t>(m), module_slots[m]) != 0;
        } catch (const FatalError&) {
            outline.loaded = false;
        }
        if (outline.loaded) {
            std::map<int, SceneLine> scenes;
            collect_scenes(module_slots[m].root, m, scenes);
            for (auto& entry : scenes) outline.scenes.push_back(entry.second);
        }
        course.modules.push_back(outline);
    }
    pc = previous;
    return course;
}

Report build_report(const CourseOutline& course, const std::string& language,
                    const std::string& bytes) {
    Report report;
    report.language = language;
    Machine* previous = pc;
    pc = &report_machine;
    size_t whole = bytes.size() / PLAYER_RECORD_SIZE;
    for (size_t i = 0; i < whole; ++i)
        read_player(course, reinterpret_cast<const uint8_t*>(bytes.data()) + i * PLAYER_RECORD_SIZE,
                    i, report);
    if (size_t rest = bytes.size() % PLAYER_RECORD_SIZE)
        report.warnings.push_back("The player file ends with " + std::to_string(rest) +
                                  " bytes that are not a whole record; they were left out.");
    for (const ModuleOutline& m : course.modules)
        if (!m.loaded && m.module == 0)
            report.warnings.push_back("The course's HOUSE module could not be read; its scenes "
                                      "are missing from this report.");
    pc = previous;
    return report;
}

std::string render_html(const CourseOutline& course, const Report& report) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Parlaso: " + html_escape(report.language) + "</title>\n<style>" +
                      STYLE + "</style>\n</head>\n<body>\n<h1>Parlaso: how the players of " +
                      html_escape(report.language) + " are doing</h1>\n";
    for (const std::string& w : report.warnings)
        out += "<p class=\"warning\">Warning: " + html_escape(w) + "</p>\n";
    if (report.players.empty()) out += "<p>Nobody has played this language yet.</p>\n";
    for (const PlayerReport& p : report.players) render_player_html(course, p, out);
    return out + "</body>\n</html>\n";
}

std::string render_csv(const CourseOutline& course, const Report& report) {
    std::string out = "first_name,second_name,boy_name,girl_name,items_asked,items_right,"
                      "modules_complete,module,scene_number,scene_title,done,times_finished\r\n";
    for (const PlayerReport& p : report.players) {
        std::string complete;
        for (const std::string& m : p.modules_complete) complete += (complete.empty() ? "" : " ") + m;
        std::string head = csv_field(p.first_name) + "," + csv_field(p.second_name) + "," +
                           csv_field(p.boy_name) + "," + csv_field(p.girl_name) + "," +
                           std::to_string(p.items_presented) + "," +
                           std::to_string(p.items_correct) + "," + csv_field(complete) + ",";
        for (size_t mi = 0; mi < course.modules.size(); ++mi) {
            const ModuleOutline& m = course.modules[mi];
            for (size_t si = 0; si < m.scenes.size(); ++si) {
                const SceneResult& r = p.scenes[mi][si];
                out += head + m.name + "," + std::to_string(m.scenes[si].number) + "," +
                       csv_field(m.scenes[si].title) + "," + (r.done ? "yes" : "no") + "," +
                       std::to_string(r.times_finished) + "\r\n";
            }
        }
    }
    return out;
}
