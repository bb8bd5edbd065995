// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/resource_files.h"

#include "frame/frame_state.h"
#include "frame/program_state.h"
#include "platform/dos_files.h"

#include <cstring>

namespace {
// The name inside dir as it exists there (in any letter case), or as given when it does not.
std::string path_in(const std::string& dir, const char* name) {
    std::string found = find_file_nocase(dir, name);
    return found.empty() ? join_path(dir, name) : found;
}

bool is_text_read_mode(const char* mode) {
    return mode[0] == 'r' && !std::strchr(mode, 'b') && !std::strchr(mode, '+');
}

// A stream holding the file's DOS text in memory (no carriage returns, nothing from a Ctrl-Z
// on), so that reading text needs no writable temporary folder.
FILE* open_dos_text(const std::string& path) {
    FILE* raw = std::fopen(path.c_str(), "rb");
    if (!raw) return nullptr;
    std::string text;
    int c;
    while ((c = dos_text_getc(raw)) != EOF) text.push_back(static_cast<char>(c));
    bool failed = std::ferror(raw) != 0;
    std::fclose(raw);
    if (failed) return nullptr;
    // The stream owns its buffer (one byte more, so that an empty text has one) and frees it
    // when it is closed.
    FILE* stream = fmemopen(nullptr, text.size() + 1, "w+");
    if (!stream) return nullptr;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        std::fclose(stream);
        return nullptr;
    }
    std::rewind(stream);
    return stream;
}
}  // namespace

void scan_resource_directory() {
    frame_state.resource_names.clear();
    if (program_settings.resource_path.empty()) return;
    if (program_settings.resource_path.back() != '/') program_settings.resource_path += '/';
    for (std::string& name : list_regular_files(program_settings.resource_path)) {
        if (frame_state.resource_names.size() >= RESOURCE_NAME_SLOTS) break;
        frame_state.resource_names.push_back(std::move(name));
    }
}

bool is_resource_file(const char* name) {
    for (auto it = frame_state.resource_names.rbegin(); it != frame_state.resource_names.rend();
         ++it)
        if (names_equal_nocase(*it, name)) return true;
    // A full table may have missed the file: ask the folder itself.
    if (frame_state.resource_names.size() == RESOURCE_NAME_SLOTS)
        return !find_file_nocase(program_settings.resource_path, name).empty();
    return false;
}

bool is_safe_file_stem(const char* name) {
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

namespace {
std::string resource_folder_of(const char* name) {
    return is_resource_file(name) ? program_settings.resource_path : std::string();
}

// The regular file of that name as it exists, "" when there is none: the lookup has already
// asked the file system, so opening for reading needs no second look.
std::string existing_file_path(const char* name) {
    return find_file_nocase(resource_folder_of(name), name);
}
}  // namespace

std::string resource_file_path(const char* name) {
    return path_in(resource_folder_of(name), name);
}

FILE* open_resource_file(const char* name, int mode) {
    if (!is_safe_file_stem(name)) return nullptr;
    std::string path = existing_file_path(name);
    if (path.empty()) return nullptr;
    return std::fopen(path.c_str(), mode == 1 ? "r+b" : "rb");
}

std::string resource_creation_path(const char* name) {
    return path_in(program_settings.resource_path, name);
}

FILE* fopen_resource_file(const char* name, const char* mode) {
    if (!is_safe_file_stem(name)) return nullptr;
    std::string path = mode[0] == 'r' ? existing_file_path(name) : resource_file_path(name);
    if (path.empty()) return nullptr;
    if (is_text_read_mode(mode)) return open_dos_text(path);
    return std::fopen(path.c_str(), mode);
}

int dos_text_getc(FILE* stream) {
    int c;
    do c = std::fgetc(stream);
    while (c == '\r');
    if (c == DOS_END_OF_FILE) {
        // Left in the stream, so that every later read meets it again.
        std::ungetc(c, stream);
        return EOF;
    }
    return c;
}

char* dos_text_fgets(char* buffer, int size, FILE* stream) {
    if (size <= 0) return nullptr;
    int length = 0;
    while (length < size - 1) {
        int c = dos_text_getc(stream);
        if (c == EOF) break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (length == 0 && size > 1) return nullptr;
    buffer[length] = '\0';
    return buffer;
}
