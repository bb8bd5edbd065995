// SPDX-License-Identifier: GPL-3.0-or-later
// Scratch folders and files for the frame tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/scratch_files.h"

namespace fs = std::filesystem;

inline std::string read_stream(FILE* stream) {
    std::string bytes;
    int c;
    while ((c = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Works in another folder for as long as it lives.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};
