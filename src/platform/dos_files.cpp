// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#endif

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

namespace {
std::string in_capitals(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The regular, non-hidden files of a folder, in the folder's order; `unsure` gets the links
// (and entries of no told type) that are not regular files now but may become one without the
// folder changing.
std::vector<std::string> list_folder(const std::string& dir, std::vector<std::string>* unsure) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        // The directory tells the type of most entries; only links and file systems that
        // do not say are asked one by one.
        bool asked = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        bool regular = e->d_type == DT_REG || (asked && is_regular_file(join_path(dir, name)));
        if (regular)
            names.push_back(name);
        else if (asked && unsure)
            unsure->push_back(name);
    }
    closedir(d);
    return names;
}

// The first of the folder's names in byte order that equals `name` without regard to case.
std::string first_equal(const std::string& dir, const std::string& name) {
    std::string first;
    for (const std::string& entry : list_folder(dir, nullptr))
        if (names_equal_nocase(entry, name) && (first.empty() || entry < first)) first = entry;
    return first;
}

// Lookups in a folder of many files would list and sort it every time: each folder is listed
// once into a map by the names in capitals, and listed again only once the kernel has said
// that it changed (an entry made, removed or renamed, the folder itself moved) or it is
// another folder under the same name. Where the kernel cannot say, every lookup lists.
class FolderIndexes {
public:
    std::string find(const std::string& dir, const std::string& name) {
        std::lock_guard<std::mutex> hold(lock_);
        Index* index = current_index(dir);
        if (!index) return first_equal(dir, name);
        const std::string capitals = in_capitals(name);
        if (index->unsure.count(capitals)) return first_equal(dir, name);
        auto found = index->first.find(capitals);
        if (found == index->first.end()) return "";
        // A link may have lost its file without the folder changing.
        if (!is_regular_file(join_path(dir, found->second))) return first_equal(dir, name);
        return found->second;
    }

private:
    struct Index {
        int watch = -1;
        dev_t device = 0;
        ino_t inode = 0;
        bool current = false;
        std::unordered_map<std::string, std::string> first;  // by capitals: the first name
        std::unordered_set<std::string> unsure;              // capitals
    };

    Index* current_index(const std::string& dir);
    void take_events();

    std::mutex lock_;
    // The browser build has no change reports and never opens one.
    [[maybe_unused]] int notify_ = -2;  // -2: not opened yet; -1: none
    std::unordered_map<std::string, Index> folders_;
};

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
constexpr uint32_t FOLDER_CHANGES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void FolderIndexes::take_events() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(notify_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Two names of one folder ("" and its path) share its watch.
            for (auto& [dir, index] : folders_) {
                if (index.watch != event->wd && !(event->mask & IN_Q_OVERFLOW)) continue;
                index.current = false;
                if (event->mask & IN_IGNORED) index.watch = -1;
            }
        }
    }
}

FolderIndexes::Index* FolderIndexes::current_index(const std::string& dir) {
    if (notify_ == -2) notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) return nullptr;
    take_events();
    const std::string path = dir.empty() ? "." : dir;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    Index& index = folders_[dir];
    if (index.current && index.device == st.st_dev && index.inode == st.st_ino) return &index;
    // Watched before it is listed, so that a change while it is listed is heard of.
    int watch = inotify_add_watch(notify_, path.c_str(), FOLDER_CHANGES);
    if (watch < 0) return nullptr;
    index.watch = watch;
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.first.clear();
    index.unsure.clear();
    std::vector<std::string> unsure;
    for (const std::string& name : list_folder(dir, &unsure)) {
        auto [entry, added] = index.first.emplace(in_capitals(name), name);
        if (!added && name < entry->second) entry->second = name;
    }
    for (const std::string& name : unsure) index.unsure.insert(in_capitals(name));
    index.current = true;
    return &index;
}
#else
FolderIndexes::Index* FolderIndexes::current_index(const std::string&) {
    return nullptr;
}
void FolderIndexes::take_events() {}
#endif

FolderIndexes folder_indexes;
}  // namespace

std::vector<std::string> list_regular_files(const std::string& dir) {
    std::vector<std::string> names = list_folder(dir, nullptr);
    // Directories list their entries in no fixed order; sorted, every run sees the same.
    std::sort(names.begin(), names.end());
    return names;
}

std::string find_file_nocase(const std::string& dir, const std::string& name) {
    if (name.empty()) return "";
    std::string exact = join_path(dir, name);
    if (is_regular_file(exact)) return exact;
    std::string entry = folder_indexes.find(dir, name);
    return entry.empty() ? "" : join_path(dir, entry);
}
