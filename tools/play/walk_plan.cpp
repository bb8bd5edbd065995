// Planning a walk: the route over the maps to every picture scene, the inputs of the script
// and the record and screenshots the run must leave.
#include "play/course_walker.h"
#include "play/walk_internal.h"

#include "content/completion_mark.h"
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/palette.h"
#include "formats/course_config.h"
#include "formats/file_closer.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "platform/headless_machine.h"
#include "platform/screenshot.h"
#include "program/display_startup.h"
#include "scenes/item_panel.h"
#include "scenes/item_question.h"
#include "scenes/navigation.h"
#include "scenes/pic_file.h"
#include "text_input/font.h"
#include "text_input/keyboard.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <queue>
#include <set>
#include <sstream>

namespace {

// After the yes to the leave question the script still lasts this long: a program that does
// not end by itself is ended by the script's end only then.
constexpr int64_t LEAVE_PATIENCE_MS = 3600000;

struct Place {
    int module = 0, number = 1;  // HOUSE's node 1 is the world map; none becomes it too
    bool operator<(const Place& o) const {
        return module != o.module ? module < o.module : number < o.number;
    }
    bool operator==(const Place& o) const { return module == o.module && number == o.number; }
};

// One thing the player does where the program waits for a choice.
struct Action {
    enum Kind { click, esc, tab } kind = click;
    int x = 0, y = 0;     // the click point
    int target = 0;       // the chosen entry's target (maps)
    Place to;             // where it leads (before automatic nodes)
    int new_module = -1;  // the world map's new current_module
    int entry = -1;       // the map's entry clicked
    std::string what;
};

class Walker {
public:
    Walker(const WalkCourse& c, const WalkOptions& o, const PlayerRecord& start)
        : course(c), options(o) {
        // A returning player gets the stored record, names and all; a new one starts empty with
        // the typed names in the language's capitals.
        if (o.returning) {
            record = start;
        } else {
            std::memset(&record, 0, sizeof record);
            store_name(record.first_name, upper(utf8_to_cp850(o.first_name)));
            store_name(record.second_name, upper(utf8_to_cp850(o.second_name)));
        }
        for (const WalkVisit& v : o.visits)
            if (!v.runs.empty()) pending[{v.module, v.number}] = v.runs;
        plan.problems = c.problems;
        if (o.every_spot) list_spots();
    }

    WalkPlan run();

private:
    const WalkCourse& course;
    const WalkOptions& options;
    WalkPlan plan;
    PlayerRecord record{};
    std::map<Place, std::vector<SceneTreatment>> pending;
    std::set<std::pair<Place, int>> spots_left;  // maps' entries still to click
    int module_now = 0;                          // the world map's current module in the run
    bool settling = false;  // the next command waits until the program waits for the player
    int pointer_x = 160, pointer_y = 100;
    int answer_turn = 0;
    int leave_turn = 0;
    int back_turn = 0;
    int shot_number = 0;
    // Whether a scene starting now shows its title as the first still screen after the last
    // input (the program reads only the clock while the title stands, so no settle stops
    // there); false when something else may come between.
    bool title_next = false;
    bool player_known = false;  // the names are typed: from then on the record is saved

    // -- text rules
    static std::string upper(const std::string& s) {
        std::string out = s;
        for (char& ch : out) ch = to_language_upper(ch);
        return out;
    }
    // The program's comparison, on copies: it turns what it compares into capitals.
    static bool same(std::string a, std::string b) { return texts_match(a.data(), b.data()) != 0; }
    // As the answer's text entry takes keys: the language's letters and the space.
    static bool typeable(const std::string& s) {
        if (s.empty() || s.size() > size_t(ANSWER_BYTES - 1)) return false;
        for (char ch : s)
            if (ch == KEY_ENTER || ch == KEY_BACKSPACE || !is_allowed_key(static_cast<uint8_t>(ch)))
                return false;
        return true;
    }
    static void store_name(char* field, const std::string& text) {
        std::memset(field, 0, PLAYER_NAME_SIZE);
        std::memcpy(field, text.data(), std::min<size_t>(text.size(), PLAYER_NAME_SIZE - 1));
    }
    static std::string field_text(const char* field) {
        return std::string(field, strnlen(field, PLAYER_NAME_SIZE));
    }

