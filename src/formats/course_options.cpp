// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/course_options.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace {

// Reads a course's options from text, one keyword line at a time, and writes options back as such
// text. parse_course_options cuts each line into words and lets apply_line choose the handler by
// the keyword. Handlers return an empty string on success or a message, which is stored with its
// line number, so one bad line does not stop the rest. format_course_options writes the same
// keywords in a fixed order.
std::string lower(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// The word must be a number to its last character: "12x" leaves stop before end and gives nullopt,
// as do an empty word and a value outside low to high.
std::optional<int> whole_number(const std::string& word, int low, int high) {
    int value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<bool> yes_or_no(const std::string& word) {
    const std::string w = lower(word);
    if (w == "yes") return true;
    if (w == "no") return false;
    return std::nullopt;
}

std::vector<std::string> words_of(const std::string& line) {
    // Without a # find returns npos and substr keeps the whole line. A # starts a comment even
    // inside a word, so the text of save-failed cannot contain one.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "" when the line was taken, else what was wrong with it.
std::string apply_colour(const std::vector<std::string>& w, CourseOptions& options) {
    if (w.size() != 5) return "colour takes an entry and three levels";
    const auto entry =
        whole_number(w[1], OPTIONS_FIRST_COLOUR, OPTIONS_FIRST_COLOUR + OPTIONS_COLOUR_COUNT - 1);
    if (!entry) return "the entry is not one of 224 to 239";
    // Collected apart and stored only once all three levels have passed. Entry 226 lands in
    // colours[2].
    OptionColour colour;
    uint8_t* levels[3] = {&colour.red, &colour.green, &colour.blue};
    for (int i = 0; i < 3; ++i) {
        const auto level = whole_number(w[2 + static_cast<size_t>(i)], 0, OPTIONS_MAX_LEVEL);
        if (!level) return "a level is not a number from 0 to 63";
        *levels[i] = static_cast<uint8_t>(*level);
    }
    options.colours[static_cast<size_t>(*entry - OPTIONS_FIRST_COLOUR)] = colour;
    return "";
}

// The words after the keyword, one space apart, as lines split at "|".
std::string apply_lines(const std::vector<std::string>& w, std::vector<std::string>& lines) {
    std::string text;
    // Joining the words again turns runs of white space into one space: "save-failed Disk
    // full|Call help" gives the lines "Disk full" and "Call help".
    for (size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    if (text.empty()) return w[0] + " takes a text";
    lines.clear();
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        // For the last piece bar is npos, and bar - start is still more than what remains, so
        // substr takes the rest. A text ending in "|" gives an empty last line.
        lines.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return "";
        start = bar + 1;
    }
}

// The option a yes-or-no keyword sets, or nullptr.
bool* yes_no_option(const std::string& key, CourseOptions& options) {
    if (key == "fold-letters") return &options.fold_letters;
    if (key == "journal") return &options.journal;
    if (key == "correction-article") return &options.correction_article;
    return nullptr;
}

std::string apply_line(const std::vector<std::string>& w, CourseOptions& options) {
    const std::string key = lower(w[0]);
    if (key == "colour") return apply_colour(w, options);
    if (key == "done-mark") {
        // A wrong number of words and a bad value both end as nullopt and share one message.
        const auto index = w.size() == 2 ? whole_number(w[1], 0, 255) : std::nullopt;
        if (!index) return "done-mark takes one palette index from 0 to 255";
        options.done_mark_colour = static_cast<uint8_t>(*index);
        return "";
    }
    if (bool* flag = yes_no_option(key, options)) {
        const auto value = w.size() == 2 ? yes_or_no(w[1]) : std::nullopt;
        if (!value) return key + " takes yes or no";
        *flag = *value;
        return "";
    }
    if (key == "save-failed") return apply_lines(w, options.save_failed_lines);
    return "unknown keyword " + w[0];
}

}  // namespace

CourseOptions parse_course_options(const std::string& text,
                                   std::vector<CourseOptionsProblem>& problems) {
    CourseOptions options;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        // The line works on a copy that replaces options only on success, so a refused line
        // changes nothing. When a keyword or a colour entry is repeated, the last accepted line
        // wins.
        CourseOptions changed = options;
        const std::string problem = apply_line(w, changed);
        if (problem.empty())
            options = changed;
        else
            problems.push_back({number, problem});
    }
    return options;
}

// Writes the colours and the mark only where set, and each flag only in the one state tested here;
// reading the text back leaves the others at the defaults of CourseOptions.
std::string format_course_options(const CourseOptions& options) {
    std::ostringstream out;
    // The levels are widened to int because a stream prints a uint8_t as a character: 63 would
    // come out as "?".
    for (size_t i = 0; i < options.colours.size(); ++i)
        if (const auto& c = options.colours[i])
            out << "colour " << OPTIONS_FIRST_COLOUR + static_cast<int>(i) << ' ' << int{c->red}
                << ' ' << int{c->green} << ' ' << int{c->blue} << '\n';
    if (options.done_mark_colour) out << "done-mark " << int{*options.done_mark_colour} << '\n';
    if (options.fold_letters) out << "fold-letters yes\n";
    if (!options.journal) out << "journal no\n";
    if (options.correction_article) out << "correction-article yes\n";
    // The first line brings the keyword, later ones a "|", and the last one the line feed, so "a"
    // and "b" become "save-failed a|b". An empty list writes nothing.
    for (size_t i = 0; i < options.save_failed_lines.size(); ++i)
        out << (i == 0 ? "save-failed " : "|") << options.save_failed_lines[i]
            << (i + 1 == options.save_failed_lines.size() ? "\n" : "");
    return out.str();
}
