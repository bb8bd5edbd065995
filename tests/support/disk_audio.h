// SPDX-License-Identifier: GPL-3.0-or-later
// What an SDL machine played through SDL's disk audio driver (48000 samples a second, mono)
// while play ran with it as pc: the sound a window's speaker and voice give out.
#pragma once

#include "platform/sdl_machine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

template <typename Play>
std::vector<int16_t> played_through_disk_audio(const std::string& path, Play play) {
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        SdlMachine m;
        MachineInUse in_use(m);
        play(m);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    return samples;
}
