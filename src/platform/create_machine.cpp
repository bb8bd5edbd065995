// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless_machine.h"
#include "platform/installation.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/window_module.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {
// The window's settings are checked on either machine, so that a wrong one is never silent.
SdlOptions window_options() {
    SdlOptions options;
    options.scale =
        static_cast<int>(setting_number("PARLASO_SCALE", 3, 1, 16, "a window scale from 1 to 16"));
    options.fullscreen = setting_flag("PARLASO_FULLSCREEN", false);
    return options;
}

// The module is found from the program's own place (the kernel's link, never the search path
// or the working folder), so that nothing in the environment chooses the code that is loaded:
// beside the program in the build tree; where the installation puts it otherwise.
std::vector<std::string> window_module_places() {
    std::string folder = program_folder();
    if (folder.empty()) return {};
    std::string beside = folder + "/" + WINDOW_MODULE_FILE;
    std::string installed =
        folder + "/" + PARLASO_WINDOW_MODULE_FROM_BIN + "/" + WINDOW_MODULE_FILE;
    return {beside, installed};
}

[[noreturn]] void window_unavailable(const std::string& why) {
    std::fprintf(stderr,
                 "parlas: the window cannot be opened: %s\n"
                 "parlas: PARLASO_VIDEO=headless runs the program without a window\n",
                 why.c_str());
    std::exit(1);
}

// Loaded once and kept to the end: the machine's code lives in it.
OpenWindowMachine load_window_module() {
    std::vector<std::string> places = window_module_places();
    for (const std::string& place : places) {
        if (access(place.c_str(), F_OK) != 0) continue;
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) window_unavailable(dlerror());
        void* entry = dlsym(module, WINDOW_MODULE_ENTRY);
        if (!entry) window_unavailable(place + " has no " + WINDOW_MODULE_ENTRY);
        return reinterpret_cast<OpenWindowMachine>(entry);
    }
    window_unavailable(std::string(WINDOW_MODULE_FILE) + " is not installed" +
                       (places.empty() ? "" : " (looked for " + places.back() + ")"));
}

std::unique_ptr<Machine> create_sdl_machine_from_environment() {
    SdlOptions options = window_options();
    std::unique_ptr<Machine> machine(load_window_module()(options));
    apply_common_environment(*machine);
    return machine;
}
}  // namespace

std::unique_ptr<Machine> create_machine_from_environment() {
    std::string video = setting_text("PARLASO_VIDEO");
    if (video.empty() || video == "sdl") return create_sdl_machine_from_environment();
    if (video != "headless") bad_setting("PARLASO_VIDEO", video, "sdl or headless");
    window_options();
    return create_headless_machine_from_environment();
}
