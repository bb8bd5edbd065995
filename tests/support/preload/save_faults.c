// SPDX-License-Identifier: GPL-3.0-or-later
/* Faults of the disk under the player file, for the tests that run the program: loaded with
 * LD_PRELOAD, it touches only the player file (*.USR) and the files beside it (*.USR.*).
 *
 *   SAVE_FAULTS_TEAR_AT=N    the N-th write to them writes half its bytes, then the program
 *                            is killed (a power cut in the middle of a write)
 *   SAVE_FAULTS_SLOW_SYNC=MS each sync of the player file itself takes MS milliseconds more
 *                            (a slow share or a USB stick)
 *   SAVE_FAULTS_READ_ERRORS=N the first N reads of the player file fail with EIO
 */
/* The C library's checked inline versions would stand in for the functions defined here. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static int setting(const char* name) {
    const char* text = getenv(name);
    return text ? atoi(text) : 0;
}

/* 1: the player file, 2: a file beside it, 0: anything else. */
static int kind_of(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    size_t length = strlen(path);
    if (length > 4 && strcmp(path + length - 4, ".USR") == 0) return 1;
    return strstr(path, ".USR.") != NULL ? 2 : 0;
}

/* The C library's own function of that name (POSIX lets a symbol's address be a function's). */
static void find_next(const char* name, void* function_pointer) {
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(function_pointer, &found, sizeof found);
}

static ssize_t real_pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next) find_next("pwrite64", &next);
    return next(fd, bytes, count, offset);
}

static int writes_seen;

static ssize_t faulty_pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    int tear_at = setting("SAVE_FAULTS_TEAR_AT");
    if (tear_at > 0 && kind_of(fd) != 0 && ++writes_seen == tear_at) {
        real_pwrite(fd, bytes, count / 2, offset);
        kill(getpid(), SIGKILL);
    }
    return real_pwrite(fd, bytes, count, offset);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return faulty_pwrite(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return faulty_pwrite(fd, bytes, count, offset);
}

int fsync(int fd) {
    static int (*next)(int);
    if (!next) find_next("fsync", &next);
    int slow = setting("SAVE_FAULTS_SLOW_SYNC");
    if (slow > 0 && kind_of(fd) == 1) {
        struct timespec pause = {slow / 1000, (slow % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
    }
    return next(fd);
}

static int reads_failed;

static ssize_t faulty_pread(int fd, void* bytes, size_t count, off_t offset) {
    static ssize_t (*next)(int, void*, size_t, off_t);
    if (!next) find_next("pread64", &next);
    if (reads_failed < setting("SAVE_FAULTS_READ_ERRORS") && kind_of(fd) == 1) {
        ++reads_failed;
        errno = EIO;
        return -1;
    }
    return next(fd, bytes, count, offset);
}

ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
    return faulty_pread(fd, bytes, count, offset);
}

ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
    return faulty_pread(fd, bytes, count, offset);
}
