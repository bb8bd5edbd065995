// SPDX-License-Identifier: GPL-3.0-or-later
// A headless machine with the language data, the fonts and the pointer set up as start-up
// leaves them, for the tests of text and input.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/headless_machine.h"
#include "platform/screenshot.h"
#include "program/display_startup.h"
#include "support/scoped_machine.h"
#include "support/scratch_files.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"
#include "text_input/test_font.h"

namespace fs = std::filesystem;

inline void set_letters(const char* lower, const char* upper) {
    std::memset(language_data.lower_letters, 0, sizeof language_data.lower_letters);
    std::memset(language_data.upper_letters, 0, sizeof language_data.upper_letters);
    std::strncpy(language_data.lower_letters, lower, sizeof language_data.lower_letters - 1);
    std::strncpy(language_data.upper_letters, upper, sizeof language_data.upper_letters - 1);
}

inline void set_message(int k, const char* text) {
    std::memset(language_data.messages[k], 0, sizeof language_data.messages[k]);
    std::strncpy(language_data.messages[k], text, sizeof language_data.messages[k] - 1);
}

// Types Alt+D (0, then scan code 32, the code of the space bar) once, at the given tick of
// the machine while it lives; `ticks` counts the ticks it saw.
class AltDAtTick {
public:
    explicit AltDAtTick(int at) {
        at_ = at;
        ticks_ = 0;
        pc->add_tick_handler(tick);
    }
    ~AltDAtTick() { pc->remove_tick_handler(tick); }
    AltDAtTick(const AltDAtTick&) = delete;
    AltDAtTick& operator=(const AltDAtTick&) = delete;
    int ticks() const { return ticks_; }

private:
    static void tick() {
        if (++ticks_ == at_) pc->push_extended_key(32);
    }
    static inline int at_ = 0;
    static inline int ticks_ = 0;
};

// The keyboard of that kind laid out where every caller puts it (25, 195), without drawing.
inline OnScreenKeyboard laid_out(int16_t kind) {
    OnScreenKeyboard k;
    lay_out_keyboard(&k, kind, 25, 195);
    return k;
}

constexpr const char* ALPHABET_LOWER = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* ALPHABET_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class TextInputTest : public ::testing::Test {
public:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fresh_folder(std::string(info->test_suite_name()) + "." + info->name());
        HeadlessOptions options;
        options.has_script = true;
        options.shots_dir = dir.string();
        machine = std::make_unique<ScopedMachine>(options);
        program_settings.resource_path = dir.string();
        scan_resource_directory();
        program_settings.case_mode = CaseMode::upper;
        set_letters(ALPHABET_LOWER, ALPHABET_UPPER);
        set_message(45, "Quit");
        set_message(46, "yes");
        set_message(47, "no");
        keyboard_state.unfolded = 0;
        keyboard_state.shift_pending = 0;
        allow_key(0);
        clock_state.started = false;
        pc->set_video_mode(VIDEO_MODE_VGA);
        set_interface_colours();
        // Straight to the DAC: an upload waits for the retrace, which pumps the script.
        pc->dac_write(0, display_state.palette.colours, PALETTE_BYTES);
        load_fonts();
        reset_pointer_state();
        pc->set_pointer_hook(pointer_hook);
        pc->set_pointer_limits(0, 32, 281, 199);
        pc->set_pointer_position(160, 100);
    }

    void TearDown() override { machine.reset(); }

    // The fonts that start-up loads; SWKB and SMALL are 7 x 9, BIG 8 x 10 (a cell width that
    // is a multiple of 8).
    void load_fonts() {
        write_resource("SMALL.PLF", test_font::make_plf());
        write_resource("SWKB.PLF", test_font::make_plf());
        write_resource("BIG.PLF", test_font::make_plf({8, 10, 256}));
        font_state.small = load_font("SMALL.PLF");
        font_state.keyboard = load_font("SWKB.PLF");
        font_state.big = load_font("BIG.PLF");
        select_font(font_state.big);
    }

    // A file in the resource folder (listed again, as start-up lists it).
    void write_resource(const std::string& name, const std::vector<uint8_t>& bytes) {
        test_font::write((dir / name).string(), bytes);
        scan_resource_directory();
    }

    void script(const std::string& text) { machine->append_script(parse_script(text)); }

    uint8_t pixel(int x, int y) const { return pc->video[kit_row(y) * SCREEN_WIDTH + x]; }

    std::vector<uint8_t> screen() const {
        return std::vector<uint8_t>(pc->video, pc->video + SCREEN_BYTES);
    }

    // A screenshot for a look by eye, in the scratch folder.
    void shot(const std::string& name) {
        write_rgb_png((dir / (name + ".png")).string(), machine->screen_rgb(), SCREEN_WIDTH,
                      SCREEN_HEIGHT);
    }

    std::unique_ptr<ScopedMachine> machine;
    fs::path dir;
};
