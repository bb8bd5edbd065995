// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wav_file.h"

#include "support/shell_command.h"

#include <cmath>
#include <fstream>

void write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    auto u32 = [](std::ostream& o, uint32_t v) { o.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [](std::ostream& o, uint16_t v) { o.write(reinterpret_cast<char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36, so three samples give 42.
    u32(o, static_cast<uint32_t>(36 + samples.size() * 2));
    o << "WAVEfmt ";
    u32(o, 16);
    // Format 1 is plain PCM; the next 1 is the number of channels.
    u16(o, 1);
    u16(o, 1);
    u32(o, static_cast<uint32_t>(rate));
    u32(o, static_cast<uint32_t>(rate) * 2);
    u16(o, 2);
    u16(o, 16);
    o << "data";
    u32(o, static_cast<uint32_t>(samples.size() * 2));
    o.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
}

double integrated_loudness_of(const std::string& wav) {
    // ffmpeg logs to stderr, so it is joined to the output that run_shell collects.
    ShellRun run =
        run_shell("ffmpeg -nostats -hide_banner -i " + wav + " -af ebur128 -f null - 2>&1");
    // The summary at the end: "Integrated loudness:", then "I: -23.0 LUFS".
    size_t at = run.out.find("Integrated loudness:");
    if (run.status != 0 || at == std::string::npos) return NAN;
    // Searching on from the heading passes over the "I:" of earlier progress lines; stod then
    // stops before "LUFS".
    at = run.out.find("I:", at);
    return at == std::string::npos ? NAN : std::stod(run.out.substr(at + 2));
}
