// SPDX-License-Identifier: GPL-3.0-or-later
// A small course for tests of whole scenes and runs: a language, three fonts, a world map,
// picture scenes with their pictures and animations, the family animations and the closing
// animation. Every writer here makes the files the program reads, byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- single files ---------------------------------------------------------------------------

// A .PLF font of width x height cells for all 256 characters, every character `advance`
// pixels wide. Each printable character has its own glyph pattern; the space is blank and
// "_" is a full bottom row.
std::vector<uint8_t> make_test_font(int width, int height, int advance);

// One record of a .PIC file. The image is `width` x `height` pixels of `colour` unless
// `pixels` is given (width * height bytes, rows from the top).
struct PicRecordSpec {
    uint8_t flags = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint8_t colour = 0;
    std::vector<uint8_t> pixels;
    int32_t data_length = -1;  // -1: the encoded data's own length
};
// Magic, palette (768 bytes of 8-bit levels) and the records in order.
std::vector<uint8_t> make_pic(const std::vector<uint8_t>& palette8,
                              const std::vector<PicRecordSpec>& records);

// An FLI animation of `frames` frames at `speed` (1/70 s): frame 0 sets all 256 colours
// (entry i = colours_seed + i, each level taken modulo 64) and fills the screen with
// first_colour; frame k fills it with first_colour + k. A ring frame follows.
std::vector<uint8_t> make_fli(int frames, int speed, uint8_t first_colour, int colours_seed = 0);

// A navigation file: magic, entries and a PCX picture of one colour.
struct NavEntrySpec {
    int16_t target;
    int16_t label_x, label_y;
    int16_t x1, y1, x2, y2;
};
std::vector<uint8_t> make_nav(const std::vector<NavEntrySpec>& entries, uint8_t colour);

// ---- a whole course -------------------------------------------------------------------------

// One item of a picture scene: its six strings and how its records look in the .PIC file.
struct FixtureItem {
    std::vector<std::string> strings;  // up to six; string 0 is the expected answer
    bool self_placing = false;
    int16_t width = 20, height = 20;     // the item image
    int16_t place_x = 10, place_y = 10;  // where it goes in the picture (screen rows)
    // Records without the opaque bit, with a hole of colour 0 in the middle half of the image.
    bool transparent = false;
};

struct FixtureScene {
    std::string name = "SCENE1";
    std::string title = "Kitchen";
    std::vector<FixtureItem> items;
    bool background = true;
    bool text_line = true;  // false: the module's text file has no line for the scene
};

struct FixtureCourseOptions {
    std::string stem = "ENGLISH";
    bool upper_case = false;           // PL.CFG keyword: MIXED or UPPER
    std::vector<FixtureScene> scenes;  // HOUSE nodes 2, 3, ...: picture scenes, children of 1
    bool family_at_start = false;      // node 2 a family sequence leading to the first scene
    bool chain_scenes = false;         // each scene after the first is the previous one's child
    std::vector<std::string> lead_words = {"the", "a"};  // the articles of the phrase file
    std::string letters = "abcdefghijklmnopqrstuvwxyz";  // the .LNG file, code page 850
    std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string course_options;  // PLOPTS.CFG's text; no file when empty
};

// Colours used by the fixture pictures (palette indices).
constexpr uint8_t FIXTURE_BACKGROUND_COLOUR = 17;
constexpr uint8_t FIXTURE_CLOSING_COLOUR = 19;
constexpr uint8_t FIXTURE_ITEM_COLOUR_BASE = 40;       // item i: 40 + 2i
constexpr uint8_t FIXTURE_PLACEMENT_COLOUR_BASE = 41;  // item i: 41 + 2i
constexpr uint8_t FIXTURE_SCENE_CRT_COLOUR = 100;
constexpr uint8_t FIXTURE_CLOSE_CRT_COLOUR = 120;
constexpr uint8_t FIXTURE_FAMILY_CRT_COLOUR = 140;  // animation k of the family: 140 + 10k

// The messages of the fixture language: entry k is "Message k" except the entries the
// scenes give a meaning to.
std::vector<std::string> fixture_messages();

// Writes the course into dir (created when missing). The world map (HOUSE node 1, "WORLD")
// has a hot box for house_start around kit (80, 130) and one for leaving at kit (300, 20).
void write_fixture_course(const std::string& dir, const FixtureCourseOptions& options);

// A course with one scene of two items: "the cup" (alternatives "mug") and "apple" whose
// item record places itself.
FixtureCourseOptions standard_fixture_options();

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
