/*
 * Gives the program its mouse, keyboard and clock by way of the global pc, which must be set
 * before any call. Mouse and key requests go straight through, apart from the hot spot's offset
 * and the pairing of extended key codes in flush_keys. The clock keeps its zero in clock_state and
 * derives elapsed time from the time of day.
 */
#include "text_input/input.h"

#include "platform/machine.h"

// ---- mouse layer ------------------------------------------------------------------------------

void read_mouse(int16_t& x, int16_t& y, uint16_t& buttons) {
    pc->read_mouse(x, y, buttons);
}

void read_hot_spot(int16_t& x, int16_t& y, uint16_t& buttons) {
    pc->read_mouse(x, y, buttons);
    x = static_cast<int16_t>(x + HOT_SPOT_DX);
    y = static_cast<int16_t>(y + HOT_SPOT_DY);
}

bool left_button_down() {
    int16_t x, y;
    uint16_t buttons;
    pc->read_mouse(x, y, buttons);
    return (buttons & LEFT_BUTTON) != 0;
}

void pointer_enable() {
    pc->pointer_enable();
}
void pointer_disable() {
    pc->pointer_disable();
}
void pointer_show() {
    pc->pointer_show();
}

// ---- keyboard ---------------------------------------------------------------------------------

bool key_waiting() {
    return pc->key_waiting();
}
int read_key() {
    return pc->read_key();
}
bool shift_keys_down() {
    return pc->shift_down();
}

void flush_keys() {
    while (key_waiting()) {
        if (read_key() == 0) read_key();
    }
}

// ---- clock ------------------------------------------------------------------------------------

namespace {
constexpr int32_t HUNDREDTHS_PER_DAY = 8640000;
}

ClockState clock_state;

namespace {
int32_t time_of_day_hundredths() {
    DosTime t = pc->time_of_day();
    // For example, 1:02:03.45 gives 372345.
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}
}  // namespace

void start_clock() {
    clock_state.start_hundredths = time_of_day_hundredths();
    clock_state.started = true;
}

int32_t clock_ticks() {
    if (!clock_state.started) start_clock();
    int32_t ticks = time_of_day_hundredths() - clock_state.start_hundredths;
    // Started at 23:59:59.00 (8639900) and read at 00:00:01.00 (100), the difference is -8639800,
    // which becomes 200: two seconds.
    if (ticks < 0) ticks += HUNDREDTHS_PER_DAY;
    return ticks;
}

void wait_hundredths(int32_t hundredths) {
    int32_t end = clock_ticks() + hundredths;
    for (int32_t now = clock_ticks(); now < end && now != -1; now = clock_ticks()) {}
}
