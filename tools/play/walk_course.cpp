// Reading a built course for the walk: its module trees, maps, picture scenes and labels, on
// the walker's own heap, with no machine.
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
#include "platform/machine.h"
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

// Made at the first call and kept until the process ends; every read of a course works on this one
// heap.
DosHeap& walker_heap() {
    static DosHeap heap;
    return heap;
}

namespace {

// ---- small helpers ----------------------------------------------------------------------------

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string course_file(const WalkCourse& course, const std::string& name) {
    return find_file_nocase(course.dir, name);
}

// Copies a loaded module tree into plain values, so that the walk can use it after the module is
// unloaded. Each node lands at the index of its number, whatever order the tree has.
void copy_tree(SceneNode* node, int module, WalkModule& out) {
    if (!node) return;
    // Growing the vector leaves gaps as default nodes with number 0, which the loops over nodes
    // skip. Node 7 as the first one makes eight entries, 0 to 6 still unused.
    if (out.nodes.size() <= node->number) out.nodes.resize(node->number + 1u);
    WalkNode& w = out.nodes[node->number];
    w.module = module;
    w.number = node->number;
    w.kind = node->kind();
    w.name = node->name;
    w.has_title = node->text != nullptr;
    w.title = node->text ? node->text : "";
    w.parent = node->parent ? node->parent->number : 0;
    // A missing child is stored as 0 and not dropped, because section maps address children by
    // their position in this list.
    for (int i = 0; i < node->child_count; ++i)
        w.children.push_back(node->children[i] ? node->children[i]->number : 0);
    if (node->items)
        for (int i = 0; i < node->item_count; ++i) {
            WalkItem item;
            // The six strings of an item lie one after another, each ended by a zero byte; "cat"
            // moves `s` on by 4.
            const char* s = node->item_strings(i);
            for (int r = 0; r < 6; ++r) {
                item.strings[r] = s;
                s += std::strlen(s) + 1;
            }
            w.items.push_back(item);
        }
    // The recursion comes last because it may resize out.nodes, which would leave the reference
    // `w` dangling.
    for (int i = 0; i < node->child_count; ++i) copy_tree(node->children[i], module, out);
}

// Copies what the walk needs out of the program's global language data, so it must run after
// load_language_data(). The fields have fixed sizes and may be filled to the last byte without a
// terminator, hence the strnlen calls.
void read_language(WalkCourse& c) {
    c.upper_case = program_settings.case_mode == CaseMode::upper;
    c.lower_letters = language_data.lower_letters;
    c.upper_letters = language_data.upper_letters;
    // The count comes with the data, so it is also held to the size of the array.
    for (int i = 0; i < language_data.lead_word_count &&
                    i < static_cast<int>(std::size(language_data.lead_words));
         ++i)
        c.lead_words.push_back(
            std::string(language_data.lead_words[i],
                        strnlen(language_data.lead_words[i], sizeof language_data.lead_words[i])));
    for (const char* message : language_data.messages)
        c.messages.push_back(
            std::string(message, strnlen(message, sizeof language_data.messages[0])));
    c.lead_in =
        std::string(language_data.prompt_words[0],
                    strnlen(language_data.prompt_words[0], sizeof language_data.prompt_words[0]));
}

// Reads a map's table once per node name. A bad file is stored too, as an empty list, so its
// problem is reported once and later lookups by name still succeed.
void read_nav(WalkCourse& c, const std::string& name) {
    if (c.navs.count(name)) return;
    std::string path = course_file(c, name + ".NAV");
    std::vector<uint8_t> b = path.empty() ? std::vector<uint8_t>{} : file_bytes(path);
    std::vector<WalkNavEntry> entries;
    // The size is tested first, since decoding the head needs all its bytes to be there.
    if (b.size() < size_t(NAV_HEAD_BYTES) || decode_nav_head(b.data()).magic != NAV_MAGIC) {
        c.problems.push_back(name + ".NAV is missing or is no navigation file");
    } else {
        const int n = decode_nav_head(b.data()).entry_count;
        // Stops at the entry count or at the last entry that is whole in the file, whichever comes
        // first: a head that says 5 over bytes for 3 gives 3 entries.
        for (int i = 0; i < n && NAV_HEAD_BYTES + size_t(NAV_ENTRY_BYTES) * (i + 1) <= b.size();
             ++i) {
            const NavEntry e =
                decode_nav_entry(b.data() + NAV_HEAD_BYTES + size_t(NAV_ENTRY_BYTES) * i);
            entries.push_back(
                {e.target, e.label_x, e.label_y, e.box_x1, e.box_y1, e.box_x2, e.box_y2});
        }
    }
    c.navs[name] = entries;
}

// The sizes of the item images, found in the .PIC file as a scene finds them.
void read_pic(WalkCourse& c, WalkNode& node) {
    std::string path = course_file(c, node.name + ".PIC");
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        c.problems.push_back(node.name + ".PIC is missing");
        return;
    }
    // The search for the items fills in the palette as well; only the sizes are kept from here.
    uint8_t palette[PIC_PALETTE_BYTES];
    std::vector<PicItemPlace> places;
    std::string error;
    const bool found =
        find_pic_items(file, static_cast<int>(node.items.size()), palette, places, error);
    // Closed before the result is looked at, so that both ways out leave no open file.
    std::fclose(file);
    if (!found) {
        c.problems.push_back(node.name + ".PIC: " + error);
        return;
    }
    // An item without a place in the file keeps the size 0 by 0.
    for (size_t i = 0; i < node.items.size() && i < places.size(); ++i) {
        node.items[i].width = places[i].header.width;
        node.items[i].height = places[i].header.height;
    }
}

