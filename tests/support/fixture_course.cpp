// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixture_course.h"
#include "support/whole_files.h"

#include "formats/course_options.h"
#include "formats/fli.h"
#include "formats/little_endian.h"
#include "formats/pic.h"
#include "formats/plf.h"
#include "support/display_pcx.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace fs = std::filesystem;

namespace {

void put16(std::vector<uint8_t>& out, int value) {
    out.resize(out.size() + 2);
    store_u16(&out[out.size() - 2], static_cast<uint16_t>(value));
}

// Takes 64 bits so that sums of sizes need no casts at the call; only the low 32 bits are stored.
void put32(std::vector<uint8_t>& out, int64_t value) {
    out.resize(out.size() + 4);
    store_u32(&out[out.size() - 4], static_cast<uint32_t>(value));
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A byte-run chunk that fills the whole screen with one colour.
std::vector<uint8_t> fill_chunk(uint8_t colour) {
    // Each row stands alone in this scheme. A positive packet count repeats the next byte, and as
    // the count is a signed byte, a run ends at 127: 127 + 127 + 66 = 320. A row takes 7 bytes, so
    // the data comes to 1400.
    std::vector<uint8_t> data;
    for (int row = 0; row < 200; ++row) {
        data.push_back(3);  // packets
        for (int run : {127, 127, 66}) {
            data.push_back(static_cast<uint8_t>(run));
            data.push_back(colour);
        }
    }
    std::vector<uint8_t> chunk;
    // The length covers the chunk's own header as well as the data.
    put32(chunk, CHUNK_HEADER_BYTES + static_cast<int64_t>(data.size()));
    put16(chunk, CHUNK_BYTE_RUN);
    append(chunk, data);
    return chunk;
}

// The size counts the header, the packet count, the skip and colour-count bytes, and 256 triples.
std::vector<uint8_t> colour_chunk(int seed) {
    std::vector<uint8_t> chunk;
    put32(chunk, CHUNK_HEADER_BYTES + 2 + 2 + 768);
    put16(chunk, CHUNK_COLOUR);
    put16(chunk, 1);     // one packet
    chunk.push_back(0);  // skip
    // A byte cannot hold 256, so the format uses 0 for it.
    chunk.push_back(0);  // 256 colours
    // Levels stay in 0..63, the DAC's range. With seed 11, index 60 has red (11 + 60) % 64 = 7 and
    // green 28.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) chunk.push_back(static_cast<uint8_t>((seed + i + 21 * c) % 64));
    return chunk;
}

// Wraps the chunks in a frame header whose size includes itself. An empty list gives a bare header
// with a chunk count of 0, which make_fli uses for the ring frame.
std::vector<uint8_t> frame(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    for (const auto& c : chunks) append(body, c);
    std::vector<uint8_t> out;
    put32(out, FLI_FRAME_HEADER_BYTES + static_cast<int64_t>(body.size()));
    put16(out, FLI_FRAME_MAGIC);
    put16(out, static_cast<int>(chunks.size()));
    out.resize(out.size() + 8, 0);
    append(out, body);
    return out;
}

// A width or height of zero or less gives no pixels, so make_pic can build records with such sizes
// without a huge allocation.
std::vector<uint8_t> solid_pixels(int width, int height, uint8_t colour) {
    return std::vector<uint8_t>(static_cast<size_t>(width > 0 ? width : 0) *
                                    static_cast<size_t>(height > 0 ? height : 0),
                                colour);
}

std::vector<uint8_t> solid_pcx(uint8_t colour) {
    return make_pcx(solid_pixels(320, 200, colour), 320, 200, dac_exact_palette(7));
}

// Node records of a scene file.
void scene_record(std::vector<uint8_t>& out, int number, const std::string& name, int kind,
                  int parent, int items, const std::vector<int>& children) {
    put16(out, number);
    // The name field has a fixed width: shorter names are filled with zeros, and a name of 10 or
    // more bytes leaves no zero at its end.
    for (size_t i = 0; i < 10; ++i)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    put16(out, kind);
    put16(out, parent);
    put16(out, items);
    put16(out, static_cast<int>(children.size()));
    for (int c : children) put16(out, c);
}

// A text line: number, label, then 6 groups of 12 item fields.
std::string text_line(int number, const std::string& label, const std::vector<FixtureItem>& items) {
    // Fields are grouped by string, not by item. For a cup with "the cup" and "mug" and an apple
    // with "apple", the first group starts "the cup,apple" and the second "mug,". Missing strings
    // leave empty fields, so the line has 72 item fields whatever the items hold; a 13th item or a
    // 7th string is left out.
    std::string line = std::to_string(number) + "," + label;
    for (int r = 0; r < 6; ++r)
        for (int j = 0; j < 12; ++j) {
            line += ",";
            if (j < static_cast<int>(items.size()) && r < static_cast<int>(items[j].strings.size()))
                line += items[j].strings[r];
        }
    return line + "\n";
}

// An image of one colour with colour 0 in its middle half (columns and rows w/4 .. 3w/4 - 1).
std::vector<uint8_t> holed_pixels(int width, int height, uint8_t colour) {
    // For a 60 x 60 image, rows and columns 15 to 44 become 0 and a border 15 pixels wide keeps
    // the colour.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height), colour);
    for (int y = height / 4; y < 3 * height / 4; ++y)
        for (int x = width / 4; x < 3 * width / 4; ++x)
            pixels[static_cast<size_t>(y * width + x)] = 0;
    return pixels;
}

// Records go out in the order background, items, closing picture. An item takes two records, or
// one when it is self-placing, so a cup and a self-placing apple without a background give 2 + 1 +
// 1 = 4.
std::vector<uint8_t> scene_pic(const FixtureScene& scene) {
    std::vector<PicRecordSpec> records;
    if (scene.background) records.push_back({0x08, 0, 0, 320, 200, FIXTURE_BACKGROUND_COLOUR});
    for (size_t i = 0; i < scene.items.size(); ++i) {
        const FixtureItem& item = scene.items[i];
        // Two colours are set aside for each item, used or not, so item 1 starts at the base + 2
        // even if item 0 is self-placing. A test can tell from a pixel which item and which of its
        // records was drawn.
        const auto colour = static_cast<uint8_t>(FIXTURE_ITEM_COLOUR_BASE + 2 * i);
        const uint8_t opaque = item.transparent ? 0x00 : 0x01;
        records.push_back({static_cast<uint8_t>(opaque | (item.self_placing ? 0x04 : 0)),
                           item.place_x, item.place_y, item.width, item.height, colour});
        // Explicit pixels take precedence over the record's colour in make_pic, which is how the
        // hole gets in.
        if (item.transparent) records.back().pixels = holed_pixels(item.width, item.height, colour);
        if (!item.self_placing) {
            // The second record has the same place and size as the first but the next colour, and
            // lacks the 0x04 flag.
            records.push_back({opaque, item.place_x, item.place_y, item.width, item.height,
                               static_cast<uint8_t>(colour + 1)});
            if (item.transparent)
                records.back().pixels =
                    holed_pixels(item.width, item.height, static_cast<uint8_t>(colour + 1));
        }
    }
    records.push_back({0x01, 100, 60, 40, 30, FIXTURE_CLOSING_COLOUR});
    return make_pic(dac_exact_palette(3), records);
}

const char* const family_animations[8] = {"1DAD.CRT",     "2ADDMUM.CRT", "3ADDBOY.CRT",
                                          "4ADDGIRL.CRT", "5ADDDOG.CRT", "6ADDCAT.CRT",
                                          "7ADDPT3.CRT",  "8TAKEPIC.CRT"};

// Writes the tree to HOUSE.SCE and its texts to HOUSE plus an extension. Both must use the same
// node numbers, which follow from first_scene: with the family and one scene, the scene is node 3
// and the plain nodes are 4 to 34.
void write_house(const fs::path& dir, const FixtureCourseOptions& options) {
    const int scene_count = static_cast<int>(options.scenes.size());
    const int family = options.family_at_start ? 1 : 0;
    // Node 1 the world map; node 2 the family (optional); then the scenes; then plain nodes
    // up to 34, hung as one chain under the world map so that the tree stays a tree. Node 34,
    // the world map's destination 0, leads back to the world map.
    const int first_scene = 2 + family;
    const int first_plain = first_scene + scene_count;
    std::vector<uint8_t> sce;
    std::vector<int> root_children;
    if (family) root_children.push_back(2);
    // The root lists only scenes whose parent is node 1. With a family, the first scene hangs
    // under node 2, and in a chain each later scene hangs under the one before it. This test must
    // agree with the parents chosen in the second loop below.
    for (int s = 0; s < scene_count; ++s)
        if (!(family && s == 0) && !(options.chain_scenes && s > 0))
            root_children.push_back(first_scene + s);
    // With enough scenes to pass node 34 there are no plain nodes, and the root must not list one.
    if (first_plain <= 34) root_children.push_back(first_plain);
    scene_record(sce, 1, "WORLD", 1, 0, 0, root_children);
    if (family) scene_record(sce, 2, "FAMILY", 2, 1, 0, {first_scene});
    for (int s = 0; s < scene_count; ++s) {
        // Three parents are possible: the family for the first scene, the previous scene within a
        // chain, and the world map otherwise. With a family and two chained scenes, node 3 has
        // parent 2 and node 4 has parent 3.
        int parent = (family && s == 0) ? 2 : 1;
        if (options.chain_scenes && s > 0) parent = first_scene + s - 1;
        std::vector<int> children;
        if (options.chain_scenes && s + 1 < scene_count) children.push_back(first_scene + s + 1);
        scene_record(sce, first_scene + s, options.scenes[s].name, 3, parent,
                     static_cast<int>(options.scenes[s].items.size()), children);
    }
    // Each plain node lists the next as its child, which saves the root a long list. Node 34 ends
    // the chain; node 33 lists it, yet its parent field names node 1.
    for (int n = first_plain; n <= 34; ++n)
        scene_record(sce, n, "PLAIN", 6, n == first_plain || n == 34 ? 1 : n - 1, 0,
                     n < 34 ? std::vector<int>{n + 1} : std::vector<int>{});
    write_file_bytes((dir / "HOUSE.SCE").string(), sce);

    std::string text = "1,World\n";
    if (family) text += "2,Family\n";
    // Turning text_line off leaves the scene in the tree but without a line in the text file.
    for (int s = 0; s < scene_count; ++s)
        if (options.scenes[s].text_line)
            text += text_line(first_scene + s, options.scenes[s].title, options.scenes[s].items);
    text += "34,Garden\n";
    // The extension is the first three letters of the stem, filled with spaces: ENGLISH gives
    // HOUSE.ENG, and a two-letter stem leaves one space at the end of the name.
    char suffix[4] = {' ', ' ', ' ', 0};
    for (size_t i = 0; i < 3 && i < options.stem.size(); ++i) suffix[i] = options.stem[i];
    write_file(dir / ("HOUSE." + std::string(suffix)), text);
}

void write_language(const fs::path& dir, const FixtureCourseOptions& options) {
    // PL.CFG carries the stem that the .LNG and .PHR names below are built from, so the three must
    // share it.
    write_file(dir / "PL.CFG",
               options.stem + " " + (options.upper_case ? "UPPER" : "MIXED") + "\n");
    write_file(dir / (options.stem + ".LNG"), options.letters + " " + options.capitals + "\n");
    if (!options.course_options.empty())
        write_file(dir / COURSE_OPTIONS_FILE, options.course_options);
    // Lines holding only an asterisk divide the phrase file into the lead words, the name prompt
    // and the messages. The messages are told apart by position alone, so their order must match
    // fixture_messages().
    std::string phr;
    for (const std::string& word : options.lead_words) phr += word + "\n";
    phr += "*\nName:\n*\n";
    for (const std::string& m : fixture_messages()) phr += m + "\n";
    write_file(dir / (options.stem + ".PHR"), phr);
}

}  // namespace

// Builds two sections of 128 glyphs and then one advance byte for each character. Height and width
// are stored less one.
std::vector<uint8_t> make_test_font(int width, int height, int advance) {
    const int row_bytes = (width + 7) / 8;
    // A section reserves width / 8 + 1 bytes a row, while the glyphs are packed at row_bytes. At
    // width 7 both are 1; at width 8 they are 2 and 1, so the second half of the section stays
    // zero.
    const int section = (width / 8 + 1) * height * 128;
    std::vector<uint8_t> out = {PLF_MAGIC[0], PLF_MAGIC[1]};
    put16(out, height - 1);
    put16(out, width - 1);
    put16(out, 256);
    for (int half = 0; half < 2; ++half) {
        std::vector<uint8_t> glyphs(static_cast<size_t>(section), 0);
        for (int k = 0; k < 128; ++k) {
            const int ch = half * 128 + k;
            for (int r = 0; r < height; ++r)
                for (int b = 0; b < row_bytes; ++b) {
                    // The underscore is a line in the bottom row, and the space and the codes
                    // below it are blank. Other characters get a pattern that varies with code,
                    // row and byte; 'A' starts with 0x64. The mask clears the first and last
                    // column of each byte, and 0x40 keeps every row from being empty.
                    uint8_t bits = 0;
                    if (ch == '_')
                        bits = r == height - 1 ? 0xFF : 0;
                    else if (ch > ' ')
                        bits = static_cast<uint8_t>(((ch * 37 + r * 11 + b * 5) & 0x7E) | 0x40);
                    glyphs[static_cast<size_t>((k * height + r) * row_bytes + b)] = bits;
                }
        }
        append(out, glyphs);
    }
    for (int i = 0; i < 256; ++i) out.push_back(static_cast<uint8_t>(advance));
    return out;
}

// The palette comes right after the magic, and zeros fill the gap up to the first record.
std::vector<uint8_t> make_pic(const std::vector<uint8_t>& palette8,
                              const std::vector<PicRecordSpec>& records) {
    std::vector<uint8_t> out = {PIC_MAGIC[0], PIC_MAGIC[1]};
    append(out, palette8);
    out.resize(PIC_RECORDS_AT, 0);
    for (const PicRecordSpec& r : records) {
        // Rows are padded to an even length, so a width of 15 is encoded as 16 bytes while the
        // record still states 15.
        const int bpl = r.width + (r.width & 1);
        std::vector<uint8_t> pixels =
            r.pixels.empty() ? solid_pixels(r.width, r.height, r.colour) : r.pixels;
        std::vector<uint8_t> data;
        // A record without area is written as a header with no data, so pcx_encode never sees a
        // size of zero or less.
        if (r.width > 0 && r.height > 0) data = pcx_encode(pixels, r.width, r.height, bpl);
        out.push_back(0);
        out.push_back(r.flags);
        put16(out, r.x);
        put16(out, r.y);
        put16(out, r.width);
        put16(out, r.height);
        // A data_length of 0 or more replaces the stated length only. The real data still follows,
        // so the two can be made to differ.
        put32(out, r.data_length >= 0 ? r.data_length : static_cast<int64_t>(data.size()));
        append(out, data);
    }
    return out;
}

// Frame k is filled with first_colour + k, so the colour on the screen tells which frame was
// shown. The sum wraps past 255.
std::vector<uint8_t> make_fli(int frames, int speed, uint8_t first_colour, int colours_seed) {
    std::vector<uint8_t> body;
    for (int k = 0; k < frames; ++k) {
        std::vector<std::vector<uint8_t>> chunks;
        // Only the first frame carries the palette; the later ones rely on it staying in force.
        if (k == 0) chunks.push_back(colour_chunk(colours_seed));
        chunks.push_back(fill_chunk(static_cast<uint8_t>(first_colour + k)));
        append(body, frame(chunks));
    }
    // The ring frame counts in the file size but not in the frame count: three frames give a count
    // of 3 and four frame blocks.
    append(body, frame({}));  // the ring frame
    std::vector<uint8_t> out;
    put32(out, FLI_HEADER_BYTES + static_cast<int64_t>(body.size()));
    put16(out, FLI_MAGIC);
    put16(out, frames);
    put16(out, 320);
    put16(out, 200);
    put16(out, 8);
    put16(out, 0);
    put16(out, speed);
    // Fills the rest of the header with zeros, as the first frame starts at byte 128.
    out.resize(128, 0);
    append(out, body);
    return out;
}

// The seven words of an entry must keep this order. The picture follows straight after the last
// entry, with no length of its own, so the entry count is what locates it.
std::vector<uint8_t> make_nav(const std::vector<NavEntrySpec>& entries, uint8_t colour) {
    std::vector<uint8_t> out = {'n', 'a'};
    put16(out, static_cast<int>(entries.size()));
    for (const NavEntrySpec& e : entries)
        for (int v : {e.target, e.label_x, e.label_y, e.x1, e.y1, e.x2, e.y2}) put16(out, v);
    append(out, solid_pcx(colour));
    return out;
}

std::vector<std::string> fixture_messages() {
    // The messages that the tests read on the screen; the others are numbered.
    const std::pair<int, const char*> shown[] = {{0, "Your first name"},
                                                 {1, "and your family name"},
                                                 {2, "Family name:"},
                                                 {39, "BOY"},
                                                 {40, "GIRL"},
                                                 {41, "The answer is"},
                                                 {42, "Not quite"},
                                                 {43, "Try again"},
                                                 {44, "Well done"},
                                                 {45, "Leave"},
                                                 {46, "yes"},
                                                 {47, "no"},
                                                 {51, "You typed"}};
    std::vector<std::string> m;
    for (int k = 0; k < 60; ++k) m.push_back("Message " + std::to_string(k));
    // Replaces single entries by index, so an index in the table must stay below 60. The other
    // entries, such as 3, keep "Message 3".
    for (auto [k, text] : shown) m[k] = text;
    return m;
}

// Writes the whole course into dir_name, creating the folder if needed and replacing files of the
// same names. Other files already there stay.
void write_fixture_course(const std::string& dir_name, const FixtureCourseOptions& options) {
    const fs::path dir(dir_name);
    fs::create_directories(dir);
    write_language(dir, options);
    write_file_bytes((dir / "BIG.PLF").string(), make_test_font(8, 10, 8));
    write_file_bytes((dir / "SMALL.PLF").string(), make_test_font(7, 8, 7));
    write_file_bytes((dir / "SWKB.PLF").string(), make_test_font(7, 8, 7));
    write_file_bytes((dir / "TITLE.PCX").string(), solid_pcx(5));
    write_file_bytes((dir / "PLNAME.PCX").string(), solid_pcx(6));
    write_file_bytes((dir / "WORLD.NAV").string(),
                     make_nav({{1, 40, 150, 40, 100, 120, 160}, {-1, 0, 0, 260, 0, 319, 40}}, 8));
    write_house(dir, options);
    // The files take the scene's name, so two scenes with one name would overwrite each other's
    // picture and animation.
    for (const FixtureScene& scene : options.scenes) {
        write_file_bytes((dir / (scene.name + ".PIC")).string(), scene_pic(scene));
        write_file_bytes((dir / (scene.name + ".CRT")).string(),
                         make_fli(3, 6, FIXTURE_SCENE_CRT_COLOUR, 11));
    }
    write_file_bytes((dir / "CLOSE.CRT").string(), make_fli(2, 6, FIXTURE_CLOSE_CRT_COLOUR, 23));
    // Each animation has two frames and uses two neighbouring colours. Steps of 10 keep the eight
    // apart: k = 3 uses the base + 30 and + 31.
    for (int k = 0; k < 8; ++k)
        write_file_bytes(
            (dir / family_animations[k]).string(),
            make_fli(2, 6, static_cast<uint8_t>(FIXTURE_FAMILY_CRT_COLOUR + 10 * k), 31));
}

// One scene with both sorts of item: the cup gets two picture records and two strings, the
// self-placing apple one of each. Their boxes, columns 20 to 79 and 150 to 179, do not overlap.
FixtureCourseOptions standard_fixture_options() {
    FixtureCourseOptions options;
    FixtureScene scene;
    FixtureItem cup;
    cup.strings = {"the cup", "mug"};
    cup.width = 60;
    cup.height = 60;
    cup.place_x = 20;
    cup.place_y = 30;
    FixtureItem apple;
    apple.strings = {"apple"};
    apple.self_placing = true;
    apple.width = 30;
    apple.height = 20;
    apple.place_x = 150;
    apple.place_y = 40;
    scene.items = {cup, apple};
    options.scenes = {scene};
    return options;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
