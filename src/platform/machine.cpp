#include "platform/machine.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

Machine* pc = nullptr;

namespace {
constexpr uint64_t US_PER_SECOND = 1000000;
// The retrace is taken to last the first 3 ms of each 1/70 s frame: long enough for a poll
// that pumps in 1 ms steps to see it begin and end.
constexpr uint64_t RETRACE_US = 3000;
// A program that polls reads several things in turn: what it read in this many pumps counts.
constexpr uint64_t WATCH_MEMORY_PUMPS = 16;
}  // namespace

int Machine::machines_made_ = 0;
int Machine::machines_alive_ = 0;

Machine::Machine() {
    ++machines_made_;
    ++machines_alive_;
}

Machine::~Machine() {
    --machines_alive_;
    if (trace_file_) std::fclose(trace_file_);
}

// ---- VGA ---------------------------------------------------------------------------------

// The index wraps after entry 255: a write or read is one block to the end of the DAC and
// one from entry 0 on (more only when it is longer than the whole DAC).
void Machine::dac_write(int first_entry, const uint8_t* rgb, size_t byte_count) {
    ++screen_writes_;
    size_t at = static_cast<size_t>(first_entry & 0xFF) * 3;
    while (byte_count > 0) {
        size_t n = std::min(byte_count, size_t{DAC_BYTES} - at);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t levels;
            std::memcpy(&levels, rgb + i, 8);
            levels &= 0x3F3F3F3F3F3F3F3Fu;
            std::memcpy(dac_ + at + i, &levels, 8);
        }
        for (; i < n; ++i) dac_[at + i] = rgb[i] & 0x3F;
        rgb += n;
        byte_count -= n;
        at = 0;
    }
}

void Machine::dac_read(int first_entry, uint8_t* rgb, size_t byte_count) const {
    size_t at = static_cast<size_t>(first_entry & 0xFF) * 3;
    while (byte_count > 0) {
        size_t n = std::min(byte_count, size_t{DAC_BYTES} - at);
        std::memcpy(rgb, dac_ + at, n);
        rgb += n;
        byte_count -= n;
        at = 0;
    }
}

uint64_t Machine::retrace_period_index(uint64_t us) {
    return us * 70 / US_PER_SECOND;
}

uint64_t Machine::retrace_start_us(uint64_t index) {
    return (index * US_PER_SECOND + 69) / 70;
}

uint64_t Machine::next_retrace_edge_us(uint64_t us) {
    uint64_t index = retrace_period_index(us);
    uint64_t end = retrace_start_us(index) + RETRACE_US;
    return us < end ? end : retrace_start_us(index + 1);
}

void Machine::wait_retrace() {
    note_watch(WATCH_RETRACE);
    pump();
    advance_to_retrace();
    pump();
}

bool Machine::in_retrace() {
    note_watch(WATCH_RETRACE);
    pump();
    uint64_t now = now_us();
    return now - retrace_start_us(retrace_period_index(now)) < RETRACE_US;
}

void Machine::set_video_mode(int mode) {
    if (mode == VIDEO_MODE_VGA && video_mode_ != VIDEO_MODE_VGA) {
        std::string why;
        if (!open_display(why)) {
            display_error_ = why;
            return;
        }
    } else if (mode != VIDEO_MODE_VGA && video_mode_ == VIDEO_MODE_VGA) {
        close_display();
    }
    video_mode_ = mode;
    std::memset(video_to_write(), 0, sizeof video);
}

// The screen is compared only once something was written since the last compare: a machine
// that asks at every turn of a poll pays for one compare per change.
bool Machine::screen_differs_from_shown() const {
    if (!shown_once_) return true;
    if (screen_writes_ == shown_writes_) return false;
    if (screen_writes_ != differs_writes_) {
        differs_writes_ = screen_writes_;
        differs_ = std::memcmp(shown_video_, video, SCREEN_BYTES) != 0 ||
                   std::memcmp(shown_dac_, dac_, DAC_BYTES) != 0;
    }
    return differs_;
}

bool Machine::screen_changed_since_present() {
    if (!screen_differs_from_shown()) return false;
    shown_writes_ = screen_writes_;
    std::memcpy(shown_video_, video, SCREEN_BYTES);
    std::memcpy(shown_dac_, dac_, DAC_BYTES);
    shown_once_ = true;
    return true;
}