    // -- the script
    // The program is left to get ready for the player: the next command waits on the program.
    void settle() { settling = true; }
    void emit(const std::string& command) {
        bool input = command.rfind("shot ", 0) != 0 && command != "still" && command[0] != '#';
        if (player_known && input) {
            WalkSnapshot s;
            s.script = plan.script + pending_settle();
            s.record = record;
            s.where = plan.route.empty() ? "start" : plan.route.back();
            plan.snapshots.push_back(s);
        }
        plan.script += pending_settle() + command + "\n";
        settling = false;
    }
    std::string pending_settle() const { return settling ? "settle\n" : ""; }
    void type(const std::string& cp850) { emit("type " + cp850_to_utf8(cp850)); }
    void click(int x, int y) {
        emit("click " + std::to_string(x) + " " + std::to_string(y));
        pointer_x = std::clamp<int>(x - HOT_SPOT_DX, POINTER_LIMIT_X1, POINTER_LIMIT_X2);
        pointer_y = std::clamp<int>(y - HOT_SPOT_DY, POINTER_LIMIT_Y1, POINTER_LIMIT_Y2);
    }
    void note(const std::string& line) { plan.route.push_back(line); }
    std::string shot(const std::string& what) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", shot_number++);
        std::string name = options.shot_prefix + number + "_" + what;
        emit("shot " + name);
        return name;
    }

    // -- the course's rules
    const WalkNode* node(const Place& p) const { return course.node(p.module, p.number); }
    Place parent_or_world(const WalkNode& n) const {
        return n.parent ? Place{n.module, n.parent} : Place{0, 1};
    }
    Place first_child_or_parent(const WalkNode& n) const {
        return n.children.empty() ? parent_or_world(n) : Place{n.module, n.children[0]};
    }
    bool complete(const WalkNode* n, int row) const;

    // -- choices
    bool click_point(const std::vector<WalkNavEntry>& entries, size_t index, int& x, int& y) const;
    std::vector<Action> actions_at(const WalkNode& n) const;
    Place follow(Place p, int& cost) const;
    bool goal(const Place& p) const;
    bool choose(const WalkNode& n, Action& chosen);
    void list_spots();
    bool spot_here(const WalkNode& n, Action& chosen) const;
    void clicked(const WalkNode& n, const Action& a);
    void report_left_over(const std::string& from);

    // -- running the nodes
    void world_map(const WalkNode& n, Place& next, bool& finished);
    void section_map(const WalkNode& n, Place& next);
    void map_shot(const WalkNode& n, const std::vector<WalkNavEntry>& entries, bool world);
    void picture_scene(const WalkNode& n, Place& next);
    void play_scene(const WalkNode& n, SceneTreatment how, Place& next);
    void scene_start(const WalkNode& n);
    std::string expected_answer(const WalkItem& item, std::string& prompt) const;
    bool judged_right(const WalkItem& item, const std::string& answer) const;
    bool is_right(const WalkItem& item, const std::string& answer) const;
    void judge_typed(const WalkItem& item, const std::string& answer);
    void give_answer(const WalkItem& item, int i, const std::string& answer,
                     const std::string& remark);
    std::string wrong_answer(const WalkItem& item, const std::string& expected) const;
    bool fits(const std::string& prompt, const std::string& answer) const;
    std::string right_answer(const WalkNode& n, int i, const std::string& prompt,
                             const std::string& expected, std::string& how_typed);
    void family(const WalkNode& n);
    void leave(const WalkNode& n);
};

// The program's own rule, on its own trees of the course (loaded while the walk is planned)
// and the walk's record.
bool Walker::complete(const WalkNode* n, int row) const {
    if (!n) return true;
    SceneNode* node = program_node(content_state.module_slots[n->module].root, n->number);
    if (!node) return true;
    std::memcpy(content_state.progress, record.progress, sizeof content_state.progress);
    content_state.current_module = static_cast<int16_t>(row);
    return node->is_complete() != 0;
}

// A point of the entry's hot box that the click point can reach and that no earlier entry's
// box holds (the earlier entry would win).
bool Walker::click_point(const std::vector<WalkNavEntry>& entries, size_t index, int& x,
                         int& y) const {
    const WalkNavEntry& e = entries[index];
    auto free_point = [&](int px, int py) {
        if (px < std::max(e.x1, CLICK_REACH_X1) || px > std::min(e.x2, CLICK_REACH_X2) ||
            py < std::max(e.y1, CLICK_REACH_Y1) || py > std::min(e.y2, CLICK_REACH_Y2))
            return false;
        for (size_t i = 0; i < index; ++i)
            if (entries[i].x1 <= px && px <= entries[i].x2 && entries[i].y1 <= py &&
                py <= entries[i].y2)
                return false;
        return true;
    };
    int cx = (std::max(e.x1, CLICK_REACH_X1) + std::min(e.x2, CLICK_REACH_X2)) / 2;
    int cy = (std::max(e.y1, CLICK_REACH_Y1) + std::min(e.y2, CLICK_REACH_Y2)) / 2;
    if (free_point(cx, cy)) {
        x = cx;
        y = cy;
        return true;
    }
    for (int py = e.y1; py <= e.y2; ++py)
        for (int px = e.x1; px <= e.x2; ++px)
            if (free_point(px, py)) {
                x = px;
                y = py;
                return true;
            }
    return false;
}

