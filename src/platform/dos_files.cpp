#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool names_equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {
std::string size_in_words(size_t bytes) {
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a pipe";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

// The rest of an open file, at most max_bytes; one byte more means the file is too large.
bool read_bounded(int fd, size_t max_bytes, std::string& out, std::string& why) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (out.size() + size_t(got) > max_bytes) {
            why = "it is larger than " + size_in_words(max_bytes);
            return false;
        }
        out.append(buffer, size_t(got));
    }
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool read_regular_file(const std::string& path, size_t max_bytes, std::string& out,
                       std::string& why) {
    out.clear();
    // Opened without waiting, so that a pipe with no writer cannot hold the reader up.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = kind_of(st.st_mode);
    else if (size_t(st.st_size) > max_bytes)
        why = "it is larger than " + size_in_words(max_bytes);
    else
        ok = read_bounded(fd, max_bytes, out, why);
    close(fd);
    if (!ok) out.clear();
    return ok;
}

std::vector<std::string> list_regular_files(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        // The directory tells the type of most entries; only links and file systems that
        // do not say are asked one by one.
        bool regular = e->d_type == DT_REG || ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) &&
                                               is_regular_file(join_path(dir, name)));
        if (regular) names.push_back(name);
    }
    closedir(d);
    // Directories list their entries in no fixed order; sorted, every run sees the same.
    std::sort(names.begin(), names.end());
    return names;
}

std::string find_file_nocase(const std::string& dir, const std::string& name) {
    if (name.empty()) return "";
    std::string exact = join_path(dir, name);
    if (is_regular_file(exact)) return exact;
    for (const std::string& entry : list_regular_files(dir))
        if (names_equal_nocase(entry, name)) return join_path(dir, entry);
    return "";
}
