// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/answer_journal.h"

#include <array>
#include <charconv>
#include <ctime>
#include <vector>

namespace {

// Turns answers into escaped, tab-separated text lines and back, and walks a journal file one line
// at a time. encode_journal_line escapes the text fields, so that a raw tab or line feed in a line
// it builds is always a separator. On the way back JournalReader::next gets a line from read_line,
// tests the version line once, skips the line of field names and passes the rest to
// decode_journal_line, which checks the UTF-8, splits at tabs and undoes the escapes. A failed
// check leaves its reason in a string, and next reports it as Step::damaged.
constexpr const char* FIELD_NAMES =
    "time\tfirst_name\tsecond_name\tmodule\tscene\titem\tanswer\ttyped\ttry\toutcome";
constexpr int MAX_SCENE = 49;
constexpr int MAX_ITEM = 999;
constexpr const char* HEX = "0123456789ABCDEF";

void append_escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 letter are negative and would pass
        // the test for control characters below; as unsigned values they are 0x80 or more and are
        // copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            // Two digits in every case, which is what unescape expects: 0x1B becomes \x1B and 0x07
            // becomes \x07.
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        } else
            out += c;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses append_escaped. On false, out holds what was decoded before the bad escape.
bool unescape(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the field has none.
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            // i stands on the x, so both i + 1 and i + 2 must lie inside the field.
            if (i + 2 >= field.size()) return false;
            const int high = hex_digit(field[i + 1]), low = hex_digit(field[i + 2]);
            const int byte = high * 16 + low;
            // Only control characters are written so: any other byte would break the UTF-8.
            if (high < 0 || low < 0 || (byte >= 0x20 && byte != 0x7F)) return false;
            out += static_cast<char>(byte);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, at most
// U+10FFFF.
bool valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of leading one bits in the first byte gives the continuation bytes to expect:
        // 0xC3 starts with 110, so one follows. A stray continuation byte (10...) matches no case
        // and gives -1.
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
        // Keeps only the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one,
        // two or three further bytes. For 0xC3 0xA9 that is 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code that needs each length. 0xC0 0xAF decodes to 0x2F, which is below 0x80
        // and so an overlong form.
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// The number must fill the whole field: "12a" fails because stop is not at the end. Signs are
// refused explicitly, since from_chars would accept "-0" as 0. Leading zeros pass, which
// valid_time needs for "09".
bool whole_number(std::string_view text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && text[0] != '+' && text[0] != '-' && error == std::errc() &&
           stop == end && value >= low && value <= high;
}

// YYYY-MM-DDTHH:MM:SSZ, with the digits' ranges checked.
bool valid_time(std::string_view t) {
    // A d stands for any digit, every other character for itself. The length test must come before
    // the loop, which indexes PATTERN by the position in t.
    static constexpr const char* PATTERN = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != 20) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (PATTERN[i] == 'd' ? !digit : t[i] != PATTERN[i]) return false;
    }
    // The numbers are parsed only for their ranges and then dropped. A second of 60 is allowed, as
    // in a leap second.
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    return whole_number(t.substr(5, 2), 1, 12, month) && whole_number(t.substr(8, 2), 1, 31, day) &&
           whole_number(t.substr(11, 2), 0, 23, hour) &&
           whole_number(t.substr(14, 2), 0, 59, minute) &&
           whole_number(t.substr(17, 2), 0, 60, second);
}

// Compares with outcome_name, so reading and writing share one set of words; the match is
// case-sensitive.
bool parse_outcome(std::string_view text, AnswerOutcome& outcome) {
    for (AnswerOutcome o : {AnswerOutcome::right, AnswerOutcome::wrong, AnswerOutcome::shown})
        if (text == outcome_name(o)) {
            outcome = o;
            return true;
        }
    return false;
}

// Empty fields count too: "a", two tabs and "b" give three fields. The views point into the
// caller's line, which must outlive them.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

bool fail(std::string& why, const char* reason) {
    why = reason;
    return false;
}

}  // namespace

std::string journal_file_name(const std::string& language_stem) {
    return language_stem + JOURNAL_EXTENSION;
}

std::string journal_start() {
    return std::string(JOURNAL_VERSION_PREFIX) + std::to_string(JOURNAL_VERSION) + "\n" +
           FIELD_NAMES + "\n";
}

bool is_journal_version_line(std::string_view line) {
    return line == std::string(JOURNAL_VERSION_PREFIX) + std::to_string(JOURNAL_VERSION);
}

const char* outcome_name(AnswerOutcome outcome) {
    switch (outcome) {
    case AnswerOutcome::right: return "right";
    case AnswerOutcome::shown: return "shown";
    case AnswerOutcome::wrong: break;
    }
    return "wrong";
}

