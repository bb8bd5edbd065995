// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/content_test.h"

namespace {

using LoaderTest = ContentTest;

// CITY: a section map over a picture scene with two items and an animation link.
std::vector<SceneSpec> city_nodes() {
    // The fields are number, name, kind, parent, item count and child list; parent 0 means none.
    // SHOP is thus node 2 of kind 3 under node 1, with two items. A seventh field, used further
    // down, states a child count that differs from the length of the list.
    return {
        {1, "CITYMAP", 4, 0, 0, {2, 3}},
        {2, "SHOP", 3, 1, 2, {}},
        {3, "TRAM", 5, 1, 0, {}},
    };
}

std::string block_of(const SceneNode* node, size_t bytes) {
    // The length is passed because the block holds many strings, each with its own NUL; building
    // from the pointer alone would stop at the first one.
    return std::string(node->items, bytes);
}

TEST_F(LoaderTest, BuildsTheTreeWithKindsTitlesAndItems) {
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    write("CITY.ENG", "1,City\n"
                      "2,\"The shop\",a,b\n"
                      "3,Tram\n");
    // Module 1 is CITY, so this reads CITY.SCE for the tree and CITY.ENG for the texts.
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    ASSERT_TRUE(content_state.module_slots[1].loaded);
    SceneNode* root = content_state.module_slots[1].root;
    ASSERT_NE(dynamic_cast<SectionMapNode*>(root), nullptr);
    EXPECT_EQ(root->parent, nullptr);
    ASSERT_EQ(root->child_count, 2);
    SceneNode* shop = root->children[0];
    SceneNode* tram = root->children[1];
    EXPECT_NE(dynamic_cast<PictureSceneNode*>(shop), nullptr);
    EXPECT_NE(dynamic_cast<AnimationLinkNode*>(tram), nullptr);
    EXPECT_EQ(shop->parent, root);
    EXPECT_EQ(shop->number, 2);
    EXPECT_STREQ(shop->name, "SHOP");
    EXPECT_STREQ(root->text, "City");
    EXPECT_STREQ(shop->text, "The shop");
    // a, five empty strings, b, five empty strings: 14 bytes.
    EXPECT_EQ(block_of(shop, 14), std::string("a\0\0\0\0\0\0b\0\0\0\0\0\0", 14));
    EXPECT_GT(pc->heap_used(), heap_at_start);
    // Unloading must give back nodes, titles and item blocks alike, which the return to
    // heap_at_start proves.
    unload_module(content_state.module_slots[1]);
    EXPECT_FALSE(content_state.module_slots[1].loaded);
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(LoaderTest, TextLinesFollowTheFieldAndQuoteRules) {
    std::vector<SceneSpec> nodes;
    // Node 1 is the root and lists 2 to 9 as its children. Nodes 5 to 9 have one item each, the
    // others none, so item fields can be checked on 5 and 9 and plain labels on the rest.
    for (uint16_t n = 1; n <= 9; ++n)
        nodes.push_back(
            {n, "N", 6, uint16_t(n == 1 ? 0 : 1), int16_t(n >= 5 ? 1 : 0),
             n == 1 ? std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8, 9} : std::vector<uint16_t>{}});
    write("CITY.SCE", scene_file_bytes(nodes));
    std::string lines = "\n"              // empty: skipped
                        "0,not a node\n"  // number 0: skipped
                        "Heading line\n"  // reads as 0: skipped
                        "7\n"             // no label field at all
                        "6,\n"            // an empty label
                        "2,\"abc\"\n"     // quotes go
                        "3,\"\n"          // a lone quote is empty
                        "4,\"abc\tdef\n"  // first and last character go, the tab still splits
                        "  5,x,\"q\",r,s,t,u,v\n"  // leading blanks before the number; group fields
                        "8,first\n"
                        "8,second\n";  // a later line replaces the earlier one
    // Node 9: the 6 item strings are fields 2, 14, 26, 38, 50, 62 of the item groups.
    std::string nine = "9,Nine";
    // An item line has 72 fields: six groups of twelve, one place per item in each group. Only f =
    // 0, 12, 24, 36, 48 and 60 get a letter, A to F, which are the six strings of item 0.
    for (int f = 0; f < 72; ++f)
        nine += "," + (f % 12 == 0 ? std::string(1, char('A' + f / 12)) : std::string());
    lines += nine + "\n";
    write("CITY.ENG", lines);
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    SceneNode* n[10] = {};  // n[k] is node k
    // Child k of the root is node k + 2, so node numbers can be used as indices below; n[0] and
    // n[1] stay null.
    for (int k = 0; k < 8; ++k) n[k + 2] = content_state.module_slots[1].root->children[k];
    // A line with no label field leaves text null, while an empty label gives an empty string.
    // Code that reads text has to allow for both.
    EXPECT_EQ(n[7]->text, nullptr);
    ASSERT_NE(n[6]->text, nullptr);
    EXPECT_STREQ(n[6]->text, "");
    EXPECT_STREQ(n[2]->text, "abc");
    EXPECT_STREQ(n[3]->text, "");
    // The tab ends the field after the opening quote and abc. Dropping the first and last
    // character then removes the quote and the c, leaving ab.
    EXPECT_STREQ(n[4]->text, "ab");
    EXPECT_STREQ(n[8]->text, "second");
    // Node 5 has one item: its strings are the first fields of the six groups, so only "q"
    // (without its quotes) is used; r to v belong to items 1 to 5 of group 0.
    EXPECT_STREQ(n[5]->text, "x");
    EXPECT_EQ(block_of(n[5], 7), std::string("q\0\0\0\0\0\0", 7));
    EXPECT_EQ(block_of(n[9], 12), std::string("A\0B\0C\0D\0E\0F\0", 12));
}

TEST_F(LoaderTest, ItemFieldsOfAGroupBelongToItemsInOrder) {
    write("CITY.SCE", scene_file_bytes({{1, "N", 6, 0, 2, {}}}));
    // The twelve fields a0 to a11 fill group 0, so b0 and b1 open group 1. With two items only the
    // first two places of a group are used, and a2 to a11 are dropped.
    std::string line = "1,T,a0,a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,b0,b1\n";
    write("CITY.ENG", line);
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    SceneNode* node = content_state.module_slots[1].root;
    // Strings are stored item by item, not group by group. Item 0 takes a0 and b0 at three bytes
    // each plus four empty strings, 10 bytes in all, and a1 of item 1 follows at once.
    EXPECT_EQ(block_of(node, 12), std::string("a0\0b0\0\0\0\0\0", 10) + std::string("a1", 2));
    EXPECT_STREQ(node->item_strings(1), "a1");
    // Three bytes on, past a1 and its NUL, lies the group 1 string of the same item.
    EXPECT_STREQ(node->item_strings(1) + 3, "b1");
}

TEST_F(LoaderTest, LongFieldsAreKeptWholeAndLongLinesComeInPieces) {
    write("CITY.SCE", scene_file_bytes({{1, "N", 6, 0, 1, {2}}, {2, "M", 6, 1, 0, {}}}));
    std::string line = "1,T";
    // Six fields of 100 characters, 72 commas and the leading 1,T make 675 characters, so this
    // line still fits in one piece.
    for (int f = 0; f < 72; ++f)
        line += "," + (f % 12 == 0 ? std::string(100, char('a' + f / 12)) : std::string());
    // A line of more than 999 characters is read in pieces; the second piece begins with
    // the digit 2 and so reads as a line for node 2.
    std::string tail = std::string(999 - 2, 'x');
    // The 0 and its comma with 997 letters fill exactly 999 characters. That piece reads as number
    // 0 and is skipped, and the next one starts right at the 2.
    write("CITY.ENG", line + "\n" + "0," + tail + "2,Two\n");
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    SceneNode* node = content_state.module_slots[1].root;
    const char* s = node->item_strings(0);
    // The six strings of an item lie end to end, so the length plus one for the NUL leads to the
    // next.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(std::string(s), std::string(100, char('a' + r)));
        s += std::strlen(s) + 1;
    }
    EXPECT_STREQ(node->children[0]->text, "Two");
}

