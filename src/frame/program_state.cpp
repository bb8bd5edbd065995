#include "frame/program_state.h"

CaseMode case_mode = CaseMode::unset;
std::string resource_path;
std::string language_stem;

void reset_settings() {
    case_mode = CaseMode::unset;
    resource_path.clear();
    language_stem.clear();
}
