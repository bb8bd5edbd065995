// A headless machine that is the program's machine for as long as it lives. When it goes,
// the program's state goes with it (modules and fonts are freed on its heap first), so the
// next test starts as the program does.
#pragma once

#include "frame/program_state.h"
#include "platform/headless_machine.h"

class ScopedMachine : public HeadlessMachine {
public:
    explicit ScopedMachine(HeadlessOptions options = {}) : HeadlessMachine(std::move(options)) {
        pc = this;
    }
    ~ScopedMachine() override {
        reset_program_state();
        pc = nullptr;
    }
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;
};
