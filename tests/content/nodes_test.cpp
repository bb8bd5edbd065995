// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/content_test.h"

#include <typeinfo>

namespace {

// Builds small node trees by hand, with no files, and checks how nodes answer is_complete(), where
// run() leads, how item strings are laid out and who frees what. record() fills in a scene record,
// make() turns one into a linked node, and SpyNode stands in as a child whose answer is chosen by
// the test. Deleting a node deletes its children, so tests free only the top of a tree and must
// set child_count to 0 first where nodes are shared or form a loop. Results are read from
// content_state, which holds the current node, the current module and the progress bytes.
SceneRecord record(uint16_t number, int16_t child_count, int16_t item_count = 0) {
    SceneRecord r;
    r.number = number;
    std::strcpy(r.name, "N");
    r.child_count = child_count;
    r.item_count = item_count;
    return r;
}

// A node that answers as told and counts how often it was asked and destroyed.
struct SpyNode : SceneNode {
    // The two counters belong to the test and must outlive the node, as the destructor still
    // writes to one of them.
    SpyNode(uint16_t number, int16_t answer, int* asked, int* destroyed)
        : SceneNode(record(number, 0)), answer(answer), asked(asked), destroyed(destroyed) {}
    ~SpyNode() override { ++*destroyed; }
    int16_t is_complete() override {
        ++*asked;
        return answer;
    }
    int16_t answer;
    int* asked;
    int* destroyed;
};

template <typename Node>
Node* make(uint16_t number, std::vector<SceneNode*> children, SceneNode* parent = nullptr) {
    Node* node = new (std::nothrow) Node(record(number, int16_t(children.size())));
    // The vector dies when make() returns, so link() has to copy the pointers. The count given
    // here equals the one in the record.
    node->link(parent, children.data(), int(children.size()));
    return node;
}

using NodesTest = ContentTest;

TEST_F(NodesTest, SectionMapAsksChildrenInOrderAndStopsAtTheFirstIncomplete) {
    int asked[3] = {}, destroyed = 0;
    SceneNode* a = new (std::nothrow) SpyNode(2, 1, &asked[0], &destroyed);
    SceneNode* b = new (std::nothrow) SpyNode(3, 0, &asked[1], &destroyed);
    SceneNode* c = new (std::nothrow) SpyNode(4, 1, &asked[2], &destroyed);
    SectionMapNode* map = make<SectionMapNode>(1, {a, b, c});
    EXPECT_EQ(map->is_complete(), 0);
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(asked[1], 1);
    // b has answered 0, which settles the result, so c is not asked.
    EXPECT_EQ(asked[2], 0);
    static_cast<SpyNode*>(b)->answer = 1;
    EXPECT_NE(map->is_complete(), 0);

    SectionMapNode* empty = make<SectionMapNode>(5, {});
    // With no child to say otherwise a section map counts as complete.
    EXPECT_NE(empty->is_complete(), 0);
    delete empty;
    // The map owns the three spies; deleting one of them here as well would free it twice.
    delete map;
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(NodesTest, PictureSceneNeedsBitSevenOfItsOwnByteInTheCurrentRow) {
    int asked = 0, destroyed = 0;
    PictureSceneNode* lone = make<PictureSceneNode>(7, {});
    content_state.current_module = 3;
    // 0x7F sets the seven low bits and leaves bit 7 clear, so even the highest count does not make
    // the scene complete.
    content_state.progress[3][7] = 0x7F;  // a count, but not done
    EXPECT_EQ(lone->is_complete(), 0);
    content_state.progress[3][7] = 0x80;
    EXPECT_NE(lone->is_complete(), 0);
    content_state.current_module = 2;  // the row follows current_module
    EXPECT_EQ(lone->is_complete(), 0);

    SceneNode* child = new (std::nothrow) SpyNode(8, 0, &asked, &destroyed);
    PictureSceneNode* chained = make<PictureSceneNode>(9, {child});
    content_state.progress[2][9] = 0x00;
    EXPECT_EQ(chained->is_complete(), 0);
    EXPECT_EQ(asked, 0);  // not asked while the scene itself is not done
    // 0x81 is bit 7 plus a count of 1. The scene itself is now done, and the answer passes to its
    // child.
    content_state.progress[2][9] = 0x81;
    EXPECT_EQ(chained->is_complete(), 0);
    EXPECT_EQ(asked, 1);
    static_cast<SpyNode*>(child)->answer = 1;
    EXPECT_NE(chained->is_complete(), 0);
    delete lone;
    delete chained;
}

TEST_F(NodesTest, FirstChildDecidesForLinksAndFamilyAndPlainNodesAreComplete) {
    int asked = 0, destroyed = 0;
    struct Case {
        const char* what;
        SceneNode* node;
        int16_t expected;
    };
    // Each parent below deletes its own child, so one spy cannot be shared between the cases.
    SceneNode* no = new (std::nothrow) SpyNode(2, 0, &asked, &destroyed);
    SceneNode* no2 = new (std::nothrow) SpyNode(3, 0, &asked, &destroyed);
    SceneNode* no3 = new (std::nothrow) SpyNode(4, 0, &asked, &destroyed);
    SceneNode* no4 = new (std::nothrow) SpyNode(5, 0, &asked, &destroyed);
    Case cases[] = {
        {"link without children", make<AnimationLinkNode>(1, {}), 1},
        {"link with an incomplete child", make<AnimationLinkNode>(1, {no}), 0},
        {"family with an incomplete child", make<FamilySequenceNode>(1, {no2}), 0},
        {"plain node with an incomplete child", make<SceneNode>(1, {no3}), 1},
        {"world map with an incomplete child", make<WorldMapNode>(1, {no4}), 1},
    };
    for (Case& c : cases) {
        // Only zero or non-zero is compared, since a node may answer with a value other than 1.
        EXPECT_EQ(c.node->is_complete() != 0, c.expected != 0) << c.what;
        delete c.node;
    }
    // The plain node and the world map ignore their child when asked for completeness, but they
    // still free it.
    EXPECT_EQ(destroyed, 4);
}

TEST_F(NodesTest, PlainRunGoesToTheFirstChildElseTheParent) {
    SceneNode* leaf = make<SceneNode>(3, {});
    SceneNode* scene = make<PictureSceneNode>(4, {});
    SceneNode* root = make<PictureSceneNode>(1, {leaf, scene});
    SceneNode* link = make<SceneNode>(2, {scene});
    // The leaf is made before its parent exists, so the pointer upward is set afterwards.
    leaf->parent = root;
    link->run();
    // The run goes on through plain nodes only; a picture scene shows something, so it stops
    // there.
    EXPECT_EQ(content_state.current_node, scene);
    leaf->run();
    EXPECT_EQ(content_state.current_node, root);
    link->child_count = 0;  // scene belongs to root
    delete link;
    SceneNode* lone_root = make<SceneNode>(1, {});
    // A value other than nullptr is put in first, so the check below proves that run() wrote the
    // result.
    content_state.current_node = lone_root;
    lone_root->run();
    EXPECT_EQ(content_state.current_node, nullptr);
    delete root;
    delete lone_root;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

// Plain nodes show nothing: a run of them that comes back on itself must end on the world map
// instead of spinning, and any other run ends on the first node that shows something.
TEST_F(NodesTest, PlainRunsThatComeBackOnThemselvesLeadToTheWorldMap) {
    WorldMapNode* world = make<WorldMapNode>(1, {});
    // A run that loops ends on house_root, so it must be set before the cases start.
    content_state.house_root = world;
    struct Case {
        const char* what;
        int start;      // the plain node that runs
        int next[4];    // first child of plain node k (0..3), -1 none
        int parent[4];  // parent of plain node k, -1 none, 9 the scene
        int expected;   // plain node k, -1 none, 9 the scene, 8 the world map
    };
    // A plain node leads to its first child, or to its parent if it has none. In the second case 0
    // leads to 1, 1 to 2, and the leaf 2 back to 1: the loop does not include the starting node,
    // so comparing with the start alone would never end it. In the fifth case the leaf 2 leads up
    // to the scene.
    const Case cases[] = {
        {"a leaf goes back to the link above it", 0, {1, -1, -1, -1}, {-1, 0, -1, -1}, 8},
        {"the run meets a loop further on", 0, {1, 2, -1, -1}, {-1, 0, 1, -1}, 8},
        {"a loop of four", 0, {1, 2, 3, -1}, {-1, 0, 1, 2}, 8},
        {"a leaf that leads to itself", 0, {-1, -1, -1, -1}, {0, -1, -1, -1}, 8},
        {"links lead on to a scene", 0, {1, 2, -1, -1}, {-1, 0, 9, -1}, 9},
        {"links lead to none", 0, {1, -1, -1, -1}, {-1, -1, -1, -1}, -1},
    };
    for (const Case& c : cases) {
        SceneNode* scene = make<PictureSceneNode>(9, {});
        SceneNode* plain[4];
        for (int k = 0; k < 4; ++k)
            plain[k] =
                new (std::nothrow) SceneNode(record(uint16_t(10 + k), c.next[k] < 0 ? 0 : 1));
        auto node_of = [&](int k) -> SceneNode* {
            return k == -1 ? nullptr : k == 9 ? scene : k == 8 ? world : plain[k];
        };
        // Links may point to nodes with higher numbers, so the four nodes are all made before the
        // first is linked.
        for (int k = 0; k < 4; ++k) {
            SceneNode* child = node_of(c.next[k]);
            plain[k]->link(node_of(c.parent[k]), &child, c.next[k] < 0 ? 0 : 1);
        }
        content_state.current_node = plain[c.start];
        plain[c.start]->run();
        EXPECT_EQ(content_state.current_node, node_of(c.expected)) << c.what;
        for (SceneNode* p : plain) {
            p->child_count = 0;  // the links above are not a tree: free each node alone
            delete p;
        }
        delete scene;
    }
    delete world;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(NodesTest, ProgressIndexCountsRowsOfFifty) {
    SceneNode* node = make<SceneNode>(7, {});
    content_state.current_module = 3;
    // -1 stands for the current module: 3 * 50 + 7 = 157. A module number picks its own row, so 9
    // gives 9 * 50 + 7 = 457.
    EXPECT_EQ(node->progress_index(-1), 157);
    EXPECT_EQ(node->progress_index(0), 7);
    EXPECT_EQ(node->progress_index(9), 457);
    delete node;
}

TEST_F(NodesTest, ItemStringsSkipSixStringsPerItem) {
    SceneNode* node = new (std::nothrow) SceneNode(record(5, 0, 3));
    const char* fields[ITEM_FIELD_COUNT] = {};
    // Item 0 all empty; item 1 "b" in every group; item 2 only its group 5 string.
    for (int r = 0; r < 6; ++r) fields[r * 12 + 1] = "b";
    fields[5 * 12 + 2] = "z";
    ASSERT_TRUE(node->set_texts("Title", fields));
    EXPECT_EQ(node->item_strings(0), node->items);
    // Item 0 is six empty strings of one byte each, so item 1 starts at byte 6. Item 1 has six
    // strings of two bytes, which puts item 2 at 6 + 12 = 18.
    EXPECT_EQ(node->item_strings(1), node->items + 6);
    EXPECT_STREQ(node->item_strings(1), "b");
    const char* item2 = node->item_strings(2);
    EXPECT_EQ(item2, node->items + 6 + 12);
    // An empty string is just its NUL, so one byte leads to the next group.
    for (int r = 0; r < 5; ++r) {
        EXPECT_STREQ(item2, "");
        item2 += 1;
    }
    EXPECT_STREQ(item2, "z");
    EXPECT_STREQ(node->item_strings(3), "");  // past the items: nothing, not past the block
    EXPECT_STREQ(node->text, "Title");
    delete node;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(NodesTest, GatherLabelsOnAnythingButTheWorldMapIsError20) {
    SceneNode* nodes[] = {make<SceneNode>(1, {}), make<SectionMapNode>(1, {}),
                          make<PictureSceneNode>(1, {}), make<AnimationLinkNode>(1, {})};
    for (SceneNode* node : nodes) {
        // These classes share the base behaviour, a fatal error, and the node can still be deleted
        // afterwards.
        EXPECT_EQ(fatal_code_of([&] { node->gather_labels(); }), 20);
        delete node;
    }
}

TEST_F(NodesTest, NodesLiveOnTheDosHeap) {
    // Eight bytes are too few for a node, and make_node() reports that with nullptr, which its
    // callers must check.
    machine->set_heap_budget(pc->heap_used() + 8);
    EXPECT_EQ(make_node(record(1, 0)), nullptr);
    machine->set_heap_budget(SIZE_MAX);
    SceneRecord wide = record(1, 3);
    wide.kind = 4;
    SceneNode* node = make_node(wide);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<SectionMapNode*>(node), nullptr);
    EXPECT_GT(pc->heap_used(), heap_at_start);
    // The record promises three children but link() was never called. Deleting such a node must
    // still work, as happens when a load stops halfway.
    delete node;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

// Each record kind makes a node of its class that says that kind; any other kind a plain node.
TEST_F(NodesTest, EveryNodeSaysTheKindItWasMadeFor) {
    const struct {
        uint16_t stored;
        SceneKind said;
    } kinds[] = {{1, KIND_WORLD_MAP},   {2, KIND_FAMILY_SEQUENCE}, {3, KIND_PICTURE_SCENE},
                 {4, KIND_SECTION_MAP}, {5, KIND_ANIMATION_LINK},  {6, KIND_PLAIN},
                 {0, KIND_PLAIN},       {77, KIND_PLAIN}};
    for (const auto& k : kinds) {
        // The record states one child although none is linked, so kind() must answer from the
        // class alone.
        SceneRecord r = record(1, 1);
        r.kind = k.stored;
        SceneNode* node = make_node(r);
        ASSERT_NE(node, nullptr) << k.stored;
        EXPECT_EQ(node->kind(), k.said) << k.stored;
        bool right = false;
        switch (k.said) {
        case KIND_WORLD_MAP: right = dynamic_cast<WorldMapNode*>(node) != nullptr; break;
        case KIND_FAMILY_SEQUENCE:
            right = dynamic_cast<FamilySequenceNode*>(node) != nullptr;
            break;
        case KIND_PICTURE_SCENE: right = dynamic_cast<PictureSceneNode*>(node) != nullptr; break;
        case KIND_SECTION_MAP: right = dynamic_cast<SectionMapNode*>(node) != nullptr; break;
        case KIND_ANIMATION_LINK: right = dynamic_cast<AnimationLinkNode*>(node) != nullptr; break;
        // A dynamic_cast to the base class would succeed for the derived nodes too; typeid tells
        // that the node is exactly a SceneNode.
        case KIND_PLAIN: right = typeid(*node) == typeid(SceneNode); break;
        }
        EXPECT_TRUE(right) << k.stored;
        delete node;
    }
}

}  // namespace