std::vector<Action> Walker::actions_at(const WalkNode& n) const {
    std::vector<Action> out;
    if (n.kind == KIND_WORLD_MAP || n.kind == KIND_SECTION_MAP) {
        auto it = course.navs.find(n.name);
        const std::vector<WalkNavEntry> none;
        const std::vector<WalkNavEntry>& entries = it == course.navs.end() ? none : it->second;
        for (size_t i = 0; i < entries.size(); ++i) {
            const WalkNavEntry& e = entries[i];
            Action a;
            a.target = e.target;
            if (n.kind == KIND_WORLD_MAP) {
                if (e.target == 0 || e.target == 1) {
                    a.to = Place{0, e.target == 0 ? HOUSE_DESTINATION_NODE : HOUSE_START_NODE};
                    a.new_module = 0;
                } else if (e.target >= 2 && e.target <= 10 && course.modules[e.target - 1].loaded) {
                    a.to = Place{e.target - 1, 1};
                    a.new_module = e.target - 1;
                } else {
                    continue;  // -1 asks to leave; other targets lead nowhere
                }
            } else {
                if (e.target == -1)
                    a.to = parent_or_world(n);
                else if (e.target >= 0 && e.target < static_cast<int>(n.children.size()))
                    a.to = Place{n.module, n.children[e.target]};
                else
                    continue;
            }
            if (!click_point(entries, i, a.x, a.y)) continue;
            a.entry = static_cast<int>(i);
            a.what = "click " + std::to_string(a.x) + " " + std::to_string(a.y) + " (target " +
                     std::to_string(e.target) + ")";
            out.push_back(a);
        }
        if (n.kind == KIND_SECTION_MAP) {
            Action a;
            a.kind = Action::esc;
            a.target = -1;
            a.to = parent_or_world(n);
            a.what = "Esc";
            out.push_back(a);
        }
    } else if (n.kind == KIND_PICTURE_SCENE && !n.items.empty()) {
        Action tab;
        tab.kind = Action::tab;
        tab.to = first_child_or_parent(n);
        tab.what = "Tab";
        out.push_back(tab);
        Action esc;
        esc.kind = Action::esc;
        esc.to = parent_or_world(n);
        esc.what = "Esc";
        out.push_back(esc);
    }
    return out;
}

// Runs through the nodes that need no choice (animations, plain links, the family sequence).
Place Walker::follow(Place p, int& cost) const {
    for (int steps = 0; steps < 64; ++steps) {
        const WalkNode* n = node(p);
        if (!n) return p.module == 0 && p.number == 1 ? p : Place{0, 1};
        if (n->kind == KIND_WORLD_MAP || n->kind == KIND_PICTURE_SCENE ||
            n->kind == KIND_SECTION_MAP)
            return p;
        if (n->kind == KIND_FAMILY_SEQUENCE) {
            cost += 40;
            if (n->children.empty()) return {-1, -1};
            p = {n->module, n->children[0]};
        } else {
            cost += 1;
            p = first_child_or_parent(*n);
        }
    }
    return {-1, -1};  // an endless chain of links
}

bool Walker::goal(const Place& p) const {
    if (pending.empty() && spots_left.empty()) return p == Place{0, 1};
    const WalkNode* n = node(p);
    if (!n) return false;
    if (n->kind == KIND_PICTURE_SCENE) return pending.count(p) != 0;
    auto it = spots_left.lower_bound({p, -1});
    return it != spots_left.end() && it->first == p;
}

// Every entry of every map that a click can choose; the rest are problems of the course. The
// world map's way out is clicked when the walk leaves.
void Walker::list_spots() {
    for (const WalkModule& m : course.modules)
        for (const WalkNode& n : m.nodes) {
            if (n.number == 0 || (n.kind != KIND_WORLD_MAP && n.kind != KIND_SECTION_MAP)) continue;
            auto it = course.navs.find(n.name);
            if (it == course.navs.end()) continue;
            std::set<int> clickable;
            for (const Action& a : actions_at(n))
                if (a.entry >= 0) clickable.insert(a.entry);
            for (size_t i = 0; i < it->second.size(); ++i) {
                const int target = it->second[i].target;
                if (n.kind == KIND_WORLD_MAP && target == -1) continue;
                ++plan.spots;
                if (clickable.count(static_cast<int>(i)))
                    spots_left.insert({Place{n.module, n.number}, static_cast<int>(i)});
                else
                    plan.problems.push_back(
                        n.name + ".NAV: spot " + std::to_string(i + 1) + " (target " +
                        std::to_string(target) +
                        ") cannot be clicked (another spot or the screen's edge "
                        "hides it) or leads nowhere");
            }
        }
}

