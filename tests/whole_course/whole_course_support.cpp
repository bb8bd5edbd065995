// SPDX-License-Identifier: GPL-3.0-or-later
#include "whole_course_support.h"

#include "support/display_pcx.h"
#include "support/fixture_course.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Gives the whole-course tests their run folders and writes a small playable course to disk. One
// table of nodes per module drives the output: the same rows become the binary scene file, the
// text file, and the pictures and animations named after nodes, so numbers, titles and item counts
// agree across the files. The course is laid over the shared fixture course, which supplies the
// rest, and the map spots are written last, referring to the tables by child position.
RunFolder run_folder(const std::string& name, const std::string& course_dir) {
    return RunFolder(std::string(PARLASO_TEST_TMP) + "/" + name, course_dir, PARLASO_BINARY);
}

// ---- the small course -------------------------------------------------------------------------

namespace {

// Low byte first, and only the low 16 bits are kept: 320 (0x0140) becomes 0x40, 0x01.
void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// One row of a module's table. The kind decides which extra files the node gets: 3 a picture and
// an animation, 5 a link animation, the others none. An empty title leaves the node out of the
// text file.
struct SmallNode {
    int number;
    std::string name;
    int kind, parent;
    std::vector<int> children;
    std::string title;
    std::vector<FixtureItem> items;
};

// A record takes 20 bytes plus 2 for each child, so WORLD with two children takes 24. The counts
// must precede the child list, since nothing else marks where a record ends.
std::vector<uint8_t> scene_file(const std::vector<SmallNode>& nodes) {
    std::vector<uint8_t> out;
    for (const SmallNode& n : nodes) {
        put16(out, n.number);
        // Names are zero-padded to ten bytes; a longer one is cut, and one of exactly ten has no
        // closing zero.
        for (size_t i = 0; i < 10; ++i)
            out.push_back(i < n.name.size() ? static_cast<uint8_t>(n.name[i]) : 0);
        put16(out, n.kind);
        put16(out, n.parent);
        put16(out, static_cast<int>(n.items.size()));
        put16(out, static_cast<int>(n.children.size()));
        for (int c : n.children) put16(out, c);
    }
    return out;
}

// Each titled node gets one line with a fixed grid of 72 fields: six rows of alternatives by
// twelve columns of items. KITCHEN starts "5,Kitchen,the cup,apple", then ten empty fields, then
// "mug" as the cup's second answer. Nothing is quoted, so titles and strings must hold no comma.
std::string text_file(const std::vector<SmallNode>& nodes) {
    std::string text;
    for (const SmallNode& n : nodes) {
        if (n.title.empty()) continue;
        text += std::to_string(n.number) + "," + n.title;
        for (int r = 0; r < 6; ++r)
            for (int j = 0; j < 12; ++j) {
                // The comma is written for empty cells too, which keeps later fields in their
                // columns.
                text += ",";
                if (j < static_cast<int>(n.items.size()) &&
                    r < static_cast<int>(n.items[j].strings.size()))
                    text += n.items[j].strings[r];
            }
        text += "\n";
    }
    return text;
}

// The background comes first and the closing picture last, so the number of records depends on the
// items: PHOTO has seven, from one background, two for each of dad and BOY, one for GIRL and the
// closing.
std::vector<uint8_t> scene_picture(const SmallNode& n) {
    std::vector<PicRecordSpec> records;
    records.push_back({0x08, 0, 0, 320, 200, FIXTURE_BACKGROUND_COLOUR});
    for (size_t i = 0; i < n.items.size(); ++i) {
        const FixtureItem& item = n.items[i];
        // Steps of two leave the odd offset free for the second record of an item that does not
        // place itself.
        const auto colour = static_cast<uint8_t>(FIXTURE_ITEM_COLOUR_BASE + 2 * i);
        records.push_back({static_cast<uint8_t>(0x01 | (item.self_placing ? 0x04 : 0)),
                           item.place_x, item.place_y, item.width, item.height, colour});
        if (!item.self_placing)
            records.push_back({0x01, item.place_x, item.place_y, item.width, item.height,
                               static_cast<uint8_t>(colour + 1)});
    }
    records.push_back({0x01, 100, 60, 40, 30, FIXTURE_CLOSING_COLOUR});
    return make_pic(dac_exact_palette(3), records);
}

// Every item is placed at 30, 40, so the sizes must stay within 290 by 160 to fit the 320 by 200
// picture.
FixtureItem item(std::vector<std::string> strings, int16_t w, int16_t h,
                 bool self_placing = false) {
    FixtureItem i;
    i.strings = std::move(strings);
    i.width = w;
    i.height = h;
    i.self_placing = self_placing;
    i.place_x = 30;
    i.place_y = 40;
    return i;
}

// Both modules write into the same folder, so nodes of kind 3 or 5 need names unique across
// modules. The many PLAIN nodes may share one because their kind writes no file.
void write_module(const fs::path& dir, const std::string& module,
                  const std::vector<SmallNode>& nodes) {
    write_file_bytes((dir / (module + ".SCE")).string(), scene_file(nodes));
    std::ofstream(dir / (module + ".ENG"), std::ios::binary) << text_file(nodes);
    for (const SmallNode& n : nodes) {
        if (n.kind == 3) {
            write_file_bytes((dir / (n.name + ".PIC")).string(), scene_picture(n));
            write_file_bytes((dir / (n.name + ".CRT")).string(),
                             make_fli(3, 6, FIXTURE_SCENE_CRT_COLOUR, 11));
        }
        if (n.kind == 5)
            write_file_bytes((dir / (n.name + ".NFL")).string(), make_fli(2, 8, 60, 5));
    }
}

}  // namespace