void read_files_of_nodes(WalkCourse& c) {
    for (WalkModule& m : c.modules)
        for (WalkNode& n : m.nodes) {
            if (n.number == 0) continue;
            if (n.kind == KIND_WORLD_MAP || n.kind == KIND_SECTION_MAP) read_nav(c, n.name);
            if (n.kind == KIND_PICTURE_SCENE) read_pic(c, n);
        }
}

// The labels as the world map gathers them from the modules loaded.
void gather_world_labels(WalkCourse& c) {
    // The world map is node 1 of module 0. This must run while the modules are still loaded,
    // because the program's own node does the gathering. Without a world map the labels stay
    // empty.
    SceneNode* node = program_node(content_state.module_slots[0].root, 1);
    if (!node || node->kind() != KIND_WORLD_MAP) return;
    auto* world = static_cast<WorldMapNode*>(node);
    world->gather_labels();
    for (size_t k = 0; k < c.world_labels.size(); ++k)
        c.world_labels[k] = std::string(world->labels[k], strnlen(world->labels[k], LABEL_BYTES));
}

// Measures the texts with the program's fonts. text_width() and line_height() take no font and
// work on the selected one, so the order of select_font() and the measuring matters, and the font
// selected before is put back at the end.
void measure_labels(WalkCourse& c) {
    Font* small = nullptr;
    try {
        small = load_font("SMALL.PLF");
    } catch (const FatalError& e) {
        // Nothing has been selected yet, so there is nothing to restore. All widths, those of the
        // big font included, stay unmeasured.
        c.problems.push_back("SMALL.PLF cannot be read (error " + std::to_string(e.code) + ")");
        return;
    }
    Font* before = font_state.current;
    select_font(small);
    c.small_line_height = line_height();
    c.mark_width = text_width(COMPLETION_MARK);
    // Valid only while the small font is selected. Widths are kept by text, so a title that
    // several nodes share is measured once.
    auto measure = [&](const std::string& text) {
        if (!c.label_widths.count(text)) c.label_widths[text] = text_width(text.c_str());
    };
    for (const std::string& l : c.world_labels) measure(l);
    for (const WalkModule& m : c.modules)
        for (const WalkNode& n : m.nodes) measure(n.title);
    Font* big = nullptr;
    try {
        big = load_font("BIG.PLF");
    } catch (const FatalError& e) {
        // What was measured with the small font is kept; the selection is put back and the small
        // font released, as on the normal way out.
        c.problems.push_back("BIG.PLF cannot be read (error " + std::to_string(e.code) + ")");
        select_font(before);
        release_font(small);
        return;
    }
    select_font(big);
    c.big_line_height = line_height();
    c.title_mark_width = text_width(TITLE_COMPLETION_MARK);
    c.caret_width = text_width(ENTRY_CARET);
    // Starts at 1 because a zero byte would end the string; entry 0 keeps its width of 0. Each
    // character is measured as a string of its own.
    for (int ch = 1; ch < 256; ++ch) {
        char one[2] = {static_cast<char>(ch), 0};
        c.big_advances[static_cast<size_t>(ch)] = text_width(one);
    }
    for (const WalkModule& m : c.modules)
        for (const WalkNode& n : m.nodes)
            if (n.kind == KIND_PICTURE_SCENE) c.title_widths[n.title] = text_width(n.title.c_str());
    // The earlier font is selected again before the two are released, so that the current font
    // never points at a released one.
    select_font(before);
    release_font(big);
    release_font(small);
}

