// Navigation scenes: the world map and the section maps. Both show a .NAV file (a table of
// hot spots followed by a PCX picture), draw the labels with their completion marks and wait
// for a click on a hot box.
#pragma once

#include "formats/nav.h"

#include <cstdint>

// Target of the first entry whose hot box holds the click point while the left button is
// down, or -1 for Esc. Keys and a button still held from before are drained first.
int16_t wait_for_choice(int16_t entry_count, const NavEntry* entries);

// The memory reserve of the world map: 14 blocks of 10240 bytes must be had, unloading
// modules 1 to 9 in order (not current_module) until they can.
constexpr int RESERVE_BLOCKS = 14;
constexpr int RESERVE_BLOCK_BYTES = 10240;
void keep_memory_reserve();