// ---- keyboard ------------------------------------------------------------------------------

bool Machine::push_key(uint8_t code) {
    if (key_count_ >= KEY_BUFFER_SIZE) return false;
    player_watch_.input_came = true;
    keys_[(key_head_ + key_count_) % KEY_BUFFER_SIZE] = code;
    ++key_count_;
    return true;
}

bool Machine::push_extended_key(uint8_t scan_code) {
    if (key_count_ > KEY_BUFFER_SIZE - 2) return false;
    push_key(0);
    push_key(scan_code);
    return true;
}

bool Machine::key_waiting() {
    note_input_poll();
    pump();
    return key_count_ > 0;
}

int Machine::read_key() {
    while (!key_waiting()) {}
    int code = keys_[key_head_];
    key_head_ = (key_head_ + 1) % KEY_BUFFER_SIZE;
    --key_count_;
    return code;
}

bool Machine::shift_down() {
    note_input_poll();
    pump();
    return shift_;
}

// ---- mouse layer -----------------------------------------------------------------------------

int Machine::mouse_reset() {
    if (!mouse_installed_) return 0;
    pointer_count_ = 0;
    pointer_drawn_ = false;
    pointer_hook_ = nullptr;
    buttons_ = 0;
    return -1;
}

void Machine::set_pointer_limits(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    limit_x1_ = x1;
    limit_y1_ = y1;
    limit_x2_ = x2;
    limit_y2_ = y2;
    move_pointer(pointer_x_, pointer_y_);
}

void Machine::set_pointer_position(int16_t x, int16_t y) {
    move_pointer(x, y);
}

void Machine::move_click_point(int x, int y) {
    const int16_t was_x = pointer_x_, was_y = pointer_y_;
    move_pointer(x - CLICK_DX, y - CLICK_DY);
    if (pointer_x_ != was_x || pointer_y_ != was_y) player_watch_.input_came = true;
}

void Machine::move_pointer(int x, int y) {
    if (x < limit_x1_) x = limit_x1_;
    if (x > limit_x2_) x = limit_x2_;
    if (y < limit_y1_) y = limit_y1_;
    if (y > limit_y2_) y = limit_y2_;
    if (x == pointer_x_ && y == pointer_y_) return;
    // While the pointer is drawn it is erased at the old place and drawn at the new one.
    if (pointer_drawn_ && pointer_hook_) pointer_hook_(pointer_x_, pointer_y_);
    pointer_x_ = static_cast<int16_t>(x);
    pointer_y_ = static_cast<int16_t>(y);
    if (pointer_drawn_ && pointer_hook_) pointer_hook_(pointer_x_, pointer_y_);
}

void Machine::read_mouse(int16_t& x, int16_t& y, uint16_t& buttons) {
    note_input_poll();
    pump();
    x = pointer_x_;
    y = pointer_y_;
    buttons = buttons_;
}

void Machine::pointer_enable() {
    ++pointer_count_;
}

void Machine::pointer_disable() {
    --pointer_count_;
    if (pointer_count_ == 0 && pointer_drawn_) {
        if (pointer_hook_) pointer_hook_(pointer_x_, pointer_y_);
        pointer_drawn_ = false;
    }
}

void Machine::pointer_show() {
    if (pointer_count_ > 0 && !pointer_drawn_) {
        if (pointer_hook_) pointer_hook_(pointer_x_, pointer_y_);
        pointer_drawn_ = true;
    }
}

// ---- clock -----------------------------------------------------------------------------------

uint64_t Machine::micros() {
    note_watch(WATCH_FINE_TIME);
    pump();
    return now_us();
}

// Input clocks of the interval timer since the midnight before the machine started.
uint64_t Machine::clocks_since_start_day() const {
    uint64_t us = start_time_of_day_us() + now_us();
    // Exact in integers: clocks = us * 1193182 / 10^6.
    return us / US_PER_SECOND * PIT_HZ + us % US_PER_SECOND * PIT_HZ / US_PER_SECOND;
}

