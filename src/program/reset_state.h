// Puts the whole program back as it is before start-up.
#pragma once

// Puts the state of every subsystem back as it is before start-up, for code that runs the
// program's parts more than once in one process (the tests, the fuzzers, the report). The
// machine must still be there: modules and fonts are freed on its heap.
void reset_program_state();
