/*
 * Plays a keyboard script through the name screen, then checks the two stored names and two
 * screenshots, one taken before Esc and one after it.
 */
#include "scene_harness.h"

#include "profile/name_screen.h"

namespace {

TEST(NameScreen, TwoTextsInCapitalsAndEscStartsAgain) {
    // Esc comes with the second text half typed and drops the first one too, so both are typed
    // anew; "an1 na" must end up as ANNA.
    const char* script = R"(
wait 2000
key enter
wait 300
type ann
key enter
wait 300
shot second
type smi
key esc
wait 300
shot again
type an1 na
key enter
wait 300
type smith
key enter
)";
    SceneHarness h("name_screen", standard_fixture_options(), script);
    try {
        enter_player_name();
    } catch (const WindowClosed&) {
        FAIL() << "the script ended before the name screen did";
    }
    EXPECT_STREQ(player_state.record.first_name, "ANNA") << "digits and spaces are not letters";
    EXPECT_STREQ(player_state.record.second_name, "SMITH");

    // Message 2 (yellow, at kit y 66) shows only once the first text is given.
    auto yellow_in_row = [](const std::vector<uint8_t>& rgb, int kit_y) {
        // Kit y counts up from the bottom edge, screen rows count down from the top: kit y 66
        // covers rows 124 to 133.
        for (int y = 199 - kit_y - 9; y <= 199 - kit_y; ++y)
            for (int x = 35; x < 200; ++x)
                if (pixel(rgb, x, y) == std::array<uint8_t, 3>{255, 255, 0}) return true;
        return false;
    };
    EXPECT_TRUE(yellow_in_row(h.shot("second"), 66));
    EXPECT_FALSE(yellow_in_row(h.shot("again"), 66)) << "the screen is as before any typing";
    auto green_in_row = [](const std::vector<uint8_t>& rgb, int kit_y) {
        for (int y = 199 - kit_y - 9; y <= 199 - kit_y; ++y)
            for (int x = 43; x < 285; ++x)  // after the caret's place
                if (pixel(rgb, x, y) == std::array<uint8_t, 3>{0, 255, 0}) return true;
        return false;
    };
    // Kit y 46 means rows 144 to 153.
    EXPECT_TRUE(green_in_row(h.shot("second"), 46)) << "the first text";
    EXPECT_FALSE(green_in_row(h.shot("again"), 46));
}

}  // namespace
