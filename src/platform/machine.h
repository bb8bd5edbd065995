// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in PC: everything the program once did through DOS, the BIOS, the VGA ports, the
// mouse driver, the timer chip and the speaker goes through one Machine. Game code keeps the
// blocking style of the original; every read of the clock, the keyboard or the mouse, and every
// retrace wait, lets the machine "pump": take window or script input, run due timer-tick
// handlers, move the pointer through the hook, show the screen and give the processor away.
//
// Three machines implement this: the headless one (virtual time, input script, screenshots),
// the SDL one (a window) and the web one (a canvas in the browser). Nothing outside
// src/platform/ knows which one runs.
#pragma once

#include "platform/dos_heap.h"
#include "rules/course_rules.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int DAC_BYTES = 768;

// Input clock of the interval timer, and the BIOS day in ticks of 65536 clocks.
constexpr uint32_t PIT_HZ = 1193182;
// The timer's channel 0 counts down from 65536 once per tick; read to its high byte, as the
// fine clock reads it, the count moves once per 256 input clocks.
constexpr uint64_t CLOCKS_PER_TICK = 65536;
constexpr uint64_t CLOCKS_PER_COUNT_STEP = 256;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

constexpr int VIDEO_MODE_TEXT = 0x03;
constexpr int VIDEO_MODE_VGA = 0x13;

// Thrown by the pump when the window was closed or the input script has ended. It unwinds to
// main, which ends the run as the player leaving at once. It is thrown only once per run.
struct WindowClosed {};

// Pointer-drawing hook of the mouse layer: called alternately to draw and to erase.
using PointerHook = void (*)(int16_t x, int16_t y);
// A user timer tick (INT 1Ch) handler.
using TickHandler = void (*)();

struct DosTime {
    int hours, minutes, seconds, hundredths;
};

// The speaker's square wave swings between plus and minus this (of full scale 32767) on every
// machine that sounds it: the buzz of a wrong answer is then as loud as the voice that follows
// it (the banks' sounds are at -23 LUFS; played in the window both measure about -23.7).
constexpr int16_t SPEAKER_AMPLITUDE = 2200;

class Machine {
public:
    Machine();
    virtual ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- VGA ----------------------------------------------------------------------------
    // Video memory of mode 13h: row * 320 + column, row 0 at the top.
    uint8_t video[SCREEN_BYTES] = {};
    // The program takes video memory here to write it, so that the machine can tell a screen
    // that may have changed from one that cannot have: screen_writes() counts these and the
    // DAC's writes (and the mode's), and a machine compares its screen only when the count
    // moved. Reading goes straight to `video`.
    uint8_t* video_to_write() {
        ++screen_writes_;
        return video;
    }
    uint64_t screen_writes() const { return screen_writes_; }

    // The DAC as the ports 3C8h/3C9h and 3C7h/3C9h see it: three 6-bit levels per entry, the
    // index wrapping after entry 255. Only the low 6 bits of a level are kept.
    void dac_write(int first_entry, const uint8_t* rgb, size_t byte_count);
    void dac_read(int first_entry, uint8_t* rgb, size_t byte_count) const;
    const uint8_t* dac() const { return dac_; }

    // Returns at the start of the next vertical retrace (70 of them a second). Pumps.
    void wait_retrace();
    // True while the vertical retrace lasts (bit 3 of input status 1). Pumps.
    bool in_retrace();

    // INT 10h: set and read the video mode. Setting 13h opens the display (the window); when
    // it cannot be opened the mode stays as it was and display_error() tells why.
    void set_video_mode(int mode);
    int video_mode() const { return video_mode_; }
    const std::string& display_error() const { return display_error_; }

    // ---- keyboard (BIOS buffer of 16 codes) ------------------------------------------------
    bool key_waiting();  // pumps
    int read_key();      // waits for a code; pumps
    bool shift_down();   // either shift key held; pumps
    // Put codes in as the keyboard interrupt does; false (and nothing stored) when full.
    bool push_key(uint8_t code);
    bool push_extended_key(uint8_t scan_code);  // 0, then the scan code: two places
    static constexpr int KEY_BUFFER_SIZE = 16;

