/*
 * Builds the nodes of a module's tree from scene records and answers what runs next and whether a
 * branch is done. make_node creates a node, link then fills in its parent and children, and
 * set_texts adds its strings. A node owns its children, its child array and its texts, but not its
 * parent. Nodes and their blocks come from heap_alloc, so running out shows as a null or false
 * result, not an exception. Running and completion checks share content_state.
 */
#include "content/nodes.h"

#include "display/palette.h"
#include "frame/fatal_error.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"

#include <cstring>
#include <typeinfo>

ContentState content_state;

// Being noexcept, a null result makes the new expression skip the constructor and yield null.
void* SceneNode::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return heap_alloc(bytes);
}

void SceneNode::operator delete(void* block) noexcept {
    heap_free(block);
}

void SceneNode::operator delete(void* block, const std::nothrow_t&) noexcept {
    heap_free(block);
}

SceneNode::SceneNode(const SceneRecord& record)
    : child_count(record.child_count < 0 ? int16_t(0) : record.child_count), number(record.number),
      item_count(record.item_count) {
    std::memcpy(name, record.name, NODE_NAME_BYTES);
    name[NODE_NAME_BYTES - 1] = '\0';
    if (child_count > 0) {
        size_t bytes = sizeof(SceneNode*) * size_t(child_count);
        children = static_cast<SceneNode**>(heap_alloc(bytes));
        // Zeroed entries let the destructor run on a node that was never linked, since deleting
        // null does nothing.
        if (children) std::memset(children, 0, bytes);
    }
}

// Deleting a node takes its whole subtree along, so no node may stand in two child lists.
SceneNode::~SceneNode() {
    if (children) {
        for (int i = 0; i < child_count; ++i) delete children[i];
        heap_free(children);
    }
    heap_free(text);
    heap_free(items);
}

namespace {

// Only nodes of the plain class show nothing when they run.
bool shows_nothing(const SceneNode* node) {
    return node && typeid(*node) == typeid(SceneNode);
}

SceneNode* plain_successor(const SceneNode* node) {
    return node->child_count != 0 ? node->children[0] : node->parent;
}

}  // namespace

// A run of plain nodes is followed here at once, since none of them shows anything. When it
// comes back on itself (a link whose first child leads back to it), nothing would ever ask the
// machine for input again and the program would spin for ever: the world map runs instead.
void SceneNode::run() {
    // fast takes two steps for each one of slow, so in a loop they must meet. With A's first child
    // B, and B childless with parent A, fast starts at B, goes to A and back to B while slow moves
    // from A to B: they are equal and the world map is chosen.
    const SceneNode* slow = this;
    SceneNode* fast = plain_successor(this);
    while (shows_nothing(fast)) {
        fast = plain_successor(fast);
        if (!shows_nothing(fast)) break;
        fast = plain_successor(fast);
        slow = plain_successor(slow);
        if (slow == fast) {
            fast = content_state.house_root;
            break;
        }
    }
    content_state.current_node = fast;
}

void SceneNode::gather_labels() {
    fatal_error_after_fade(ErrorCode::scene_data);
}

int16_t SceneNode::is_complete() {
    return 1;
}

void SceneNode::link(SceneNode* new_parent, SceneNode* const* new_children, int count) {
    parent = new_parent;
    // The array was sized by the constructor, so children beyond child_count are dropped.
    for (int i = 0; i < count && i < child_count; ++i) children[i] = new_children[i];
}

uint16_t SceneNode::progress_index(int16_t module) const {
    if (module == -1) module = content_state.current_module;
    return uint16_t(module * PROGRESS_ROW_BYTES + number);
}

// Strings lie end to end, ITEM_STRING_COUNT for each item, so item i is found by stepping over all
// strings before it. The pointer lasts until set_texts replaces the block.
const char* SceneNode::item_strings(int i) const {
    const char* p = items;
    if (!p || i < 0 || i >= item_count) return "";
    for (int skip = 0; skip < ITEM_STRING_COUNT * i; ++skip) p += std::strlen(p) + 1;
    return p;
}

