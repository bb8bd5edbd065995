// The content tree: ten modules, each a tree of scene nodes. A node is one scene (a map, a
// picture scene, the family sequence, an animation or a plain link); the main loop runs
// `current_node` again and again, and every `run` stores the node that runs next.
//
// Nodes, their child arrays, titles and item blocks live on the DOS heap (heap_alloc), so
// that unloading a module really gives memory back to the scenes that follow.
#pragma once

#include "formats/module_text.h"
#include "formats/sce.h"
#include "rules/course_rules.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

constexpr int PROGRESS_ROW_BYTES = 50;
constexpr int WORLD_LABEL_COUNT = 12;

class SceneNode {
public:
    explicit SceneNode(const SceneRecord& record);
    // Destroys the children first, in order, then the node's own blocks.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Runs the scene and stores the next node in current_node (unchanged: run again; none:
    // the world map).
    virtual void run();
    // Only the world map has labels to gather; every other kind is corrupt data (error 20).
    virtual void gather_labels();
    // 0 for false, non-zero for true; the progress row is chosen by current_module.
    virtual int16_t is_complete();
    // The kind of scene the node is, as make_node chose its class.
    virtual SceneKind kind() const { return KIND_PLAIN; }

    // Stores the parent (may be none) and copies `count` child references.
    void link(SceneNode* new_parent, SceneNode* const* new_children, int count);
    // Sets text and items from one line of the module's text file: the label and the 72 item
    // fields (group r, item j at index r * 12 + j; a null field counts as empty, a null label
    // leaves the node without a title). Quoted fields lose their first and last character.
    // False when the heap cannot hold them (the node is then left as it was).
    bool set_texts(const char* label, const char* const* item_fields);
    // module * 50 + number as an index into progress seen as 500 bytes; -1 is current_module.
    uint16_t progress_index(int16_t module) const;
    // First of the six strings of item i; the other five follow, each after a NUL.
    const char* item_strings(int i) const;

    // False when construction could not get the children array from the heap.
    bool constructed() const { return child_count == 0 || children != nullptr; }

    // All nodes live on the DOS heap; `new (std::nothrow)` gives nullptr when it is spent.
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

    SceneNode* parent = nullptr;
    SceneNode** children = nullptr;  // child_count entries, owned
    int16_t child_count = 0;
    uint16_t number = 0;
    char name[NODE_NAME_BYTES] = {};
    char* text = nullptr;  // the title, owned; none without a text line
    int16_t item_count = 0;
    char* items = nullptr;  // item_count * 6 packed strings, owned; none until set
};

class WorldMapNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    SceneKind kind() const override { return KIND_WORLD_MAP; }
    void run() override;
    void gather_labels() override;
    int16_t is_complete() override;

    // Label k belongs to destination k; 0 to 10 are filled by gather_labels, 11 never.
    char labels[WORLD_LABEL_COUNT][LABEL_BYTES] = {};
};

class FamilySequenceNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    SceneKind kind() const override { return KIND_FAMILY_SEQUENCE; }
    int16_t is_complete() override;
    void run() override;  // in src/scenes/
};

class PictureSceneNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    SceneKind kind() const override { return KIND_PICTURE_SCENE; }
    int16_t is_complete() override;
    void run() override;  // in src/scenes/
};

class SectionMapNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    SceneKind kind() const override { return KIND_SECTION_MAP; }
    void run() override;
    int16_t is_complete() override;
};

class AnimationLinkNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    SceneKind kind() const override { return KIND_ANIMATION_LINK; }
    void run() override;
    int16_t is_complete() override;
};

struct ModuleSlot {
    SceneNode* root = nullptr;  // node 1; meaningful only while loaded
    int16_t loaded = 0;
    // The nodes that node 1 does not reach, each with the nodes below it, freed with the module.
    std::vector<SceneNode*> other_roots;
};

// The course's trees and where the player is in them.
struct ContentState {
    ModuleSlot module_slots[MODULE_COUNT];
    SceneNode* current_node = nullptr;
    int16_t current_module = 0;
    SceneNode* house_root = nullptr;     // HOUSE node 1: the world map
    SceneNode* house_start = nullptr;    // HOUSE node 2: where a new player begins
    SceneNode* house_node_34 = nullptr;  // HOUSE node 34: world-map destination 0
    int16_t quit_requested = 0;
    // One row per module; byte 0 bit 7: module complete when last looked at; byte n: node n
    // (bit 7 done, bits 0 to 6 a count). Saved with the player record.
    uint8_t progress[MODULE_COUNT][PROGRESS_ROW_BYTES] = {};
};
extern ContentState content_state;

// Builds a node of the class that the record's kind selects (1 to 5; anything else a plain
// node). nullptr when the heap cannot hold it.
SceneNode* make_node(const SceneRecord& record);
