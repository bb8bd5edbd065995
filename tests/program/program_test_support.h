// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the program's top share: the usage text.
#pragma once

#include <string>

// The usage text as the program prints it: the head, then (for an unknown switch) the
// "Unknown switch" line, then the tail.
inline const std::string usage_head = "Parlaso\n==========\n\n !!! CHEAT !!!\n\nVersion 3.06\n\n";
inline const std::string usage_tail = "Useage:\n"
                                      "  PARLAS <-?mu> <langauge> <resource_path>\n\n"
                                      "where language specifies the file stem of the required\n"
                                      "language file e.g. ENGLISH\n"
                                      "and resource_path specifies the full path to extra\n"
                                      "files that PARLAS can use e.g. additional modules.\n"
                                      "Allowed switches :\n"
                                      "  -?   this message.\n"
                                      "  -u   upper case.\n"
                                      "  -m   mixed case.\n";
