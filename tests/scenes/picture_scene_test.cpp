#include "scene_harness.h"

#include "scenes/picture_scene.h"

namespace {

// Answers for the standard scene: each step waits long enough for the previous screen to end.
const char* const all_right_script = R"(
wait 4000
type cup
key enter
wait 3000
type apple
shot answered
key enter
wait 300
shot placed
wait 3000
key space
)";

TEST(PictureScene, AllRightCountsCompletesAndPlaysTheReward)
{
    SceneHarness h("all_right", standard_fixture_options(), all_right_script);
    SceneNode* scene = SceneHarness::house_node(2);
    ASSERT_NE(scene, nullptr);
    scene->run();
    EXPECT_EQ(progress[0][2], 0x81);
    EXPECT_EQ(player_record.items_presented, 2);
    EXPECT_EQ(player_record.items_correct, 2);
    EXPECT_EQ(current_node, house_root);
    EXPECT_GE(count_lines_with(h.trace(), " frame "), 3);
    std::cout << h.trace();
}

} // namespace
