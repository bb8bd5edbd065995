// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "platform/headless_machine.h"
#include "support/scoped_machine.h"

#include <gtest/gtest.h>

#include <string>

// Codes without a text of their own, even a negative one, give an empty string. EXPECT_STREQ tells
// that apart from a null pointer, so callers can print the result without a test.
TEST(FatalError, MessagesByCode) {
    struct Case {
        int16_t code;
        const char* message;
    } cases[] = {
        {0, ""},
        {1, "Invalid Configuration File"},
        {2, ""},
        {3, "Invalid .PHR file."},
        {9, "Can't find font file."},
        {13, "Couldn't load the requested language file."},
        {18, "Error with TITLE.PCX"},
        {21, "Fatal Program error - corrupt scene files."},
        {23, ""},
        {24, "Not enough free memory to run Parlaso!"},
        {25, "Parlaso Version Number: 3.02"},
        {26, "Fatal error with Parlaso Files - Please reinstall !"},
        {27, ""},
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(error_message(c.code), c.message) << c.code;
}

TEST(FatalError, CarriesItsCode) {
    try {
        fatal_error(ErrorCode::language_file);
        FAIL() << "fatal_error returned";
    } catch (const FatalError& e) {
        // The number behind ErrorCode::language_file, the same 13 that selects its text in the
        // table above.
        EXPECT_EQ(e.code, 13);
    }
}

TEST(FatalError, AfterFadeLeavesTheDisplayBlack) {
    HeadlessOptions options;
    options.script = parse_script("wait 60000\n");
    options.has_script = true;
    ScopedMachine machine(options);
    // The colour is set in the palette and then sent to the display. Reading it back as 63 proves
    // that the entry was lit; without that, black at the end would prove nothing about the fade.
    set_entry(5, 63, 40, 20);
    upload_palette();
    uint8_t before[3];
    machine.dac_read(5, before, 3);
    ASSERT_EQ(before[0], 63);

    int16_t code = -1;
    try {
        fatal_error_after_fade(ErrorCode::house_unloadable);
    } catch (const FatalError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 19);
    uint8_t after[3];
    machine.dac_read(5, after, 3);
    // The OR of the three components is 0 only when each of them is 0.
    EXPECT_EQ(after[0] | after[1] | after[2], 0);
}
