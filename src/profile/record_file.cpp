#include "profile/record_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int WAITER_PAUSE_MS = 10;

int open_flags(RecordFile::Mode mode) {
    // No links followed; a FIFO or a device must not block the open before it is refused.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= mode == RecordFile::Mode::read ? O_RDONLY : O_RDWR;
    return flags;
}

// For pauses under a second, since the whole time goes into the nanoseconds field. An interrupted
// nanosleep leaves the remaining time in pause, so the loop sleeps only the rest.
void sleep_ms(int ms) {
    timespec pause{0, ms * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// A name made or removed in a folder is on the disk only once the folder is.
bool sync_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;  // a file system without it
    ::close(fd);
    return synced;
}

bool write_all(int fd, long offset, const uint8_t* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, bytes + done, count - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// What the waiting thread and the program share: the thread may outlive a program that has
// stopped waiting, and then lets the lock go as soon as it gets it. Whichever of the two
// leaves the waiting state first decides, so that a lock that came just as the program gave up
// is either the program's or let go, never both.
constexpr int LOCK_WAITING = -1;
constexpr int LOCK_ABANDONED = -2;

struct LockWait {
    int fd;
    int kind;
    std::atomic<int> outcome{LOCK_WAITING};  // else LOCK_ABANDONED, 0 or the error number
};

void take_lock_blocking(std::shared_ptr<LockWait> wait) {
    int result;
    while ((result = flock(wait->fd, wait->kind)) != 0 && errno == EINTR) {}
    int expected = LOCK_WAITING;
    const bool told = wait->outcome.compare_exchange_strong(expected, result == 0 ? 0 : errno);
    if (!told && result == 0) flock(wait->fd, LOCK_UN);
    ::close(wait->fd);
}

}  // namespace

RecordFile::RecordFile(const std::string& path, Mode mode) : for_writing_(mode != Mode::read) {
    fd_ = ::open(path.c_str(), open_flags(mode), 0666);
    if (fd_ < 0 && errno == ENOENT && mode == Mode::create) {
        open_made(path, open_flags(mode));
        return;
    }
    if (fd_ < 0) {
        missing_ = errno == ENOENT;
        note_open_error();
        return;
    }
    refuse_unless_plain();
}

void RecordFile::note_open_error() {
    refused_ = errno == ELOOP;
    error_ = refused_ ? "it is a link, not the file itself" : std::strerror(errno);
}

// A new file, and its name on the disk; another program may make it first.
bool RecordFile::open_made(const std::string& path, int flags) {
    fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    const bool made = fd_ >= 0;
    if (!made && errno == EEXIST) fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        note_open_error();
        return false;
    }
    if (made) sync_folder_of(path);
    return refuse_unless_plain();
}

bool RecordFile::refuse_unless_plain() {
    struct stat st;
    const bool regular = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || st.st_nlink > 1) {
        refused_ = true;
        error_ = regular ? "it has another name too (a hard link)" : "it is not a regular file";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    const int status = fcntl(fd_, F_GETFL);
    if (status != -1) fcntl(fd_, F_SETFL, status & ~O_NONBLOCK);
    return true;
}

RecordFile::~RecordFile() {
    if (fd_ < 0) return;
    if (locked_) flock(fd_, LOCK_UN);
    ::close(fd_);
}

// The lock is waited for in a thread of its own, in the kernel's queue, so that the program
// keeps its window alive and takes its turn instead of polling for it.
bool RecordFile::lock(const Waiter& waiter, int wait_ms) {
    const int kind = for_writing_ ? LOCK_EX : LOCK_SH;
    int taken;
    while ((taken = flock(fd_, kind | LOCK_NB)) != 0 && errno == EINTR) {}
    if (taken == 0) return locked_ = true;
    if (errno != EWOULDBLOCK)
        return true;  // a file system without locks: go on as one program alone would
    auto wait = std::make_shared<LockWait>();
    wait->kind = kind;
    wait->fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);  // the same open file, so the same lock
    if (wait->fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    try {
        std::thread(take_lock_blocking, wait).detach();
    } catch (const std::system_error&) {
        ::close(wait->fd);
        error_ = "no thread could wait for its lock";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (wait->outcome == LOCK_WAITING && std::chrono::steady_clock::now() < deadline) {
        waiter();
        sleep_ms(WAITER_PAUSE_MS);
    }
    int outcome = LOCK_WAITING;
    if (wait->outcome.compare_exchange_strong(outcome, LOCK_ABANDONED)) {
        error_ = "another program keeps it locked";
        return false;
    }
    if (outcome == 0) return locked_ = true;
    error_ = std::strerror(outcome);
    return false;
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
    if (!write_all(fd_, offset, bytes, count, error_)) return false;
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

namespace side_file {

namespace {

bool write_and_close(int fd, const std::string& path, const uint8_t* bytes, size_t count,
                     std::string& error) {
    const bool written = write_all(fd, 0, bytes, count, error);
    ::close(fd);
    if (written && !sync_folder_of(path)) error = "its folder could not be synced";
    return written;
}

}  // namespace

bool write_whole(const std::string& path, const uint8_t* bytes, size_t count, std::string& error) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    return write_and_close(fd, path, bytes, count, error);
}

bool read_whole(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool read_ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.assign(read_ok ? std::min<size_t>(static_cast<size_t>(st.st_size), limit) : 0, 0);
    size_t done = 0;
    while (read_ok && done < bytes.size()) {
        const ssize_t n =
            pread(fd, bytes.data() + done, bytes.size() - done, static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        read_ok = n > 0;
        if (read_ok) done += static_cast<size_t>(n);
    }
    ::close(fd);
    return read_ok;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool remove(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0 && sync_folder_of(path);
}

bool write_new(const std::string& path, const uint8_t* bytes, size_t count, std::string& made,
               std::string& error) {
    for (int copy = 0; copy < 1000; ++copy) {
        made = copy == 0 ? path : path + "." + std::to_string(copy);
        const int fd =
            ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return write_and_close(fd, made, bytes, count, error);
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    error = "there are too many copies already";
    return false;
}

}  // namespace side_file
