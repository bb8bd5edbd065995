// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/fine_clock.h"

#include "platform/machine.h"

void timer_start() {
    // The stand-in PC's channel 0 always counts as a rate generator from the full count of
    // 65536 (the standard tick), which is exactly the mode the fine clock relies on: there is
    // no other mode to leave, so nothing needs programming.
}

// Units of the current tick elapsed: only the high byte of the latched count is used, and it
// falls once per 256 input clocks.
static uint32_t units_into_tick() {
    uint32_t high = pc->timer_counter() >> 8;
    return (FINE_UNITS_PER_TICK - high) & 0xFFu;
}

uint32_t timer_read() {
    uint32_t ticks = pc->bios_ticks();
    return (ticks & 0xFFFFFFu) * FINE_UNITS_PER_TICK + units_into_tick();
}

uint32_t timer_read_after(uint32_t earlier) {
    uint32_t units = units_into_tick();
    uint32_t tick_start = earlier - earlier % FINE_UNITS_PER_TICK;
    if (units < earlier % FINE_UNITS_PER_TICK) tick_start += FINE_UNITS_PER_TICK;
    return tick_start + units;
}
