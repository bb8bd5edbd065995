// SPDX-License-Identifier: GPL-3.0-or-later
// The window machine is a module of its own, loaded only when a window is wanted: a run
// without one (headless, scripted, the tools) then never loads SDL and the dozens of
// libraries under it. The module and the program that loads it share these names.
#pragma once

#include "platform/machine.h"
#include "platform/sdl_machine.h"

// The module's file, beside the program in the build tree, and the function it offers.
inline constexpr const char* WINDOW_MODULE_FILE = "parlaso-window.so";
inline constexpr const char* WINDOW_MODULE_ENTRY = "parlaso_open_window_machine";

// Makes the SDL machine; the caller owns it.
using OpenWindowMachine = Machine* (*)(const SdlOptions& options);