// Empties the folder first, so it must hold nothing worth keeping.
void write_small_course(const std::string& dir_name) {
    const fs::path dir(dir_name);
    fs::remove_all(dir);
    FixtureCourseOptions base;
    write_fixture_course(dir_name,
                         base);  // language, fonts, pictures, family and closing animations
    for (const char* stale : {"HOUSE.SCE", "HOUSE.ENG"}) fs::remove(dir / stale);

    // Together with CITY this makes five picture scenes and ten items, the counts the course check
    // test expects in its output. A parent need not be the node that lists the child: PHOTO is
    // listed by node 2 but names node 1.
    std::vector<SmallNode> house = {
        {1, "WORLD", 1, 0, {2, 34}, "World", {}},
        {2, "FAMILY", 2, 1, {3}, "The family", {}},
        {3,
         "PHOTO",
         3,
         1,
         {},
         "Photo",
         {item({"dad", "father"}, 60, 60), item({"BOY"}, 120, 90), item({"GIRL"}, 30, 20, true)}},
        {4, "GOKIT", 5, 34, {5}, "Kitchen", {}},
        {5,
         "KITCHEN",
         3,
         34,
         {},
         "Kitchen",
         {item({"the cup", "mug"}, 40, 40), item({"apple"}, 30, 20, true)}},
        {6, "GOTOYS", 5, 34, {7}, "Toys", {}},
        {7,
         "TOYS",
         3,
         34,
         {9},
         "Toys",
         {item({"a ball"}, 50, 30), item({"the teddy bear", "teddy"}, 90, 70)}},
        {8,
         "SHED",
         6,
         34,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         "Shed",
         {}},
        {9, "BACK", 5, 34, {}, "Back", {}},
    };
    // Untitled filler keeps the numbers unbroken up to the map at 34: nodes 10 to 24 belong to the
    // shed, and 25 to 33 to node 24.
    for (int n = 10; n <= 33; ++n) {
        std::vector<int> children;
        if (n == 24)
            for (int c = 25; c <= 33; ++c) children.push_back(c);
        house.push_back({n, "PLAIN", 6, n <= 24 ? 8 : 24, children, "", {}});
    }
    // Map spots name children by position from 0, so in HMAP.NAV target 0 is GOKIT and target 1 is
    // GOTOYS. Reordering this list redirects the spots.
    house.push_back({34, "HMAP", 4, 1, {4, 6, 8}, "House", {}});
    write_module(dir, "HOUSE", house);

    std::vector<SmallNode> city = {
        {1,
         "STREET",
         3,
         0,
         {2},
         "Town",
         {item({"the car", "auto"}, 70, 50), item({"a bus"}, 20, 20)}},
        {2, "GOMKT", 5, 1, {3}, "To market", {}},
        {3, "MARKET", 3, 1, {}, "Market", {item({"the fish"}, 40, 30)}},
    };
    write_module(dir, "CITY", city);

    // World map: the family, the house's map, the town and the way out.
    write_file_bytes((dir / "WORLD.NAV").string(), make_nav({{1, 40, 150, 40, 100, 120, 160},
                                                             {0, 150, 150, 140, 100, 220, 160},
                                                             {2, 60, 80, 40, 40, 130, 90},
                                                             {-1, 0, 0, 260, 0, 319, 40}},
                                                            8));
    // The house: two rooms through animations, a back spot; the shed has no spot.
    write_file_bytes((dir / "HMAP.NAV").string(), make_nav({{0, 50, 150, 40, 100, 120, 160},
                                                            {1, 170, 150, 160, 100, 240, 160},
                                                            {-1, 0, 0, 200, 20, 300, 60}},
                                                           9));
}