// Machine time (microseconds since the start) at which the input clocks since the start day
// reach `clocks`: the first microsecond whose count is that high.
uint64_t Machine::machine_us_at_clocks(uint64_t clocks) const {
    uint64_t day_us =
        clocks / PIT_HZ * US_PER_SECOND + (clocks % PIT_HZ * US_PER_SECOND + PIT_HZ - 1) / PIT_HZ;
    uint64_t start = start_time_of_day_us();
    return day_us > start ? day_us - start : 0;
}

// The clock is read at every pump but the tick count moves only 18.2 times a second: the
// count is kept together with the span of machine time in which it holds.
uint64_t Machine::ticks_since_start_day() const {
    uint64_t us = now_us();
    if (tick_span_known_ && us >= tick_span_start_us_ && us < tick_span_end_us_)
        return tick_span_ticks_;
    return enter_tick_span();
}

// Kept apart from the test above, which runs at every pump and then needs no stack frame.
uint64_t Machine::enter_tick_span() const {
    tick_span_ticks_ = clocks_since_start_day() / CLOCKS_PER_TICK;
    tick_span_start_us_ = machine_us_at_clocks(tick_span_ticks_ * CLOCKS_PER_TICK);
    tick_span_end_us_ = machine_us_at_clocks((tick_span_ticks_ + 1) * CLOCKS_PER_TICK);
    tick_span_known_ = true;
    return tick_span_ticks_;
}

// The BIOS day is 0x1800B0 ticks; it rolls over once, and every view of the clock with it.
uint64_t Machine::ticks_since_midnight() const {
    return ticks_since_start_day() % TICKS_PER_DAY;
}

// DOS takes its time of day from the BIOS tick count, so it moves in steps of about 55 ms.
DosTime Machine::time_of_day() {
    note_watch(WATCH_TICKS);
    pump();
    uint64_t ticks = ticks_since_midnight();
    if (ticks == time_of_day_ticks_) return time_of_day_;
    uint64_t hundredths = ticks * CLOCKS_PER_TICK * 100 / PIT_HZ;
    DosTime t;
    t.hundredths = static_cast<int>(hundredths % 100);
    t.seconds = static_cast<int>(hundredths / 100 % 60);
    t.minutes = static_cast<int>(hundredths / 6000 % 60);
    t.hours = static_cast<int>(hundredths / 360000 % 24);
    time_of_day_ticks_ = ticks;
    time_of_day_ = t;
    return t;
}

uint32_t Machine::bios_ticks() {
    note_watch(WATCH_TICKS);
    pump();
    return static_cast<uint32_t>(ticks_since_midnight());
}

uint16_t Machine::timer_counter() {
    note_watch(WATCH_FINE_TIME);
    pump();
    uint64_t phase = clocks_since_start_day() % CLOCKS_PER_TICK;
    return static_cast<uint16_t>((CLOCKS_PER_TICK - phase) & 0xFFFF);
}

void Machine::add_tick_handler(TickHandler handler) {
    for (TickHandler h : tick_handlers_)
        if (h == handler) return;
    tick_handlers_.push_back(handler);
}

void Machine::remove_tick_handler(TickHandler handler) {
    for (size_t i = 0; i < tick_handlers_.size(); ++i) {
        if (tick_handlers_[i] == handler) {
            tick_handlers_.erase(tick_handlers_.begin() + static_cast<long>(i));
            return;
        }
    }
}

void Machine::dispatch_ticks() {
    if (in_tick_handler_) return;
    // Counted on the running clock, so ticks fall where the BIOS count moves.
    uint64_t ticks = ticks_since_start_day();
    if (ticks_started_ && ticks <= ticks_dispatched_) return;
    run_tick_handlers(ticks);
}

void Machine::run_tick_handlers(uint64_t ticks) {
    if (!ticks_started_) {
        ticks_started_ = true;
        ticks_dispatched_ = ticks;
        return;
    }
    // Ticks that fell due while the program did not pump are lost, as on a PC whose
    // interrupts were held off: the handlers run once for the newest tick.
    ticks_dispatched_ = ticks;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(in_tick_handler_);
    std::vector<TickHandler> handlers = tick_handlers_;
    handler_wait_end_us_ = 0;
    handler_start_us_ = now_us();
    for (TickHandler h : handlers) h();
    handler_wait_end_us_ = 0;
}