// A spot of this map still to click, if any.
bool Walker::spot_here(const WalkNode& n, Action& chosen) const {
    Place here{n.module, n.number};
    for (const Action& a : actions_at(n))
        if (a.entry >= 0 && spots_left.count({here, a.entry})) {
            chosen = a;
            return true;
        }
    return false;
}

void Walker::clicked(const WalkNode& n, const Action& a) {
    if (a.kind == Action::click && spots_left.erase({Place{n.module, n.number}, a.entry}))
        ++plan.spots_clicked;
}

void Walker::report_left_over(const std::string& from) {
    for (const auto& p : pending) {
        const WalkNode* s = node(p.first);
        plan.problems.push_back(
            "no way leads from " + from + " to " + (s ? s->name : std::string("?")) + " (module " +
            std::to_string(p.first.module) + ", node " + std::to_string(p.first.number) + ")");
    }
    for (const auto& [place, entry] : spots_left) {
        const WalkNode* m = node(place);
        plan.problems.push_back("no way leads from " + from + " to " +
                                (m ? m->name : std::string("?")) + ".NAV, whose spot " +
                                std::to_string(entry + 1) + " is not clicked");
    }
    pending.clear();
    spots_left.clear();
}

// The first step on the cheapest way from here to the nearest scene still to be played (the
// world map once all are played).
bool Walker::choose(const WalkNode& from, Action& chosen) {
    using Entry = std::pair<int, Place>;
    std::map<Place, int> best;
    std::map<Place, Action> first;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    Place start{from.module, from.number};
    best[start] = 0;
    queue.push({0, start});
    while (!queue.empty()) {
        auto [cost, p] = queue.top();
        queue.pop();
        if (cost > best[p]) continue;
        if (!(p == start) && goal(p)) {
            chosen = first[p];
            return true;
        }
        const WalkNode* n = node(p);
        if (!n) continue;
        if (n->kind == KIND_PICTURE_SCENE && !(p == start) && n->items.empty())
            continue;  // a scene without items cannot be passed without playing it
        for (const Action& a : actions_at(*n)) {
            int step = n->kind == KIND_PICTURE_SCENE ? 6 : 2;
            Place to = follow(a.to, step);
            if (to.module < 0) continue;
            int c = cost + step;
            if (!best.count(to) || c < best[to]) {
                best[to] = c;
                first[to] = p == start ? a : first[p];
                queue.push({c, to});
            }
        }
    }
    return false;
}

void Walker::map_shot(const WalkNode& n, const std::vector<WalkNavEntry>& entries, bool world) {
    ShotCheck check;
    check.kind = ShotCheck::map;
    check.options = course.options;
    check.what = n.name + ".NAV";
    check.pointer_x = 160;
    check.pointer_y = 100;
    check.line_height = course.small_line_height;
    check.mark_width = course.mark_width;
    for (const WalkNavEntry& e : entries) {
        std::string label;
        bool done = false;
        if (world) {
            if (e.target < 0 || e.target > 10 || course.world_labels[e.target].empty()) continue;
            label = course.world_labels[e.target];
            if (e.target <= 1)
                done = complete(
                    course.node(0, e.target == 0 ? HOUSE_DESTINATION_NODE : HOUSE_START_NODE), 0);
            else
                done = (record.progress[(e.target - 1) * PROGRESS_ROW_BYTES] & PROGRESS_DONE) != 0;
        } else {
            if (e.target < 0 || e.target >= static_cast<int>(n.children.size())) continue;
            const WalkNode* child = course.node(n.module, n.children[e.target]);
            if (!child || !child->has_title || child->title.empty()) continue;
            label = child->title;
            done = complete(child, module_now);
        }
        auto width = course.label_widths.find(label);
        check.labels.push_back({e.label_x, e.label_y,
                                width == course.label_widths.end() ? 0 : width->second, done, false,
                                cp850_to_utf8(label)});
    }
    // A label under a later label's box shows only in part.
    std::vector<MapLabel> boxes = map_labels(course, entries, entry_titles(course, n, entries));
    for (size_t i = 0; i < boxes.size() && i < check.labels.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes_meet(boxes[i], boxes[j])) check.labels[i].covered = true;
    check.name = shot(n.name);
    plan.shots.push_back(check);
}

