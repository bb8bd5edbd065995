// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file naming on a case-sensitive file system: names compare without regard to case, a
// name that does not exist as written is looked for case-insensitively in its directory, and
// hidden entries (a leading dot) and entries that are not regular files are never listed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Names of the regular, non-hidden files of a directory ("" is the current directory), sorted
// by their bytes. Empty when the directory cannot be read.
std::vector<std::string> list_regular_files(const std::string& dir);

// The path of `name` inside `dir` ("" is the current directory): as written when it exists,
// else the first entry whose name equals it without regard to case. "" when there is none.
std::string find_file_nocase(const std::string& dir, const std::string& name);

// Joins a directory and a name with '/', unless the directory is empty or ends in '/'.
std::string join_path(const std::string& dir, const std::string& name);

// Reads the whole of a regular file of at most max_bytes into out. A folder, a device, a pipe
// (never waited on), a file that cannot be opened or a larger one is refused: false, with the
// reason in why ("it is a folder", "it is larger than 64 MiB", ...).
bool read_regular_file(const std::string& path, size_t max_bytes, std::string& out,
                       std::string& why);

// ASCII case-insensitive comparison, as DOS compares names.
bool names_equal_nocase(const std::string& a, const std::string& b);