TEST_F(LoaderTest, LastLineWithoutALineEndIsUsed) {
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    // Tram ends at the end of the file with no line feed, and the first two lines end in CR LF.
    write("CITY.ENG", "1,City\r\n2,Shop\r\n3,Tram");
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    EXPECT_STREQ(content_state.module_slots[1].root->text,
                 "City");  // carriage returns are not text
    EXPECT_STREQ(content_state.module_slots[1].root->children[1]->text, "Tram");
}

TEST_F(LoaderTest, TextFileNameTakesThreeLettersOfTheStemPaddedWithBlanks) {
    struct Case {
        const char* stem;
        int16_t module;
        const char* name;
    } cases[] = {{"ENGLISH", 0, "HOUSE.ENG"},
                 {"DE", 1, "CITY.DE "},
                 {"FRANCAIS", 1, "CITY.FRA"},
                 {"X", 9, "MODULE7.X  "}};
    for (const Case& c : cases) {
        // The name is built from program_settings at the time of the call, so changing the stem is
        // enough to switch the language of the next load.
        program_settings.language_stem = c.stem;
        EXPECT_EQ(module_text_file_name(c.module), c.name) << c.stem;
    }
    // On disk the DOS name CITY.DE followed by a blank is CITY.DE.
    program_settings.language_stem = "DE";
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    // The name on disk is in lower case and has no trailing blank, yet the load must find it for
    // the padded name CITY.DE.
    write("city.de", "1,Stadt\n");
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 1);
    EXPECT_STREQ(content_state.module_slots[1].root->text, "Stadt");
}

