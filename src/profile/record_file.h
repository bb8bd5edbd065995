// SPDX-License-Identifier: GPL-3.0-or-later
// The player file as the operating system sees it: every call that touches the file, or the
// small files kept beside it, is made here, so that the rest of the profile code only asks for
// whole records.
//
// A player file is opened without following links and only when it is a regular file with no
// other name, so that a link placed in the course folder can never make the program write
// somewhere else. Two programs may share one file (two windows, two pupils on a shared folder):
// whoever searches and writes holds the file's lock meanwhile, and the others wait their turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordFile {
public:
    enum class Mode {
        read,     // an existing file, for reading
        rewrite,  // an existing file, for reading and writing
        create,   // made when missing, for reading and writing
    };
    // Called again and again while the lock is awaited, some milliseconds apart.
    using Waiter = std::function<void()>;

    RecordFile(const std::string& path, Mode mode);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Nothing at all stands at the path (not even a dangling link).
    bool missing() const { return missing_; }
    // What stands at the path is a link, a hard-linked file or no regular file: it is never to
    // be written, however often it is tried.
    bool refused() const { return refused_; }
    // Why the last step failed, for the player to read.
    const std::string& error() const { return error_; }

    // Takes the lock (shared for reading, exclusive otherwise) in turn with the other programs
    // that wait for it, calling `waiter` meanwhile; gives up after `wait_ms`.
    bool lock(const Waiter& waiter, int wait_ms);
    // The length in bytes, or -1.
    long length();
    // Exactly `count` bytes at `offset`; false on an error or an early end.
    bool read_at(long offset, uint8_t* bytes, size_t count);
    // All `count` bytes at `offset`, on the disk and read back the same; false otherwise, in
    // which case some of them may have been written.
    bool write_at(long offset, const uint8_t* bytes, size_t count);
    // Cuts the file to `length` bytes, on the disk.
    bool cut_to(long length);

private:
    int fd_ = -1;
    bool for_writing_ = false;
    bool missing_ = false;
    bool refused_ = false;
    bool locked_ = false;
    std::string error_;

    bool open_made(const std::string& path, int flags);
    void note_open_error();
    bool refuse_unless_plain();
};

// The small files beside the player file. Each is a regular file of its own, never reached
// through a link; what is made or removed is on the disk, the folder included, on return.
namespace side_file {
// Makes or replaces the file with exactly these bytes.
bool write_whole(const std::string& path, const uint8_t* bytes, size_t count, std::string& error);
// Up to `limit` bytes of the file; false when there is none (or it cannot be read).
bool read_whole(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);
bool exists(const std::string& path);
bool remove(const std::string& path);
// Makes a new file at `path`, or at `path.1`, `path.2`... when that is taken, never replacing
// one; the name made goes to `made`.
bool write_new(const std::string& path, const uint8_t* bytes, size_t count, std::string& made,
               std::string& error);
}  // namespace side_file
