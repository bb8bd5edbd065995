// Program-wide settings chosen at start-up from the command line and PL.CFG; alive for the
// whole run.
#pragma once

#include <cstdint>
#include <string>

#include "formats/course_config.h"

// How text of the language is shown.
enum class CaseMode : int16_t {
    unset = 0,  // neither a switch nor PL.CFG has chosen yet
    mixed = 1,  // as written
    upper = 2,  // through the language's upper-case mapping (to_language_upper)
};

struct ProgramSettings {
    // Never unset after load_language_data.
    CaseMode case_mode = CaseMode::unset;
    // Folder of extra or replacement files, or empty. Once scan_resource_directory has run, a
    // non-empty path ends with '/', so a file name can be appended directly.
    std::string resource_path;
    // Stem of the .LNG, .PHR and .USR files: at most LANGUAGE_STEM_MAX characters.
    std::string language_stem;
};
extern ProgramSettings program_settings;

// Puts these settings back as they are before start-up.
void reset_settings();
