// SPDX-License-Identifier: GPL-3.0-or-later
// The report as the tests start it: in no reader's language, so that its words follow the
// course's unless a test names the reader's.
#pragma once

#include <string>

inline std::string report_command(const std::string& locale = "") {
    return "env -u LC_ALL -u LC_MESSAGES -u LANG " + locale + (locale.empty() ? "" : " ") +
           PARLASO_REPORT_BINARY;
}
