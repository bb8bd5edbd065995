// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless_machine.h"

#include "platform/dos_files.h"
#include "platform/screenshot.h"
#include "platform/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HeadlessMachine::HeadlessMachine(HeadlessOptions options) : options_(std::move(options)) {
    shows_screen_ = false;   // screenshots read video memory itself
    plays_samples_ = false;  // the trace says what sounds, and when
    set_quiet_clock(&now_, PUMP_STEP_US);
}

void HeadlessMachine::append_script(const std::vector<ScriptCommand>& commands) {
    options_.script.insert(options_.script.end(), commands.begin(), commands.end());
    options_.has_script = true;
}

void HeadlessMachine::advance_to_retrace() {
    now_ = retrace_start_us(retrace_period_index(now_) + 1);
}

std::vector<uint8_t> HeadlessMachine::screen_rgb() const {
    return screen_to_rgb(video, dac());
}

void HeadlessMachine::write_screenshot(const std::string& name) {
    std::string path = join_path(options_.shots_dir, name + ".png");
    if (!write_rgb_png(path, screen_rgb(), SCREEN_WIDTH, SCREEN_HEIGHT))
        std::fprintf(stderr, "parlas: cannot write screenshot %s\n", path.c_str());
    trace("shot %s", name.c_str());
}

// Keys of `type` and `key` go into the keyboard buffer as it has room; the next command
// waits until they are all in.
bool HeadlessMachine::run_command(const ScriptCommand& command) {
    switch (command.op) {
    case ScriptOp::Wait: wait_until_ = now_ + command.ms * 1000; break;
    case ScriptOp::Settle:
    case ScriptOp::Still:
        start_settling(command.line, command.op == ScriptOp::Settle);
        return false;
    case ScriptOp::Keys:
        keys_blocked_since_ = now_;
        pending_keys_.insert(pending_keys_.end(), command.keys.begin(), command.keys.end());
        break;
    case ScriptOp::ShiftDown: set_shift(true); break;
    case ScriptOp::ShiftUp: set_shift(false); break;
    case ScriptOp::Move: move_click_point(command.x, command.y); break;
    // A button state is a level that the program polls: it holds for at least 20 ms before
    // the next command, so that `click` after `click` is seen as two clicks.
    case ScriptOp::Press:
        set_buttons(1);
        wait_until_ = now_ + BUTTON_HOLD_US;
        break;
    case ScriptOp::Release:
        set_buttons(0);
        wait_until_ = now_ + BUTTON_HOLD_US;
        break;
    case ScriptOp::Shot: write_screenshot(command.name); break;
    case ScriptOp::Quit: request_close(); return false;
    }
    return true;
}

// ---- settle --------------------------------------------------------------------------------
// The screen is looked at once in each retrace period while a settle waits (as the machine
// looks for its player's wait: a settle never ends before that is traced), and once more before
// it ends, so that a change drawn just before the program turns to its player counts. A look
// compares the screen with its copy only when the program wrote video memory or the DAC since
// the look before (and at the last look, which so catches a write the count missed): a
// program that waits costs nothing, and one that draws costs a compare that stops at the
// first change. Without a current copy (after a change, and when the settle begins) a look
// takes the writes for a change, and while they go on the copy is taken anew after 0.1 s, and
// after twice as long each time it is found changed again (up to 1.6 s): a long animation
// costs few copies, and a program that writes the same bytes over and over still comes to
// rest.

namespace {
constexpr uint64_t FIRST_RECOPY_US = 100000, LAST_RECOPY_US = 1600000;

void stop_script(const std::string& message) {
    std::fprintf(stderr, "parlas: %s\n", message.c_str());
    std::exit(2);
}
}  // namespace

void HeadlessMachine::copy_screen() {
    settle_screen_.assign(video, video + SCREEN_BYTES);
    settle_screen_.insert(settle_screen_.end(), dac(), dac() + DAC_BYTES);
    copy_current_ = true;
    copied_at_ = now_;
}

bool HeadlessMachine::screen_changed(bool last_look) {
    const bool written = screen_writes() != writes_seen_;
    writes_seen_ = screen_writes();
    if (copy_current_) {
        if ((!written && !last_look) || screen_still_since_copy()) return false;
        copy_current_ = false;
        recopy_after_us_ = std::min(2 * recopy_after_us_, LAST_RECOPY_US);
        return true;
    }
    if (!written) return false;
    if (now_ - copied_at_ >= recopy_after_us_) copy_screen();
    return true;
}

