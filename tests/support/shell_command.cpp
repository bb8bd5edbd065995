// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/shell_command.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

ShellRun run_shell(const std::string& command) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Appending by length keeps NUL bytes in the output.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    // Called after the pipe is read to its end; it waits for the shell and gives a raw wait
    // status, which still has to be decoded.
    int raw = pclose(pipe);
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

bool tool_available(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
