/*
 * Runs the two kinds of map scene: each reads a table of hot spots, shows its picture, draws
 * labels over it and waits for a hot box or Esc. Both run methods go through choose_on_map and
 * differ in the label drawer, the highest target they accept and what they do with the choice. The
 * table is freed once a choice is made, while the picture is held until the choice has been acted
 * on. The outcome is left in content_state, where the world map also records the current module.
 * The world map ends by unloading modules if the heap is short.
 */
#include "scenes/navigation.h"

#include "content/completion_mark.h"
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "formats/file_closer.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "scenes/yes_no.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint8_t LABEL_BACKGROUND = 0;
constexpr uint8_t LABEL_COLOUR = COLOUR_WHITE;
// Targets 0 and 1 are the two house nodes; targets 2 to 10 are module slots 1 to 9, so a slot is
// its target less one.
constexpr int WORLD_TARGET_LAST = 10;
constexpr int NOTICE_MS = 2000;

// The table comes from heap_alloc, so it must go back through heap_free and not through the
// default delete[].
struct HeapBlockFree {
    void operator()(void* block) const { heap_free(block); }
};
using EntryBlock = std::unique_ptr<NavEntry[], HeapBlockFree>;

// The picture of a map stays in memory until the map's run has finished with it.
struct PictureHolder {
    ImageRecord record;
    PictureHolder() { init_image(record); }
    ~PictureHolder() { release_image(record); }
};

// Opens name.NAV, reads its hot spots and shows its picture with the interface colours.
EntryBlock show_navigation_picture(const char* node_name, PictureHolder& picture,
                                   int16_t& entry_count) {
    std::string file_name = std::string(node_name) + ".NAV";
    UniqueFile file(open_resource_file(file_name.c_str(), 0));
    if (!file)
        fatal_error_after_fade(ErrorCode::corrupt_scene_files, file_name, cannot_open_problem);
    uint8_t head[NAV_HEAD_BYTES];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head ||
        decode_nav_head(head).magic != NAV_MAGIC)
        fatal_error_after_fade(ErrorCode::bad_navigation_file, file_name,
                               "it does not begin with the map file's magic number");
    entry_count = decode_nav_head(head).entry_count;
    // Checked before the allocation, where the conversion to size_t would turn a negative count
    // into a huge one.
    if (entry_count < 0)
        fatal_error_after_fade(ErrorCode::out_of_memory, file_name,
                               "its count of spots is negative");
    // An empty table still asks for one entry, so that a null block can only mean that the heap
    // refused.
    EntryBlock entries(static_cast<NavEntry*>(
        heap_alloc(sizeof(NavEntry) * size_t(entry_count == 0 ? 1 : entry_count))));
    if (!entries) fatal_error_after_fade(ErrorCode::out_of_memory);
    for (int i = 0; i < entry_count; ++i) {
        uint8_t raw[NAV_ENTRY_BYTES];
        if (std::fread(raw, 1, sizeof raw, file.get()) != sizeof raw)
            fatal_error_after_fade(ErrorCode::corrupt_scene_files, file_name,
                                   "its table of spots is cut short");
        entries[i] = decode_nav_entry(raw);
    }
    // The picture begins right after the last spot, so the whole table must have been read by now.
    // release() gives up ownership, or the file would be closed a second time here.
    show_pcx(picture.record, file.release(), 0, 0);  // closes the file
    set_interface_colours();
    upload_palette();
    return entries;
}

// A label on a black ground, followed by the completion mark when the destination is done.
void draw_label(const NavEntry& entry, const char* label, bool complete) {
    int16_t x = entry.label_x, y = entry.label_y;
    int16_t w = text_width(label);
    int16_t h = line_height();
    // A destination that is not done passes a mark width of 0 to the box. The mark itself starts
    // at x + w, directly after the label.
    int16_t m = complete ? text_width(COMPLETION_MARK) : 0;
    const LabelBox box = map_label_box(x, y, w, m, h);
    fill_box(LABEL_BACKGROUND,
             Box{int16_t(box.x1), int16_t(box.y1), int16_t(box.x2), int16_t(box.y2)});
    draw_text(x, int16_t(y - h), LABEL_COLOUR, label);
    if (complete)
        draw_text(int16_t(x + w), int16_t(y - h),
                  completion_mark_colour(language_data.course_options), COMPLETION_MARK);
}

