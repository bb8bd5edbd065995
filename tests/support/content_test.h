// SPDX-License-Identifier: GPL-3.0-or-later
// A headless machine, a scratch course folder used as the resource path and a clean content
// tree for each test.
#pragma once

#include "content/module_loader.h"
#include "content/nodes.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/headless_machine.h"
#include "support/content_fixtures.h"
#include "support/scoped_machine.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ContentTest : public ::testing::Test {
protected:
    // The input script of the machine; tests of scenes give their own.
    virtual std::string script() const { return "wait 100000000\n"; }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        folder = fresh_folder(name).string();
        HeadlessOptions options;
        options.script = parse_script(script());
        options.has_script = true;
        options.shots_dir = folder;
        machine = std::make_unique<ScopedMachine>(options);
        program_settings.resource_path = folder;
        scan_resource_directory();
        program_settings.language_stem = "ENGLISH";
        reset_content_state();
        heap_at_start = pc->heap_used();
    }

    void TearDown() override { machine.reset(); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        scan_resource_directory();
    }
    void write(const std::string& name, const std::string& text) {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void remove(const std::string& name) {
        std::filesystem::remove(folder + "/" + name);
        scan_resource_directory();
    }

    std::unique_ptr<ScopedMachine> machine;
    std::string folder;
    size_t heap_at_start = 0;
};

// HOUSE as the world map needs it: node 1 a world map named WORLD, 34 nodes, node 2 and
// node 34 picture scenes, the rest plain nodes; all stand alone.
inline std::vector<SceneSpec> house_nodes() {
    std::vector<SceneSpec> nodes;
    nodes.push_back({1, "WORLD", 1, 0, 0, {}});
    for (uint16_t n = 2; n <= 34; ++n)
        nodes.push_back(
            {n, "H" + std::to_string(n), uint16_t(n == 2 || n == 34 ? 3 : 6), 1, 0, {}});
    return nodes;
}

template <typename Fn>
int16_t fatal_code_of(Fn&& fn) {
    try {
        fn();
    } catch (const FatalError& error) {
        return error.code;
    }
    return -1;
}
