/*
 * Splits the program's words into switch letters and positional arguments, then turns them into
 * the program settings. parse_command_line only collects, dropping what goes past its limits
 * without an error. usage_wanted judges the result, and apply_command_line relies on that check
 * having passed, since it reports no unknown letters or surplus arguments itself. Letters are kept
 * as typed and compared without regard to case.
 */
#include "program/command_line.h"

#include "frame/fatal_error.h"
#include "frame/program_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
// std::toupper is undefined for negative values other than EOF, and a plain char above 127 can be
// negative, hence the cast to unsigned char first.
char upper_ascii(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_switch_mark(char c) {
    return c == '/' || c == '-';
}

bool is_known_switch(char c) {
    for (const char* k = KNOWN_SWITCHES; *k; ++k)
        if (upper_ascii(*k) == upper_ascii(c)) return true;
    return false;
}

// Here an absolute path also begins with '/': a '/' word is the resource path when it names a
// folder, or when it holds a second '/' and more than switch letters ("/no/such"), so that a
// mistyped path is not answered with the usage text while "/X" and "/u/m" stay switches.
bool is_switch_word(const char* word) {
    if (word[0] == '-') return true;
    if (word[0] != '/') return false;
    struct stat st;
    // A lone "/" is not looked up, as it would name the root folder; it counts as a switch word
    // with no letters.
    if (word[1] != '\0' && stat(word, &st) == 0 && S_ISDIR(st.st_mode)) return false;
    if (!std::strchr(word + 1, '/')) return true;
    // "/mu/data" gets through m, u and the slash, then stops at d and is taken as a path.
    for (const char* p = word + 1; *p; ++p)
        if (!is_switch_mark(*p) && !is_known_switch(*p)) return false;
    return true;
}
}  // namespace

std::unique_ptr<ParsedCommandLine> parse_command_line(int argc, const char* const* argv) {
    auto parsed = std::make_unique<ParsedCommandLine>();
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (is_switch_word(word)) {
            for (const char* p = word + 1; *p; ++p) {
                if (is_switch_mark(*p) || parsed->switch_count >= MAX_SWITCH_LETTERS) continue;
                parsed->switches.push_back(*p);
                ++parsed->switch_count;
            }
        } else if (parsed->argument_count < MAX_ARGUMENTS) {
            // Kept whole: a folder path here is often longer than the 79 characters that
            // DOS paths never reached, and a cut path names another folder.
            parsed->arguments.emplace_back(word);
            ++parsed->argument_count;
        }
    }
    return parsed;
}

int16_t has_switch(const ParsedCommandLine& parsed, char letter) {
    for (char c : parsed.switches)
        if (upper_ascii(c) == upper_ascii(letter)) return 1;
    return 0;
}

char find_unknown_switch(const ParsedCommandLine& parsed, const char* allowed) {
    for (char c : parsed.switches) {
        bool known = false;
        for (const char* a = allowed; *a && !known; ++a) known = upper_ascii(*a) == upper_ascii(c);
        if (!known) return c;
    }
    return 0;
}

void free_command_line(std::unique_ptr<ParsedCommandLine>& parsed) {
    parsed.reset();
}

// The stored count stops at 5, still above the 2 allowed, so surplus arguments are noticed even
// when some were dropped. An empty first argument reads as the terminator here, not as '?'.
bool usage_wanted(const ParsedCommandLine& parsed) {
    return has_switch(parsed, '?') ||
           (parsed.argument_count > 0 && parsed.arguments[0][0] == '?') ||
           find_unknown_switch(parsed, KNOWN_SWITCHES) != 0 || parsed.argument_count > 2;
}

void apply_command_line(const ParsedCommandLine& parsed) {
    // With a single argument only the stem is set, and resource_path becomes empty.
    program_settings.resource_path =
        parsed.argument_count == 2 ? parsed.arguments[1] : std::string();
    program_settings.language_stem = parsed.argument_count >= 1
                                         ? parsed.arguments[0].substr(0, LANGUAGE_STEM_MAX)
                                         : std::string();
    // Reset first; u is tested after m, so "-mu" and "-um" both end as upper.
    program_settings.case_mode = CaseMode::unset;
    if (has_switch(parsed, 'm')) program_settings.case_mode = CaseMode::mixed;
    if (has_switch(parsed, 'u')) program_settings.case_mode = CaseMode::upper;
}

void print_usage(char unknown_letter) {
    std::puts("Parlaso");
    std::puts("==========");
    std::puts("\n !!! CHEAT !!!\n");
    std::printf("Version %s\n\n", "3.06");
    if (unknown_letter) std::printf("Unknown switch - %c\n\n", unknown_letter);
    std::puts("Useage:");
    std::puts("  PARLAS <-?mu> <langauge> <resource_path>\n");
    std::puts("where language specifies the file stem of the required");
    std::puts("language file e.g. ENGLISH");
    std::puts("and resource_path specifies the full path to extra");
    std::puts("files that PARLAS can use e.g. additional modules.");
    std::puts("Allowed switches :");
    std::puts("  -?   this message.");
    std::puts("  -u   upper case.");
    std::puts("  -m   mixed case.");
    // Flushed before the throw; run_program catches UsageShown and returns 0.
    std::fflush(stdout);
    throw UsageShown{};
}
