// SPDX-License-Identifier: GPL-3.0-or-later
// The fine clock: the BIOS tick (about 18.2 a second) refined by the interval timer's
// counter into units of 1/256 of a tick (256 input clocks, about 0.2146 ms), so that frames
// can be shown at the 1/70 s steps of the FLI format.
#pragma once

#include <cstdint>

constexpr uint32_t FINE_UNITS_PER_TICK = 256;

// Puts channel 0 into its rate-generator mode with the full count, the mode in which the
// counter's high byte falls evenly through every tick. It stays so afterwards.
void timer_start();
// Ticks since midnight (modulo 2^24) times 256, plus the part of the current tick elapsed.
// Starts again from 0 when the BIOS count restarts at midnight; two reads across a tick
// boundary can very rarely go backwards by up to a tick.
uint32_t timer_read();
// The fine clock read from the interval timer's counter alone, for a read less than a tick
// after `earlier` (a reading of timer_read or of this function): the tick count is then
// earlier's, or one more when the counter has started a new tick since. Waits of a fraction
// of a tick use it, since it costs a single port read where timer_read also asks the BIOS.
uint32_t timer_read_after(uint32_t earlier);
