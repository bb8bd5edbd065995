// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/content_test.h"

#include "content/completion_mark.h"
#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/language_data.h"
#include "platform/screenshot.h"
#include "scenes/navigation.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "sound/voice.h"
#include "support/tones.h"
#include "text_input/font.h"
#include "text_input/keyboard.h"

#include <fstream>

namespace {

// Fonts of the fixture: the small one 8 rows high, glyphs 6 columns of ink advancing 7.
constexpr int SMALL_H = 8;
constexpr int SMALL_ADVANCE = 7;
constexpr uint8_t MAP_COLOUR = 5;

// World map: destination 0 (Garden), 1 (Start), CITY (2), COUNTRY (3), MODULE1 (4) and the
// missing MODULE3 (6); the leave box at the lower left; COUNTRY and MODULE1 overlap. The click
// point cannot go left of x = 37 nor above y = 191 (the pointer stays on the screen), so every
// box lies within reach.
const std::vector<NavSpec> world_entries = {
    {0, 50, 185, 40, 165, 90, 190},
    {1, 50, 155, 40, 135, 90, 160},
    {2, 120, 185, 110, 165, 160, 190},
    {6, 120, 155, 110, 135, 160, 160},
    {-1, 0, 0, 40, 0, 60, 20},
    {3, 200, 130, 200, 100, 260, 130},
    {4, 230, 60, 230, 110, 290, 140},
    {11, 0, 0, 300, 0, 319, 20},  // outside the destinations: a click does nothing
    // Where the map puts the pointer: a button still held from the screen before would ask
    // at once whether to leave, were it not drained.
    {-1, 0, 0, 190, 85, 200, 95},
};

// CITY's section map: its two children, the way back, and a target beyond its children.
const std::vector<NavSpec> city_entries = {
    {0, 50, 100, 40, 80, 90, 110},
    {1, 130, 100, 120, 80, 180, 110},
    {-1, 0, 0, 40, 0, 60, 20},
    {5, 0, 0, 300, 0, 319, 20},
};

struct Point {
    int x, y;
};
constexpr Point garden{60, 175}, start{60, 145}, city{130, 175}, module3{130, 145}, leave{50, 10},
    overlap{240, 120}, country_only{210, 105}, module1_only{280, 135}, nowhere{300, 60},
    stray{310, 10};

std::string click(Point p) {
    // The short wait lets the program see the button up before the next click.
    return "click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\nwait 20\n";
}

// Long enough for the fades of the picture to be over: a click is taken only then.
const std::string settle = "wait 1500\n";

class NavigationTest : public ContentTest {
protected:
    std::string script() const override { return script_text; }

    void SetUp() override {
        ContentTest::SetUp();
        open_graphics();
        keyboard_state.unfolded = 0;
        keyboard_state.shift_pending = 0;
        allow_key(0);
        write("SMALL.PLF", block_font_bytes(SMALL_H, 6, SMALL_ADVANCE));
        write("BIG.PLF", block_font_bytes(10, 7, 8));
        write("SWKB.PLF", block_font_bytes(8, 6, 7));
        font_state.small = load_font("SMALL.PLF");
        font_state.keyboard = load_font("SWKB.PLF");
        font_state.big = load_font("BIG.PLF");
        select_font(font_state.big);
        std::strcpy(language_data.messages[45], "Leave");
        std::strcpy(language_data.messages[46], "Yes");
        std::strcpy(language_data.messages[47], "No");
        std::strcpy(language_data.messages[49], "Not here");
        std::strcpy(language_data.messages[50], "Try later");
        write_course();
        load_all_modules();
        heap_at_start = pc->heap_used();
    }

    void TearDown() override {
        close_graphics();
        // Fonts live as long as the program; they go with the test's machine.
        ContentTest::TearDown();
    }

    void write_course() {
        write("HOUSE.SCE", scene_file_bytes(house_nodes()));
        write("HOUSE.ENG", "1,World\n2,Start\n34,Garden\n");
        write("WORLD.NAV", nav_file_bytes(world_entries, plain_pcx(MAP_COLOUR)));
        write("CITY.SCE", scene_file_bytes({{1, "CITYMAP", 4, 0, 0, {2, 3}},
                                            {2, "SHOP", 3, 1, 0, {}},
                                            {3, "PARK", 3, 1, 0, {}}}));
        write("CITY.ENG", "1,City\n2,Shop\n3,Park\n");
        write("CITYMAP.NAV", nav_file_bytes(city_entries, plain_pcx(9)));
        write("COUNTRY.SCE", scene_file_bytes({{1, "FARM", 3, 0, 0, {}}}));
        write("COUNTRY.ENG", "1,Country\n");
        std::vector<SceneSpec> bigger = {{1, "M1", 4, 0, 0, {2, 3, 4, 5, 6, 7}}};
        for (uint16_t n = 2; n <= 7; ++n) bigger.push_back({n, "M1S", 3, 1, 4, {}});
        write("MODULE1.SCE", scene_file_bytes(bigger));
        write("MODULE1.ENG", "1,First\n2,a,b,c,d,e,f,g,h\n");
        // MODULE3: nothing; its box still reacts.
    }

