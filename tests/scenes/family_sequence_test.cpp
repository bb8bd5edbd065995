#include "scene_harness.h"

namespace {

bool has_colour(const std::vector<uint8_t>& rgb, int x1, int x2, int y1, int y2,
                const std::array<uint8_t, 3>& colour)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixel(rgb, x, y) == colour)
                return true;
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
wait 24000
key space
)";

TEST(FamilySequence, PlaysEightAnimationsAndTakesBothNames)
{
    FixtureCourseOptions options = standard_fixture_options();
    options.family_at_start = true;
    SceneHarness h("family", options, family_script);
    SceneNode* family = SceneHarness::house_node(2);
    ASSERT_EQ(family->child_count, 1);
    SceneHarness::run(family);
    EXPECT_STREQ(player_record.boy_name, "Tomm");
    EXPECT_STREQ(player_record.girl_name, "Lisa");
    EXPECT_EQ(current_node, family->children[0]);
    EXPECT_EQ(count_lines_with(h.trace(), " frame 0"), 8);

    // Caption lines at the left edge with lower edges at kit y 80, 69, 58 and 47.
    const auto captions = h.shot("captions");
    const std::array<uint8_t, 3> red = {255, 0, 0};
    for (int kit_y : {80, 69, 58, 47})
        EXPECT_TRUE(has_colour(captions, 0, 100, 199 - kit_y - 9, 199 - kit_y, red)) << kit_y;
    EXPECT_FALSE(has_colour(captions, 0, 319, 199 - 36, 199 - 21, red)) << "nothing below";

    // Esc takes the typed name off the screen; after the entry the name line is clean again.
    for (const char* name : {"cleared", "named"})
        EXPECT_FALSE(has_colour(h.shot(name), 8, 250, 199 - 14, 199 - 5, red)) << name;  // caret aside
}

} // namespace