void Walker::world_map(const WalkNode& n, Place& next, bool& finished) {
    settle();
    pointer_x = 160;
    pointer_y = 100;
    auto it = course.navs.find(n.name);
    const std::vector<WalkNavEntry> none;
    const std::vector<WalkNavEntry>& entries = it == course.navs.end() ? none : it->second;
    // Drawing the labels looks at every loaded module and keeps the answer in byte 0 of its row.
    for (const WalkNavEntry& e : entries) {
        if (e.target < 2 || e.target > 10 || course.world_labels[e.target].empty()) continue;
        int m = e.target - 1;
        if (!course.modules[m].loaded) continue;
        uint8_t& byte = record.progress[m * PROGRESS_ROW_BYTES];
        byte = complete(course.node(m, 1), m) ? uint8_t(byte | PROGRESS_DONE)
                                              : uint8_t(byte & ~PROGRESS_DONE);
    }
    map_shot(n, entries, true);
    if (pending.empty() && spots_left.empty()) {
        leave(n);
        finished = true;
        return;
    }
    Action a;
    if (!spot_here(n, a) && !choose(n, a)) {
        report_left_over("the world map");
        leave(n);
        finished = true;
        return;
    }
    note("world map: " + a.what);
    clicked(n, a);
    click(a.x, a.y);
    title_next = true;
    module_now = a.new_module;
    next = a.to;
}

void Walker::leave(const WalkNode& n) {
    auto it = course.navs.find(n.name);
    bool clicked = false;
    if (it != course.navs.end() && leave_turn++ % 2 == 0)
        for (size_t i = 0; i < it->second.size() && !clicked; ++i) {
            int x, y;
            if (it->second[i].target == -1 && click_point(it->second, i, x, y)) {
                note("world map: click " + std::to_string(x) + " " + std::to_string(y) +
                     " to leave");
                click(x, y);
                clicked = true;
            }
        }
    if (!clicked) {
        note("world map: Esc to leave");
        emit("key esc");
    }
    settle();
    std::string yes = course.messages[MESSAGE_YES].substr(0, 1);
    note("yes");
    type(yes);
    // The record is written, the closing animation plays, the credits are shown, and the
    // program ends by itself, long before the script does.
    settle();
    plan.script += "wait " + std::to_string(LEAVE_PATIENCE_MS) + "\n";
    plan.virtual_ms = LEAVE_PATIENCE_MS;
}

void Walker::section_map(const WalkNode& n, Place& next) {
    settle();
    pointer_x = 160;
    pointer_y = 100;
    auto it = course.navs.find(n.name);
    const std::vector<WalkNavEntry> none;
    map_shot(n, it == course.navs.end() ? none : it->second, false);
    Action a;
    const bool spot = spot_here(n, a);
    if (!spot && !choose(n, a)) {
        plan.problems.push_back("no way leads on from the map " + n.name);
        a.kind = Action::esc;
        a.to = parent_or_world(n);
        a.what = "Esc";
    }
    // The way back: Esc and the map's own back spots by turns.
    if (spot) {
        // the spot as it is
    } else if (a.target == -1 && back_turn++ % 2 == 0) {
        a.kind = Action::esc;
        a.what = "Esc";
    } else if (a.kind == Action::esc) {
        for (const Action& other : actions_at(n))
            if (other.kind == Action::click && other.target == -1) {
                a = other;
                break;
            }
    }
    note(n.name + ": " + a.what);
    clicked(n, a);
    if (a.kind == Action::click)
        click(a.x, a.y);
    else
        emit("key esc");
    title_next = true;
    next = a.to;
}

void Walker::family(const WalkNode&) {
    settle();
    std::string boy = utf8_to_cp850(options.boy_name);
    std::string girl = utf8_to_cp850(options.girl_name);
    note("family: " + options.boy_name + ", " + options.girl_name);
    type(boy);
    emit("key enter");
    store_name(record.boy_name, boy);
    settle();
    type(girl);
    emit("key enter");
    store_name(record.girl_name, girl);
    settle();
    emit("key space");
    title_next = true;
}

void Walker::picture_scene(const WalkNode& n, Place& next) {
    Place here{n.module, n.number};
    auto it = pending.find(here);
    if (it != pending.end()) {
        SceneTreatment how = it->second.front();
        it->second.erase(it->second.begin());
        if (it->second.empty()) pending.erase(it);
        play_scene(n, how, next);
        return;
    }
    if (n.items.empty()) {
        play_scene(n, SceneTreatment::all_right, next);
        return;
    }
    Action a;
    if (!choose(n, a)) {
        plan.problems.push_back("no way leads on from the scene " + n.name);
        a.kind = Action::esc;
        a.to = parent_or_world(n);
        a.what = "Esc";
    }
    scene_start(n);
    note(n.name + ": passed with " + a.what);
    emit(a.kind == Action::tab ? "key tab" : "key esc");
    settle();
    next = a.to;
}

