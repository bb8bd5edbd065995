// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files read and written by the tests and their fixture writers.
#pragma once

#include <filesystem>
#include <string>

// Writes the bytes, making the folders above the file first.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
