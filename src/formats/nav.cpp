// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/nav.h"

#include "formats/little_endian.h"

NavHead decode_nav_head(const uint8_t in[NAV_HEAD_BYTES]) {
    // The magic is handed back unchecked, and the count is signed: FF FF arrives as -1.
    return NavHead{load_u16(in), load_i16(in + 2)};
}

void encode_nav_head(const NavHead& head, uint8_t out[NAV_HEAD_BYTES]) {
    store_u16(out, head.magic);
    store_u16(out + 2, static_cast<uint16_t>(head.entry_count));
}

namespace {

// The entry's fields in their stored order, two bytes each.
constexpr int16_t NavEntry::*const ENTRY_FIELDS[] = {
    &NavEntry::target, &NavEntry::label_x, &NavEntry::label_y, &NavEntry::box_x1,
    &NavEntry::box_y1, &NavEntry::box_x2,  &NavEntry::box_y2,
};
// Seven fields of two bytes make the 14 of an entry; changing the table or the size alone stops
// the build.
static_assert(sizeof ENTRY_FIELDS / sizeof *ENTRY_FIELDS * 2 == NAV_ENTRY_BYTES);

}  // namespace

NavEntry decode_nav_entry(const uint8_t in[NAV_ENTRY_BYTES]) {
    NavEntry entry;
    int at = 0;
    // The offset follows the table's order: target at 0, label_x at 2, and so on to box_y2 at 12.
    for (int16_t NavEntry::*field : ENTRY_FIELDS) {
        entry.*field = load_i16(in + at);
        at += 2;
    }
    return entry;
}

void encode_nav_entry(const NavEntry& entry, uint8_t out[NAV_ENTRY_BYTES]) {
    int at = 0;
    for (int16_t NavEntry::*field : ENTRY_FIELDS) {
        // The cast keeps the bits, so a target of -1 is stored as FF FF and load_i16 gives -1
        // again.
        store_u16(out + at, static_cast<uint16_t>(entry.*field));
        at += 2;
    }
}