// Waits until the scene is ready for the player; when its title comes next, a screenshot of
// the title is taken on the way.
void Walker::scene_start(const WalkNode& n) {
    if (!title_next || settling) {
        settle();
        return;
    }
    title_next = false;
    emit("still");
    ShotCheck check;
    check.kind = ShotCheck::title;
    check.options = course.options;
    check.what = n.name + " title";
    auto w = course.title_widths.find(n.title);
    check.title_width = w == course.title_widths.end() ? 0 : w->second;
    check.title_mark_width = course.title_mark_width;
    check.title_height = course.big_line_height;
    check.title_complete =
        (record.progress[module_now * PROGRESS_ROW_BYTES + n.number] & PROGRESS_DONE) != 0;
    check.labels.push_back({0, 0, 0, false, false, cp850_to_utf8(n.title)});
    check.pointer_x = pointer_x;
    check.pointer_y = pointer_y;
    check.name = shot(n.name + "_title");
    plan.shots.push_back(check);
    settle();
}

// String 0 without the article that the prompt shows; `prompt` becomes what the strip shows
// before the typed answer.
// The item's six strings one after the other, as the program keeps them.
std::string item_strings(const WalkItem& item) {
    std::string strings;
    for (const std::string& text : item.strings) strings += text + '\0';
    return strings;
}

// String 0 without the article that the prompt shows; `prompt` becomes what the strip shows
// before the typed answer.
std::string Walker::expected_answer(const WalkItem& item, std::string& prompt) const {
    std::string strings = item_strings(item);
    prompt = course.lead_in + " ";
    return take_article(strings.data(), prompt);
}

// The program's judgement of a typed answer, with the walk's family names; the program's
// record then holds the names as the comparison left them.
bool Walker::judged_right(const WalkItem& item, const std::string& answer) const {
    std::string strings = item_strings(item);
    std::string prompt;
    char* rest = take_article(strings.data(), prompt);
    scene_state.expected_answer = rest;
    std::memcpy(player_state.record.boy_name, record.boy_name, PLAYER_NAME_SIZE);
    std::memcpy(player_state.record.girl_name, record.girl_name, PLAYER_NAME_SIZE);
    std::vector<char> typed(answer.begin(), answer.end());
    typed.push_back('\0');
    if (is_pl(typed.data())) {
        typed.assign(rest, rest + std::strlen(rest));
        typed.push_back('\0');
    }
    const bool right = judge(typed.data()) == ASK_RIGHT;
    scene_state.expected_answer = nullptr;
    return right;
}

bool Walker::is_right(const WalkItem& item, const std::string& answer) const {
    return judged_right(item, answer);
}

// A typed answer, judged as the program judges it: in upper-case mode the family's names it
// compared stay in capitals in the record.
void Walker::judge_typed(const WalkItem& item, const std::string& answer) {
    judged_right(item, answer);
    std::memcpy(record.boy_name, player_state.record.boy_name, PLAYER_NAME_SIZE);
    std::memcpy(record.girl_name, player_state.record.girl_name, PLAYER_NAME_SIZE);
}

std::string Walker::wrong_answer(const WalkItem& item, const std::string& expected) const {
    // Where letter case counts, the right word in capitals is wrong.
    std::string capitals = upper(expected);
    if (!course.upper_case && typeable(capitals) && !is_right(item, capitals)) return capitals;
    for (char letter : course.lower_letters) {
        if (letter == ' ') continue;
        std::string w(5, letter);
        if (!is_right(item, w)) return w;
    }
    return "qqqqq";
}

// Whether the answer strip takes the whole answer after the prompt.
bool Walker::fits(const std::string& prompt, const std::string& answer) const {
    int prompt_width = 0;
    for (char ch : prompt) prompt_width += course.big_advances[static_cast<uint8_t>(ch)];
    return answer_characters_taken(answer, prompt_width, course.caret_width, course.big_advances) ==
           answer.size();
}

