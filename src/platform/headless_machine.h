// SPDX-License-Identifier: GPL-3.0-or-later
// The headless machine: no window and no sound (the trace says what would sound). Time is
// virtual: it stands still while the program computes, moves on by 1 ms at every pump and to
// the next 1/70 s boundary at every retrace wait, so a run costs no wall time and is the same
// every time. Input comes from an input script; when the script has no more lines the machine
// behaves as a closed window.
#pragma once

#include "platform/machine.h"
#include "platform/script.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

struct HeadlessOptions {
    std::vector<ScriptCommand> script;  // already parsed
    bool has_script = false;            // without one, the run ends at the first pump
    std::string shots_dir = ".";
    std::string script_name;  // for messages
    // `settle` returns once the program reads the keyboard or the mouse while the screen has
    // been still this long, `still` once the screen has been still this long while the program
    // read neither; a program that never does so stops the script after the limit.
    uint64_t settle_still_us = 250000;
    uint64_t settle_limit_us = 300000000;
    // Called when the script stops (a settle that does not): the message names the script
    // line. The default writes it on standard error and ends the program with status 2.
    void (*script_stopped)(const std::string& message) = nullptr;
    // Time of day at start, in microseconds after midnight; fixed so that runs repeat. Just
    // past 09:00:00, so that the DOS time of day, which moves with the ticks, shows 09:00:00.
    uint64_t start_time_of_day_us = 9ull * 3600 * 1000000 + 55000;
};

class HeadlessMachine : public Machine {
public:
    static constexpr uint64_t PUMP_STEP_US = 1000;
    explicit HeadlessMachine(HeadlessOptions options = {});

    // For tests: let virtual time pass without the program (does not pump).
    void advance(uint64_t us) { now_ += us; }
    // Add commands to the end of the script (tests drive the machine this way).
    void append_script(const std::vector<ScriptCommand>& commands);
    // The screen as a screenshot shows it: 320 x 200 RGB through the DAC.
    std::vector<uint8_t> screen_rgb() const;
    void write_screenshot(const std::string& name);
    uint32_t tone_hz() const { return tone_hz_; }

protected:
    uint64_t now_us() const override { return now_; }
    void poll_input() override;
    void advance_after_pump() override { now_ += PUMP_STEP_US; }
    void advance_to_retrace() override;
    bool open_display(std::string&) override { return true; }
    void close_display() override {}
    void present() override {}  // not called: nothing to show
    void tone(uint32_t hz) override { tone_hz_ = hz; }
    uint64_t start_time_of_day_us() const override { return options_.start_time_of_day_us; }
    // While the script waits, poll_input has nothing to do; nor while a settle waits, until
    // it looks at the screen or could end (its input polls are counted with their times).
    uint64_t input_quiet_until() const override {
        if (!pending_keys_.empty()) return 0;
        return settle_line_ != 0 ? std::max(wait_until_, settle_quiet_until_) : wait_until_;
    }

private:
    bool run_command(const ScriptCommand& command);  // false: must wait
    [[gnu::noinline]] void run_due_commands();
    void start_settling(int line, bool for_player);
    bool settled();  // false: the settle command goes on waiting
    bool settle_reached();
    void stop_settling();
    bool screen_still_since_copy() const;
    void copy_screen();
    bool screen_changed(bool last_look);
    void find_settle_quiet();
    HeadlessOptions options_;
    size_t next_command_ = 0;
    uint64_t now_ = 0;
    uint64_t wait_until_ = 0;
    std::deque<ScriptKey> pending_keys_;
    uint32_t tone_hz_ = 0;
    uint64_t keys_blocked_since_ = 0;
    // The settle (or still) command that waits, if any: the screen as last compared, since
    // when it has been still, when to compare it again, and where the input polls were last
    // counted.
    int settle_line_ = 0;
    bool settle_for_player_ = true;  // settle; false: still
    uint64_t quiet_since_ = 0;       // still: no input read since then
    uint64_t settle_started_ = 0;
    uint64_t still_since_ = 0;
    uint64_t next_compare_ = 0;
    uint64_t settle_quiet_until_ = 0;  // no pump before it can change the settle's answer
    uint64_t polls_seen_ = 0;
    bool polling_ = false;  // reads input, no longer apart than MAX_POLL_GAP_US
    uint64_t polling_since_ = 0;
    uint64_t last_poll_ = 0;
    static constexpr uint64_t MAX_POLL_GAP_US = 50000;
    std::vector<uint8_t> settle_screen_;
    bool copy_current_ = false;  // the copy is the screen as the last look found it
    uint64_t copied_at_ = 0;
    uint64_t recopy_after_us_ = 0;
    uint64_t writes_seen_ = 0;
    static constexpr uint64_t KEY_PATIENCE_US = 1000000;
    static constexpr uint64_t BUTTON_HOLD_US = 20000;
};

// PARLASO_TRACE, PARLASO_HEAP_KB, PARLASO_MOUSE and PARLASO_VOICE, which both machines take.
void apply_common_environment(Machine& machine);
// The headless machine of PARLASO_SCRIPT and PARLASO_SHOTS (plus the common settings). A
// script that cannot be read or understood ends the program with status 2.
std::unique_ptr<Machine> create_headless_machine_from_environment();
