#include "animation/fine_clock.h"

#include "platform/machine.h"

void timer_start()
{
    // The stand-in PC's channel 0 always counts as a rate generator from the full count of
    // 65536 (the standard tick), which is exactly the mode the fine clock relies on: there is
    // no other mode to leave, so nothing needs programming.
}

uint32_t timer_read()
{
    uint32_t ticks = pc->bios_ticks();
    // Only the high byte of the latched count is used: it falls once per 256 input clocks.
    uint32_t high = pc->timer_counter() >> 8;
    return (ticks & 0xFFFFFFu) * FINE_UNITS_PER_TICK + ((FINE_UNITS_PER_TICK - high) & 0xFFu);
}