bool HeadlessMachine::screen_still_since_copy() const {
    return settle_screen_.size() == SCREEN_BYTES + DAC_BYTES &&
           std::equal(video, video + SCREEN_BYTES, settle_screen_.begin()) &&
           std::equal(dac(), dac() + DAC_BYTES, settle_screen_.begin() + SCREEN_BYTES);
}

void HeadlessMachine::start_settling(int line, bool for_player) {
    settle_line_ = line;
    settle_for_player_ = for_player;
    settle_started_ = still_since_ = quiet_since_ = now_;
    next_compare_ = retrace_start_us(retrace_period_index(now_) + 1);
    polls_seen_ = input_polls();
    forget_first_poll();
    polling_ = false;
    copy_screen();
    recopy_after_us_ = FIRST_RECOPY_US;
    writes_seen_ = screen_writes();
    find_settle_quiet();
}

// Until when a settle's answer cannot change, which the pumps before it need not ask: its
// next look, its limit, the moment it could end; none while keys wait to be read. A settle
// that waits only for the program to read input again ends the quiet at that read.
void HeadlessMachine::find_settle_quiet() {
    uint64_t until = std::min(next_compare_, settle_started_ + options_.settle_limit_us);
    if (!settle_for_player_ || polling_) {
        uint64_t since = settle_for_player_ ? polling_since_ : quiet_since_;
        until = std::min(until, std::max(still_since_, since) + options_.settle_still_us);
    }
    const bool for_a_poll = settle_for_player_ && polling_ && until <= now_;
    if (for_a_poll) until = next_compare_;
    set_poll_ends_quiet(for_a_poll);
    settle_quiet_until_ = keys_in_buffer() > 0 ? 0 : until;
}

void HeadlessMachine::stop_settling() {
    std::string where = options_.script_name.empty() ? "input script" : options_.script_name;
    std::string what = settle_for_player_
                           ? "did not come to wait for its player with a still screen"
                           : "showed no still screen of its own";
    std::string message = where + ", line " + std::to_string(settle_line_) + ": the program " +
                          what + " within " + std::to_string(options_.settle_limit_us / 1000000) +
                          " s; the script stops";
    settle_line_ = 0;
    set_poll_ends_quiet(false);
    (options_.script_stopped ? options_.script_stopped : stop_script)(message);
}

bool HeadlessMachine::settled() {
    const bool done = settle_reached();
    if (settle_line_ != 0) find_settle_quiet();
    return done;
}

bool HeadlessMachine::settle_reached() {
    if (now_ - settle_started_ >= options_.settle_limit_us) {
        stop_settling();
        return false;
    }
    // A program that waits for its player reads the keyboard or the mouse over and over; one
    // read alone (dropping keys typed too early, say) is no such wait. The reads are those
    // since the last call, which may be some pumps ago.
    if (input_polls() != polls_seen_) {
        if (!polling_ || first_poll_us() - last_poll_ > MAX_POLL_GAP_US)
            polling_since_ = first_poll_us();
        polling_ = true;
        last_poll_ = quiet_since_ = last_poll_us();
    }
    polls_seen_ = input_polls();
    forget_first_poll();
    const bool polled = polling_ && last_poll_ == now_;
    // Keys the program has not read yet are input it has still to answer.
    if (keys_in_buffer() > 0) {
        still_since_ = now_;
        return false;
    }
    // A screen the program shows by itself (a title on the clock) is one it shows without
    // reading the keyboard or the mouse.
    const bool waited = settle_for_player_
                            ? polled && now_ - polling_since_ >= options_.settle_still_us
                            : now_ - quiet_since_ >= options_.settle_still_us;
    const bool ready = waited && now_ - still_since_ >= options_.settle_still_us;
    const bool due = now_ >= next_compare_;
    if (due || ready) {
        next_compare_ = retrace_start_us(retrace_period_index(now_) + 1);
        if (screen_changed(ready)) {
            still_since_ = now_;
            return false;
        }
    }
    if (ready) {
        settle_line_ = 0;
        set_poll_ends_quiet(false);
        // How long it took, so that a script of plain waits can play the same walk.
        trace("settled after %llu us", static_cast<unsigned long long>(now_ - settle_started_));
        return true;
    }
    return false;
}

