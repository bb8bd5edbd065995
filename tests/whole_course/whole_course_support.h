// Running the program over a course in a scratch folder, the visits the runs make, and the
// small course of these tests.
#pragma once

#include "play/course_walker.h"
#include "play/program_run.h"

#include <string>
#include <utility>
#include <vector>

// A scratch folder below PARLASO_TEST_TMP for runs of the built program over the course.
RunFolder run_folder(const std::string& name, const std::string& course_dir);

// Every scene all right, except: the last scene of a module beyond HOUSE gets an item wrong
// twice; one is left with Esc and one with Tab before it is played all right; one has an item
// wrong at the first try and is played again.
std::vector<WalkVisit> varied_visits(const WalkCourse& course, const std::vector<WalkVisit>& scenes);

// For the returning player: a scene that the first run completed, with an item wrong twice,
// and the scene that the first run left incomplete, all right.
std::vector<WalkVisit> returning_visits(const WalkCourse& course, const std::vector<WalkVisit>& scenes,
                                        const std::vector<WalkVisit>& first_run);

// A small course unlike the bundled one: the world map leads to a section map (node 34) with
// animation links, to the family sequence (node 2) and to CITY, whose root is a picture scene
// with a child; MIXED case, so letters must be typed as the answers have them.
void write_small_course(const std::string& dir);