// The high byte falls one input clock after each multiple of 256 clocks of the tick.
void Machine::expect_count_steps(uint32_t steps) {
    if (!in_tick_handler_) return;
    uint64_t step = clocks_since_start_day() / CLOCKS_PER_COUNT_STEP + steps;
    handler_wait_end_us_ = machine_us_at_clocks(step * CLOCKS_PER_COUNT_STEP + 1);
}

// ---- speaker ---------------------------------------------------------------------------------

void Machine::speaker_on(uint16_t divisor) {
    uint32_t hz = PIT_HZ / (divisor ? divisor : 65536u);
    trace("tone %u", hz);
    tone(hz);
}

void Machine::speaker_off() {
    trace("tone off");
    tone(0);
}

// ---- sound card ------------------------------------------------------------------------------

void Machine::start_sound(const std::vector<int16_t>&, int) {}

void Machine::play_sound(const std::string& text, std::vector<int16_t> samples, int rate) {
    if (!voice_on_ || samples.empty() || rate <= 0) return;
    play_sound_of_length(text, samples.size(), rate);
    start_sound(samples, rate);
}

void Machine::play_sound_of_length(const std::string& text, size_t samples, int rate) {
    if (!voice_on_ || samples == 0 || rate <= 0) return;
    stop_sound();
    trace("sound %s", text.c_str());
    sound_playing_ = true;
    quiet_until_us_ = 0;  // its end is due
    sound_end_us_ = now_us() + (samples * US_PER_SECOND + rate - 1) / static_cast<uint64_t>(rate);
}

void Machine::stop_sound() {
    if (!sound_playing_) return;
    sound_playing_ = false;
    end_sound();
    trace("sound end");
}

void Machine::set_voice(bool on) {
    if (!on) stop_sound();
    voice_on_ = on;
}

void Machine::finish_due_sound() {
    if (sound_playing_ && now_us() >= sound_end_us_) stop_sound();
}

// ---- trace -----------------------------------------------------------------------------------

bool Machine::set_trace_file(const std::string& path) {
    if (trace_file_) std::fclose(trace_file_);
    trace_file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    return path.empty() || trace_file_ != nullptr;
}

void Machine::notify_player(const std::string& text) {
    const std::string utf8 = cp850_to_utf8(text);
    trace("notice %s", utf8.c_str());
    show_notice(utf8);
}

// A trace that cannot be written (a full disk, /dev/full) is said once and given up, rather
// than lost without a word or retried at every line.
void Machine::stop_failed_trace() {
    std::fprintf(stderr, "parlas: the trace cannot be written (%s); it stops here\n",
                 std::strerror(errno));
    std::fclose(trace_file_);
    trace_file_ = nullptr;
}

