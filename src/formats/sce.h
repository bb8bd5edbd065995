// SPDX-License-Identifier: GPL-3.0-or-later
// A module's scene file (.SCE): node records one after the other, each 20 bytes followed by
// its child numbers (2 bytes each).
#pragma once

#include <cstdint>

constexpr int NODE_NAME_BYTES = 10;
constexpr int SCENE_RECORD_BYTES = 20;
constexpr int SCENE_CHILD_BYTES = 2;

// A module's nodes are numbered from 1 to 49; a node has at most 15 children.
constexpr int MAX_NODE_NUMBER = 49;
constexpr int MAX_CHILDREN = 15;

// What a record's kind makes of its node. Any other kind makes a plain node, which shows
// nothing and passes on to its first child or its parent; courses write 6 for it.
// Numbered from 1 in this order.
enum SceneKind : uint16_t {
    KIND_WORLD_MAP = 1,
    KIND_FAMILY_SEQUENCE,
    KIND_PICTURE_SCENE,
    KIND_SECTION_MAP,
    KIND_ANIMATION_LINK,
    KIND_PLAIN,
};
static_assert(KIND_PLAIN == 6, "the kinds are stored numbers");

struct SceneRecord {
    uint16_t number = 0;
    char name[NODE_NAME_BYTES] = {};  // NUL-padded
    uint16_t kind = 0;
    uint16_t parent_number = 0;
    int16_t item_count = 0;
    int16_t child_count = 0;
};

// The name is taken as stored; its last byte is made a NUL so that it always ends.
SceneRecord decode_scene_record(const uint8_t in[SCENE_RECORD_BYTES]);
void encode_scene_record(const SceneRecord& record, uint8_t out[SCENE_RECORD_BYTES]);