    void run_world(const std::string& commands) {
        machine->append_script(parse_script(commands));
        content_state.current_node = content_state.house_root;
        content_state.house_root->run();
    }

    uint8_t at(int x, int y) const { return pc->video[kit_row(y) * 320 + x]; }

    // Where the label of an entry stands: the glyph rows of its first character.
    static int label_row(const NavSpec& e) { return e.label_y - SMALL_H + 3; }

    std::string script_text = "";
};

TEST_F(NavigationTest, WorldMapDrawsLabelsWithTheirCompletionMarks) {
    content_state.progress[0][34] = PROGRESS_DONE;  // Garden done, Start not
    content_state.progress[1][2] = content_state.progress[1][3] =
        0x81;                                      // both CITY scenes done: CITY is complete
    content_state.progress[2][0] = PROGRESS_DONE;  // COUNTRY is loaded and not complete
    content_state.progress[3][0] = PROGRESS_DONE;  // MODULE1 was complete last time, and is gone
    unload_module(content_state.module_slots[3]);
    content_state.current_module = 7;
    run_world(settle + click(city));

    struct Case {
        const NavSpec& entry;
        const char* label;
        bool marked;
    } cases[] = {
        {world_entries[0], "Garden", true}, {world_entries[1], "Start", false},
        {world_entries[2], "City", true},   {world_entries[5], "Country", false},
        {world_entries[6], "First", true},
    };
    for (const Case& c : cases) {
        int x = c.entry.label_x, y = label_row(c.entry);
        int w = int(std::strlen(c.label)) * SMALL_ADVANCE;
        EXPECT_EQ(at(x - 2, y), 0) << c.label;  // the black ground begins two columns early
        EXPECT_EQ(at(x, y), COLOUR_WHITE) << c.label;
        EXPECT_EQ(at(x + w - 2, y), COLOUR_WHITE) << c.label;
        EXPECT_EQ(at(x + w, y), c.marked ? completion_mark_colour(CourseOptions()) : 0) << c.label;
        int after = x + w + (c.marked ? SMALL_ADVANCE : 0) + 1;
        EXPECT_EQ(at(after, y), MAP_COLOUR) << c.label;
    }
    // The missing module has no label, and neither has the way out.
    EXPECT_EQ(at(world_entries[3].label_x, label_row(world_entries[3])), MAP_COLOUR);
    // What was learned about loaded modules is kept in byte 0 of their rows.
    EXPECT_EQ(content_state.progress[1][0], PROGRESS_DONE);
    EXPECT_EQ(content_state.progress[2][0], 0);
    EXPECT_EQ(content_state.progress[3][0], PROGRESS_DONE);

    EXPECT_EQ(content_state.current_node, content_state.module_slots[1].root);
    EXPECT_EQ(content_state.current_module, 1);
    EXPECT_EQ(content_state.quit_requested, 0);
}

TEST_F(NavigationTest, TheScreenShowsThePictureWithTheInterfaceColours) {
    run_world(settle + "shot map\n" + click(city));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png(folder + "/map.png", rgb, w, h));
    auto colour_at = [&](int x, int y) {
        size_t i = size_t(kit_row(y) * 320 + x) * 3;
        return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    auto level = [](int v) { return (v << 2) | (v >> 4); };
    const uint8_t* white = interface_colours[COLOUR_WHITE - INTERFACE_FIRST_ENTRY];
    EXPECT_EQ(colour_at(world_entries[0].label_x, label_row(world_entries[0])),
              (std::vector<int>{level(white[0]), level(white[1]), level(white[2])}));
    // The picture's own palette: index 5 of the fixture, in the DAC's six bits.
    EXPECT_EQ(colour_at(300, 100), (std::vector<int>{level(1), level(62), 0}));
}

TEST_F(NavigationTest, ClicksChooseTheFirstBoxThatHoldsThemEdgesIncluded) {
    struct Case {
        const char* what;
        std::string commands;
        SceneNode* const* expected;
        int16_t module;
    } cases[] = {
        {"label of destination 0", settle + click(garden), &content_state.house_node_34, 0},
        {"label of destination 1", settle + click(start), &content_state.house_start, 0},
        {"lower left corner of a box", settle + click({110, 165}),
         &content_state.module_slots[1].root, 1},
        {"upper right corner of a box", settle + click({160, 190}),
         &content_state.module_slots[1].root, 1},
        {"overlap of two boxes", settle + click(overlap), &content_state.module_slots[2].root, 2},
        {"the second box alone", settle + click(module1_only), &content_state.module_slots[3].root,
         3},
        {"the first box alone", settle + click(country_only), &content_state.module_slots[2].root,
         2},
        // A button held while the pointer moves is tested at every place it passes.
        {"held button moved onto a box",
         settle + "move 300 60\npress\nwait 200\nmove 130 175\nwait 50\nrelease\n",
         &content_state.module_slots[1].root, 1},
        // Keys typed and a button held while the picture comes are drained first; the map
        // puts the pointer at (160, 100), where the held button lies in the leave box.
        {"button held from before",
         "wait 10\nkey esc\nmove 130 175\npress\n" + settle + "release\nwait 100\n" + click(garden),
         &content_state.house_node_34, 0},
        {"other keys do nothing", settle + "type q\nkey f1\nkey enter\nwait 100\n" + click(start),
         &content_state.house_start, 0},
    };
    for (const Case& c : cases) {
        content_state.current_module = 9;
        run_world(c.commands);
        EXPECT_EQ(content_state.current_node, *c.expected) << c.what;
        EXPECT_EQ(content_state.current_module, c.module) << c.what;
        EXPECT_EQ(content_state.quit_requested, 0) << c.what;
    }
}

TEST_F(NavigationTest, ClicksOutsideEveryBoxOrOnAStrayTargetDoNothing) {
    // Just outside the corners of CITY's box, nowhere at all, and on a box whose target
    // leads nowhere: the map waits on, and the next click counts.
    content_state.current_module = 4;
    run_world(settle + click({109, 165}) + click({161, 190}) + click({110, 164}) +
              click({160, 191}) + click(nowhere) + click(stray) + "wait 100\n" + click(start));
    EXPECT_EQ(content_state.current_node, content_state.house_start);
    EXPECT_EQ(content_state.current_module, 0);
}

TEST_F(NavigationTest, EscAndTheLeaveBoxAskBeforeLeaving) {
    run_world(settle + "key esc\n" + settle + "type N\nwait 1000\n");
    EXPECT_EQ(content_state.quit_requested, 0);
    EXPECT_EQ(content_state.current_node, content_state.house_root);
    run_world(settle + click(leave) + settle + "type Y\nwait 1000\n");
    EXPECT_NE(content_state.quit_requested, 0);
    EXPECT_EQ(content_state.current_node, content_state.house_root);
}

TEST_F(NavigationTest, AModuleThatCannotBeLoadedGivesANoticeForTwoSeconds) {
    content_state.current_module = 0;
    run_world(settle + click(module3) + "wait 500\nshot notice\nwait 3000\n");
    uint64_t returned_at = machine->elapsed_micros();
    EXPECT_EQ(content_state.current_node, content_state.house_root);
    EXPECT_EQ(content_state.current_module, 0);
    EXPECT_GE(returned_at, 3500u * 1000);  // chosen after 1500 ms, then 2000 ms of notice

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_rgb_png(folder + "/notice.png", rgb, w, h));
    // The colours stay as the map set them, so the DAC now tells what each index showed.
    auto is = [&](int x, int y, uint8_t index) {
        const uint8_t* c = machine->dac() + 3 * index;
        size_t i = size_t(kit_row(y) * 320 + x) * 3;
        for (int k = 0; k < 3; ++k)
            if (rgb[i + size_t(k)] != ((c[k] << 2) | (c[k] >> 4))) return false;
        return true;
    };
    // "Try later" is the wider message: w = 9 * 7 + 6 = 69, h = 2 * 8 + 8 = 24.
    Box box{160 - 34, 100 - 12, 160 + 34, 100 + 12};
    EXPECT_TRUE(is(box.x1, 100, COLOUR_RED));
    EXPECT_TRUE(is(box.x2, 100, COLOUR_RED));
    EXPECT_TRUE(is(160, box.y1, COLOUR_RED));
    EXPECT_TRUE(is(160, box.y2, COLOUR_RED));
    EXPECT_TRUE(is(box.x1 + 1, 101, 0));
    EXPECT_TRUE(is(box.x1 + 3, 102, COLOUR_WHITE));         // message 49, upper line
    EXPECT_TRUE(is(box.x1 + 3, box.y1 + 4, COLOUR_WHITE));  // message 50, lower line
    EXPECT_TRUE(is(box.x1 + 3 + 8 * 7 + 1, 103, 0));        // "Not here" is 8 characters
    // Afterwards the screen under the notice is the picture again.
    EXPECT_EQ(at(160, 100), MAP_COLOUR);
    EXPECT_EQ(at(box.x1, 100), MAP_COLOUR);
}

