// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/sce.h"

#include "formats/little_endian.h"

#include <cstring>

SceneRecord decode_scene_record(const uint8_t in[SCENE_RECORD_BYTES]) {
    SceneRecord record;
    record.number = load_u16(in);
    std::memcpy(record.name, in + 2, NODE_NAME_BYTES);
    // A name that fills all ten bytes loses its tenth character.
    record.name[NODE_NAME_BYTES - 1] = '\0';
    record.kind = load_u16(in + 12);
    record.parent_number = load_u16(in + 14);
    // Both counts are signed and not compared with any limit here; FF FF gives -1.
    record.item_count = load_i16(in + 16);
    record.child_count = load_i16(in + 18);
    return record;
}

void encode_scene_record(const SceneRecord& record, uint8_t out[SCENE_RECORD_BYTES]) {
    store_u16(out, record.number);
    // All ten bytes go out as held, at 2 to 11, so kind follows at 12 however short the name is.
    std::memcpy(out + 2, record.name, NODE_NAME_BYTES);
    store_u16(out + 12, record.kind);
    store_u16(out + 14, record.parent_number);
    store_u16(out + 16, static_cast<uint16_t>(record.item_count));
    // The child numbers that follow a record in the file are not written here.
    store_u16(out + 18, static_cast<uint16_t>(record.child_count));
}