    // ---- mouse driver and its layer (kit coordinates: y upward from the bottom row) -------
    bool mouse_installed() const { return mouse_installed_; }
    int mouse_reset();  // -1 when a driver answers; the count goes to 0, no hook
    void set_pointer_hook(PointerHook hook) { pointer_hook_ = hook; }
    void set_pointer_limits(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void set_linear_motion() { linear_motion_ = true; }
    void set_pointer_position(int16_t x, int16_t y);
    void read_mouse(int16_t& x, int16_t& y, uint16_t& buttons);  // pumps
    void pointer_enable();
    void pointer_disable();
    void pointer_show();
    int pointer_count() const { return pointer_count_; }
    bool pointer_drawn() const { return pointer_drawn_; }
    // The click point is the pointer position moved by the hot spot's offset.
    static constexpr int CLICK_DX = HOT_SPOT_DX;
    static constexpr int CLICK_DY = HOT_SPOT_DY;

    // ---- clock: one monotonic clock behind all three views --------------------------------
    uint64_t micros();         // microseconds since the machine started; pumps
    DosTime time_of_day();     // DOS time of day; pumps
    uint32_t bios_ticks();     // INT 1Ah ticks since midnight; pumps
    uint16_t timer_counter();  // channel 0 counting down from 65536 (shown as 0); pumps
    uint64_t elapsed_micros() const { return now_us(); }  // no pump: for the trace and tests
    // User timer tick (INT 1Ch): every 65536 input clocks from the pump. A handler never
    // starts while another runs, and the pump inside a handler dispatches no ticks.
    void add_tick_handler(TickHandler handler);
    void remove_tick_handler(TickHandler handler);
    bool in_tick_handler() const { return in_tick_handler_; }
    // A tick handler about to poll the counter until its high byte has fallen `steps` more
    // times says so: a machine that sleeps between polls may then sleep once, until just
    // before that moment, instead of at every step. The polls alone end the wait. The word
    // holds until the handler returns.
    void expect_count_steps(uint32_t steps);

    // ---- speaker --------------------------------------------------------------------------
    void speaker_on(uint16_t divisor);  // a square wave of SPEAKER_AMPLITUDE, 1193182 / divisor Hz
    void speaker_off();

    // ---- sound card, beside the speaker ---------------------------------------------------
    // Plays recorded sound: mono samples at rate Hz; text is what it says, for the trace
    // ("sound TEXT" as it starts, "sound end" as it ends or is cut). A new sound cuts the one
    // that plays. While the voice is off nothing plays.
    void play_sound(const std::string& text, std::vector<int16_t> samples, int rate);
    // A machine whose sound card plays nothing needs no samples, only how many there are: a
    // sound of that length starts as play_sound starts one.
    bool plays_samples() const { return plays_samples_; }
    void play_sound_of_length(const std::string& text, size_t samples, int rate);
    void stop_sound();
    bool sound_playing() const { return sound_playing_; }
    // The voice switch, the machine's own (F2 on the window): off also cuts what plays.
    void set_voice(bool on);
    bool voice_on() const { return voice_on_; }

    // ---- DOS heap with an optional budget ---------------------------------------------------
    DosHeap& heap() { return heap_; }
    void* heap_alloc(size_t bytes) { return heap_.alloc(bytes); }  // nullptr beyond the budget
    void heap_free(void* block) { heap_.free(block); }             // nullptr is allowed
    size_t heap_used() const { return heap_.used(); }
    void set_heap_budget(size_t bytes) { heap_.set_budget(bytes); }

    // How many machines this process has made, and how many live: a tool that only reads a
    // course makes none.
    static int machines_made() { return machines_made_; }
    static int machines_alive() { return machines_alive_; }

    // ---- trace: "MS EVENT ARGS", MS with three decimals -----------------------------------
    void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends to the file from now on (an empty path: no trace); false when it cannot be opened.
    bool set_trace_file(const std::string& path);

    // Tells the player of something gone wrong that the program's screens do not show (a save
    // that failed), in code page 850: written to the trace, and passed to the page around a
    // browser's screen.
    void notify_player(const std::string& text);

    // One round of housekeeping. Called by every clock, keyboard and mouse read.
    void pump();

    // ---- the program waits for its player -------------------------------------------------
    // It does when it reads the keyboard or the mouse over and over while the screen (video
    // memory and the DAC) has been still for a quarter of a second and no key waits unread.
    // Each such quiet stretch is traced once, as "waiting for player", and told to the
    // machine's player_waiting(); it ends when the screen changes, a key comes or the reads
    // stop. Worked out only while someone listens: a trace, or a machine that tells its page.
    static constexpr uint64_t PLAYER_WAIT_STILL_US = 250000;
    // Reads further apart than this, in the program's own time (a machine's nap in the pump
    // not counted), are no wait for the player.
    static constexpr uint64_t PLAYER_WAIT_POLL_GAP_US = 100000;

    // Mark the run as ended by the player (window closed, script over); the next pump throws.
    void request_close() { close_requested_ = true; }

    // The letters the program takes (code page 850), for a machine that shows a keyboard of
    // its own beside the screen; capitals, when not empty, are what shift makes of each.
    virtual void offer_letters(const std::string& /*letters*/, const std::string& /*capitals*/) {}

    // The failure the program ends with, which the caller has said on standard error. A
    // machine whose player may have no terminal (a window started from the desktop's menu)
    // also shows it in a window of its own and returns when that is closed; the others do
    // nothing more.
    virtual void show_failure(const std::string& /*title*/, const std::string& /*text*/) {}
    // The same from a signal handler: only a flag is set, which the next pump of whichever
    // machine runs takes as a closed window.
    static void request_close_from_signal() { close_signalled_ = 1; }
    // What ends the run when the display is lost beyond any pump (the X connection cut off):
    // the program saves, says its goodbye without graphics and gives the exit status, with
    // which the machine then ends the process at once.
    using LostDisplayEnd = int (*)();
    static void set_lost_display_end(LostDisplayEnd end) { lost_display_end_ = end; }
    // Runs that end (once); from then on the pump does nothing.
    [[noreturn]] static void end_for_lost_display();
    // No mouse driver answers (as an INT 33h vector of zero).
    void set_mouse_missing() { mouse_installed_ = false; }

protected:
    // What each machine does its own way.
    virtual uint64_t now_us() const = 0;    // the monotonic clock, no pump
    virtual void poll_input() = 0;          // window events or script commands
    virtual void advance_after_pump() = 0;  // headless: +1 ms; SDL: maybe sleep
    virtual void advance_to_retrace() = 0;  // until the next 1/70 s boundary
    virtual bool open_display(std::string& why) = 0;
    virtual void close_display() = 0;
    virtual void present() = 0;          // show video memory through the DAC
    virtual void tone(uint32_t hz) = 0;  // 0: off
    virtual uint64_t start_time_of_day_us() const = 0;
    // The sound card's output; a machine without one plays nothing.
    virtual void start_sound(const std::vector<int16_t>& samples, int rate);
    virtual void show_notice(const std::string& /*utf8*/) {}
    virtual void end_sound() {}
    // A machine whose pumps may have nothing to do: the machine time before which its input
    // needs no pump (0: it always does).
    virtual uint64_t input_quiet_until() const { return 0; }
    // The program has come to wait for its player (see PLAYER_WAIT_STILL_US). Called only
    // while tells_player_waits_ is set.
    virtual void player_waiting() {}
    bool tells_player_waits_ = false;
    // A machine whose clock is a count that advance_after_pump moves by a fixed step names
    // them here; a pump with nothing to do then only moves the count.
    void set_quiet_clock(uint64_t* clock_us, uint64_t step_us) {
        quiet_clock_us_ = clock_us;
        quiet_step_us_ = step_us;
    }

    // For the machines' input code.
    void move_click_point(int x, int y);  // pointer := click point - hot spot offset, clamped
    void set_buttons(uint16_t buttons) {
        if (buttons != buttons_) player_watch_.input_came = true;
        buttons_ = buttons;
    }
    void set_shift(bool down) {
        if (down != shift_) player_watch_.input_came = true;
        shift_ = down;
    }
    bool screen_changed_since_present();  // compares with the last shown copy
    // False for a machine without a screen to show: the pump then skips present().
    bool shows_screen_ = true;
    // False for a machine whose start_sound plays nothing.
    bool plays_samples_ = true;
    // How many times the program has read the keyboard or the mouse: a program that does is
    // waiting for its player.
    uint64_t input_polls() const { return input_polls_; }
    // On a machine with a count for its clock (set_quiet_clock), which may let pumps pass
    // without looking: when the program last read input, and first since forget_first_poll.
    uint64_t last_poll_us() const { return last_poll_us_; }
    uint64_t first_poll_us() const { return first_poll_us_; }
    void forget_first_poll() { first_poll_us_ = UINT64_MAX; }
    // Such a machine whose next answer depends on the next poll has that poll end the quiet.
    void set_poll_ends_quiet(bool on) { poll_ends_quiet_ = on; }
    int keys_in_buffer() const { return key_count_; }

    // Pumps closer together than this mean the program is only polling: the machines that
    // run in real time then give the processor away for a moment.
    static constexpr uint64_t POLLING_GAP_US = 1000;
    // A press is shown for at least this long, so a click whose press and release arrive
    // together is still seen by a program that polls the buttons.
    static constexpr uint64_t MIN_PRESS_US = 30000;

    static uint64_t retrace_period_index(uint64_t us);  // which 1/70 s period us lies in
    static uint64_t retrace_start_us(uint64_t index);
    static uint64_t next_retrace_edge_us(uint64_t us);  // the next start or end of a retrace
    bool screen_differs_from_shown() const;             // the same compare, nothing noted

    // Besides input, what the program's latest reads can see change: a machine that sleeps
    // while the program only polls wakes no later than the next such change.
    enum Watch : unsigned { WATCH_TICKS = 1, WATCH_RETRACE = 2, WATCH_FINE_TIME = 4 };
    unsigned watching() const;
    bool tick_handlers_installed() const { return !tick_handlers_.empty(); }
    // A tick has come that the handlers have not run for yet: the next pump runs them.
    bool tick_waiting() const {
        return ticks_started_ && ticks_since_start_day() > ticks_dispatched_;
    }
    // When the running tick handler's announced wait ends (machine time), or 0.
    uint64_t handler_wait_end_us() const { return handler_wait_end_us_; }
    // When the running tick handler started (machine time).
    uint64_t handler_start_us() const { return handler_start_us_; }

private:
    [[gnu::noinline]] void full_pump();
    void dispatch_ticks();
    [[gnu::noinline]] void run_tick_handlers(uint64_t ticks);
    [[noreturn, gnu::noinline]] void throw_window_closed();
    void stop_failed_trace();
    void finish_due_sound();
    uint64_t quiet_until() const;
    void note_watch(Watch watch);
    void move_pointer(int x, int y);
    uint64_t clocks_since_start_day() const;
    uint64_t machine_us_at_clocks(uint64_t clocks) const;
    uint64_t ticks_since_start_day() const;
    [[gnu::noinline]] uint64_t enter_tick_span() const;
    uint64_t ticks_since_midnight() const;
    bool watches_player() const { return trace_file_ != nullptr || tells_player_waits_; }
    // The first read of input after none is looked at at once, so that the wait for the
    // player is timed from it, whatever else makes the pumps do their full round.
    void note_input_poll() {
        ++input_polls_;
        if (!player_watch_.polling) quiet_until_us_ = 0;
        if (!quiet_clock_us_) return;
        if (poll_ends_quiet_) quiet_until_us_ = 0;
        last_poll_us_ = *quiet_clock_us_;
        if (first_poll_us_ == UINT64_MAX) first_poll_us_ = last_poll_us_;
    }
    [[gnu::noinline]] bool watch_for_player();
    bool screen_moved_for_player_watch(uint64_t now);
    void player_wait_began();

    uint8_t dac_[DAC_BYTES] = {};
    uint64_t screen_writes_ = 0;
    int video_mode_ = VIDEO_MODE_TEXT;
    std::string display_error_;

    uint8_t keys_[KEY_BUFFER_SIZE] = {};
    int key_head_ = 0, key_count_ = 0;
    bool shift_ = false;
    uint64_t input_polls_ = 0;
    uint64_t first_poll_us_ = UINT64_MAX, last_poll_us_ = 0;
    bool poll_ends_quiet_ = false;

    bool mouse_installed_ = true;
    PointerHook pointer_hook_ = nullptr;
    int16_t limit_x1_ = 0, limit_y1_ = 0, limit_x2_ = 319, limit_y2_ = 199;
    int16_t pointer_x_ = 160, pointer_y_ = 100;
    uint16_t buttons_ = 0;
    int pointer_count_ = 0;
    bool pointer_drawn_ = false;
    bool linear_motion_ = false;

    std::vector<TickHandler> tick_handlers_;
    uint64_t ticks_dispatched_ = 0;
    bool ticks_started_ = false;
    bool in_tick_handler_ = false;
    uint64_t handler_wait_end_us_ = 0;
    uint64_t handler_start_us_ = 0;
    // The tick count and the machine time span in which it holds.
    mutable bool tick_span_known_ = false;
    mutable uint64_t tick_span_ticks_ = 0, tick_span_start_us_ = 0, tick_span_end_us_ = 0;
    uint64_t time_of_day_ticks_ = UINT64_MAX;
    DosTime time_of_day_{};

    DosHeap heap_;
    static int machines_made_;
    static int machines_alive_;

    bool voice_on_ = true;
    bool sound_playing_ = false;
    uint64_t sound_end_us_ = 0;

    FILE* trace_file_ = nullptr;
    bool close_requested_ = false;
    bool close_thrown_ = false;
    static volatile std::sig_atomic_t close_signalled_;
    static LostDisplayEnd lost_display_end_;
    static bool display_lost_;

    // Before this machine time a pump has nothing to do but let time pass: no tick, no sound
    // end, no input due, no screen to show. Set by each full pump; 0 after anything that
    // makes something due sooner.
    uint64_t quiet_until_us_ = 0;
    uint64_t* quiet_clock_us_ = nullptr;
    uint64_t quiet_step_us_ = 0;
    // The pump at which each kind of watch was last asked for (the oldest count: never).
    uint64_t pump_count_ = 0;
    uint64_t watch_seen_at_[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};

    // The watch for the player's wait: whether the program reads input and since when, when
    // the screen last changed, when to compare it next, and the screen as last compared.
    struct PlayerWatch {
        bool polling = false;
        bool told = false;        // this quiet stretch has been traced
        bool input_came = false;  // a key, a move, a button or the shift since the last look
        uint64_t polls_seen = 0;
        uint64_t polling_since_us = 0, last_poll_end_us = 0;
        uint64_t still_since_us = 0, next_compare_us = 0;
        std::vector<uint8_t> screen;
    } player_watch_;

    uint8_t shown_video_[SCREEN_BYTES] = {};
    uint8_t shown_dac_[DAC_BYTES] = {};
    bool shown_once_ = false;
    uint64_t shown_writes_ = 0;                     // screen_writes() when the shown copy was taken
    mutable uint64_t differs_writes_ = UINT64_MAX;  // and when it was last compared
    mutable bool differs_ = false;

    friend struct MachineTestAccess;
};

// The machine the program runs on. main sets it; tests set a headless one.
extern Machine* pc;

// Makes a machine the program's for as long as it lives, then puts the previous one back.
class MachineInUse {
public:
    explicit MachineInUse(Machine& machine) : previous_(pc) { pc = &machine; }
    ~MachineInUse() { pc = previous_; }
    MachineInUse(const MachineInUse&) = delete;
    MachineInUse& operator=(const MachineInUse&) = delete;

private:
    Machine* previous_;
};

// Builds the machine that the environment asks for (PARLASO_VIDEO and the rest). A script
// that cannot be read ends the program with status 2 and a message on standard error.
std::unique_ptr<Machine> create_machine_from_environment();
