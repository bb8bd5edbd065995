// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/course_config.h"

#include <cctype>

namespace {

// Finds which of two words is the case keyword, compared in upper case, and takes the other as the
// language; read_course_config fetches the words from a file for parse_course_config.
std::string ascii_upper(std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

bool is_case_keyword(const std::string& word) {
    const std::string up = ascii_upper(word);
    return up == "UPPER" || up == "MIXED";
}

}  // namespace

bool parse_course_config(const std::string& first, const std::string& second,
                         CourseConfig& config) {
    // The first word wins if both are keywords: "upper mixed" gives the language "mixed" and
    // upper_case true.
    const bool keyword_first = is_case_keyword(first);
    if (!keyword_first && !is_case_keyword(second)) return false;
    config.language = keyword_first ? second : first;
    config.upper_case = ascii_upper(keyword_first ? first : second) == "UPPER";
    return true;
}

bool read_course_config(std::FILE* file, CourseConfig& config) {
    char first[10] = "", second[10] = "";
    // Nine characters and the terminating zero fill the ten bytes.
    if (std::fscanf(file, "%9s%9s", first, second) < 0) first[0] = second[0] = '\0';
    return parse_course_config(first, second, config);
}
