// SPDX-License-Identifier: GPL-3.0-or-later
// Files served from a folder (the browser build, the course): a request's path is taken only
// when every part of it is a plain name, and the file it names must be a regular file inside
// the folder, reached without leaving it through a link.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct StaticFile {
    std::string path;  // on the disk
    std::string content_type;
};

// `url_path` is what follows the folder's prefix in the address, already percent-decoded.
// `allowed` may refuse a name (the course's player files are never served).
std::optional<StaticFile>
find_static_file(const std::string& folder, const std::string& url_path,
                 const std::function<bool(const std::string&)>& allowed = nullptr);
std::string content_type_of(const std::string& name);

// The copy of a file that the browser build writes beside it compressed (NAME.br, NAME.gz)
// that a request's Accept-Encoding allows, brotli first; nullopt when none is there or none
// is accepted. `has_copies` tells whether the file has any, so that the answer can say that it
// depends on Accept-Encoding.
struct CompressedCopy {
    std::string path;      // on the disk
    std::string encoding;  // for Content-Encoding: "br", "gzip"
};
std::optional<CompressedCopy>
find_compressed_copy(const StaticFile& file, const std::string& accept_encoding, bool& has_copies);
// The whole file; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& bytes);
