// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_folder.h"

#include "course_io.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

// Keeps a course build from replacing or removing files that no build made, by means of a manifest
// in the output folder. open_output_folder has to come first: it fills an OutputFolder from the
// last build's manifest, and may_replace and remove_stale_files compare that list with the names
// of the present build. Writing the new manifest changes the file on disk but not the list in
// memory, so stale files can still be found afterwards.
const char* const build_manifest_name = "parlaso-course.manifest";

namespace {

// Each line starts with #, which read_manifest skips, so the heading is not taken for file names.
const char* const manifest_heading =
    "# The files that parlaso-course build wrote into this folder, one a line. The next build\n"
    "# removes those of them it no longer makes, and nothing else.\n";

// Only plain names of this folder count: a manifest naming "../x" or "a/b" removes nothing.
bool is_plain_name(const std::string& name) {
    // The manifest's own name is refused too, so a manifest that lists itself does not get itself
    // removed as stale.
    return !name.empty() && name != "." && name != ".." && name != build_manifest_name &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A folder without a manifest is no failure: the result is true and has_manifest stays false.
bool read_manifest(OutputFolder& folder, std::string& why) {
    std::string path = join_path(folder.dir, build_manifest_name), text, reason;
    std::error_code ec;
    // symlink_status does not follow links, so a link to nowhere under this name still counts as a
    // manifest and goes on to the read.
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    if (!read_text_file(path, text, reason)) {
        why = "cannot read " + path + ": " + reason;
        return false;
    }
    // Set before the names are read, so even a manifest that lists nothing marks the folder as a
    // build's own.
    folder.has_manifest = true;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind('#', 0) != 0 && is_plain_name(line)) folder.made_before.insert(line);
    return true;
}

// Something other than the manifest is in dir.
bool holds_other_files(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename() != build_manifest_name) return true;
    return false;
}

}  // namespace

bool open_output_folder(const std::string& dir, bool force, OutputFolder& folder,
                        std::string& why) {
    folder = OutputFolder{dir, false, {}};
    std::error_code ec;
    fs::file_status status = fs::status(dir, ec);
    // A missing folder is accepted but not created here.
    if (!fs::exists(status)) return true;
    if (!fs::is_directory(status)) {
        why = dir + " is not a folder";
        return false;
    }
    if (!read_manifest(folder, why)) return false;
    if (folder.has_manifest || force || !holds_other_files(dir)) return true;
    why = dir + " holds files that no course build made (it has no " + build_manifest_name +
          "); build into a new or empty folder, or give --force to write the course among them "
          "(a build never removes a file it did not make)";
    return false;
}

bool may_replace(const OutputFolder& folder, const std::set<std::string>& writing, bool force,
                 std::string& why) {
    if (!folder.has_manifest || force) return true;
    for (const std::string& name : writing) {
        std::error_code ec;
        // A name passes when a build made it or nothing is there yet; a link to nowhere counts as
        // something there.
        if (folder.made_before.count(name) ||
            !fs::exists(fs::symlink_status(join_path(folder.dir, name), ec)))
            continue;
        why = join_path(folder.dir, name) +
              " was not made by a course build and the build would replace it; move it away, "
              "or give --force to replace it";
        return false;
    }
    return true;
}

bool write_build_manifest(const OutputFolder& folder, const std::set<std::string>& names) {
    std::string text = manifest_heading;
    for (const std::string& name : names) text += name + "\n";
    std::string path = join_path(folder.dir, build_manifest_name);
    // The list is written beside the old manifest and renamed over it, so a write that fails
    // leaves the old list in place.
    std::string part = path + ".part";
    std::error_code ec;
    if (!write_file(part, Bytes(text.begin(), text.end()))) return false;
    fs::rename(part, path, ec);
    if (!ec) return true;
    fs::remove(part, ec);
    return false;
}

int remove_stale_files(const OutputFolder& folder, const std::set<std::string>& writing) {
    int removed = 0;
    for (const std::string& name : folder.made_before) {
        if (writing.count(name)) continue;
        fs::path path = join_path(folder.dir, name);
        std::error_code ec;
        // A listed name that has become a folder or a link is left alone, and a file already gone
        // is not counted.
        if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::remove(path, ec)) ++removed;
    }
    return removed;
}
