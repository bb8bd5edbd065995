// The player file as the operating system sees it: every call that touches the file on disk
// is made here, so that the rest of the profile code only asks for whole records.
//
// A player file is opened without following links and only when it is a regular file, so
// that a link placed in the course folder can never make the program write somewhere else.
// Two programs may share one file (two windows, two pupils on a shared folder): whoever
// searches and writes holds the file's lock meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RecordFile {
public:
    enum class Mode {
        read,     // an existing file, for reading
        rewrite,  // an existing file, for reading and writing
        create,   // made when missing, for reading and writing
    };

    RecordFile(const std::string& path, Mode mode);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Nothing at all stands at the path (not even a dangling link).
    bool missing() const { return missing_; }
    // Why the last step failed, for the player to read.
    const std::string& error() const { return error_; }

    // Takes the lock (shared for reading, exclusive otherwise). Waits a few seconds at most,
    // so that a program that hangs with the lock cannot hang this one.
    bool lock();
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
    bool locked_ = false;
    std::string error_;
};