TEST_F(LoaderTest, MissingFilesLeaveTheModuleNotLoadedAndNothingBehind) {
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 0);  // no scene file
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    // The scene file is good by now, so whatever was built from it has to be freed again when the
    // text file cannot be opened.
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 0);  // no text file
    EXPECT_FALSE(content_state.module_slots[1].loaded);
    EXPECT_EQ(pc->heap_used(), heap_at_start);
    // The first three characters of this stem are two dots and a slash, so the text file name
    // would hold a path separator. The load fails and leaves nothing on the heap.
    program_settings.language_stem = "../X";
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 0);
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(LoaderTest, ALoadedSlotIsNotReadAgain) {
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    write("CITY.ENG", "1,City\n");
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    SceneNode* root = content_state.module_slots[1].root;
    size_t used = pc->heap_used();
    // With both files gone a second read would have to fail. The result 1, the same root and an
    // unchanged heap show that the loaded slot is returned as it stands.
    remove("CITY.SCE");
    remove("CITY.ENG");
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 1);
    EXPECT_EQ(content_state.module_slots[1].root, root);
    EXPECT_EQ(pc->heap_used(), used);
}

TEST_F(LoaderTest, ARecordCutShortAtTheEndIsIgnored) {
    std::vector<SceneSpec> nodes = city_nodes();
    nodes.push_back({4, "EXTRA", 6, 1, 0, {}});
    std::vector<uint8_t> bytes = scene_file_bytes(nodes);
    // Node 4 has no child list, so both cuts fall inside its record. No other node names it as a
    // child, so nodes 1 to 3 still form a whole tree once it is dropped.
    for (size_t cut : {size_t(1), size_t(19)}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - long(cut));
        write("CITY.SCE", shorter);
        write("CITY.ENG", "1,City\n3,Tram\n");
        ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1) << cut;
        EXPECT_STREQ(content_state.module_slots[1].root->children[1]->text, "Tram");
        // The slot must be emptied before the next round, since a loaded slot is not read again
        // and the second cut would go untested.
        unload_module(content_state.module_slots[1]);
    }
    // A child list cut short takes its record with it.
    nodes = city_nodes();
    // The record states two children but stores only the number 5, so its list runs past the end
    // of the file.
    nodes.push_back({4, "LIST", 6, 1, 0, {5}, 2});
    write("CITY.SCE", scene_file_bytes(nodes));
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 1);
    EXPECT_EQ(pc->heap_used() > heap_at_start, true);
    unload_module(content_state.module_slots[1]);
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(LoaderTest, TextLineBeyondTheHighestNodeIsError14) {
    std::vector<SceneSpec> nodes;
    for (uint16_t n = 1; n <= 40; ++n)
        nodes.push_back(
            {n, "N", 6, 0, 0, n == 1 ? std::vector<uint16_t>{} : std::vector<uint16_t>{}});
    // One tree: node k (2..40) hangs under node k-1.
    for (uint16_t n = 1; n < 40; ++n) nodes[n - 1].children = {uint16_t(n + 1)};
    // Only the child lists tie the 40 nodes together. Their parent fields all stay 0, which the
    // loader accepts, as the last load here shows.
    write("CITY.SCE", scene_file_bytes(nodes));
    // 45 is a number a scene file may use, since only those above 49 are refused, but the highest
    // node here is 40. The limit therefore follows the loaded tree. A negative number ends in the
    // same error.
    for (const char* line : {"45,Too far\n", "-3,Negative\n"}) {
        write("CITY.ENG", std::string("1,City\n") + line);
        EXPECT_EQ(fatal_code_of([&] { load_module(1, content_state.module_slots[1]); }), 14)
            << line;
        // The error is raised halfway through a load, so the slot must not be marked loaded and
        // the nodes built so far must be freed.
        EXPECT_FALSE(content_state.module_slots[1].loaded);
        EXPECT_EQ(pc->heap_used(), heap_at_start);
    }
    // The highest node itself is still allowed.
    write("CITY.ENG", "40,Last\n");
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 1);
}

