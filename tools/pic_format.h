// Picture files (.PIC) of picture scenes, written and read.
#pragma once

#include "course_io.h"

#include <string>
#include <vector>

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

