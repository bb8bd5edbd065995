#include "content/module_loader.h"

#include "display/palette.h"
#include "formats/file_closer.h"
#include "formats/little_endian.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct NodeTableEntry {
    SceneNode* node = nullptr;
    uint16_t parent_number = 0;
    int16_t child_count = 0;
    uint16_t child_numbers[MAX_CHILDREN] = {};
    uint16_t kind = 0;
    bool listed = false;  // stands in some node's child list
};

// The nodes of a module while it loads. Whatever has not been handed to the slot when the
// table goes away is destroyed: before linking every node alone, afterwards every node that
// stands in no child list, which takes its subtree with it.
struct NodeTable {
    std::vector<NodeTableEntry> entries = std::vector<NodeTableEntry>(1);
    bool linked = false;
    bool handed_over = false;

    int highest() const { return int(entries.size()) - 1; }
    ~NodeTable() {
        if (handed_over) return;
        for (NodeTableEntry& entry : entries)
            if (entry.node && (!linked || !entry.listed)) delete entry.node;
    }
};

enum class RecordRead { ok, end, broken };

// One record and its child list. A record cut short at the end of the file is not used.
RecordRead read_record(FILE* file, NodeTable& table) {
    uint8_t raw[SCENE_RECORD_BYTES];
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return RecordRead::end;
    const SceneRecord record = decode_scene_record(raw);

    if (record.number < 1 || record.number > MAX_NODE_NUMBER) return RecordRead::broken;
    if (record.child_count < 0 || record.child_count > MAX_CHILDREN) return RecordRead::broken;
    if (record.item_count < 0 || record.item_count > MAX_ITEMS) return RecordRead::broken;
    if (!is_safe_file_stem(record.name)) return RecordRead::broken;

    uint8_t child_bytes[SCENE_CHILD_BYTES * MAX_CHILDREN];
    size_t want = SCENE_CHILD_BYTES * size_t(record.child_count);
    if (std::fread(child_bytes, 1, want, file) != want) return RecordRead::end;

    if (table.highest() < record.number) table.entries.resize(record.number + 1);
    NodeTableEntry& entry = table.entries[record.number];
    if (entry.node) return RecordRead::broken;  // the number was used before
    entry.node = make_node(record);
    if (!entry.node) return RecordRead::broken;  // the heap is spent
    entry.parent_number = record.parent_number;
    entry.child_count = record.child_count;
    entry.kind = record.kind;
    for (int k = 0; k < record.child_count; ++k)
        entry.child_numbers[k] = load_u16(child_bytes + SCENE_CHILD_BYTES * k);
    return RecordRead::ok;
}

// Nodes reached from the nodes that stand in no child list; false on a cycle (a node met
// twice cannot happen, since no node stands in two lists).
int count_reachable(const NodeTable& table, int number, int depth) {
    if (depth > MAX_NODE_NUMBER) return -1;
    const NodeTableEntry& entry = table.entries[number];
    int count = 1;
    for (int k = 0; k < entry.child_count; ++k) {
        int below = count_reachable(table, entry.child_numbers[k], depth + 1);
        if (below < 0) return -1;
        count += below;
    }
    return count;
}

// The rules every scene file keeps: numbers 1 to the highest without gaps, parents and
// children that name records, no node in two child lists and node 1 in none, no cycles, a
// child for every family sequence. HOUSE must have node 34.
bool table_follows_rules(NodeTable& table, int16_t module) {
    int highest = table.highest();
    if (highest < 1 || (module == 0 && highest < HOUSE_DESTINATION_NODE)) return false;
    for (int i = 1; i <= highest; ++i)
        if (!table.entries[i].node) return false;
    for (int i = 1; i <= highest; ++i) {
        NodeTableEntry& entry = table.entries[i];
        if (entry.parent_number > highest) return false;
        if (entry.kind == KIND_FAMILY_SEQUENCE && entry.child_count == 0) return false;
        for (int k = 0; k < entry.child_count; ++k) {
            uint16_t child = entry.child_numbers[k];
            if (child < 2 || child > highest || table.entries[child].listed) return false;
            table.entries[child].listed = true;
        }
    }
    int reached = 0;
    for (int i = 1; i <= highest; ++i) {
        if (table.entries[i].listed) continue;
        int below = count_reachable(table, i, 0);
        if (below < 0) return false;
        reached += below;
    }
    return reached == highest;
}

void link_nodes(NodeTable& table) {
    for (int i = 1; i <= table.highest(); ++i) {
        NodeTableEntry& entry = table.entries[i];
        SceneNode* children[MAX_CHILDREN];
        for (int k = 0; k < entry.child_count; ++k)
            children[k] = table.entries[entry.child_numbers[k]].node;
        SceneNode* parent = entry.parent_number ? table.entries[entry.parent_number].node : nullptr;
        entry.node->link(parent, children, entry.child_count);
    }
    table.linked = true;
}

