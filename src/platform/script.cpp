// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/script.h"

#include "formats/text_words.h"
#include "platform/codepage.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Turns script text into a flat list of commands, checking everything before any of it is run.
// Each line is trimmed, split into words and matched on its first word without regard to case; it
// then appends its commands to the shared list. Keys come from the table of names or from text
// converted to code page 850. The first bad line throws ScriptError with its number, and the
// commands gathered so far are lost with it.
struct NamedKey {
    const char* name;
    bool extended;
    uint8_t code;
};

// The flag tells apart equal codes: 75 is the left arrow when extended, but the character K
// otherwise. Names must be lower case here, since the lookup lowers what it is given.
const NamedKey NAMED_KEYS[] = {
    {"enter", false, 13}, {"esc", false, 27},   {"tab", false, 9},      {"backspace", false, 8},
    {"space", false, 32}, {"up", true, 72},     {"down", true, 80},     {"left", true, 75},
    {"right", true, 77},  {"home", true, 71},   {"end", true, 79},      {"f1", true, 59},
    {"f2", true, 60},     {"f3", true, 61},     {"f4", true, 62},       {"f5", true, 63},
    {"f6", true, 64},     {"f7", true, 65},     {"f8", true, 66},       {"f9", true, 67},
    {"f10", true, 68},    {"pageup", true, 73}, {"pagedown", true, 81}, {"insert", true, 82},
    {"delete", true, 83},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts an optional minus and decimal digits only, so "+5", "1.5" and a lone "-" fail. More than
// 12 characters are refused, leading zeros included. value may already be overwritten when the
// range check fails, so it counts only on true.
bool parse_number(const std::string& word, long min, long max, long& value) {
    if (word.empty()) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    for (; i < word.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    if (word.size() > 12) return false;
    value = std::strtol(word.c_str(), nullptr, 10);
    return value >= min && value <= max;
}

// The character keys of a UTF-8 text, each as its code page 850 code.
bool text_keys(const std::string& text, std::vector<ScriptKey>& keys) {
    size_t at = 0;
    while (at < text.size()) {
        int code = unicode_to_cp850(next_utf8(text, at));
        // One character without a usable code refuses the whole text. Keys converted before it
        // stay in the list, so callers must not use the list after false.
        if (code <= 0) return false;
        keys.push_back({false, static_cast<uint8_t>(code)});
    }
    return true;
}

[[noreturn]] void fail(int line, const std::string& message) {
    throw ScriptError{line, message};
}

ScriptCommand parse_move(int line, const std::vector<std::string>& w, const std::string& cmd) {
    long x = 0, y = 0;
    if (w.size() != 3 || !parse_number(w[1], -1000, 1000, x) || !parse_number(w[2], -1000, 1000, y))
        fail(line, cmd + " needs two whole numbers: " + cmd + " X Y");
    ScriptCommand c;
    c.op = ScriptOp::Move;
    c.line = line;
    c.x = static_cast<int>(x);
    c.y = static_cast<int>(y);
    return c;
}

// Appends nothing for a blank line or a comment, four commands for click and one for each other
// command.
void parse_line(int line, const std::string& raw, std::vector<ScriptCommand>& out) {
    std::string text = trim(raw);
    if (text.empty() || text[0] == '#') return;
    std::vector<std::string> w = split_words(text);
    if (w.empty()) return;  // other white space than blanks and tabs
    std::string cmd = lower(w[0]);
    ScriptCommand c;
    c.line = line;
    auto simple = [&](ScriptOp op) {
        if (w.size() != 1) fail(line, cmd + " takes no arguments");
        c.op = op;
        out.push_back(c);
    };
    if (cmd == "wait") {
        long ms = 0;
        if (w.size() != 2 || !parse_number(w[1], 0, 100000000, ms))
            fail(line, "wait needs a number of milliseconds");
        c.op = ScriptOp::Wait;
        c.ms = static_cast<uint64_t>(ms);
        out.push_back(c);
    } else if (cmd == "settle") {
        simple(ScriptOp::Settle);
    } else if (cmd == "still") {
        simple(ScriptOp::Still);
    } else if (cmd == "type") {
        // Cut from raw, not from the split words, so that blanks survive: after the one separating
        // space, "type  a " gives a blank, an a and a blank.
        size_t space = raw.find(' ', raw.find_first_not_of(" \t"));
        std::string rest = space == std::string::npos ? "" : raw.substr(space + 1);
        // getline cuts only the line feed, so a line ended by CR LF still carries its carriage
        // return, which is not part of the text.
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        c.op = ScriptOp::Keys;
        if (rest.empty() || !text_keys(rest, c.keys))
            fail(line, "type needs text whose characters code page 850 holds");
        out.push_back(c);
    } else if (cmd == "key") {
        ScriptKey key;
        if (w.size() != 2 || !script_key_by_name(w[1], key)) fail(line, "unknown key");
        c.op = ScriptOp::Keys;
        c.keys.push_back(key);
        out.push_back(c);
    } else if (cmd == "shift") {
        std::string how = w.size() == 2 ? lower(w[1]) : "";
        if (how != "down" && how != "up") fail(line, "shift needs down or up");
        c.op = how == "down" ? ScriptOp::ShiftDown : ScriptOp::ShiftUp;
        out.push_back(c);
    } else if (cmd == "move") {
        out.push_back(parse_move(line, w, cmd));
    } else if (cmd == "click") {
        // Checks the arguments too: it throws before anything of the click is appended.
        out.push_back(parse_move(line, w, cmd));
        c.op = ScriptOp::Press;
        out.push_back(c);
        c.op = ScriptOp::Wait;
        c.ms = 30;  // with the 20 ms that a press holds: 50 ms down
        out.push_back(c);
        c.op = ScriptOp::Release;
        // c is reused for each step, so the wait's time must be cleared again.
        c.ms = 0;
        out.push_back(c);
    } else if (cmd == "press") {
        simple(ScriptOp::Press);
    } else if (cmd == "release") {
        simple(ScriptOp::Release);
    } else if (cmd == "shot") {
        if (w.size() != 2) fail(line, "shot needs one name");
        for (char ch : w[1])
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' &&
                ch != '.')
                fail(line, "a shot name may hold letters, digits, '-', '_' and '.' only");
        c.op = ScriptOp::Shot;
        c.name = w[1];
        out.push_back(c);
    } else if (cmd == "quit") {
        simple(ScriptOp::Quit);
    } else {
        fail(line, "unknown command '" + w[0] + "'");
    }
}

}  // namespace

// Names win over characters and ignore case; key is left untouched on false.
bool script_key_by_name(const std::string& name, ScriptKey& key) {
    std::string n = lower(name);
    for (const NamedKey& k : NAMED_KEYS) {
        if (n == k.name) {
            key = {k.extended, k.code};
            return true;
        }
    }
    std::vector<ScriptKey> keys;
    // Converts the name as given, not lowered, so that "A" gives 65 and "a" gives 97. Exactly one
    // character must come out.
    if (!text_keys(name, keys) || keys.size() != 1) return false;
    key = keys[0];
    return true;
}

std::vector<ScriptCommand> parse_script(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::istringstream in(text);
    std::string raw;
    // Raised before each line is parsed, so numbers start at 1 and count blank lines and comments
    // as an editor does.
    int line = 0;
    while (std::getline(in, raw)) parse_line(++line, raw, commands);
    return commands;
}
