// SPDX-License-Identifier: GPL-3.0-or-later
// Where an installation keeps what the programs need: the folder of the running program (the
// installed course and the window module lie at fixed places from it) and the user's data
// folder for the player files, by the same rules as the launcher `parlaso`.
#pragma once

#include <string>

// The folder of the running program, from the kernel's own link (never the search path or the
// working folder); "" when it cannot be told.
std::string program_folder();

// $XDG_DATA_HOME/parlaso when XDG_DATA_HOME is an absolute path (a relative one is ignored,
// as the base directory rules ask), else $HOME/.local/share/parlaso; "" with the reason in
// `why` when neither is set.
std::string user_data_folder(std::string& why);