// The labels a map draws, in file order, each on its box as drawn with its completion mark;
// `titles` gives the label of an entry (empty: not drawn).
void check_label_layout(WalkCourse& c) {
    // Needs the tables from read_nav() and the widths from measure_labels(), so it runs after
    // both. What it finds goes to layout_problems and not to problems, since a walk can still be
    // played.
    for (const WalkModule& m : c.modules)
        for (const WalkNode& n : m.nodes) {
            if (n.number == 0 || (n.kind != KIND_WORLD_MAP && n.kind != KIND_SECTION_MAP) ||
                !c.navs.count(n.name))
                continue;
            const std::vector<WalkNavEntry>& entries = c.navs.at(n.name);
            // Entries without a title have no box, so an index into `boxes` is not an index into
            // `entries`; the file order is kept, though.
            std::vector<MapLabel> boxes = map_labels(c, entries, entry_titles(c, n, entries));
            for (size_t i = 0; i < boxes.size(); ++i) {
                const LabelBox& b = boxes[i].box;
                // Box edges are inclusive: x2 equal to SCREEN_WIDTH is already one column outside.
                if (b.x1 < 0 || b.x2 >= SCREEN_WIDTH || b.y1 < 0 || b.y2 >= SCREEN_HEIGHT)
                    c.layout_problems.push_back(n.name + ".NAV: the label \"" +
                                                cp850_to_utf8(boxes[i].text) +
                                                "\" with its completion mark leaves the screen");
                // Starting at i + 1 looks at each pair once and makes j the label that comes later
                // in the file, the one the message says lies on top.
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    if (boxes_meet(boxes[i], boxes[j]))
                        c.layout_problems.push_back(
                            n.name + ".NAV: the labels \"" + cp850_to_utf8(boxes[i].text) +
                            "\" and \"" + cp850_to_utf8(boxes[j].text) +
                            "\" overlap (the later one hides the end of the "
                            "earlier one and its completion mark)");
            }
        }
}

}  // namespace

// Searches depth first from `node` and returns the first node with the number, or null when the
// tree is empty or has none.
SceneNode* program_node(SceneNode* node, int number) {
    if (!node || node->number == number) return node;
    for (int i = 0; i < node->child_count; ++i)
        if (SceneNode* found = program_node(node->children[i], number)) return found;
    return nullptr;
}

// `titles` must have one string for each entry, in the same order, as entry_titles() returns them.
std::vector<MapLabel> map_labels(const WalkCourse& c, const std::vector<WalkNavEntry>& entries,
                                 const std::vector<std::string>& titles) {
    std::vector<MapLabel> out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (titles[i].empty()) continue;
        auto w = c.label_widths.find(titles[i]);
        // A text that was not measured, for example because the small font could not be read,
        // counts as width 0 and still gets a box.
        int width = w == c.label_widths.end() ? 0 : w->second;
        const WalkNavEntry& e = entries[i];
        out.push_back({titles[i], map_label_box(e.label_x, e.label_y, width, c.mark_width,
                                                c.small_line_height)});
    }
    return out;
}

