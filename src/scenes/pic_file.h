// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the item records of a scene's picture file (its layout: formats/pic.h).
#pragma once

#include "formats/pic.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where an item's own image stands in a .PIC file: its header and the file position of its data.
struct PicItemPlace {
    PicRecordHeader header;
    long data_at;
};

// Walks an open .PIC file from its start in the order a scene of item_count items reads it and
// gives the palette (8-bit levels, as stored) and every item record, in item order. False with
// a reason when the magic is wrong or the file ends before the last item record is whole.
bool find_pic_items(FILE* file, int item_count, uint8_t palette[PIC_PALETTE_BYTES],
                    std::vector<PicItemPlace>& items, std::string& error);
