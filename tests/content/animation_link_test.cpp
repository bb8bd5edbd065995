// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/content_test.h"

#include "display/display_state.h"
#include "display/kit.h"
#include "display/palette.h"
#include "support/fixture_course.h"

#include <fstream>
#include <sstream>

namespace {

// Plays animation links on the test machine and checks what they leave on the screen, in the
// palette, on the heap and in content_state.current_node. SetUp puts up a grey palette so that a
// fade has something to darken, and reads the heap only after that, so memory held by the graphics
// does not count as a leak. A test writes an animation file, builds a link node, runs it and,
// where the order of events matters, reads uploads and frames back from the trace file.
class AnimationLinkTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        open_graphics();
        // A picture's colours are up: the link fades them out before it plays.
        for (int i = 0; i < 256; ++i) set_entry(i, 30, 30, 30);
        upload_palette();
        heap_at_start = pc->heap_used();
    }
    void TearDown() override {
        close_graphics();
        ContentTest::TearDown();
    }

    // The count stored here must match the one the caller later passes to link(). The name is the
    // stem of the file to play: TRAM plays TRAM.NFL.
    SceneNode* link_node(const char* name, int16_t children) {
        SceneRecord record;
        record.number = 4;
        std::strcpy(record.name, name);
        record.kind = 5;
        record.child_count = children;
        return make_node(record);
    }

    std::string trace_text() {
        std::ifstream in(folder + "/trace.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(AnimationLinkTest, PlaysTheAnimationAndLeavesABlackScreenAndPalette) {
    // Frame 0 sets entry 0 to (63, 20, 41): bright, as a last frame may leave it.
    write("TRAM.NFL", make_fli(3, 6, 50, 63));
    machine->set_trace_file(folder + "/trace.txt");
    SceneNode* parent = link_node("UP", 0);
    SceneNode* node = link_node("TRAM", 0);
    node->link(parent, nullptr, 0);
    node->run();
    EXPECT_EQ(content_state.current_node, parent);

    std::string trace = trace_text();
    for (const char* frame : {" frame 0", " frame 1", " frame 2"})
        EXPECT_NE(trace.find(frame), std::string::npos) << frame;
    // The picture before it fades out in 20 uploads before the first frame is shown.
    size_t first_frame = trace.find(" frame 0");
    int uploads_before = 0;
    // find() gives npos, the largest size_t, once no upload is left, so the comparison with
    // first_frame ends the loop in that case too.
    for (size_t at = trace.find(" upload"); at < first_frame; at = trace.find(" upload", at + 1))
        ++uploads_before;
    EXPECT_EQ(uploads_before, FADE_STEPS);
    // After the last frame the colours the display showed fade out in 20 uploads.
    size_t last_frame = trace.find(" frame 2");
    int uploads_after = 0;
    for (size_t at = trace.find(" upload", last_frame); at != std::string::npos;
         at = trace.find(" upload", at + 1))
        ++uploads_after;
    EXPECT_EQ(uploads_after, FADE_STEPS);

    for (int i = 0; i < SCREEN_BYTES; ++i) ASSERT_EQ(pc->video[i], 0) << i;
    for (int i = 0; i < DAC_BYTES; ++i) ASSERT_EQ(machine->dac()[i], 0) << i;
    EXPECT_EQ(display_state.palette.faded, 1);
    // The fade darkens the DAC but leaves the stored colours alone: entry 0 still holds what frame
    // 0 set.
    EXPECT_EQ(display_state.palette.colours[0], 63);
    EXPECT_EQ(display_state.palette.colours[1], 20);
    EXPECT_EQ(display_state.palette.colours[2], 41);
    delete node;
    delete parent;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

TEST_F(AnimationLinkTest, GoesToTheFirstChildOrToTheWorldMapAsARoot) {
    write("TRAM.NFL", make_fli(2, 6, 50, 1));
    SceneNode* next = link_node("NEXT", 0);
    SceneNode* with_child = link_node("TRAM", 1);
    with_child->link(nullptr, &next, 1);
    with_child->run();
    EXPECT_EQ(content_state.current_node, next);
    SceneNode* lone_root = link_node("TRAM", 0);
    // current_node starts on the link itself, so the nullptr checked below must have been written
    // by run().
    content_state.current_node = lone_root;
    lone_root->run();
    EXPECT_EQ(content_state.current_node, nullptr);
    // A node owns its children, so this frees next as well.
    delete with_child;
    delete lone_root;
}

TEST_F(AnimationLinkTest, AMissingAnimationIsError17) {
    SceneNode* node = link_node("NOSUCH", 0);
    EXPECT_EQ(fatal_code_of([&] { node->run(); }), 17);
    delete node;
    EXPECT_EQ(pc->heap_used(), heap_at_start);
}

}  // namespace