// A right answer: the family's name for a token, else by turns the answer typed, an
// alternative, "pl" and the answer in capitals (where letter case does not count).
std::string Walker::right_answer(const WalkNode& n, int i, const std::string& prompt,
                                 const std::string& expected, std::string& how_typed) {
    const WalkItem& item = n.items[static_cast<size_t>(i)];
    auto can_type = [&](const std::string& s) { return typeable(s) && fits(prompt, s); };
    std::vector<std::string> alternatives;
    for (int r = 1; r < 6; ++r)
        if (can_type(item.strings[r])) alternatives.push_back(item.strings[r]);
    bool token = same(expected, course.messages[MESSAGE_BOY_TOKEN]) ||
                 same(expected, course.messages[MESSAGE_GIRL_TOKEN]);
    std::string name = same(expected, course.messages[MESSAGE_GIRL_TOKEN])
                           ? field_text(record.girl_name)
                           : field_text(record.boy_name);
    if (!token && !can_type(expected))
        plan.problems.push_back(
            course.modules[static_cast<size_t>(n.module)].text_file + ": scene " + n.name + " (\"" +
            cp850_to_utf8(n.title) + "\") item " + std::to_string(i + 1) + ": the answer \"" +
            cp850_to_utf8(expected) + "\" cannot be typed in full with the letters of " +
            course.stem + " (letters, or the width of the answer strip)");
    int turn = answer_turn++ % 4;
    if (token && can_type(name)) {
        how_typed = "the family's name";
        return name;
    }
    if (turn == 1 && !alternatives.empty()) {
        how_typed = "an alternative";
        return alternatives[static_cast<size_t>(answer_turn / 4) % alternatives.size()];
    }
    if (turn == 2 || !can_type(expected)) {
        static const char* const pl[] = {"pl", "PL", "Pl"};
        how_typed = "pl";
        return pl[(answer_turn / 4) % 3];
    }
    if (turn == 3 && course.upper_case && can_type(upper(expected))) {
        how_typed = "in capitals";
        return upper(expected);
    }
    how_typed = "typed";
    return expected;
}

// Types an answer to item `i` and Enter, and judges it as the program will.
void Walker::give_answer(const WalkItem& item, int i, const std::string& answer,
                         const std::string& remark) {
    note("  item " + std::to_string(i + 1) + ": " + cp850_to_utf8(answer) + " (" + remark + ")");
    type(answer);
    emit("key enter");
    judge_typed(item, answer);
}

void Walker::play_scene(const WalkNode& n, SceneTreatment how, Place& next) {
    const int count = static_cast<int>(n.items.size());
    const int wrong_item = count > 1 ? 1 : 0;
    int correct = 0;
    int exit_key = 0;
    static const char* const how_names[] = {"all right", "wrong twice", "wrong once", "Esc midway",
                                            "Tab midway"};
    note(n.name + " (" + cp850_to_utf8(n.title) + "): " + how_names[static_cast<int>(how)]);
    scene_start(n);

    for (int i = 0; i < count && exit_key == 0; ++i) {
        const WalkItem& item = n.items[i];
        std::string prompt;
        std::string expected = expected_answer(item, prompt);
        if (i == 0) {
            ShotCheck check;
            check.kind = ShotCheck::first_item;
            check.options = course.options;
            check.what = n.name + " item 1";
            check.item_width = item.width;
            check.item_height = item.height;
            check.pointer_x = pointer_x;
            check.pointer_y = pointer_y;
            check.name = shot(n.name + "_item");
            plan.shots.push_back(check);
        }
        // What the player does at the two tries: a text to type, or Esc/Tab.
        bool wrong_first =
            (how == SceneTreatment::wrong_twice && i == wrong_item) ||
            ((how == SceneTreatment::wrong_once || how == SceneTreatment::tab_midway) && i == 0);
        bool wrong_second = how == SceneTreatment::wrong_twice && i == wrong_item;
        if (how == SceneTreatment::esc_midway && i == std::min(1, count - 1)) {
            note("  item " + std::to_string(i + 1) + ": Esc");
            emit("key esc");
            exit_key = 27;
            break;
        }
        if (wrong_first) {
            give_answer(item, i, wrong_answer(item, expected), "wrong");
            settle();
            if (how == SceneTreatment::tab_midway) {
                note("  item " + std::to_string(i + 1) + ": Tab");
                emit("key tab");
                exit_key = 9;
                break;
            }
        }
        if (wrong_second) {
            std::string w = wrong_answer(item, expected);
            w[0] = course.lower_letters.size() > 2 ? course.lower_letters[2] : w[0];
            if (is_right(item, w)) w = wrong_answer(item, expected);
            give_answer(item, i, w, "wrong again");
            settle();
            emit("key space");
            settle();
            continue;
        }
        std::string how_typed;
        std::string answer = right_answer(n, i, prompt, expected, how_typed);
        give_answer(item, i, answer, how_typed);
        ++correct;
        if (how_typed == "pl") settle();
        settle();
    }

    if (exit_key == 0) {
        // The finished scene is saved before its end message waits for the player.
        record.items_presented = add_saturating(record.items_presented, count);
        record.items_correct = add_saturating(record.items_correct, correct);
        uint8_t& byte = record.progress[module_now * PROGRESS_ROW_BYTES + n.number];
        byte = progress_after_run(byte, correct == count);
        ShotCheck check;
        check.kind = ShotCheck::scene_end;
        check.options = course.options;
        check.what = n.name + " end";
        check.pointer_x = pointer_x;
        check.pointer_y = pointer_y;
        check.name = shot(n.name + "_end");
        plan.shots.push_back(check);
        emit("key space");
        if (correct == count) settle();
        ++plan.scenes_finished;
    }
    settle();
    next =
        exit_key == 27 || n.children.empty() ? parent_or_world(n) : Place{n.module, n.children[0]};
}

