// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the modules: a scene file of node records and a text file in the chosen language
// for each of the ten modules, built into the trees of module_slots.
#pragma once

#include "content/nodes.h"

#include <string>

// Loads modules 0 to 9, ends the program with error 19 when HOUSE cannot be loaded, then
// gathers the world map's labels.
void load_all_modules();
// Which of a module's files was refused, and why.
struct ModuleProblem {
    std::string file;
    std::string problem;
};

// 1 when the module is loaded (also when it already was), 0 when its files are missing or
// break the rules of a scene file (the module is then refused and nothing of it remains, and
// `why`, when given, says which file and what was wrong with it).
int16_t load_module(int16_t module, ModuleSlot& slot, ModuleProblem* why = nullptr);
// Destroys a loaded module's tree and clears `loaded`; nothing for a slot not loaded.
void unload_module(ModuleSlot& slot);
// Unloads every module and forgets the tree, the current node and the progress table, as
// before start-up. The machine whose heap holds the modules must still be there.
void reset_content_state();

// "%s.%-3.3s" of the module name and language_stem: HOUSE.ENG, CITY.DE followed by a blank.
std::string module_text_file_name(int16_t module);