// Waits for a choice with the pointer up at the middle of the screen. A hot box whose target
// lies beyond -1 to last_target leads nowhere: a click on it does nothing.
int16_t choose(int16_t entry_count, EntryBlock& entries, int16_t last_target) {
    select_font(font_state.big);
    pc->set_pointer_position(160, 100);
    pointer_enable();
    pointer_show();
    int16_t choice;
    // A spot whose own target is -1 counts as Esc. Since wait_for_choice first waits for the
    // button to be let go, a press held on a dead spot is not reported over and over.
    do choice = wait_for_choice(entry_count, entries.get());
    while (choice < -1 || choice > last_target);
    pointer_disable();
    // Empties the caller's pointer too, so the block is back on the heap before a module is
    // loaded.
    entries.reset();
    return choice;
}

// Whether world-map destination 0 to 10 is complete; a loaded module's answer is kept in
// byte 0 of its progress row for the times it is not loaded.
bool world_destination_complete(int16_t target) {
    // Every path sets current_module to the destination's module before asking, so the caller has
    // to save and restore it.
    if (target == 0 || target == 1) {
        content_state.current_module = 0;
        return (target == 0 ? content_state.house_node_34 : content_state.house_start)
                   ->is_complete() != 0;
    }
    int16_t module = int16_t(target - 1);
    content_state.current_module = module;
    uint8_t& module_byte = content_state.progress[module][0];
    if (!content_state.module_slots[module].loaded) return (module_byte & PROGRESS_DONE) != 0;
    bool complete = content_state.module_slots[module].root->is_complete() != 0;
    // Only the done bit changes, in either direction; the other bits of the byte are kept.
    module_byte =
        complete ? uint8_t(module_byte | PROGRESS_DONE) : uint8_t(module_byte & ~PROGRESS_DONE);
    return complete;
}

void draw_world_labels(WorldMapNode& map, int16_t entry_count, const NavEntry* entries) {
    // Put back at the end because keep_memory_reserve later spares the module named here.
    int16_t remembered_module = content_state.current_module;
    for (int i = 0; i < entry_count; ++i) {
        int16_t target = entries[i].target;
        if (target < 0 || target > WORLD_TARGET_LAST) continue;
        // One byte longer than a stored label: gather_labels can fill all LABEL_BYTES of a
        // module's label and leave no terminator.
        char label[LABEL_BYTES + 1] = {};
        std::memcpy(label, map.labels[target], LABEL_BYTES);
        if (label[0] == '\0') continue;
        bool complete = world_destination_complete(target);
        draw_label(entries[i], label, complete);
    }
    content_state.current_module = remembered_module;
}

// A child without text gets no label, but its hot box can still be chosen.
void draw_section_labels(SectionMapNode& map, int16_t entry_count, const NavEntry* entries) {
    for (int i = 0; i < entry_count; ++i) {
        int16_t target = entries[i].target;
        if (target < 0 || target >= map.child_count || !map.children[target]->text) continue;
        SceneNode* child = map.children[target];
        draw_label(entries[i], child->text, child->is_complete() != 0);
    }
}

// The two lines of the notice in a box at the middle of the screen for two seconds.
void show_module_notice() {
    select_font(font_state.small);
    const char* upper = language_data.messages[MESSAGE_NOTICE_FIRST_LINE];
    const char* lower = language_data.messages[MESSAGE_NOTICE_SECOND_LINE];
    int16_t w = int16_t(std::max(text_width(upper), text_width(lower)) + 6);
    // Kit y counts upward, so the upper line has the larger y. With a line height of 10, h is 28
    // and the box runs from 86 to 114, with the lower line at 90 and the upper at 102.
    int16_t h = int16_t(2 * line_height() + 8);
    Box box{int16_t(160 - w / 2), int16_t(100 - h / 2), int16_t(160 + w / 2), int16_t(100 + h / 2)};
    SavedArea* saved = save_area(box);
    fill_box(0, box);
    outline_box(COLOUR_RED, box);
    draw_text(int16_t(box.x1 + 3), 102, COLOUR_WHITE, upper);
    draw_text(int16_t(box.x1 + 3), int16_t(box.y1 + 4), COLOUR_WHITE, lower);
    speak_lines({upper, lower});
    wait_hundredths(NOTICE_MS / 10);
    restore_area(saved);
    select_font(font_state.big);
}

// Choice 4 loads module 3. The load comes before any change to current_node and current_module, so
// after a failed load, as after Esc, both stay as they were.
void act_on_world_choice(int16_t choice) {
    if (choice == -1) {
        content_state.quit_requested = ask_yes_no();
    } else if (choice == 0 || choice == 1) {
        content_state.current_node =
            choice == 0 ? content_state.house_node_34 : content_state.house_start;
        content_state.current_module = 0;
    } else {
        int16_t module = int16_t(choice - 1);
        if (load_module(module, content_state.module_slots[module])) {
            content_state.current_node = content_state.module_slots[module].root;
            content_state.current_module = module;
        } else {
            show_module_notice();
        }
    }
}