// A decimal number as atoi reads it: blanks and characters 9 to 13 skipped, an optional
// sign, digits up to the first non-digit. Held within a range that keeps the sign.
long read_decimal(const char* text) {
    while (*text == ' ' || (*text >= 9 && *text <= 13)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1000000) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// Fields at every comma, tab and line feed, in place. A delimiter followed by nothing more
// ends the line without a further field.
std::vector<const char*> split_fields(char* line) {
    std::vector<const char*> fields;
    char* p = line;
    while (*p) {
        fields.push_back(p);
        p += std::strcspn(p, MODULE_TEXT_DELIMITERS);
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return fields;
}

[[noreturn]] void refuse_text_line(const std::string& file_name, int line_number, long number,
                                   int highest) {
    fatal_error_after_fade(ErrorCode::bad_module_scene, file_name,
                           "line " + std::to_string(line_number) + " is for node " +
                               std::to_string(number) + ", but the module's nodes are 1 to " +
                               std::to_string(highest));
}

// False when the heap could not hold a node's texts.
bool read_text_lines(FILE* file, const std::string& file_name, NodeTable& table) {
    char line[1000];
    for (int line_number = 1; dos_text_fgets(line, sizeof line, file); ++line_number) {
        std::vector<const char*> fields = split_fields(line);
        long number = fields.empty() ? 0 : read_decimal(fields[MODULE_TEXT_NUMBER_FIELD]);
        if (number == 0) continue;
        if (number < 0 || number > table.highest())
            refuse_text_line(file_name, line_number, number, table.highest());
        const char* label =
            fields.size() > MODULE_TEXT_TITLE_FIELD ? fields[MODULE_TEXT_TITLE_FIELD] : nullptr;
        const char* item_fields[ITEM_FIELD_COUNT] = {};
        constexpr size_t first = MODULE_TEXT_FIRST_ITEM_FIELD;
        for (size_t f = first; f < fields.size() && f < first + ITEM_FIELD_COUNT; ++f)
            item_fields[f - first] = fields[f];
        if (!table.entries[number].node->set_texts(label, item_fields)) return false;
    }
    return true;
}

// DOS ignores blanks at the end of a name and of its extension, so CITY.DE followed by a
// blank is the file CITY.DE.
FILE* open_module_text_file(const std::string& name) {
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    FILE* file = fopen_resource_file(trimmed.c_str(), "r");
    if (!file && trimmed != name) file = fopen_resource_file(name.c_str(), "r");
    return file;
}

}  // namespace

std::string module_text_file_name(int16_t module) {
    char name[32];
    std::snprintf(name, sizeof name, "%s.%-3.3s", module_names[module],
                  program_settings.language_stem.c_str());
    return name;
}

// 0, having said why where that is asked for.
int16_t refuse_module(ModuleProblem* why, const std::string& file, const char* problem) {
    if (why) *why = ModuleProblem{file, problem};
    return 0;
}

int16_t load_module(int16_t module, ModuleSlot& slot, ModuleProblem* why) {
    if (slot.loaded) return 1;
    if (module < 0 || module >= MODULE_COUNT) return 0;
    std::string scene_name = std::string(module_names[module]) + ".SCE";
    UniqueFile scene_file(fopen_resource_file(scene_name.c_str(), "rb"));
    if (!scene_file) return refuse_module(why, scene_name, cannot_open_problem);

    NodeTable table;
    for (;;) {
        RecordRead result = read_record(scene_file.get(), table);
        if (result == RecordRead::end) break;
        if (result == RecordRead::broken)
            return refuse_module(why, scene_name, "a node record is damaged or cut short");
    }
    scene_file.reset();
    if (!table_follows_rules(table, module))
        return refuse_module(why, scene_name,
                             "its nodes break a module's rules (numbers without gaps, one tree, "
                             "children that exist)");
    link_nodes(table);

    std::string text_name = module_text_file_name(module);
    if (!is_safe_file_stem(program_settings.language_stem.c_str()))
        return refuse_module(why, text_name, "the language's name cannot name a file");
    UniqueFile text_file(open_module_text_file(text_name));
    if (!text_file) return refuse_module(why, text_name, cannot_open_problem);
    if (!read_text_lines(text_file.get(), text_name, table))
        return refuse_module(why, text_name, "its texts do not fit in memory");
    text_file.reset();

    slot.root = table.entries[1].node;
    slot.loaded = 1;
    table.handed_over = true;
    // A module may hang together as several trees (the world map reaches HOUSE's nodes 2 and 34
    // directly); the other roots go with the slot so that unloading destroys them too.
    slot.other_roots.clear();
    for (int i = 2; i <= table.highest(); ++i)
        if (!table.entries[i].listed) slot.other_roots.push_back(table.entries[i].node);
    if (module == 0) {
        content_state.house_root = table.entries[1].node;
        content_state.house_start = table.entries[HOUSE_START_NODE].node;
        content_state.house_node_34 = table.entries[HOUSE_DESTINATION_NODE].node;
    }
    return 1;
}

void unload_module(ModuleSlot& slot) {
    if (!slot.loaded) return;
    delete slot.root;
    slot.root = nullptr;
    for (SceneNode* root : slot.other_roots) delete root;
    slot.other_roots.clear();
    if (&slot == &content_state.module_slots[0]) {
        content_state.house_root = content_state.house_start = content_state.house_node_34 =
            nullptr;
    }
    slot.loaded = 0;
}

void load_all_modules() {
    for (ModuleSlot& slot : content_state.module_slots) {
        unload_module(slot);
        slot = ModuleSlot{};
    }
    ModuleProblem house_problem;
    for (int16_t i = 0; i < MODULE_COUNT; ++i)
        load_module(i, content_state.module_slots[i], i == 0 ? &house_problem : nullptr);
    if (!content_state.module_slots[0].loaded)
        fatal_error_after_fade(ErrorCode::house_unloadable, house_problem.file,
                               house_problem.problem);
    content_state.house_root->gather_labels();
}

void reset_content_state() {
    for (ModuleSlot& slot : content_state.module_slots) unload_module(slot);
    content_state = ContentState{};
}