std::string journal_time(int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    // This text stays when gmtime_r fails or the year falls outside 0 to 9999, where the fixed
    // 20-character form would no longer fit.
    char text[32] = "1970-01-01T00:00:00Z";
    if (gmtime_r(&t, &parts) != nullptr && parts.tm_year >= -1900 && parts.tm_year <= 8099)
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Text that is not a valid time gives 0, the same value as the start of 1970. valid_time goes
// first because strptime is laxer about digits and spaces; timegm then reads the parts as UTC,
// whatever the local time zone.
int64_t journal_seconds(const std::string& time) {
    std::tm parts{};
    if (!valid_time(time) || strptime(time.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts) == nullptr)
        return 0;
    return static_cast<int64_t>(timegm(&parts));
}

std::string encode_journal_line(const JournalEntry& e) {
    std::string line;
    for (const std::string* text : {&e.time, &e.first_name, &e.second_name, &e.module}) {
        append_escaped(line, *text);
        line += '\t';
    }
    line += std::to_string(e.scene) + '\t' + std::to_string(e.item) + '\t';
    append_escaped(line, e.answer);
    line += '\t';
    append_escaped(line, e.typed);
    line += '\t' + std::to_string(e.try_number) + '\t' + outcome_name(e.outcome) + '\n';
    return line;
}

// Fills e field by field, so after false it may hold a mix of new and old values; use it only
// after true.
bool decode_journal_line(std::string_view line, JournalEntry& e, std::string& why) {
    if (line == FIELD_NAMES) return fail(why, "it names the fields");
    // One check of the raw line covers all fields: splitting at tabs cannot cut a character, and
    // \x escapes yield only control characters, so the decoded texts stay UTF-8.
    if (!valid_utf8(line)) return fail(why, "it is not UTF-8");
    const std::vector<std::string_view> f = split_tabs(line);
    if (f.size() != JOURNAL_FIELD_COUNT) return fail(why, "it does not have 10 fields");
    if (!valid_time(f[0])) return fail(why, "its time is not a UTC time (2027-03-01T09:30:05Z)");
    e.time = std::string(f[0]);
    std::array<std::string*, 3> names = {&e.first_name, &e.second_name, &e.module};
    for (size_t i = 0; i < names.size(); ++i)
        if (!unescape(f[i + 1], *names[i]) || names[i]->empty())
            return fail(why, "a name is empty or wrongly escaped");
    if (!whole_number(f[4], 1, MAX_SCENE, e.scene)) return fail(why, "its scene is not 1 to 49");
    if (!whole_number(f[5], 1, MAX_ITEM, e.item)) return fail(why, "its item is not a number");
    // Unlike the names above, these two may be empty.
    if (!unescape(f[6], e.answer) || !unescape(f[7], e.typed))
        return fail(why, "an answer is wrongly escaped");
    if (!whole_number(f[8], 1, 2, e.try_number)) return fail(why, "its try is not 1 or 2");
    if (!parse_outcome(f[9], e.outcome))
        return fail(why, "its outcome is not right, wrong or shown");
    return true;
}

// Bytes past the limit are still read but dropped, so the next call starts at the following line
// and memory stays bounded.
bool JournalReader::read_line(std::string& line, bool& cut, bool& long_line) {
    line.clear();
    cut = long_line = false;
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        if (line.size() < JOURNAL_MAX_LINE_BYTES)
            line += static_cast<char>(c);
        else
            long_line = true;
    }
    // An empty line ends with c at the line feed and still counts as a line; only the end of the
    // file with nothing before it returns false.
    if (c == EOF && line.empty() && !long_line) return false;
    cut = c == EOF;
    ++line_number_;
    return true;
}

JournalReader::Step JournalReader::next(JournalEntry& entry) {
    std::string line;
    bool cut = false, long_line = false;
    while (!foreign_ && read_line(line, cut, long_line)) {
        if (!version_seen_) {
            version_seen_ = true;
            if (!cut && is_journal_version_line(line)) continue;
            // Stops the loop for good: a file with a wrong first line gives one damaged step, then
            // end on each later call.
            foreign_ = true;
            why_ = "it is not an answers journal of version " + std::to_string(JOURNAL_VERSION);
            return Step::damaged;
        }
        if (line == FIELD_NAMES && !cut) continue;
        // A last line without its line feed is refused even if it would decode, since its last
        // field may be incomplete.
        if (cut) {
            why_ = "the line was cut off";
            return Step::damaged;
        }
        if (long_line) {
            why_ = "the line is too long";
            return Step::damaged;
        }
        if (decode_journal_line(line, entry, why_)) return Step::entry;
        return Step::damaged;
    }
    return Step::end;
}
