// SPDX-License-Identifier: GPL-3.0-or-later
// The web machine: the stand-in PC inside a browser page. The screen is a 320 x 200 canvas,
// the keyboard and the pointer come from the page's events, the speaker and the sound card are
// Web Audio, and the program, which keeps its blocking style, gives the browser its turn in the
// pump (the build suspends and resumes it there). Only src/platform/web_*.cpp include
// emscripten headers.
#pragma once

#include "platform/machine.h"

#include <cstdint>
#include <string>
#include <vector>

class WebMachine : public Machine {
public:
    WebMachine();
    ~WebMachine() override;

protected:
    uint64_t now_us() const override;
    void poll_input() override;
    void advance_after_pump() override;
    void advance_to_retrace() override;
    bool open_display(std::string& why) override;
    void close_display() override;
    void present() override;
    void tone(uint32_t hz) override;
    void start_sound(const std::vector<int16_t>& samples, int rate) override;
    void show_notice(const std::string& utf8) override;
    void end_sound() override;
    uint64_t start_time_of_day_us() const override { return start_time_of_day_us_; }
    void player_waiting() override;

public:
    void offer_letters(const std::string& letters, const std::string& capitals) override;

private:
    bool take_event();  // false: the queue is empty or its first event is not due yet
    enum class PointerChange { Move, Press, Release };
    void take_pointer_event(PointerChange change, const int* values);
    void pause_until(uint64_t wake_us);

    double start_ms_ = 0;
    uint64_t start_time_of_day_us_ = 0;
    uint64_t last_pump_end_us_ = 0;
    uint64_t last_yield_us_ = 0;
    uint64_t nap_from_us_ = 0;
    bool just_retraced_ = false;
    bool closing_ = false;  // the page goes away: finish at once, never pause
    bool display_open_ = false;
    uint64_t last_present_period_ = 0;
    bool presented_once_ = false;
    uint16_t buttons_down_ = 0;
    uint64_t pressed_at_us_[2] = {};
    int player_waits_ = 0;
};
