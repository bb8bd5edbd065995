// SPDX-License-Identifier: GPL-3.0-or-later
// The window's icon: the program's icon at 64 x 64, carried inside the window module so that
// the window shows it wherever the program is installed.
#pragma once

struct SDL_Surface;

// A new surface, or null when the icon cannot be decoded (the window then has none).
SDL_Surface* make_window_icon();
