// A headless machine that is the program's machine for as long as it lives. When it goes,
// the program's state goes with it (modules and fonts are freed on its heap first), so the
// next test starts as the program does.
#pragma once

#include "frame/program_state.h"
#include "platform/headless_machine.h"
#include "program/reset_state.h"

#include <memory>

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

// Ends the machine the test holds, and the program's state with it, before a new one takes
// over: the other order would free the old heap's blocks on the new machine.
inline ScopedMachine& replace_machine(std::unique_ptr<ScopedMachine>& machine,
                                      HeadlessOptions options = {}) {
    machine.reset();
    machine = std::make_unique<ScopedMachine>(std::move(options));
    return *machine;
}

// No machine while it lives, as before `main` creates one; the machine before comes back.
class NoMachine {
public:
    NoMachine() : saved_(pc) { pc = nullptr; }
    ~NoMachine() { pc = saved_; }
    NoMachine(const NoMachine&) = delete;
    NoMachine& operator=(const NoMachine&) = delete;

private:
    Machine* saved_;
};
