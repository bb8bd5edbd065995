// SPDX-License-Identifier: GPL-3.0-or-later
// Shell commands run by the tests: the independent tools (ffmpeg, ImageMagick, iconv), the
// course tool and the program itself.
#pragma once

#include <string>

struct ShellRun {
    int status = -1;  // the exit status; -1 when the command did not start or did not exit
    std::string out;  // its standard output, byte for byte
};

ShellRun run_shell(const std::string& command);
// Whether the shell finds the named program.
bool tool_available(const std::string& name);
