// SPDX-License-Identifier: GPL-3.0-or-later
// The input script of the headless machine: UTF-8 text, one command a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One key as the keyboard buffer gets it: a code page 850 character, or an extended key.
struct ScriptKey {
    bool extended = false;
    uint8_t code = 0;  // character code, or the scan code of an extended key
};

enum class ScriptOp {
    Wait,
    Settle,
    Still,
    Keys,
    ShiftDown,
    ShiftUp,
    Move,
    Press,
    Release,
    Shot,
    Quit
};

struct ScriptCommand {
    ScriptOp op = ScriptOp::Wait;
    int line = 0;
    uint64_t ms = 0;              // Wait
    std::vector<ScriptKey> keys;  // Keys (from type and key)
    int x = 0, y = 0;             // Move
    std::string name;             // Shot
};

struct ScriptError {
    int line;
    std::string message;
};

// Parses a whole script; a line that cannot be understood throws ScriptError. `click X Y`
// becomes move, press, wait 50, release. `settle` waits until the program waits for its player
// with a still screen; `still` until it shows a still screen of its own accord (a title).
std::vector<ScriptCommand> parse_script(const std::string& text);

// The key named by `key NAME`; false when the name is unknown.
bool script_key_by_name(const std::string& name, ScriptKey& key);
