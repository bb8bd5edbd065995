// SPDX-License-Identifier: GPL-3.0-or-later
// The scratch folders of these tests and their small course.
#pragma once

#include "play/program_run.h"

#include <string>

// A scratch folder below PARLASO_TEST_TMP for runs of the built program over the course.
RunFolder run_folder(const std::string& name, const std::string& course_dir);

// A small course unlike the bundled one: the world map leads to a section map (node 34) with
// animation links, to the family sequence (node 2) and to CITY, whose root is a picture scene
// with a child; MIXED case, so letters must be typed as the answers have them.
void write_small_course(const std::string& dir);
