// Navigation scenes: the world map and the section maps. Both show a .NAV file (a table of
// hot spots followed by a PCX picture), draw the labels with their completion marks and wait
// for a click on a hot box.
#pragma once

#include <cstdint>

constexpr uint16_t NAV_MAGIC = 0x616E;  // "na" in the file
constexpr int NAV_ENTRY_BYTES = 14;

// Kit coordinates: x from the left, y upward from the bottom row; boxes include their edges.
struct NavEntry {
    int16_t target = 0;  // -1: back (section map) or the leave question (world map)
    int16_t label_x = 0, label_y = 0;
    int16_t box_x1 = 0, box_y1 = 0, box_x2 = 0, box_y2 = 0;
};

// Target of the first entry whose hot box holds the click point while the left button is
// down, or -1 for Esc. Keys and a button still held from before are drained first.
int16_t wait_for_choice(int16_t entry_count, const NavEntry* entries);

// The memory reserve of the world map: 14 blocks of 10240 bytes must be had, unloading
// modules 1 to 9 in order (not current_module) until they can.
constexpr int RESERVE_BLOCKS = 14;
constexpr int RESERVE_BLOCK_BYTES = 10240;
void keep_memory_reserve();
