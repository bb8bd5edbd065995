// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/installation.h"

#include <cstdlib>
#include <filesystem>

// Asks the system where the program and the player's files belong: one folder comes from the /proc
// link, the other from the environment, and neither is created here.
std::string program_folder() {
    std::error_code error;
    // With the error code passed, a failed read gives "" instead of throwing.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : self.parent_path().string();
}

std::string user_data_folder(std::string& why) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // An empty value has '\0' first, so it falls through to HOME as an unset one does.
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/parlaso";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        why = "neither XDG_DATA_HOME nor HOME is set: there is no place for the player files";
        return "";
    }
    return std::string(home) + "/.local/share/parlaso";
}
