#include "scene_harness.h"

#include "display/palette.h"

namespace {

bool has_colour(const std::vector<uint8_t>& rgb, int x1, int x2, int y1, int y2,
                const std::array<uint8_t, 3>& colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixel(rgb, x, y) == colour) return true;
    return false;
}

// Timeline: the opening title (about 3.4 s), then each animation (about 0.2 s) with its
// captions; the boy's name is asked about 12.3 s after the start. Every entry that ends
// gives the next one time to begin (it drops the keys typed before it).
const char* const family_script = R"(
wait 7000
shot captions
wait 6000
type Tom
key esc
wait 300
shot cleared
key enter
wait 300
type Tommy
key backspace
key enter
wait 1000
type Lisa
key enter
wait 300
shot named
wait 1100
shot dog_first
wait 4000
shot dog_second
wait 14500
shot pt3_second
wait 4400
key space
)";

// Where a screenshot shows red (colour 224) in the caption area, kit (0, 45)-(319, 100).
std::vector<bool> red_in_caption_area(const std::vector<uint8_t>& rgb) {
    std::vector<bool> mask;
    for (int y = 199 - 100; y <= 199 - 45; ++y)
        for (int x = 0; x < 320; ++x)
            mask.push_back(pixel(rgb, x, y) == interface_colour_rgb(COLOUR_RED));
    return mask;
}

// The same for the four captions alone, drawn where show_captions puts them.
std::vector<bool> expected_captions(const std::array<int, 4>& numbers) {
    std::memset(pc->video, 0, SCREEN_BYTES);
    const int16_t lh = line_height();
    for (int i = 0; i < 4; ++i)
        draw_text(0, static_cast<int16_t>(80 - i * (lh + 1)), COLOUR_RED,
                  language_data.messages[numbers[static_cast<size_t>(i)]]);
    std::vector<bool> mask;
    for (int y = 199 - 100; y <= 199 - 45; ++y)
        for (int x = 0; x < 320; ++x) mask.push_back(pc->video[y * 320 + x] == COLOUR_RED);
    return mask;
}

TEST(FamilySequence, PlaysEightAnimationsAndTakesBothNames) {
    FixtureCourseOptions options = standard_fixture_options();
    options.family_at_start = true;
    SceneHarness h("family", options, family_script);
    SceneNode* family = SceneHarness::house_node(2);
    ASSERT_EQ(family->child_count, 1);
    SceneHarness::run(family);
    EXPECT_STREQ(player_state.record.boy_name, "Tomm");
    EXPECT_STREQ(player_state.record.girl_name, "Lisa");
    EXPECT_EQ(content_state.current_node, family->children[0]);
    EXPECT_EQ(count_lines_with(h.trace(), " frame 0"), 8);

    // Caption lines at the left edge with lower edges at kit y 80, 69, 58 and 47.
    const auto captions = h.shot("captions");
    const std::array<uint8_t, 3> red = interface_colour_rgb(COLOUR_RED);
    for (int kit_y : {80, 69, 58, 47})
        EXPECT_TRUE(has_colour(captions, 0, 100, 199 - kit_y - 9, 199 - kit_y, red)) << kit_y;
    EXPECT_FALSE(has_colour(captions, 0, 319, 199 - 36, 199 - 21, red)) << "nothing below";

    // Esc takes the typed name off the screen; after the entry the name line is clean again.
    for (const char* name : {"cleared", "named"})
        EXPECT_FALSE(has_colour(h.shot(name), 8, 250, 199 - 14, 199 - 5, red))
            << name;  // caret aside

    // The caption groups after the dog and after the third photograph: each second group
    // stands alone, the first one taken away by the saved area, and over the last frame of
    // its own animation (animation k ends on colour 141 + 10k).
    ASSERT_EQ(line_height(), 10);
    struct Group {
        const char* shot;
        std::array<int, 4> numbers;
        int animation;
    };
    for (const Group& g :
         {Group{"dog_first", {21, 22, 23, 24}, 4}, Group{"dog_second", {25, 26, 27, 27}, 4},
          Group{"pt3_second", {36, 37, 38, 27}, 6}}) {
        const auto rgb = h.shot(g.shot);
        EXPECT_TRUE(red_in_caption_area(rgb) == expected_captions(g.numbers)) << g.shot;
        uint8_t dac[3];
        pc->dac_read(FIXTURE_FAMILY_CRT_COLOUR + 10 * g.animation + 1, dac, 3);
        const std::array<uint8_t, 3> frame_colour = {
            static_cast<uint8_t>(dac[0] << 2 | dac[0] >> 4),
            static_cast<uint8_t>(dac[1] << 2 | dac[1] >> 4),
            static_cast<uint8_t>(dac[2] << 2 | dac[2] >> 4)};
        EXPECT_EQ(pixel(rgb, 300, 20), frame_colour) << g.shot;
    }
}

}  // namespace
