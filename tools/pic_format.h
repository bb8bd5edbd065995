// SPDX-License-Identifier: GPL-3.0-or-later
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
// Every record to the end of the file.
bool decode_pic_all(const Bytes& data, PicFile& pic, std::string& error);