TEST_F(LoaderTest, ScenesFilesThatBreakTheRulesAreRefused) {
    struct Case {
        const char* what;
        int16_t module;
        std::vector<SceneSpec> nodes;
    };
    std::vector<SceneSpec> house_short = house_nodes();
    // house_nodes() gives 34 nodes, and one fewer is already refused.
    house_short.pop_back();
    std::vector<SceneSpec> house_cycle = house_nodes();
    // Index 2 holds node 3, as a node's index is its number less one.
    house_cycle[2].children = {4};  // 3 -> 4 -> 3, reached from nowhere
    house_cycle[3].children = {3};
    std::vector<SceneSpec> house_bad_child = house_nodes();
    // 35 is one more than the last node of HOUSE.
    house_bad_child[0].children = {35};
    // Each entry gives a label for failure messages, the module to load and the nodes to write.
    // HOUSE has cases of its own because its node count is fixed and because it may consist of
    // several trees, so unreached nodes alone are no reason to refuse it.
    Case cases[] = {
        {"a gap in the numbers", 1, {{1, "A", 4, 0, 0, {3}}, {3, "C", 6, 1, 0, {}}}},
        {"a duplicate number",
         1,
         {{1, "A", 4, 0, 0, {2}}, {2, "B", 6, 1, 0, {}}, {2, "B", 6, 1, 0, {}}}},
        {"a parent that names no record", 1, {{1, "A", 4, 0, 0, {2}}, {2, "B", 6, 7, 0, {}}}},
        {"a child that names no record", 1, {{1, "A", 4, 0, 0, {2, 3}}, {2, "B", 6, 1, 0, {}}}},
        {"a child number 0", 1, {{1, "A", 4, 0, 0, {0}}}},
        {"node 1 as a child", 1, {{1, "A", 4, 0, 0, {2}}, {2, "B", 6, 1, 0, {1}}}},
        {"a node in two child lists",
         1,
         {{1, "A", 4, 0, 0, {2, 3}}, {2, "B", 6, 1, 0, {3}}, {3, "C", 6, 1, 0, {}}}},
        {"a child list above 15",
         1,
         {{1, "A", 4, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
          {2, "B", 6, 1, 0, {}}}},
        {"a negative child count", 1, {{1, "A", 4, 0, 0, {}, -1}}},
        {"an item count above 12", 1, {{1, "A", 3, 0, 13, {}}}},
        {"a negative item count", 1, {{1, "A", 3, 0, -1, {}}}},
        {"a node number above 49", 1, {{1, "A", 4, 0, 0, {}}, {50, "B", 6, 1, 0, {}}}},
        {"a node number 0", 1, {{0, "A", 4, 0, 0, {}}}},
        {"a family sequence without a child", 1, {{1, "FAM", 2, 0, 0, {}}}},
        {"a name that leaves the folder", 1, {{1, "../MAP", 4, 0, 0, {}}}},
        {"a name with a separator", 1, {{1, "A/B", 4, 0, 0, {}}}},
        {"no records at all", 1, {}},
        {"HOUSE with 33 nodes", 0, house_short},
        {"HOUSE with a cycle", 0, house_cycle},
        {"HOUSE with a child beyond its nodes", 0, house_bad_child},
    };
    for (const Case& c : cases) {
        std::string stem = module_names[c.module];
        write(stem + ".SCE", scene_file_bytes(c.nodes));
        // The text file is good in each case, so a refusal can only come from the scene file.
        write(stem + ".ENG", "1,Title\n");
        EXPECT_EQ(load_module(c.module, content_state.module_slots[c.module]), 0) << c.what;
        EXPECT_FALSE(content_state.module_slots[c.module].loaded) << c.what;
        EXPECT_EQ(pc->heap_used(), heap_at_start) << c.what;
        remove(stem + ".SCE");
        // If a case did load, its slot would make a later case for the same module return 1
        // without reading its file. Emptying the slot keeps the cases apart; on a slot that is not
        // loaded the call must do no harm.
        unload_module(content_state.module_slots[c.module]);
    }
}

TEST_F(LoaderTest, ANameOfTenCharactersIsCutToNine) {
    // The tenth character gives way to the NUL, so longer names that share their first nine
    // characters end up the same.
    write("CITY.SCE", scene_file_bytes({{1, "ABCDEFGHIJ", 4, 0, 0, {}}}));
    write("CITY.ENG", "1,City\n");
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    EXPECT_STREQ(content_state.module_slots[1].root->name, "ABCDEFGHI");
}

TEST_F(LoaderTest, HouseMayStandAsSeveralTreesAndUnloadsWhole) {
    write("HOUSE.SCE", scene_file_bytes(house_nodes()));
    write("HOUSE.ENG", "1,World\n2,Start\n34,Garden\n");
    ASSERT_EQ(load_module(0, content_state.module_slots[0]), 1);
    // Loading HOUSE also sets three shortcuts into its tree: the root, node 2 and node 34. They
    // point at nodes the slot owns, so they are of no use after the unload below.
    EXPECT_EQ(content_state.house_root, content_state.module_slots[0].root);
    EXPECT_EQ(content_state.house_start->number, 2);
    EXPECT_EQ(content_state.house_node_34->number, 34);
    EXPECT_STREQ(content_state.house_node_34->text, "Garden");
    unload_module(content_state.module_slots[0]);
    // Nodes that cannot be reached from the root must be freed as well, or the heap would stay
    // above its start.
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(LoaderTest, OutOfMemoryWhileBuildingRefusesTheModule) {
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    write("CITY.ENG", "1,City\n2,Shop,a,b\n3,Tram\n");
    ASSERT_EQ(load_module(1, content_state.module_slots[1]), 1);
    // A first load measures what the finished module occupies; that is the budget the loop below
    // stays under.
    size_t need = pc->heap_used() - heap_at_start;
    unload_module(content_state.module_slots[1]);
    // Steps of 7 bytes make memory run out at many different points of the build. Whichever
    // allocation fails, the load must return 0 and free what it had already taken.
    for (size_t budget = 0; budget < need; budget += 7) {
        machine->set_heap_budget(heap_at_start + budget);
        EXPECT_EQ(load_module(1, content_state.module_slots[1]), 0) << budget;
        EXPECT_EQ(pc->heap_used(), heap_at_start) << budget;
    }
    // Exactly the measured amount is enough, so a load must not take more from this heap on the
    // way than the finished module keeps.
    machine->set_heap_budget(heap_at_start + need);
    EXPECT_EQ(load_module(1, content_state.module_slots[1]), 1);
}

TEST_F(LoaderTest, LoadAllModulesGathersTheWorldMapLabels) {
    std::vector<SceneSpec> house = house_nodes();
    write("HOUSE.SCE", scene_file_bytes(house));
    // 45 characters are more than the 40 bytes of a label, so this title shows how both kinds of
    // label are cut.
    std::string long_title(45, 'L');
    write("HOUSE.ENG", "1,World\n2,Start\n34," + long_title + "\n");
    write("CITY.SCE", scene_file_bytes(city_nodes()));
    write("CITY.ENG", "1," + long_title + "\n");
    write("MODULE2.SCE", scene_file_bytes({{1, "M2", 4, 0, 0, {}}}));
    write("MODULE2.ENG", "1,Second\n");
    write("MODULE3.SCE", scene_file_bytes({{1, "M3", 4, 0, 0, {}}}));  // no text file
    load_all_modules();
    auto* map = dynamic_cast<WorldMapNode*>(content_state.house_root);
    ASSERT_NE(map, nullptr);
    // Labels are compared by length because they need not end in a NUL. Label 0, the title of
    // CITY, keeps 39 characters and a NUL, while label 2, from node 34 of HOUSE, fills all 40
    // bytes. Code that prints label 2 must stop at 40 by itself.
    EXPECT_EQ(std::string(map->labels[0], 40), std::string(39, 'L') + '\0');
    EXPECT_STREQ(map->labels[1], "Start");
    EXPECT_EQ(std::string(map->labels[2], 40), std::string(40, 'L'));  // no room for a NUL
    EXPECT_STREQ(map->labels[3], "");                                  // COUNTRY: no files
    // MODULE2 is module 4 and its title goes to label 5, one place further on. Module 2, COUNTRY,
    // likewise has label 3.
    EXPECT_STREQ(map->labels[5], "Second");
    EXPECT_STREQ(map->labels[6], "");  // MODULE3 failed to load
    EXPECT_TRUE(content_state.module_slots[1].loaded);
    EXPECT_FALSE(content_state.module_slots[6].loaded);
    // The labels stay those of start-up when a module goes.
    unload_module(content_state.module_slots[4]);
    // The title this label came from was freed with its module, so the map must hold a copy and
    // not a pointer.
    EXPECT_STREQ(map->labels[5], "Second");
}

TEST_F(LoaderTest, StartUpWithoutHouseOrWithoutAWorldMapIsFatal) {
    // HOUSE is the one module start-up cannot do without. Another module with missing files merely
    // leaves its label empty.
    EXPECT_EQ(fatal_code_of([] { load_all_modules(); }), 19);
    std::vector<SceneSpec> house = house_nodes();
    write("HOUSE.SCE", scene_file_bytes(house));
    EXPECT_EQ(fatal_code_of([] { load_all_modules(); }), 19);  // no text file
    write("HOUSE.ENG", "1,World\n");
    // Kind 4 makes the root a section map. HOUSE itself loads, but its root cannot gather labels,
    // which is error 20 and not 19.
    house[0].kind = 4;
    write("HOUSE.SCE", scene_file_bytes(house));
    EXPECT_EQ(fatal_code_of([] { load_all_modules(); }), 20);
}

}  // namespace
