// SPDX-License-Identifier: GPL-3.0-or-later
// parlaso-course inspect: what a data file of the program holds, in words, with its pictures
// and frames written as PNG files.
#pragma once

#include <string>

int inspect_file(const std::string& path, const std::string& out_dir);
