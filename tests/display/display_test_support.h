// SPDX-License-Identifier: GPL-3.0-or-later
// A headless machine for the display tests; the display's state goes with it after each test.
#pragma once

#include "display/display_state.h"
#include "display/kit.h"
#include "display/palette.h"
#include "platform/headless_machine.h"
#include "support/scoped_machine.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessOptions options;
        options.script = parse_script("wait 100000000\n");  // never runs out during a test
        options.has_script = true;
        machine = std::make_unique<ScopedMachine>(options);
    }
    void TearDown() override { machine.reset(); }

    // A fresh folder below the tests' scratch folder, named after the running test.
    std::filesystem::path scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        return fresh_folder("display/" + name);
    }

    uint8_t screen_at(int column, int row) const { return machine->video[row * 320 + column]; }

    std::unique_ptr<ScopedMachine> machine;
};
