// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web_machine.h"

#include "platform/codepage.h"
#include "platform/crisp_scale.h"
#include "platform/screen_rgb.h"
#include "platform/script.h"
#include "platform/view_geometry.h"

#include <emscripten.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// A program that only polls (see POLLING_GAP_US) lets the browser run for a moment; nested
// browser timers are not finer than 4 ms.
constexpr uint64_t NAP_US = 4000;
// A program that computes without polling still hands the page its turn this often, so that
// the page draws and takes its events.
constexpr uint64_t BUSY_SLICE_US = 30000;
constexpr int EVENT_VALUES = 5;
constexpr int EVENT_TEXT_BYTES = 256;
}  // namespace

// ---- the page's side (web/glue.js keeps the page object) ---------------------------------

// The first queued event without taking it: its kind ("" when there is none), up to five
// numbers and a text.
// The bodies below are the page's JavaScript, laid out as such.
// clang-format off
EM_JS(void, web_peek_event, (char* kind, int kind_size, int* values, char* text, int text_size), {
    var e = Module.parlaso.events[0];
    stringToUTF8(e ? e.kind : "", kind, kind_size);
    stringToUTF8(e && e.text ? e.text : "", text, text_size);
    for (var i = 0; i < 5; ++i) HEAP32[(values >> 2) + i] = e && e.v ? (e.v[i] | 0) : 0;
});
// A new size of the page is no input: the program still waits for its player.
EM_JS(void, web_drop_event, (), {
    if (Module.parlaso.events.shift().kind !== 'resize') Module.parlasoWaiting = false;
});
EM_JS(int, web_page_closing, (), { return Module.parlaso.closing ? 1 : 0; });
EM_JS(double, web_time_of_day_ms, (), {
    var d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
// The part of the page the screen may take (x, y, width, height), beside the page's own
// buttons and keyboard, and the device pixels of a page pixel in thousandths.
EM_JS(void, web_screen_area, (int* values), {
    var area = Module.parlaso.screenArea();
    for (var i = 0; i < 5; ++i) HEAP32[(values >> 2) + i] = area[i] | 0;
});
// The screen at (x, y, w, h) in page pixels, first enlarged by whole factors across and down.
EM_JS(void, web_open_screen, (int x, int y, int w, int h, int across, int down), {
    Module.parlaso.openScreen(x, y, w, h, across, down);
});
EM_JS(void, web_place_screen, (int x, int y, int w, int h, int across, int down), {
    Module.parlaso.placeScreen(x, y, w, h, across, down);
});
EM_JS(void, web_offer_letters, (const char* letters, const char* capitals), {
    Module.parlaso.offerLetters(UTF8ToString(letters), UTF8ToString(capitals));
});
EM_JS(void, web_show, (const uint8_t* rgb), { Module.parlaso.show(HEAPU8.subarray(rgb, rgb + 192000)); });
EM_JS(void, web_tone, (int hz, double level), { Module.parlaso.tone(hz, level); });
// The page says it in its own way when it gives itself a notice(text) function.
EM_JS(void, web_notice, (const char* text), {
    if (typeof Module.parlaso.notice === 'function') Module.parlaso.notice(UTF8ToString(text));
});
EM_JS(void, web_start_sound, (const int16_t* samples, int count, int rate), {
    Module.parlaso.startSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate);
});
EM_JS(void, web_end_sound, (), { Module.parlaso.endSound(); });
EM_JS(void, web_program_ended, (), { Module.parlaso.programEnded(); });
// How many times the program has come to wait for its player, and whether it waits now with
// every event of the page taken (an event taken ends the wait): what a test of the page waits on.
EM_JS(void, web_count_player_waits, (int waits), {
    Module.parlasoWaits = waits;
    Module.parlasoWaiting = waits > 0;
});
// Gives the browser its turn for ms milliseconds, or for as long as the page is hidden; the
// page may end the pause early when it goes away, so that the program can save and finish at
// once.
EM_JS(void, web_sleep, (int ms), {
    Asyncify.handleSleep(function(wakeUp) {
        if (Module.parlaso.closing) wakeUp();
        else Module.parlaso.sleep(ms, wakeUp);
    });
});
// The program's clock: the page's, less the time the page was hidden.
EM_JS(double, web_clock_ms, (), { return Module.parlaso.clock(); });
// clang-format on

// ---- the machine ---------------------------------------------------------------------------

WebMachine::WebMachine()
    : start_ms_(web_clock_ms()),
      start_time_of_day_us_(static_cast<uint64_t>(web_time_of_day_ms() * 1000)) {
    tells_player_waits_ = true;
    web_count_player_waits(0);
}

void WebMachine::player_waiting() {
    web_count_player_waits(++player_waits_);
}

// The machine lives as long as the program: its end is the page's cue to show the credits.
WebMachine::~WebMachine() {
    web_program_ended();
}

uint64_t WebMachine::now_us() const {
    double ms = web_clock_ms() - start_ms_;
    return ms > 0 ? static_cast<uint64_t>(ms * 1000) : 0;
}

void WebMachine::pause_until(uint64_t wake_us) {
    if (closing_ || web_page_closing()) {
        closing_ = true;
        return;
    }
    uint64_t now = now_us();
    web_sleep(wake_us > now ? static_cast<int>((wake_us - now) / 1000) : 0);
    last_yield_us_ = now_us();
}

void WebMachine::advance_after_pump() {
    uint64_t now = now_us();
    nap_from_us_ = now;
    bool polling = now - last_pump_end_us_ < POLLING_GAP_US;
    if (just_retraced_) {
        // The retrace has begun: the program gets it at once.
        just_retraced_ = false;
    } else if (polling) {
        uint64_t wake = now + NAP_US;
        uint64_t retrace = retrace_start_us(retrace_period_index(now) + 1);
        pause_until(retrace < wake ? retrace : wake);
    } else if (now - last_yield_us_ >= BUSY_SLICE_US) {
        pause_until(now);
    }
    last_pump_end_us_ = now_us();
}

// The wait is for the first retrace after the program asked for it. The last stretch, shorter
// than a browser timer can wait, is waited out here.
void WebMachine::advance_to_retrace() {
    uint64_t now = now_us();
    uint64_t asked = nap_from_us_ < now ? nap_from_us_ : now;
    uint64_t target = retrace_start_us(retrace_period_index(asked) + 1);
    while (now < target && !closing_) {
        if (target - now >= 1000) pause_until(target);
        now = now_us();
    }
    last_pump_end_us_ = now;
    just_retraced_ = true;
}

namespace {
// The screen in the page's area (x, y, width, height, device pixels per page pixel in
// thousandths): the largest 4:3 picture there, enlarged as the window enlarges it, by whole
// factors in device pixels first.
struct PagePlace {
    ViewRect view;
    int across = 1, down = 1;
};
PagePlace place_in_area(const int* area) {
    PagePlace place;
    place.view = letterbox_4_3(area[2], area[3]);
    place.view.x += area[0];
    place.view.y += area[1];
    const double device = area[4] > 0 ? area[4] / 1000.0 : 1.0;
    place.across = crisp_factor(SCREEN_WIDTH, static_cast<int>(std::lround(place.view.w * device)));
    place.down = crisp_factor(SCREEN_HEIGHT, static_cast<int>(std::lround(place.view.h * device)));
    return place;
}
}  // namespace

void WebMachine::offer_letters(const std::string& letters, const std::string& capitals) {
    web_offer_letters(cp850_to_utf8(letters).c_str(), cp850_to_utf8(capitals).c_str());
}

bool WebMachine::open_display(std::string&) {
    int area[EVENT_VALUES];
    web_screen_area(area);
    const PagePlace place = place_in_area(area);
    web_open_screen(place.view.x, place.view.y, place.view.w, place.view.h, place.across,
                    place.down);
    display_open_ = true;
    presented_once_ = false;
    return true;
}

void WebMachine::close_display() {
    display_open_ = false;
    buttons_down_ = 0;
    set_buttons(0);
    set_shift(false);
}

// Shown at most once per retrace period, and only when something changed.
void WebMachine::present() {
    if (!display_open_) return;
    uint64_t period = retrace_period_index(now_us());
    if (presented_once_ && period == last_present_period_) return;
    if (!screen_changed_since_present()) return;
    std::vector<uint8_t> rgb = screen_to_rgb(video, dac());
    web_show(rgb.data());
    presented_once_ = true;
    last_present_period_ = period;
}

void WebMachine::tone(uint32_t hz) {
    web_tone(static_cast<int>(hz), SPEAKER_AMPLITUDE / 32768.0);
}

void WebMachine::start_sound(const std::vector<int16_t>& samples, int rate) {
    web_start_sound(samples.data(), static_cast<int>(samples.size()), rate);
}

void WebMachine::show_notice(const std::string& utf8) {
    web_notice(utf8.c_str());
}

void WebMachine::end_sound() {
    web_end_sound();
}

// ---- input ---------------------------------------------------------------------------------

void WebMachine::take_pointer_event(PointerChange change, const int* v) {
    // Page coordinates come in sixteenths of a page pixel, over the canvas's shown size.
    ViewRect view{0, 0, v[2], v[3]};
    int kit_x = 0, kit_y = 0;
    window_to_kit(view, v[0], v[1], kit_x, kit_y);
    move_click_point(kit_x, kit_y);
    uint16_t bit = static_cast<uint16_t>(v[4] & 3);
    if (change == PointerChange::Press) buttons_down_ |= bit;
    if (change == PointerChange::Release) buttons_down_ &= static_cast<uint16_t>(~bit);
    for (int index = 0; index < 2; ++index)
        if (change == PointerChange::Press && (bit & (1u << index)))
            pressed_at_us_[index] = now_us();
    set_buttons(buttons_down_);
}

bool WebMachine::take_event() {
    char kind[8];
    int v[EVENT_VALUES];
    char text[EVENT_TEXT_BYTES];
    web_peek_event(kind, sizeof kind, v, text, sizeof text);
    if (!kind[0]) return false;
    if (std::strcmp(kind, "up") == 0) {
        // A release waits in the queue, and everything after it, until the press was seen.
        for (int index = 0; index < 2; ++index)
            if ((v[4] & (1 << index)) && (buttons_down_ & (1u << index)) &&
                now_us() < pressed_at_us_[index] + MIN_PRESS_US)
                return false;
        take_pointer_event(PointerChange::Release, v);
    } else if (std::strcmp(kind, "down") == 0) {
        take_pointer_event(PointerChange::Press, v);
    } else if (std::strcmp(kind, "move") == 0) {
        take_pointer_event(PointerChange::Move, v);
    } else if (std::strcmp(kind, "text") == 0) {
        for (char c : utf8_to_cp850(text)) push_key(static_cast<uint8_t>(c));
    } else if (std::strcmp(kind, "key") == 0) {
        ScriptKey key;
        if (script_key_by_name(text, key))
            key.extended ? push_extended_key(key.code) : push_key(key.code);
    } else if (std::strcmp(kind, "voice") == 0) {
        set_voice(!voice_on());
    } else if (std::strcmp(kind, "shift") == 0) {
        set_shift(v[0] != 0);
    } else if (std::strcmp(kind, "resize") == 0) {
        const PagePlace place = place_in_area(v);
        web_place_screen(place.view.x, place.view.y, place.view.w, place.view.h, place.across,
                         place.down);
    } else if (std::strcmp(kind, "close") == 0) {
        closing_ = true;
        request_close();
    }
    web_drop_event();
    return true;
}

void WebMachine::poll_input() {
    while (take_event()) {}
}

std::unique_ptr<Machine> create_machine_from_environment() {
    return std::make_unique<WebMachine>();
}
