// SPDX-License-Identifier: GPL-3.0-or-later
// Every integer the program's files hold is little-endian, whatever the host's byte order.
#pragma once

#include <cstdint>

inline uint16_t load_u16(const uint8_t* at) {
    // Built byte by byte, so the address needs no alignment: 0x34 0x12 gives 0x1234.
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline int16_t load_i16(const uint8_t* at) {
    // The same bits read as signed: FF FF gives -1.
    return static_cast<int16_t>(load_u16(at));
}
inline uint32_t load_u32(const uint8_t* at) {
    // The high half is widened before the shift; as an int, 0x8000 or more would reach the sign
    // bit.
    return load_u16(at) | (uint32_t{load_u16(at + 2)} << 16);
}
inline int32_t load_i32(const uint8_t* at) {
    return static_cast<int32_t>(load_u32(at));
}

inline void store_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void store_u32(uint8_t* at, uint32_t value) {
    store_u16(at, static_cast<uint16_t>(value));
    store_u16(at + 2, static_cast<uint16_t>(value >> 16));
}
