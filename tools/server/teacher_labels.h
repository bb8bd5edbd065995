// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's page's own words in the languages the report speaks (the report's labels name
// everything inside a class's report).
#pragma once

#include <string>

struct TeacherLabels {
    const char* code;  // en, fr, de, es
    const char* title;
    const char* password;
    const char* log_in;
    const char* log_out;
    const char* wrong_password;
    const char* too_many;
    const char* pupils_open;
    const char* classes;
    const char* no_classes;
    const char* new_class;
    const char* class_name;
    const char* create;
    const char* class_code;
    const char* no_players;
    const char* report;
    const char* print;
    const char* csv;
    const char* player_file;
    const char* journal_file;
    const char* live;
};

const TeacherLabels& teacher_labels(const std::string& code);
// The first language of an Accept-Language header that the report knows, else "en".
std::string teacher_language(const std::string& accept_language);
