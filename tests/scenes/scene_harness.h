// Runs scenes of the fixture course in-process on a headless machine driven by a script.
#pragma once

#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/headless_machine.h"
#include "platform/screenshot.h"
#include "profile/player_file.h"
#include "program/display_startup.h"
#include "sound/voice.h"
#include "support/display_pcx.h"
#include "support/fixture_course.h"
#include "support/scoped_machine.h"
#include "support/scratch_files.h"
#include "text_input/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// The fixture course in a fresh folder, the language and modules loaded, the display up.
class SceneHarness {
public:
    SceneHarness(const std::string& name, const FixtureCourseOptions& options,
                 const std::string& script)
        : dir(fresh_folder(name)) {
        write_fixture_course(dir.string(), options);
        HeadlessOptions o;
        o.script = parse_script(script + "\nwait 600000\n");
        o.has_script = true;
        o.shots_dir = dir.string();
        machine = std::make_unique<ScopedMachine>(o);
        machine->set_trace_file((dir / "trace.txt").string());
        program_settings.resource_path = dir.string();
        program_settings.language_stem = "";
        program_settings.case_mode = options.upper_case ? CaseMode::upper : CaseMode::unset;
        load_language_data();
        load_voice();
        start_display_and_input();
        load_all_modules();
        std::memset(&player_state.record, 0, sizeof player_state.record);
        std::memset(content_state.progress, 0, sizeof content_state.progress);
        player_state.record_position = -1;
        content_state.current_module = 0;
    }
    // The machine takes the program's state with it: the modules, the fonts, the player.
    ~SceneHarness() { close_graphics(); }
    SceneHarness(const SceneHarness&) = delete;
    SceneHarness& operator=(const SceneHarness&) = delete;

    // HOUSE node n.
    static SceneNode* house_node(int n) { return find_node(content_state.module_slots[0].root, n); }
    static SceneNode* find_node(SceneNode* node, int n) {
        if (node == nullptr || node->number == n) return node;
        for (int i = 0; i < node->child_count; ++i)
            if (SceneNode* found = find_node(node->children[i], n)) return found;
        return nullptr;
    }

    // Runs a node as the main loop would; a run that outlives its script or ends the program
    // fails the test.
    static void run(SceneNode* node) {
        ASSERT_NE(node, nullptr);
        try {
            node->run();
        } catch (const WindowClosed&) {
            FAIL() << "the script ended before the scene did";
        } catch (const FatalError& e) {
            FAIL() << "fatal error " << e.code;
        }
    }

    std::string trace() const { return read_whole_file(dir / "trace.txt"); }

    // Palette index at a screen pixel of a screenshot, found through the screenshot's colours
    // and the DAC of that moment is not kept; tests compare RGB instead.
    std::vector<uint8_t> shot(const std::string& name) const {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!read_rgb_png((dir / (name + ".png")).string(), rgb, w, h) || w != 320 || h != 200)
            rgb.clear();
        return rgb;
    }

    fs::path dir;
    std::unique_ptr<ScopedMachine> machine;
};

inline std::vector<uint8_t> read_rgb_png_or_empty(const fs::path& path) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!read_rgb_png(path.string(), rgb, w, h) || w != 320 || h != 200) rgb.clear();
    return rgb;
}

// RGB of one screen pixel (column x, screen row y) of a screenshot.
inline std::array<uint8_t, 3> pixel(const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
    if (rgb.size() < at + 3) return {0, 0, 0};
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// RGB that a palette index of the fixture's scene pictures shows as.
inline std::array<uint8_t, 3> scene_colour(uint8_t index) {
    const std::vector<uint8_t> p = dac_exact_palette(3);
    return {p[index * 3u], p[index * 3u + 1], p[index * 3u + 2]};
}

// RGB that an interface colour shows as.
inline std::array<uint8_t, 3> interface_colour_rgb(uint8_t entry) {
    const uint8_t* level = interface_colours[entry - INTERFACE_FIRST_ENTRY];
    return {expand_level(level[0]), expand_level(level[1]), expand_level(level[2])};
}

inline int count_lines_with(const std::string& text, const std::string& word) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos) ++n;
    return n;
}
