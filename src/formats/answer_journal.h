// SPDX-License-Identifier: GPL-3.0-or-later
// The answers journal: LANGUAGE.ANS beside the player file LANGUAGE.USR, one text line for
// every answer a player typed, appended as the record is saved. UTF-8, tab-separated, so that a
// spreadsheet opens it; each line stands alone (a class server can store the same lines).
//
//   # Parlaso answers journal, version 1
//   time  first_name  second_name  module  scene  item  answer  typed  try  outcome
//   2027-03-01T09:30:05Z  ROSA  KLEIN  HOUSE  12  3  the apple  aple  1  wrong
//
// The first line names the format and its version, the second names the fields; every further
// line is one answer. time is UTC (ISO 8601, to the second); scene is the scene's node number in
// its module, item counts from 1, answer is the item's main answer with its article, typed is
// what the player typed ("pl" when the answer was given away), try is 1 or 2, outcome is right,
// wrong or shown (given away by "pl"). In a field a backslash, a tab, a line feed, a carriage
// return and any other control character are written as \\, \t, \n, \r and \xHH, so no text
// can break a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr const char* JOURNAL_EXTENSION = ".ANS";
constexpr const char* JOURNAL_VERSION_PREFIX = "# Parlaso answers journal, version ";
constexpr int JOURNAL_VERSION = 1;
constexpr int JOURNAL_FIELD_COUNT = 10;
// No line of the program comes near it; a longer one is damage.
constexpr size_t JOURNAL_MAX_LINE_BYTES = 4096;

enum class AnswerOutcome { right, wrong, shown };

struct JournalEntry {
    std::string time;                     // UTC: 2027-03-01T09:30:05Z
    std::string first_name, second_name;  // the player's two names
    std::string module;                   // the module's name: HOUSE, CITY, ...
    int scene = 0;                        // node number within the module, 1 to 49
    int item = 0;                         // from 1
    std::string answer;                   // the item's main answer, with its article
    std::string typed;                    // as typed; "pl" when given away
    int try_number = 1;                   // 1 or 2
    AnswerOutcome outcome = AnswerOutcome::wrong;
    bool operator==(const JournalEntry&) const = default;
};

// The journal of the language whose player file is `language_stem` + ".USR".
std::string journal_file_name(const std::string& language_stem);
// The version line and the line of field names, each ending with a line feed: what a new
// journal starts with.
std::string journal_start();
// True when `line` (without its line feed) is the version line of this format's version.
bool is_journal_version_line(std::string_view line);

const char* outcome_name(AnswerOutcome outcome);
// A moment as the journal writes it (seconds since 1970, UTC), and back.
std::string journal_time(int64_t unix_seconds);
int64_t journal_seconds(const std::string& time);

// One answer as a whole line, its line feed included.
std::string encode_journal_line(const JournalEntry& entry);
// One line without its line feed; false, with the reason in `why`, when it is not an answer
// of this format (the field line is not one either).
bool decode_journal_line(std::string_view line, JournalEntry& entry, std::string& why);

// Reads a journal line by line, never holding more than one line, whatever the file's size.
class JournalReader {
public:
    enum class Step {
        entry,    // `entry` holds the next answer
        damaged,  // the line cannot be read; why() says why; the reader goes on after it
        end,
    };

    explicit JournalReader(FILE* file) : file_(file) {}
    Step next(JournalEntry& entry);
    // The number of the line read last, from 1.
    long line_number() const { return line_number_; }
    const std::string& why() const { return why_; }

private:
    // The next line without its line feed; false at the end. `cut` when the file ended before
    // the line's feed, `long_line` when it ran past the longest line.
    bool read_line(std::string& line, bool& cut, bool& long_line);

    FILE* file_;
    long line_number_ = 0;
    bool version_seen_ = false;
    bool foreign_ = false;
    std::string why_;
};
