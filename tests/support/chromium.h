// SPDX-License-Identifier: GPL-3.0-or-later
// Headless Chromium for the tests that look at a page as a browser shows or prints it.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

// The browser's path, or "" when it is not installed.
inline std::string chromium() {
    for (const char* c : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (std::filesystem::exists(c)) return c;
    return "";
}

// Flags for one headless run with its own profile folder in `dir`.
inline std::string chromium_flags(const std::string& dir) {
    std::string flags = " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        dir + "/profile";
    if (geteuid() == 0) flags += " --no-sandbox";
    return flags;
}
