#include "formats/nav.h"

#include "formats/little_endian.h"

NavHead decode_nav_head(const uint8_t in[NAV_HEAD_BYTES])
{
    return NavHead{load_u16(in), load_i16(in + 2)};
}

void encode_nav_head(const NavHead& head, uint8_t out[NAV_HEAD_BYTES])
{
    store_u16(out, head.magic);
    store_u16(out + 2, static_cast<uint16_t>(head.entry_count));
}

NavEntry decode_nav_entry(const uint8_t in[NAV_ENTRY_BYTES])
{
    NavEntry entry;
    entry.target = load_i16(in);
    entry.label_x = load_i16(in + 2);
    entry.label_y = load_i16(in + 4);
    entry.box_x1 = load_i16(in + 6);
    entry.box_y1 = load_i16(in + 8);
    entry.box_x2 = load_i16(in + 10);
    entry.box_y2 = load_i16(in + 12);
    return entry;
}

void encode_nav_entry(const NavEntry& entry, uint8_t out[NAV_ENTRY_BYTES])
{
    const int16_t fields[] = {entry.target, entry.label_x, entry.label_y, entry.box_x1,
                              entry.box_y1, entry.box_x2,  entry.box_y2};
    for (int i = 0; i < 7; ++i)
        store_u16(out + 2 * i, static_cast<uint16_t>(fields[i]));
}
