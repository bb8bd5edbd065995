// Puts the whole program back as it is before start-up.
#pragma once

// Puts the state of every subsystem back as it is before start-up, for code that runs the
// program's parts more than once in one process (the tests, the fuzzers, the report). The heap
// they were read on must still be in use (the machine's, or a HeapInUse): modules and fonts
// are freed there.
void reset_program_state();
