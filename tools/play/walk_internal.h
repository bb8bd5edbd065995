// What the walker's parts share: the heap it reads courses on (its own, with no machine, so that
// a test's machine is left alone), and the program's nodes and map labels as it finds them.
#pragma once

#include "content/nodes.h"
#include "platform/dos_heap.h"
#include "play/course_walker.h"
#include "rules/course_rules.h"

#include <string>
#include <vector>

DosHeap& walker_heap();

// The node of that number below node (itself included), or nullptr.
SceneNode* program_node(SceneNode* node, int number);

// A map entry's label as the program lays it out.
struct MapLabel {
    std::string text;
    LabelBox box;
};

std::vector<MapLabel> map_labels(const WalkCourse& c, const std::vector<WalkNavEntry>& entries,
                                 const std::vector<std::string>& titles);
bool boxes_meet(const MapLabel& a, const MapLabel& b);
// The titles each map entry shows.
std::vector<std::string> entry_titles(const WalkCourse& c, const WalkNode& n,
                                      const std::vector<WalkNavEntry>& entries);
