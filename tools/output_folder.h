// SPDX-License-Identifier: GPL-3.0-or-later
// The folder a course build writes into. The build keeps there a manifest of the files it
// wrote, so that a later build removes only what an earlier build made: every other file of
// the folder (the author's notes, pictures, the players' files) is never touched.
#pragma once

#include <set>
#include <string>

// The manifest's name in the output folder.
extern const char* const build_manifest_name;

struct OutputFolder {
    std::string dir;
    bool has_manifest = false;
    std::set<std::string> made_before;  // what the last build's manifest lists
};

// Looks at dir before a build: a folder without a manifest must be missing or empty, unless
// `force`. False, with the reason in `why`, otherwise.
bool open_output_folder(const std::string& dir, bool force, OutputFolder& folder, std::string& why);

// With a manifest, each file the build would replace (of those in `writing`) must be one that a
// build made, unless `force`. False, with the reason in `why`, otherwise.
bool may_replace(const OutputFolder& folder, const std::set<std::string>& writing, bool force,
                 std::string& why);

// Writes the manifest listing `names` (whole or not at all).
bool write_build_manifest(const OutputFolder& folder, const std::set<std::string>& names);

// Removes the files that the last build made and this one (`writing`) no longer makes.
// Returns how many were removed.
int remove_stale_files(const OutputFolder& folder, const std::set<std::string>& writing);
