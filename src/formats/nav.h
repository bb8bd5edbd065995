// SPDX-License-Identifier: GPL-3.0-or-later
// A map's file (.NAV): "na", the number of hot spots (2 bytes), a 14-byte entry a spot, then
// the map's PCX picture.
#pragma once

#include <cstdint>

constexpr uint16_t NAV_MAGIC = 0x616E;  // "na" in the file
constexpr int NAV_HEAD_BYTES = 4;
constexpr int NAV_ENTRY_BYTES = 14;

// Kit coordinates: x from the left, y upward from the bottom row; boxes include their edges.
struct NavEntry {
    int16_t target = 0;  // -1: back (section map) or the leave question (world map)
    int16_t label_x = 0, label_y = 0;
    int16_t box_x1 = 0, box_y1 = 0, box_x2 = 0, box_y2 = 0;
};

struct NavHead {
    uint16_t magic = NAV_MAGIC;
    int16_t entry_count = 0;
};

NavHead decode_nav_head(const uint8_t in[NAV_HEAD_BYTES]);
void encode_nav_head(const NavHead& head, uint8_t out[NAV_HEAD_BYTES]);
NavEntry decode_nav_entry(const uint8_t in[NAV_ENTRY_BYTES]);
void encode_nav_entry(const NavEntry& entry, uint8_t out[NAV_ENTRY_BYTES]);