// With a sound bank, the notice and the leave question are said as they show: each as one
// sound of its lines.
TEST_F(NavigationTest, TheNoticeAndTheLeaveQuestionAreSaid) {
    std::vector<SoundToFile> sounds;
    for (const char* text : {"Not here", "Try later", "Leave", "Yes", "No"})
        sounds.push_back({sound_key(text), encode_sound(sine_wave(500, 0.3, SOUND_BANK_RATE))});
    write("ENGLISH.SND", write_sound_bank(SOUND_BANK_RATE, sounds));
    scan_resource_directory();
    load_voice();
    const std::string trace = folder + "/trace.txt";
    machine->set_trace_file(trace);
    content_state.current_module = 0;
    run_world(settle + click(module3) + "wait 3000\n");
    run_world(settle + click(leave) + settle + "type N\nwait 1000\n");
    machine->set_trace_file("");
    remove("ENGLISH.SND");
    load_voice();
    std::vector<std::string> said;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(" sound ") != std::string::npos &&
            line.find(" sound end") == std::string::npos)
            said.push_back(line.substr(line.find(" sound ") + 7));
    EXPECT_EQ(said, (std::vector<std::string>{"Not here Try later", "Leave Yes No"}));
}

TEST_F(NavigationTest, AModuleMissingAtStartUpIsEnteredWhenItCanBeLoadedNow) {
    write("MODULE3.SCE", scene_file_bytes({{1, "M3", 3, 0, 0, {}}}));
    write("MODULE3.ENG", "1,Third\n");
    run_world(settle + click(module3));
    ASSERT_TRUE(content_state.module_slots[5].loaded);
    EXPECT_EQ(content_state.current_node, content_state.module_slots[5].root);
    EXPECT_EQ(content_state.current_module, 5);
    // Its label stays the empty one of start-up.
    auto* map = static_cast<WorldMapNode*>(content_state.house_root);
    EXPECT_STREQ(map->labels[6], "");
}