bool boxes_meet(const MapLabel& a, const MapLabel& b) {
    // The edges belong to the boxes, so touching counts as meeting: with rows in common, columns
    // 10 to 20 and 20 to 30 meet, while 10 to 20 and 21 to 30 do not.
    return a.box.x1 <= b.box.x2 && b.box.x1 <= a.box.x2 && a.box.y1 <= b.box.y2 &&
           b.box.y1 <= a.box.y2;
}

// The titles each map entry shows.
std::vector<std::string> entry_titles(const WalkCourse& c, const WalkNode& n,
                                      const std::vector<WalkNavEntry>& entries) {
    // Gives one string per entry, empty where no label is drawn, so that positions match those of
    // `entries`.
    std::vector<std::string> titles;
    for (const WalkNavEntry& e : entries) {
        std::string t;
        // On the world map the target is itself the index of the label.
        if (n.kind == KIND_WORLD_MAP && e.target >= 0 && e.target <= 10)
            t = c.world_labels[e.target];
        // On a section map the target is a position in the child list, not a node number: target 2
        // with children 4, 7, 9 shows the title of node 9. A child stored as 0 makes node() return
        // null, and the title stays empty.
        if (n.kind == KIND_SECTION_MAP && e.target >= 0 &&
            e.target < static_cast<int>(n.children.size())) {
            const WalkNode* child = c.node(n.module, n.children[e.target]);
            if (child && child->has_title) t = child->title;
        }
        titles.push_back(t);
    }
    return titles;
}

const WalkNode* WalkModule::node(int number) const {
    // Comparing the stored number rejects the gaps that copy_tree() leaves, so the result is null
    // or a node that was really read.
    if (!loaded || number <= 0 || number >= static_cast<int>(nodes.size()) ||
        nodes[number].number != number)
        return nullptr;
    return &nodes[number];
}

const WalkNode* WalkCourse::node(int module, int number) const {
    if (module < 0 || module >= 10) return nullptr;
    return modules[module].node(number);
}

std::string default_language(const std::string& dir) {
    const std::string path = find_file_nocase(dir, "PL.CFG");
    UniqueFile file(path.empty() ? nullptr : std::fopen(path.c_str(), "r"));
    CourseConfig config;
    // The file is tested first, so the reader never gets a null pointer. A missing or unreadable
    // PL.CFG gives an empty string.
    return file && read_course_config(file.get(), config) ? config.language : "";
}

// Loads through the program's global state, copies everything into the result, then measures and
// checks the copy. Faults are collected in `problems` and reading goes on where it can. The
// settings made here stay in place after the return, so a later read has to set its own, as each
// call does.
WalkCourse read_walk_course(const std::string& dir, const std::string& stem, bool mixed_switch) {
    WalkCourse c;
    c.dir = dir;
    c.stem = stem;
    // The walker's heap is in use until the function returns, on the early return too.
    const HeapInUse in_use(walker_heap());
    // Clears the slots of whatever an earlier read left in them before the settings change to the
    // new course.
    for (ModuleSlot& slot : content_state.module_slots) unload_module(slot);
    program_settings.resource_path = dir;
    program_settings.language_stem = stem;
    program_settings.case_mode = mixed_switch ? CaseMode::mixed : CaseMode::unset;
    try {
        load_language_data();
    } catch (const FatalError& e) {
        c.problems.push_back("the language data cannot be read (error " + std::to_string(e.code) +
                             ")");
        // No module has been read at this point, so modules[0].loaded is false, which
        // LanguageCheck::run() takes as the sign to report the problems and stop.
        return c;
    }
    read_language(c);
    c.options = language_data.course_options;
    for (int m = 0; m < MODULE_COUNT; ++m) {
        bool loaded = false;
        try {
            // A module that fails does not stop the others. An exception is noted as a problem; a
            // plain 0 just leaves the module unloaded, and only module 0 is reported for that,
            // after the loop.
            loaded = load_module(static_cast<int16_t>(m), content_state.module_slots[m]) != 0;
        } catch (const FatalError& e) {
            c.problems.push_back(std::string(module_names[m]) + " cannot be read (error " +
                                 std::to_string(e.code) + ")");
        }
        if (!loaded) continue;
        c.modules[m].loaded = true;
        c.modules[m].text_file = module_text_file_name(static_cast<int16_t>(m));
        // Takes the padding off the end of the name: "HOUSE.EN " becomes "HOUSE.EN".
        while (!c.modules[m].text_file.empty() && c.modules[m].text_file.back() == ' ')
            c.modules[m].text_file.pop_back();
        copy_tree(content_state.module_slots[m].root, m, c.modules[m]);
    }
    if (!c.modules[0].loaded) c.problems.push_back("HOUSE cannot be loaded");
    gather_world_labels(c);
    // From here on only the copies in `c` are used. The trees and the world map's labels had to be
    // taken before this.
    for (ModuleSlot& slot : content_state.module_slots) unload_module(slot);
    read_files_of_nodes(c);
    measure_labels(c);
    check_label_layout(c);
    return c;
}

