/*
 * Opens one regular file, locks it and moves exact byte ranges to and from it, leaving the reason
 * for a failure in error_. The constructor settles whether there is a usable descriptor, so
 * callers check is_open, then take the lock, then search and write under it; the destructor gives
 * both back. Every read and write names its own offset, so no file position carries over between
 * calls.
 */
#include "profile/record_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How long another program may hold the lock: far longer than one search and write takes.
constexpr int LOCK_WAIT_MS = 10000;
constexpr int LOCK_RETRY_MS = 5;

int open_flags(RecordFile::Mode mode) {
    // No links followed; a FIFO or a device must not block the open before it is refused.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= mode == RecordFile::Mode::read ? O_RDONLY : O_RDWR;
    if (mode == RecordFile::Mode::create) flags |= O_CREAT;
    return flags;
}

// For pauses under a second, since the whole time goes into the nanoseconds field. An interrupted
// nanosleep leaves the remaining time in pause, so the loop sleeps only the rest.
void sleep_ms(int ms) {
    timespec pause{0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace

RecordFile::RecordFile(const std::string& path, Mode mode) : for_writing_(mode != Mode::read) {
    fd_ = ::open(path.c_str(), open_flags(mode), 0666);
    if (fd_ < 0) {
        // With O_CREAT a missing file is made, so ENOENT then means that a folder of the path is
        // absent, which is an error and not a missing file.
        missing_ = errno == ENOENT && mode != Mode::create;
        if (errno == ELOOP)
            error_ = "it is a link, not the file itself";
        else
            error_ = std::strerror(errno);
        return;
    }
    // Asks the open descriptor, not the path, so the answer is about the very file that later
    // calls use.
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "it is not a regular file";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    const int status = fcntl(fd_, F_GETFL);
    if (status != -1) fcntl(fd_, F_SETFL, status & ~O_NONBLOCK);
}

RecordFile::~RecordFile() {
    if (fd_ < 0) return;
    if (locked_) flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool RecordFile::lock() {
    const int kind = for_writing_ ? LOCK_EX : LOCK_SH;
    // Counts only the time slept: 2000 pauses of 5 ms, then one last try before giving up.
    for (int waited = 0;; waited += LOCK_RETRY_MS) {
        if (flock(fd_, kind | LOCK_NB) == 0) {
            locked_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;  // a file system without locks: go on as one program alone would
        if (waited >= LOCK_WAIT_MS) {
            error_ = "another program keeps it locked";
            return false;
        }
        sleep_ms(LOCK_RETRY_MS);
    }
}

long RecordFile::length() {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        error_ = std::strerror(errno);
        return -1;
    }
    return static_cast<long>(st.st_size);
}

bool RecordFile::read_at(long offset, uint8_t* bytes, size_t count) {
    size_t done = 0;
    // pread may return less than asked: if 60 of 100 bytes arrive, the next turn asks for 40 at
    // offset + 60.
    while (done < count) {
        const ssize_t n = pread(fd_, bytes + done, count - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            error_ = "it ended early";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RecordFile::write_at(long offset, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd_, bytes + done, count - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too, since retrying it could loop forever.
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd_) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    // A mismatch is reported like a failed write, so put_record then restores the old bytes or
    // cuts the append off.
    std::vector<uint8_t> back(count);
    if (!read_at(offset, back.data(), count)) return false;
    if (std::memcmp(back.data(), bytes, count) != 0) {
        error_ = "what was written does not read back the same";
        return false;
    }
    return true;
}

bool RecordFile::cut_to(long length) {
    if (ftruncate(fd_, length) != 0 || fsync(fd_) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}