// Whether the click point lies in the entry's hot box, edges included.
bool in_hot_box(const NavEntry& entry, int16_t x, int16_t y) {
    return entry.box_x1 <= x && x <= entry.box_x2 && entry.box_y1 <= y && y <= entry.box_y2;
}

// A special key arrives as a 0 followed by a second code. Both must be taken, or the second would
// pass for a key of its own.
void discard_key() {
    if (read_key() == 0) read_key();
}

}  // namespace

int16_t wait_for_choice(int16_t entry_count, const NavEntry* entries) {
    // Repeats until the button is up and no key waits; otherwise the click that opened this map
    // could choose a spot on it at once.
    while (key_waiting() || left_button_down()) {
        while (key_waiting()) discard_key();
    }
    for (;;) {
        int16_t x, y;
        uint16_t buttons;
        read_hot_spot(x, y, buttons);
        if (buttons & LEFT_BUTTON) {
            for (int i = 0; i < entry_count; ++i)
                if (in_hot_box(entries[i], x, y)) return entries[i].target;
        } else if (key_waiting()) {
            // Keys other than Esc are used up without effect, and a 0 takes its second code with
            // it.
            int key = read_key();
            if (key == 27) return -1;
            if (key == 0) read_key();
        }
    }
}

// Holds all the blocks at the same time, which shows that 14 x 10240 = 143360 bytes can be had
// together, then frees them. Module 0 is never unloaded, and nothing is reported if the reserve
// still falls short.
void keep_memory_reserve() {
    void* blocks[RESERVE_BLOCKS] = {};
    int held = 0;
    auto take_blocks = [&] {
        // Goes on from the blocks already held and stops at the first refusal, so each call after
        // an unload only adds what that unload made possible.
        while (held < RESERVE_BLOCKS) {
            void* block = heap_alloc(RESERVE_BLOCK_BYTES);
            if (!block) break;
            blocks[held++] = block;
        }
    };
    take_blocks();
    for (int16_t module = 1; module < MODULE_COUNT && held < RESERVE_BLOCKS; ++module) {
        if (module == content_state.current_module) continue;
        unload_module(content_state.module_slots[module]);
        take_blocks();
    }
    for (int i = 0; i < held; ++i) heap_free(blocks[i]);
}

// Copies the titles, so a label outlives the unloading of its module until the next call. A module
// not loaded at the time of the call gets an empty label, which draw_world_labels skips.
void WorldMapNode::gather_labels() {
    const SceneNode* fixed[2] = {content_state.house_node_34, content_state.house_start};
    for (int k = 0; k < 2; ++k) {
        const char* title = fixed[k] && fixed[k]->text ? fixed[k]->text : "";
        std::memset(labels[k], 0, LABEL_BYTES);
        std::strncpy(labels[k], title, LABEL_BYTES - 1);
    }
    for (int k = 2; k <= WORLD_TARGET_LAST; ++k) {
        const ModuleSlot& slot = content_state.module_slots[k - 1];
        const char* title = slot.loaded && slot.root->text ? slot.root->text : "";
        std::strncpy(labels[k], title, LABEL_BYTES);
    }
}

namespace {

// Shows a map with its labels and waits for a choice. The caller holds the picture until it
// has acted on the choice.
template <typename Map>
int16_t choose_on_map(Map& map, PictureHolder& picture,
                      void (*draw_labels)(Map&, int16_t, const NavEntry*), int16_t last_target) {
    int16_t entry_count = 0;
    EntryBlock entries = show_navigation_picture(map.name, picture, entry_count);
    select_font(font_state.small);
    draw_labels(map, entry_count, entries.get());
    return choose(entry_count, entries, last_target);
}

}  // namespace

// The reserve is checked after the choice, when a newly entered module is already current_module
// and so is spared. The picture is still held then, so its memory does not count towards the
// reserve.
void WorldMapNode::run() {
    PictureHolder picture;
    act_on_world_choice(choose_on_map(*this, picture, draw_world_labels, WORLD_TARGET_LAST));
    keep_memory_reserve();
}

void SectionMapNode::run() {
    PictureHolder picture;
    // With no children the limit is -1 and only Esc gets through, so children is never indexed out
    // of range.
    int16_t choice = choose_on_map(*this, picture, draw_section_labels, int16_t(child_count - 1));
    content_state.current_node = choice == -1 ? parent : children[choice];
}
