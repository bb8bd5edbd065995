// SPDX-License-Identifier: GPL-3.0-or-later
#include "static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool plain_part(const std::string& part) {
    if (part.empty() || part[0] == '.') return false;  // no "..", no hidden files
    for (unsigned char c : part)
        if (c < 0x20 || c == '\\' || c == ':' || c == 0x7f) return false;
    return true;
}

// Compares whole path components, not characters: /srv/web and /srv/website/a part at web against
// website, so that file is outside. The folder itself is refused too, since nothing is left after
// the match. Both paths must already be canonical.
bool inside(const fs::path& folder, const fs::path& file) {
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end() && rest != file.end();
}

}  // namespace

std::string content_type_of(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    // Lower-casing first lets MAP.PNG match ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".json") return "application/json";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".txt" || ext == ".md") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::optional<StaticFile> find_static_file(const std::string& folder, const std::string& url_path,
                                           const std::function<bool(const std::string&)>& allowed) {
    if (url_path.find('\0') != std::string::npos) return std::nullopt;
    fs::path relative;
    std::string last;
    for (size_t at = 0; at <= url_path.size();) {
        size_t end = url_path.find('/', at);
        if (end == std::string::npos) end = url_path.size();
        const std::string part = url_path.substr(at, end - at);
        at = end + 1;
        // An empty part is let through only at the very end, so "a/" is read as "a", while "a//b"
        // and "/a" are refused by plain_part. An empty path stops here with last still empty and
        // is refused below.
        if (part.empty() && end == url_path.size()) break;
        if (!plain_part(part)) return std::nullopt;
        relative /= part;
        last = part;
    }
    if (last.empty() || (allowed && !allowed(last))) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return std::nullopt;
    // canonical follows links and fails when the file does not exist, so inside must judge its
    // result and not root / relative.
    const fs::path file = fs::canonical(root / relative, error);
    if (error || !inside(root, file)) return std::nullopt;
    struct stat info;
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return StaticFile{file.string(), content_type_of(last)};
}

namespace {
std::string trimmed_lower(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // A text of blanks only has no first character to keep, and substr would throw on npos.
    if (begin == std::string::npos) return "";
    std::string out = text.substr(begin, end - begin + 1);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The q of one entry's parameters (";q=0.5"): 1 when it has none, 0 when it cannot be read.
double quality_of(const std::string& parameters) {
    const size_t q = parameters.find("q=");
    if (q == std::string::npos) return 1;
    try {
        return std::stod(parameters.substr(q + 2));
    } catch (...) {
        return 0;
    }
}

// Whether an Accept-Encoding header accepts the encoding (by its name or "*", with a q above 0).
bool accepts_encoding(const std::string& accept_encoding, const std::string& encoding) {
    // -1 means not listed, which is different from a q of 0. With "gzip;q=0, *", gzip is refused
    // because named is 0, while br is accepted because named stays -1 and any is 1.
    double named = -1, any = -1;
    for (size_t at = 0; at <= accept_encoding.size();) {
        size_t end = accept_encoding.find(',', at);
        if (end == std::string::npos) end = accept_encoding.size();
        const std::string entry = accept_encoding.substr(at, end - at);
        at = end + 1;
        const size_t semicolon = entry.find(';');
        const std::string name = trimmed_lower(entry.substr(0, semicolon));
        const double q =
            semicolon == std::string::npos ? 1 : quality_of(trimmed_lower(entry.substr(semicolon)));
        if (name == encoding) named = q;
        if (name == "*") any = q;
    }
    return named >= 0 ? named > 0 : any > 0;
}
}  // namespace

std::optional<CompressedCopy>
find_compressed_copy(const StaticFile& file, const std::string& accept_encoding, bool& has_copies) {
    has_copies = false;
    std::optional<CompressedCopy> chosen;
    for (const auto& [suffix, encoding] : {std::pair<const char*, const char*>{".br", "br"},
                                           std::pair<const char*, const char*>{".gz", "gzip"}}) {
        const std::string copy = file.path + suffix;
        struct stat info;
        // lstat does not follow links, so a link with a copy's name is passed over.
        if (::lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        has_copies = true;
        // The order of the list decides, not the q values: "gzip, br;q=0.5" still gets the .br
        // copy when there is one.
        if (!chosen && accepts_encoding(accept_encoding, encoding))
            chosen = CompressedCopy{copy, encoding};
    }
    return chosen;
}

bool read_whole_file(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    // read gives 0 at the end of the file and -1 on an error; after an error, bytes holds only
    // what was read before it.
    return n == 0;
}
