/*
 * Holds the one settings value; a reset empties it, letting PL.CFG choose again.
 */
#include "frame/program_state.h"

ProgramSettings program_settings;

void reset_settings() {
    program_settings = ProgramSettings{};
}