// A field that begins with a double quote loses that quote and its last character.
static void unquote(const char* field, const char*& start, size_t& length) {
    start = field ? field : "";
    length = std::strlen(start);
    // "Dog" in quotes has length 5 and becomes Dog; without the closing quote it would become Do.
    // A lone quote becomes empty.
    if (length > 0 && start[0] == '"') {
        ++start;
        --length;
        if (length > 0) --length;
    }
}

// Both new blocks are had before the old ones are freed, so a false result leaves the node's
// earlier texts as they were.
bool SceneNode::set_texts(const char* label, const char* const* item_fields) {
    char* new_text = nullptr;
    if (label) {
        const char* start;
        size_t length;
        unquote(label, start, length);
        new_text = static_cast<char*>(heap_alloc(length + 1));
        if (!new_text) return false;
        std::memcpy(new_text, start, length);
        new_text[length] = '\0';
    }

    // Text lines hold at most 999 characters, so their strings always fit the block; fields
    // handed in from elsewhere are cut where the block ends.
    char block[ITEM_BLOCK_BYTES] = {};
    size_t used = 0;
    int count = item_count < 0 ? 0 : (item_count > MAX_ITEMS ? MAX_ITEMS : item_count);
    for (int j = 0; j < count; ++j) {
        for (int r = 0; r < ITEM_STRING_COUNT; ++r) {
            const char* start;
            size_t length;
            // The fields come grouped by string kind, MAX_ITEMS to a group, while the block is
            // grouped by item as item_strings expects.
            unquote(item_fields ? item_fields[r * MAX_ITEMS + j] : nullptr, start, length);
            size_t strings_left = size_t(count * ITEM_STRING_COUNT - (j * ITEM_STRING_COUNT + r));
            size_t room = sizeof block - used - strings_left;  // a NUL for every string left
            if (length > room) length = room;
            std::memcpy(block + used, start, length);
            // The extra byte is the terminating NUL, already there because the block starts
            // zeroed.
            used += length + 1;
        }
    }
    char* new_items = static_cast<char*>(heap_alloc(used == 0 ? 1 : used));
    if (!new_items) {
        heap_free(new_text);
        return false;
    }
    std::memcpy(new_items, block, used == 0 ? 1 : used);

    heap_free(text);
    heap_free(items);
    text = new_text;
    items = new_items;
    return true;
}

int16_t WorldMapNode::is_complete() {
    return 1;
}

int16_t FamilySequenceNode::is_complete() {
    return child_count != 0 ? children[0]->is_complete() : 1;
}

// The done bit is looked up in the current module's row; after that the first child decides, so a
// chain of scenes is complete only when each one in it is done.
int16_t PictureSceneNode::is_complete() {
    if ((reinterpret_cast<const uint8_t*>(content_state.progress)[progress_index(-1)] &
         PROGRESS_DONE) == 0)
        return 0;
    return child_count != 0 ? children[0]->is_complete() : 1;
}

// Here every child counts, not just the first; a map without children is complete.
int16_t SectionMapNode::is_complete() {
    for (int i = 0; i < child_count; ++i)
        if (!children[i]->is_complete()) return 0;
    return 1;
}

int16_t AnimationLinkNode::is_complete() {
    return child_count != 0 ? children[0]->is_complete() : 1;
}

SceneNode* make_node(const SceneRecord& record) {
    SceneNode* node = nullptr;
    switch (record.kind) {
    case KIND_WORLD_MAP: node = new (std::nothrow) WorldMapNode(record); break;
    case KIND_FAMILY_SEQUENCE: node = new (std::nothrow) FamilySequenceNode(record); break;
    case KIND_PICTURE_SCENE: node = new (std::nothrow) PictureSceneNode(record); break;
    case KIND_SECTION_MAP: node = new (std::nothrow) SectionMapNode(record); break;
    case KIND_ANIMATION_LINK: node = new (std::nothrow) AnimationLinkNode(record); break;
    // Any other kind becomes a plain node, which run passes over.
    default: node = new (std::nothrow) SceneNode(record); break;
    }
    // A node that could not get its own memory is destroyed, so callers have only null to check
    // for.
    if (node && !node->constructed()) {
        delete node;
        node = nullptr;
    }
    return node;
}