// ---- the script ------------------------------------------------------------------------------

// Most pumps find no key to store and the script waiting: that test comes first, alone.
void HeadlessMachine::poll_input() {
    if (now_ < input_quiet_until()) return;
    run_due_commands();
}

void HeadlessMachine::run_due_commands() {
    for (;;) {
        while (!pending_keys_.empty()) {
            const ScriptKey& key = pending_keys_.front();
            bool stored = key.extended ? push_extended_key(key.code) : push_key(key.code);
            if (!stored && now_ - keys_blocked_since_ < KEY_PATIENCE_US) return;
            // A key the program leaves unread for a whole second overflows the buffer and is
            // lost, as the BIOS loses it; the script goes on.
            pending_keys_.pop_front();
            keys_blocked_since_ = now_;
        }
        if (now_ < wait_until_) return;
        if (settle_line_ != 0 && !settled()) return;
        if (next_command_ >= options_.script.size()) {
            // The end of the script is the player closing the window.
            request_close();
            return;
        }
        if (!run_command(options_.script[next_command_++])) return;
    }
}

namespace {

// Far beyond any script a person or the course tool writes, and still quick to read.
constexpr off_t MAX_SCRIPT_BYTES = off_t{64} << 20;

// The whole script, when it is a regular file within the size; else why not.
std::string read_script_file(const std::string& path, std::string& why) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (st.st_size > MAX_SCRIPT_BYTES) {
        why = "it is longer than " + std::to_string(MAX_SCRIPT_BYTES >> 20) + " MiB";
    } else {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 &&
               text.size() + static_cast<size_t>(n) <= static_cast<size_t>(MAX_SCRIPT_BYTES))
            text.append(buffer, static_cast<size_t>(n));
        if (n < 0) why = std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
    return text;
}

}  // namespace

// The largest budget taken: far beyond any DOS heap, and still clear of overflow in bytes.
constexpr uint64_t MAX_HEAP_KB = uint64_t{1} << 40;

void apply_common_environment(Machine& machine) {
    std::string trace = setting_text("PARLASO_TRACE");
    if (!trace.empty() && !machine.set_trace_file(trace))
        bad_setting("PARLASO_TRACE", trace, "a file the trace can be appended to");
    if (!setting_text("PARLASO_HEAP_KB").empty()) {
        uint64_t kb =
            setting_number("PARLASO_HEAP_KB", 0, 0, MAX_HEAP_KB, "a number of KiB, in digits");
        machine.set_heap_budget(static_cast<size_t>(kb) * 1024);
    }
    if (!setting_flag("PARLASO_MOUSE", true)) machine.set_mouse_missing();
    if (!setting_flag("PARLASO_VOICE", true)) machine.set_voice(false);
}

std::unique_ptr<Machine> create_headless_machine_from_environment() {
    HeadlessOptions options;
    std::string shots = setting_text("PARLASO_SHOTS");
    if (!shots.empty()) {
        struct stat st;
        if (stat(shots.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            access(shots.c_str(), W_OK) != 0)
            bad_setting("PARLASO_SHOTS", shots, "a folder the screenshots can be written to");
        options.shots_dir = shots;
    }
    std::string script = setting_text("PARLASO_SCRIPT");
    if (!script.empty()) {
        std::string why;
        std::string text = read_script_file(script, why);
        if (!why.empty()) {
            std::fprintf(stderr, "parlas: PARLASO_SCRIPT: cannot read the input script %s: %s\n",
                         script.c_str(), why.c_str());
            std::exit(2);
        }
        try {
            options.script = parse_script(text);
            options.script_name = script;
        } catch (const ScriptError& error) {
            std::fprintf(stderr, "parlas: %s, line %d: %s\n", script.c_str(), error.line,
                         error.message.c_str());
            std::exit(2);
        }
        options.has_script = true;
    }
    auto machine = std::make_unique<HeadlessMachine>(std::move(options));
    apply_common_environment(*machine);
    return machine;
}