WalkPlan Walker::run() {
    settle();
    type(utf8_to_cp850(options.first_name));
    emit("key enter");
    settle();
    type(utf8_to_cp850(options.second_name));
    emit("key enter");
    player_known = true;
    Place at = options.returning ? Place{0, 1} : Place{0, HOUSE_START_NODE};
    module_now = 0;
    bool finished = false;
    for (int steps = 0; steps < 5000 && !finished; ++steps) {
        const WalkNode* n = node(at);
        if (!n) {
            at = {0, 1};
            n = node(at);
            if (!n) {
                plan.problems.push_back("HOUSE has no world map");
                break;
            }
        }
        Place next = at;
        switch (n->kind) {
        case KIND_WORLD_MAP: world_map(*n, next, finished); break;
        case KIND_FAMILY_SEQUENCE:
            family(*n);
            next = n->children.empty() ? Place{0, 1} : Place{n->module, n->children[0]};
            break;
        case KIND_PICTURE_SCENE: picture_scene(*n, next); break;
        case KIND_SECTION_MAP: section_map(*n, next); break;
        case KIND_ANIMATION_LINK:
            note(n->name + ".NFL");
            settle();
            title_next = false;
            next = first_child_or_parent(*n);
            break;
        default: next = first_child_or_parent(*n); break;
        }
        at = next;
        if (steps == 4999) plan.problems.push_back("the walk did not end after 5000 steps");
    }
    plan.expected = record;
    return plan;
}

}  // namespace

namespace {

// The program's rules (capitals, what can be typed, articles, judging an answer, when a part of
// the course is complete) work on its own state: the language data, the case mode, the module
// trees, the progress and the player's record. While a walk is planned, that state holds the
// course's, read again on the walker's heap; afterwards the settings, the language data, the
// keyboard, the progress and the record are as they were.
class CourseState {
public:
    explicit CourseState(const WalkCourse& course) {
        std::memcpy(saved_progress_, content_state.progress, sizeof content_state.progress);
        program_settings.resource_path = course.dir;
        program_settings.language_stem = course.stem;
        program_settings.case_mode = course.upper_case ? CaseMode::unset : CaseMode::mixed;
        try {
            load_language_data();
        } catch (const FatalError&) {
            // read before without fault
        }
        allow_key(0);
        allow_key(KEY_SPACE);
        for (int m = 0; m < MODULE_COUNT; ++m) {
            unload_module(content_state.module_slots[m]);
            try {
                if (course.modules[m].loaded)
                    load_module(static_cast<int16_t>(m), content_state.module_slots[m]);
            } catch (const FatalError&) {
                // read before without fault; a slot left empty counts as complete
            }
        }
    }
    ~CourseState() {
        for (ModuleSlot& slot : content_state.module_slots) unload_module(slot);
        language_data = saved_language_;
        keyboard_state = saved_keyboard_;
        std::memcpy(content_state.progress, saved_progress_, sizeof content_state.progress);
        player_state.record = saved_record_;
        program_settings = saved_settings_;
        content_state.current_module = saved_module_;
    }
    CourseState(const CourseState&) = delete;
    CourseState& operator=(const CourseState&) = delete;

private:
    HeapInUse in_use_{walker_heap()};
    LanguageState saved_language_ = language_data;
    KeyboardState saved_keyboard_ = keyboard_state;
    uint8_t saved_progress_[sizeof content_state.progress];
    PlayerRecord saved_record_ = player_state.record;
    ProgramSettings saved_settings_ = program_settings;
    int16_t saved_module_ = content_state.current_module;
};

}  // namespace

WalkPlan plan_walk(const WalkCourse& course, const WalkOptions& options,
                   const PlayerRecord& start) {
    const CourseState state(course);
    Walker walker(course, options, start);
    return walker.run();
}
