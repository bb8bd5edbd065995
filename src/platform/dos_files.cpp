#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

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
bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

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