// Heap taken while the map's picture is held: the reserve is looked for with it in memory.
size_t picture_bytes(const std::vector<NavSpec>& entries) {
    FILE* file = open_resource_file("WORLD.NAV", 0);
    std::fseek(file, long(4 + 14 * entries.size()), SEEK_SET);
    size_t before = pc->heap_used();
    ImageRecord record;
    init_image(record);
    show_pcx(record, file, 0, 0);
    size_t held = pc->heap_used() - before;
    release_image(record);
    return held;
}

// Which of the first four modules (HOUSE, CITY, COUNTRY, MODULE1) are in memory.
std::vector<bool> first_modules_loaded() {
    std::vector<bool> loaded;
    for (int m = 0; m < 4; ++m) loaded.push_back(content_state.module_slots[m].loaded);
    return loaded;
}

size_t module_bytes(int16_t module) {
    size_t before = pc->heap_used();
    unload_module(content_state.module_slots[module]);
    size_t freed = before - pc->heap_used();
    EXPECT_EQ(load_module(module, content_state.module_slots[module]), 1);
    return freed;
}

TEST_F(NavigationTest, TheMemoryReserveUnloadsModulesInOrderButNotTheCurrentOne) {
    machine->append_script(parse_script("wait 1000\n"));
    size_t picture = picture_bytes(world_entries);
    size_t city_size = module_bytes(1), country_size = module_bytes(2),
           first_size = module_bytes(3);
    ASSERT_GT(first_size, city_size);
    size_t reserve = RESERVE_BLOCKS * RESERVE_BLOCK_BYTES;
    size_t base = pc->heap_used();
    // One byte more than CITY gives back is missing: CITY goes, COUNTRY (entered) stays,
    // MODULE1 goes too.
    machine->set_heap_budget(base + picture + reserve - city_size - 1);
    run_world(settle + click(country_only));
    EXPECT_EQ(content_state.current_node, content_state.module_slots[2].root);
    EXPECT_EQ(first_modules_loaded(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(pc->heap_used(), base - city_size - first_size);

    // Chosen again, CITY is loaded once more; what MODULE1 gave back leaves room for it.
    run_world(settle + click(city));
    ASSERT_TRUE(content_state.module_slots[1].loaded);
    EXPECT_EQ(content_state.current_node, content_state.module_slots[1].root);
    EXPECT_EQ(content_state.current_module, 1);
    EXPECT_TRUE(content_state.module_slots[2].loaded);
    EXPECT_STREQ(content_state.module_slots[1].root->text, "City");

    // With far too little memory every module but HOUSE and the current one goes, and the
    // map still works.
    machine->set_heap_budget(pc->heap_used() + picture + first_size + 1000);
    run_world(settle + click(module1_only));
    EXPECT_EQ(content_state.current_node, content_state.module_slots[3].root);
    EXPECT_EQ(first_modules_loaded(), (std::vector<bool>{true, false, false, true}));
    (void)country_size;
}

TEST_F(NavigationTest, SectionMapLeadsToItsChildrenOrBackToItsParent) {
    SceneNode* city_root = content_state.module_slots[1].root;
    content_state.current_module = 1;
    content_state.progress[1][3] = PROGRESS_DONE;  // Park done, Shop not
    machine->append_script(parse_script(settle + click({50, 90})));
    content_state.current_node = city_root;
    city_root->run();
    EXPECT_EQ(content_state.current_node, city_root->children[0]);
    EXPECT_EQ(at(50, 100 - SMALL_H + 3), COLOUR_WHITE);
    EXPECT_EQ(at(50 + 4 * SMALL_ADVANCE, 100 - SMALL_H + 3), 0);  // Shop: no mark
    EXPECT_EQ(at(130 + 4 * SMALL_ADVANCE, 100 - SMALL_H + 3),
              completion_mark_colour(CourseOptions()));  // Park: mark
    EXPECT_EQ(content_state.current_module, 1);

    struct Case {
        const char* what;
        std::string commands;
        SceneNode* expected;
    } cases[] = {
        {"second child", click({179, 109}), city_root->children[1]},
        {"the way back", click(leave), nullptr},
        {"Esc", "key esc\nwait 100\n", nullptr},
        {"a target beyond the children, then the second child", click(stray) + click({179, 109}),
         city_root->children[1]},
    };
    for (const Case& c : cases) {
        machine->append_script(parse_script(settle + c.commands));
        content_state.current_node = city_root;
        city_root->run();
        EXPECT_EQ(content_state.current_node, c.expected) << c.what;
        EXPECT_EQ(content_state.quit_requested, 0) << c.what;
    }
}

TEST_F(NavigationTest, NavigationFileErrors) {
    machine->append_script(parse_script("wait 100000\n"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t code;
    } cases[] = {
        {"wrong magic", nav_file_bytes(world_entries, plain_pcx(1), 0x6E61), 15},
        {"table cut short", std::vector<uint8_t>{0x6E, 0x61, 3, 0, 1, 0}, 21},
        {"file too short for a magic", std::vector<uint8_t>{0x6E}, 15},
    };
    for (const Case& c : cases) {
        write("WORLD.NAV", c.bytes);
        EXPECT_EQ(fatal_code_of([&] { content_state.house_root->run(); }), c.code) << c.what;
    }
    remove("WORLD.NAV");
    EXPECT_EQ(fatal_code_of([&] { content_state.house_root->run(); }), 21);
    // No memory for the entries.
    write("WORLD.NAV", nav_file_bytes(world_entries, plain_pcx(1)));
    machine->set_heap_budget(pc->heap_used() + 10);
    EXPECT_EQ(fatal_code_of([&] { content_state.house_root->run(); }), 16);
}

TEST_F(NavigationTest, AMapWithoutEntriesWaitsForEsc) {
    write("WORLD.NAV", nav_file_bytes({}, plain_pcx(2)));
    run_world(settle + click(garden) + "wait 500\nkey esc\n" + settle + "type N\nwait 500\n");
    EXPECT_EQ(content_state.current_node, content_state.house_root);
    EXPECT_EQ(content_state.quit_requested, 0);
}

}  // namespace
