// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>

std::string setting_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void bad_setting(const char* name, const std::string& value, const char* allowed) {
    std::fprintf(stderr, "parlas: %s=%s is not understood (%s)\n", name, value.c_str(), allowed);
    std::exit(2);
}

uint64_t setting_number(const char* name, uint64_t fallback, uint64_t min, uint64_t max,
                        const char* allowed) {
    std::string value = setting_text(name);
    if (value.empty()) return fallback;
    uint64_t n = 0;
    for (char c : value) {
        // strtoul would take leading spaces and a sign; only digits are a number here.
        if (c < '0' || c > '9') bad_setting(name, value, allowed);
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so that n * 10 + digit can neither pass max nor wrap around.
        // With max 1, "1" is taken, as 0 > (1 - 1) / 10 is false; in "10" the 0 is refused, as 1 >
        // (1 - 0) / 10 is true. The first test keeps max - digit from wrapping below zero.
        if (digit > max || n > (max - digit) / 10) bad_setting(name, value, allowed);
        n = n * 10 + digit;
    }
    if (n < min) bad_setting(name, value, allowed);
    return n;
}

bool setting_flag(const char* name, bool fallback) {
    return setting_number(name, fallback ? 1 : 0, 0, 1, "0 or 1") == 1;
}