// The order is by module and then by node number, because a node's index is its number. Unloaded
// modules have no nodes and add nothing. Each scene gets a single run with every answer right.
std::vector<WalkVisit> all_picture_scenes(const WalkCourse& course) {
    std::vector<WalkVisit> out;
    for (int m = 0; m < 10; ++m)
        for (const WalkNode& n : course.modules[m].nodes)
            if (n.number != 0 && n.kind == KIND_PICTURE_SCENE)
                out.push_back({m, n.number, {SceneTreatment::all_right}});
    return out;
}

std::vector<uint8_t> record_bytes(const PlayerRecord& record) {
    std::vector<uint8_t> out(PLAYER_RECORD_SIZE);
    encode_player_record(record, out.data());
    return out;
}

std::string describe_record_difference(const std::vector<uint8_t>& expected,
                                       const std::vector<uint8_t>& actual) {
    if (expected == actual) return "";
    std::ostringstream out;
    if (actual.size() != expected.size()) {
        out << "the record is " << actual.size() << " bytes, not " << expected.size() << "\n";
        // Decoding needs a full record on both sides, so a short one ends with the size alone. A
        // longer one goes on: 700 bytes against 668 reports the size and then the fields that
        // differ.
        if (actual.size() < expected.size() || expected.size() < size_t(PLAYER_RECORD_SIZE))
            return out.str();
    }
    PlayerRecord want{}, got{};
    decode_player_record(expected.data(), want);
    decode_player_record(actual.data(), got);
    using NameField = char(PlayerRecord::*)[PLAYER_NAME_SIZE];
    const std::pair<const char*, NameField> names[] = {{"first_name", &PlayerRecord::first_name},
                                                       {"second_name", &PlayerRecord::second_name},
                                                       {"boy_name", &PlayerRecord::boy_name},
                                                       {"girl_name", &PlayerRecord::girl_name}};
    // Shows a name up to its terminator, or the whole field when it has none.
    auto text = [](const char* field) {
        return cp850_to_utf8(std::string(field, strnlen(field, PLAYER_NAME_SIZE)));
    };
    // Compares whole fields, so bytes after the terminator count as well. The two names printed
    // can then look the same, which the note at the end of the line explains.
    for (const auto& [name, field] : names)
        if (std::memcmp(want.*field, got.*field, PLAYER_NAME_SIZE) != 0)
            out << name << ": expected \"" << text(want.*field) << "\", got \"" << text(got.*field)
                << "\" (or the bytes after the end differ)\n";
    if (want.items_presented != got.items_presented)
        out << "items_presented: expected " << want.items_presented << ", got "
            << got.items_presented << "\n";
    if (want.items_correct != got.items_correct)
        out << "items_correct: expected " << want.items_correct << ", got " << got.items_correct
            << "\n";
    for (int i = 0; i < PLAYER_PROGRESS_BYTES; ++i)
        if (want.progress[i] != got.progress[i]) {
            // The flat index is shown as module and node: i = PROGRESS_ROW_BYTES + 3 prints as
            // progress[1][3].
            char line[96];
            std::snprintf(line, sizeof line, "progress[%d][%d]: expected 0x%02X, got 0x%02X\n",
                          i / PROGRESS_ROW_BYTES, i % PROGRESS_ROW_BYTES, want.progress[i],
                          got.progress[i]);
            out << line;
        }
    return out.str();
}
