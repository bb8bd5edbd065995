// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/whole_files.h"

#include <fstream>
#include <iterator>

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // A bare file name has an empty parent path, so there is no folder to make.
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open gives an iterator already at its end, hence an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
