// SPDX-License-Identifier: GPL-3.0-or-later
// A 128-bit hash of bytes, the key of the build caches: the course tool keeps what it made from
// a scene's pictures under the hash of those pictures, and the painter keeps its pictures under
// the hash of what it was asked to paint. Not for secrets, only to notice change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class ContentHash {
public:
    // Eight bytes at a time: the caches hash every frame of every animation on each build.
    ContentHash& add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        uint64_t tail = 0;
        if (size > i) std::memcpy(&tail, p + i, size - i);
        mix(tail ^ (uint64_t(size - i) << 56));
        return *this;
    }
    // A text with its length, so that two texts in a row are told apart from one.
    ContentHash& add(const std::string& text) {
        uint64_t n = text.size();
        add(&n, sizeof n);
        return add(text.data(), text.size());
    }
    // The bytes of a file (and whether it could be read), read in blocks. Only a regular file
    // is read: a pipe or a device named as a source must not hold the build up.
    ContentHash& add_file(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        add(regular ? "file" : "none");
        static thread_local std::vector<unsigned char> block(1 << 16);
        for (ssize_t n; regular && (n = read(fd, block.data(), block.size())) > 0;)
            add(block.data(), size_t(n));
        if (fd >= 0) close(fd);
        return *this;
    }
    std::string hex() const {
        char out[33];
        std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a_),
                      static_cast<unsigned long long>(b_));
        return out;
    }

private:
    void mix(uint64_t w) {
        a_ = (a_ ^ w) * 0x100000001B3ull;
        a_ ^= a_ >> 29;
        b_ = ((b_ ^ w) * 0x9E3779B97F4A7C15ull);
        b_ = (b_ << 31) | (b_ >> 33);
    }
    uint64_t a_ = 0xCBF29CE484222325ull;
    uint64_t b_ = 0x84222325CBF29CE4ull;
};

// The running program's own file: a version that changes whenever the program is rebuilt.
inline std::string own_program_hash() {
    return ContentHash().add_file("/proc/self/exe").hex();
}
