// SPDX-License-Identifier: GPL-3.0-or-later
// Locks on the player folder's files, across the browser's tabs. Each tab keeps its own copy
// of the folder in memory, so a lock taken by the program becomes a lock of the page (one per
// file, shared by every tab of the site) and, once it is held, the file is read again from
// the browser's storage: the program then searches and merges what another tab saved, as two
// programs sharing a folder do. The page releases the lock once the file is stored again.
#include <emscripten.h>

// clang-format off
EM_JS(int, web_lock_file, (int fd, int operation), {
    return Asyncify.handleSleep(function(wakeUp) {
        Module.parlaso.lockFile(fd, operation, wakeUp);
    });
});
// clang-format on

// The build wraps the C library's flock (which only pretends) with this one.
extern "C" int __wrap_flock(int fd, int operation) {
    return web_lock_file(fd, operation);
}
