// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl_machine.h"
#include "platform/window_module.h"

// The window module's one entry, looked up by name (WINDOW_MODULE_ENTRY).
extern "C" __attribute__((visibility("default"))) Machine*
parlaso_open_window_machine(const SdlOptions& options) {
    return new SdlMachine(options);
}

// The loader and the module must agree on the entry's type.
[[maybe_unused]] static constexpr OpenWindowMachine entry_matches = parlaso_open_window_machine;
