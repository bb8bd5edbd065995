// The command line: PARLAS <-?mu> <language> <resource_path>.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int MAX_SWITCH_LETTERS = 26;
// The switch letters the program knows; any other makes it print the usage text.
constexpr const char* KNOWN_SWITCHES = "?mu";
constexpr int MAX_ARGUMENTS = 5;

struct ParsedCommandLine {
    std::vector<char> switches;          // switch letters in the order given
    int16_t switch_count = 0;            // 0 to 26
    std::vector<std::string> arguments;  // positional arguments, whole
    int16_t argument_count = 0;          // 0 to 5
};

// The first word (the program's own path) is skipped. A word beginning with '-' is a run of
// switch letters; so is one beginning with '/' whose further characters are all '/', '-' or
// known switch letters, unless it names an existing folder. Any other '/' word is an argument
// (an absolute path).
std::unique_ptr<ParsedCommandLine> parse_command_line(int argc, const char* const* argv);

// 1 when a switch letter equals the letter without regard to case.
int16_t has_switch(const ParsedCommandLine& parsed, char letter);

// The first switch letter (as typed) not among the allowed ones (case ignored), or 0.
char find_unknown_switch(const ParsedCommandLine& parsed, const char* allowed);

void free_command_line(std::unique_ptr<ParsedCommandLine>& parsed);

// True when the command line asks for the usage text (or cannot be understood).
bool usage_wanted(const ParsedCommandLine& parsed);

// Takes what the command line chooses: resource_path (the second of exactly two arguments),
// language_stem (the first argument, cut to its first 9 characters) and case_mode (-m mixed,
// -u upper; -u wins over -m).
void apply_command_line(const ParsedCommandLine& parsed);

// Prints the usage text, naming the unknown switch letter when one is given (0 for none),
// then ends the program with status 0 (throws UsageShown).
[[noreturn]] void print_usage(char unknown_letter);
