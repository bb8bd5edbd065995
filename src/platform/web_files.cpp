// SPDX-License-Identifier: GPL-3.0-or-later
// The page's files as the program opens them. Locks on the player folder's files, across the
// browser's tabs: each tab keeps its own copy of the folder in memory, so a lock taken by the
// program becomes a lock of the page (one per file, shared by every tab of the site) and, once
// it is held, the file is read again from the browser's storage: the program then searches and
// merges what another tab saved, as two programs sharing a folder do. The page releases the
// lock once the file is stored again.
#include <emscripten.h>

#include <cstdio>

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

// The page fetches most of the course once the program runs (its pictures, animations and
// maps): a file that has not arrived when the program opens it first is waited for here, while
// the page shows how much of it has come. A file that cannot be fetched stops the program
// where it is, and the page says so.
// clang-format off
EM_JS(int, web_file_pending, (const char* path), {
    return Module.parlaso.filePending(UTF8ToString(path)) ? 1 : 0;
});
EM_JS(void, web_await_file, (const char* path), {
    return Asyncify.handleSleep(function(wakeUp) {
        Module.parlaso.awaitFile(UTF8ToString(path), wakeUp);
    });
});
// clang-format on

extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    if (path && web_file_pending(path)) web_await_file(path);
    return __real_fopen(path, mode);
}
