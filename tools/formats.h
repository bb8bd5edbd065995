// Writers and readers of the program's data files: palette reduction, the PCX run-length
// encoding, PCX pictures, .PIC picture files, FLI animations and .PLF bitmap fonts.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

// Palette entries a course picture may use: 1 to 223 and 240 to 255. Entry 0 is black and the
// transparent colour of images drawn with colour 0 left out; 224 to 239 are the program's
// fixed interface colours.
bool picture_may_use(int index);

// One palette for all the images given (pixels with alpha below 128 do not count), in 6-bit
// levels widened to 8 bits as (v << 2) | (v >> 4), so the program's divide by 4 gives v.
// Deterministic for the same images.
void reduce_to_palette(const std::vector<const RgbaImage*>& images, uint8_t palette[768]);
// Keeps the colour reductions that the calling thread asks for on that thread alone (the
// build gives each of its own threads one picture or animation at a time).
void reduce_colours_on_this_thread_only();
// Nearest colour of the palette for every pixel, among the entries picture_may_use allows.
// Pixels with alpha below 128 become 0 when transparent is set, else they are taken on black.
IndexedImage map_to_palette(const RgbaImage& image, const uint8_t palette[768], bool transparent);

// PCX run-length encoding of rows of width pixels, each row padded with 0 to bytes_per_line.
Bytes encode_rle_rows(const std::vector<uint8_t>& pixels, int width, int height, int bytes_per_line);
// Decodes rows of bytes_per_line bytes, keeping width of each; false when the data runs short.
bool decode_rle_rows(const uint8_t* data, size_t size, int width, int height, int bytes_per_line,
                     std::vector<uint8_t>& pixels, size_t* used = nullptr);
inline int even_width(int width) { return width + (width & 1); }

Bytes encode_pcx(const IndexedImage& image);
bool decode_pcx(const uint8_t* data, size_t size, IndexedImage& image, std::string& error);

// One record of a .PIC file.
struct PicRecord {
    uint8_t flags = 0;
    int x = 0, y = 0;
    IndexedImage image;  // palette unused
};
struct PicFile {
    uint8_t palette[768] = {};
    std::vector<PicRecord> records;  // in file order
};
Bytes encode_pic(const PicFile& pic);
// Reads the records as the program would, given how many items the scene has; records the
// item/placement structure in roles ("background", "item 0", "place 0", "closing").
bool decode_pic(const Bytes& data, int item_count, PicFile& pic, std::vector<std::string>& roles,
                std::string& error);
// Without an item count: every record to the end of the file.
bool decode_pic_all(const Bytes& data, PicFile& pic, std::string& error);

// FLI animation of 320 x 200 frames sharing one palette. speed in 1/70 s.
Bytes encode_fli(const std::vector<std::vector<uint8_t>>& frames, const uint8_t palette[768], int speed);
struct FliFrame {
    std::vector<uint8_t> pixels;  // 64000
    uint8_t palette[768] = {};    // 8-bit, widened from the 6-bit levels
    std::vector<int> chunk_types;
};
struct FliInfo {
    int frame_count = 0;
    int speed = 0;
    std::vector<FliFrame> frames;  // the counted frames (the ring frame is decoded, not kept)
};
bool decode_fli(const Bytes& data, FliInfo& info, std::string& error);

// A bitmap font as the program stores it.
struct PlfFont {
    int width = 0;   // W
    int height = 0;  // H
    int char_count = 256;
    std::vector<std::vector<uint8_t>> glyphs;  // 256 glyphs of H * W pixels, 1 ink
    uint8_t advances[256] = {};
};
Bytes encode_plf(const PlfFont& font);
bool decode_plf(const Bytes& data, PlfFont& font, std::string& error);
int plf_text_width(const PlfFont& font, const std::string& cp850_text);

// Renders a font file (a PCF bitmap font or an outline font at size pixels, one bit deep)
// into code page 850 cells. Keyboard fonts get the labels of the special keys as glyphs 1, 8,
// 9, 13, 27 and 32.
bool render_plf(const std::string& font_path, int size, bool keyboard, PlfFont& font, std::string& error);
