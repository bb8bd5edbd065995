// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of the text files that people write (input scripts, course sources): a line's blanks
// at both ends do not count, and its words are what blanks separate.
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

inline std::vector<std::string> split_words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}
