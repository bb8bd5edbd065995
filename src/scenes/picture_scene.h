// SPDX-License-Identifier: GPL-3.0-or-later
// What a picture scene shows around its items: the title, the picture file's palette, the
// answer strip with the item panel, and the closing message.
#pragma once

#include "scenes/pic_file.h"

#include <cstdint>
#include <cstdio>

// The title centred on a black screen, with " %" after it when the scene was completed before.
void show_scene_title(const char* title, bool completed);
// Takes the palette from an open .PIC file positioned after the magic, then the interface
// colours; the display sees them only at the next fade-in. False when the file ended early.
bool load_pic_palette(FILE* file);
// The answer strip along the bottom and the item panel at the lower right, sized for the image.
void draw_item_frame(const PicRecordHeader& header);
// Where the item image stands inside the panel: screen column and row of its top-left pixel.
int16_t item_panel_column(const PicRecordHeader& header);
int16_t item_panel_row(const PicRecordHeader& header);
// The closing message in the strip, then a wait for a click.
void show_scene_end();