void Machine::trace(const char* format, ...) {
    if (!trace_file_) return;
    uint64_t us = now_us();
    std::fprintf(trace_file_, "%llu.%03llu ", static_cast<unsigned long long>(us / 1000),
                 static_cast<unsigned long long>(us % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(trace_file_, format, args);
    va_end(args);
    std::fputc('\n', trace_file_);
    if (std::fflush(trace_file_) != 0 || std::ferror(trace_file_)) stop_failed_trace();
}

// ---- the pump --------------------------------------------------------------------------------

volatile std::sig_atomic_t Machine::close_signalled_ = 0;
Machine::LostDisplayEnd Machine::lost_display_end_ = nullptr;
bool Machine::display_lost_ = false;

void Machine::end_for_lost_display() {
    const bool first = !display_lost_;
    display_lost_ = true;
    const int status = first && lost_display_end_ ? lost_display_end_() : 1;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void Machine::note_watch(Watch watch) {
    for (unsigned bit = 0; bit < 3; ++bit)
        if (watch & (1u << bit)) watch_seen_at_[bit] = pump_count_;
}

unsigned Machine::watching() const {
    unsigned watch = 0;
    for (unsigned bit = 0; bit < 3; ++bit)
        if (watch_seen_at_[bit] != UINT64_MAX &&
            pump_count_ - watch_seen_at_[bit] < WATCH_MEMORY_PUMPS)
            watch |= 1u << bit;
    return watch;
}

void Machine::throw_window_closed() {
    close_thrown_ = true;
    throw WindowClosed{};
}

// A program that polls pumps thousands of times between two things due: that test comes
// first, alone.
void Machine::pump() {
    if (display_lost_) return;
    ++pump_count_;
    if (quiet_clock_us_ && *quiet_clock_us_ < quiet_until_us_ && !close_signalled_ &&
        !close_requested_)
        *quiet_clock_us_ += quiet_step_us_;
    else
        full_pump();
}

void Machine::full_pump() {
    // Looked for before the input of this pump, which a script gives once the wait is seen:
    // its input begins the next quiet stretch.
    const bool polled = watches_player() && watch_for_player();
    if (!close_thrown_) poll_input();
    if (close_signalled_) close_requested_ = true;
    if (close_requested_ && !close_thrown_) throw_window_closed();
    dispatch_ticks();
    finish_due_sound();
    if (video_mode_ == VIDEO_MODE_VGA && shows_screen_) present();
    quiet_until_us_ = quiet_until();
    advance_after_pump();
    if (polled) player_watch_.last_poll_end_us = now_us();
}

// Until when the pumps after this one find nothing due, as dispatch_ticks, finish_due_sound
// and the screen see it.
uint64_t Machine::quiet_until() const {
    if (video_mode_ == VIDEO_MODE_VGA && shows_screen_) return 0;
    if (in_tick_handler_ || !ticks_started_ || !tick_span_known_ ||
        tick_span_ticks_ > ticks_dispatched_)
        return 0;
    uint64_t until = std::min(input_quiet_until(), tick_span_end_us_);
    // While the program reads input, the screen is compared as often as when it always pumps.
    if (player_watch_.polling && watches_player())
        until = std::min(until, player_watch_.next_compare_us);
    return sound_playing_ ? std::min(until, sound_end_us_) : until;
}

// ---- the program waits for its player --------------------------------------------------------
// The screen is compared once in each retrace period while the program reads input (a program
// draws after the retrace), and once more before a wait is told, so that a change drawn just before
// it turned to its player counts.

// Whether the program read the keyboard or the mouse since the last full pump.
bool Machine::watch_for_player() {
    PlayerWatch& w = player_watch_;
    const uint64_t now = now_us();
    const bool polled = input_polls_ != w.polls_seen;
    w.polls_seen = input_polls_;
    const bool gap = now - w.last_poll_end_us > PLAYER_WAIT_POLL_GAP_US;
    if (!polled && (gap || !w.polling)) {
        w.polling = false;
        return false;
    }
    if (polled && (!w.polling || gap)) {
        w.polling = true;
        w.told = false;
        w.polling_since_us = w.still_since_us = now;
        w.next_compare_us = now;
    }
    if (key_count_ > 0 || w.input_came) {
        w.input_came = false;
        w.still_since_us = now;
        w.told = false;
    }
    // As a wait for the player begins, the program is reading input at that very moment.
    const bool ready = polled && !w.told && now - w.polling_since_us >= PLAYER_WAIT_STILL_US &&
                       now - w.still_since_us >= PLAYER_WAIT_STILL_US;
    if ((ready || now >= w.next_compare_us) && screen_moved_for_player_watch(now)) return polled;
    if (ready) player_wait_began();
    return polled;
}

// True when the screen differs from the last compare, which it then becomes.
bool Machine::screen_moved_for_player_watch(uint64_t now) {
    PlayerWatch& w = player_watch_;
    w.next_compare_us = retrace_start_us(retrace_period_index(now) + 1);
    if (w.screen.size() == SCREEN_BYTES + DAC_BYTES &&
        std::memcmp(w.screen.data(), video, SCREEN_BYTES) == 0 &&
        std::memcmp(w.screen.data() + SCREEN_BYTES, dac_, DAC_BYTES) == 0)
        return false;
    w.screen.assign(video, video + SCREEN_BYTES);
    w.screen.insert(w.screen.end(), dac_, dac_ + DAC_BYTES);
    w.still_since_us = now;
    w.told = false;
    return true;
}

void Machine::player_wait_began() {
    player_watch_.told = true;
    trace("waiting for player");
    if (tells_player_waits_) player_waiting();
}
