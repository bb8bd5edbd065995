// Scratch folders and whole files for the tests. Inline, because PARLASO_TEST_TMP is each
// test program's own folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh, empty folder below PARLASO_TEST_TMP.
inline std::filesystem::path fresh_folder(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(PARLASO_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the bytes, making the folders above the file first.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The whole file; empty when it cannot be read.
inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
