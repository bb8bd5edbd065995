// SPDX-License-Identifier: GPL-3.0-or-later
// Scratch folders for the tests. Inline, because PARLASO_TEST_TMP is each test program's own
// folder.
#pragma once

#include "support/whole_files.h"

#include <filesystem>
#include <string>

// A fresh, empty folder below PARLASO_TEST_TMP.
inline std::filesystem::path fresh_folder(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(PARLASO_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
