// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene_harness.h"

#include "content/completion_mark.h"
#include "display/display_state.h"
#include "display/palette.h"
#include "scenes/item_question.h"
#include "scenes/picture_scene.h"

namespace {

// The apple typed, its answer is entered: its picture is placed, then the scene ends.
const std::string apple_entered_then_done = R"(key enter
wait 300
shot placed
wait 3000
key space
)";

// The standard scene asks "the cup" (also "mug"; its placement record follows it) and then
// "apple" (its own image is placed). Each step waits long enough for the screens before it.
const std::string all_right_script = R"(
wait 4000
type cup
key enter
wait 3000
type apple
wait 200
shot answered
)" + apple_entered_then_done;

// Two wrong answers for the cup: the feedback, the second try, the answer written out.
const char* const cup_wrong_twice = R"(
wait 4000
type dog
key enter
wait 7000
type cat
key enter
wait 800
shot cross
wait 3700
shot answer
wait 4000
key space
)";

bool same(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b) {
    return a == b;
}

// Where a screenshot shows an RGB colour in the answer strip below its edge line (screen rows
// 170 to 199), left of the click icon.
std::vector<bool> strip_mask(const std::vector<uint8_t>& rgb,
                             const std::array<uint8_t, 3>& colour) {
    std::vector<bool> mask;
    for (int y = 170; y < 200; ++y)
        for (int x = 0; x < 260; ++x) mask.push_back(pixel(rgb, x, y) == colour);
    return mask;
}

// The same for texts drawn alone at kit positions.
struct Placed {
    int x;
    const char* text;
    uint8_t colour;
};
std::vector<bool> expected_strip(const std::vector<Placed>& texts, uint8_t colour) {
    std::memset(pc->video, 0, SCREEN_BYTES);
    for (const Placed& t : texts) draw_text(static_cast<int16_t>(t.x), 10, t.colour, t.text);
    std::vector<bool> mask;
    for (int y = 170; y < 200; ++y)
        for (int x = 0; x < 260; ++x) mask.push_back(pc->video[y * 320 + x] == colour);
    return mask;
}

// How the player answers one item: one or two answers; `shown` when both were wrong and the
// answer screen waits for the space bar.
struct Play {
    std::vector<std::string> answers;
    bool shown = false;
};

// A script that answers the items in turn and ends the scene with the space bar.
std::string answer_script(const std::vector<Play>& plays) {
    std::string s = "wait 4000\n";
    for (const Play& p : plays) {
        for (size_t i = 0; i < p.answers.size(); ++i) {
            s += "type " + p.answers[i] + "\nkey enter\n";
            if (i + 1 < p.answers.size()) s += "wait 7000\n";
        }
        s += p.shown ? "wait 13000\nkey space\nwait 3000\n" : "wait 4000\n";
    }
    return s + "key space\n";
}

TEST(PictureScene, AllRightCountsCompletesAndPlaysTheReward) {
    SceneHarness h("all_right", standard_fixture_options(), all_right_script);
    SceneNode* scene = SceneHarness::house_node(2);
    ASSERT_NE(scene, nullptr);
    SceneHarness::run(scene);
    EXPECT_EQ(content_state.progress[0][2], 0x81);
    EXPECT_EQ(player_state.record.items_presented, 2);
    EXPECT_EQ(player_state.record.items_correct, 2);
    EXPECT_EQ(content_state.current_node, content_state.house_root);
    EXPECT_EQ(count_lines_with(h.trace(), " frame "), 3);
    // The reward set its colours on the display only; the scene took them back before its
    // last fade (the fixture's scene animation sets entry i to (11 + i + 21c) % 64).
    bool palette_read_back = true;
    for (int i = 0; i < 224; ++i)
        for (int c = 0; c < 3; ++c)
            palette_read_back = palette_read_back &&
                                display_state.palette.colours[3 * i + c] == (11 + i + 21 * c) % 64;
    EXPECT_TRUE(palette_read_back);

    const auto placed = h.shot("placed");
    EXPECT_TRUE(same(pixel(placed, 20, 30), scene_colour(41))) << "cup's placement record";
    EXPECT_TRUE(same(pixel(placed, 79, 89), scene_colour(41)));
    EXPECT_TRUE(same(pixel(placed, 150, 40), scene_colour(42))) << "apple places its own image";
    EXPECT_TRUE(same(pixel(placed, 179, 59), scene_colour(42)));
    EXPECT_TRUE(same(pixel(placed, 5, 195), scene_colour(FIXTURE_BACKGROUND_COLOUR)))
        << "the strip is gone with the screen copy";

    const auto answered = h.shot("answered");
    EXPECT_TRUE(same(pixel(answered, 300, 190), interface_colour_rgb(COLOUR_DARK_GREY)))
        << "answer strip, dark grey";
    // Panel of the 30 x 20 apple: 100 x 100, its image centred at column 254, row 109.
    EXPECT_TRUE(same(pixel(answered, 254, 109), scene_colour(42)));
    EXPECT_TRUE(same(pixel(answered, 283, 128), scene_colour(42)));
    EXPECT_TRUE(same(pixel(answered, 219, 69), {255, 255, 0})) << "panel edge, yellow";
}

TEST(PictureScene, WrongTwiceShowsTheAnswerAndAReplayLosesTheCompletion) {
    const std::string script = std::string(cup_wrong_twice) + R"(
wait 3000
type apple
)" + apple_entered_then_done;
    SceneHarness h("wrong_twice", standard_fixture_options(), script);
    content_state.progress[0][2] = 0x81;  // completed once before
    SceneNode* scene = SceneHarness::house_node(2);
    SceneHarness::run(scene);
    EXPECT_EQ(content_state.progress[0][2], 0x02) << "count 2, bit 7 cleared";
    EXPECT_EQ(player_state.record.items_presented, 2);
    EXPECT_EQ(player_state.record.items_correct, 1);
    EXPECT_EQ(count_lines_with(h.trace(), " frame "), 0) << "no reward animation";
    EXPECT_STREQ(scene_state.expected_answer, "apple");

    // The answer screen: the 60 x 60 cup image centred above its name, "cup" in red.
    const auto answer = h.shot("answer");
    const int s = 10 + 60 + 5;
    EXPECT_TRUE(same(pixel(answer, 129, (199 - s) / 2), scene_colour(40)));
    EXPECT_TRUE(same(pixel(answer, 188, (199 - s) / 2 + 59), scene_colour(40)));
    const int text_row = 199 - (100 - s / 2);  // lower edge of the text
    bool red = false;
    for (int x = (319 - 24) / 2; x < (319 - 24) / 2 + 24; ++x)
        for (int y = text_row - 9; y <= text_row; ++y)
            red = red || same(pixel(answer, x, y), interface_colour_rgb(COLOUR_RED));
    EXPECT_TRUE(red) << "the answer written under the image";
    EXPECT_TRUE(same(pixel(answer, 300, 5), scene_colour(0))) << "on a cleared screen";

    // Before that, the strip says "The answer is" in green, with the cross in the lower right
    // corner (kit (290, 0): columns 290 to 316, screen rows 172 to 198).
    const auto cross = h.shot("cross");
    EXPECT_TRUE(strip_mask(cross, {0, 255, 0}) ==
                expected_strip({{(319 - text_width(language_data.messages[41])) / 2,
                                 language_data.messages[41], COLOUR_GREEN}},
                               COLOUR_GREEN));
    int cross_red = 0, red_outside = 0;
    for (int y = 160; y < 200; ++y)
        for (int x = 260; x < 320; ++x) {
            const bool red = same(pixel(cross, x, y), interface_colour_rgb(COLOUR_RED));
            const bool inside = x >= 290 && x <= 316 && y >= 172 && y <= 198;
            (inside ? cross_red : red_outside) += red ? 1 : 0;
        }
    EXPECT_GT(cross_red, 20);
    EXPECT_EQ(red_outside, 0);

    // The cup's placement record was read but not drawn; the apple's record was found after it.
    const auto placed = h.shot("placed");
    EXPECT_TRUE(same(pixel(placed, 20, 30), scene_colour(FIXTURE_BACKGROUND_COLOUR)));
    EXPECT_TRUE(same(pixel(placed, 150, 40), scene_colour(42)));

    // The buzz of the first wrong answer and of the answer screen: 405 Hz, 202 Hz, off.
    const std::string trace = h.trace();
    EXPECT_EQ(count_lines_with(trace, "tone 405"), 2);
    EXPECT_EQ(count_lines_with(trace, "tone off"), 2);
}

TEST(PictureScene, ItemImageStandsInThePanel) {
    struct Case {
        int16_t width, height, column, row;
    };
    for (const Case c : {Case{60, 60, 239, 89}, Case{120, 90, 189, 69}, Case{79, 80, 230, 79},
                         Case{0, 0, 269, 119}}) {
        PicRecordHeader header{};
        header.width = c.width;
        header.height = c.height;
        EXPECT_EQ(item_panel_column(header), c.column) << c.width;
        EXPECT_EQ(item_panel_row(header), c.row) << c.height;
    }
}

// The strip after a first wrong answer ("Not quite", what was typed, its spaces as typed, "Try
// again") and at the end of the scene (message 44), each text centred in the strip at kit y
// (30 - 10) / 2.
TEST(PictureScene, StripTextsAfterAWrongAnswerAndAtTheEnd) {
    const std::string script = R"(
wait 4000
type do  g
key enter
wait 1500
shot wrong
wait 2200
shot typed
wait 1700
shot again
wait 1600
type cup
key enter
wait 3000
type apple
key enter
wait 2800
shot end
wait 300
key space
)";
    SceneHarness h("strip_texts", standard_fixture_options(), script);
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 2);
    ASSERT_EQ(line_height(), 10);

    const std::array<uint8_t, 3> yellow = {255, 255, 0}, red = interface_colour_rgb(COLOUR_RED);
    const std::string joined = std::string(language_data.messages[51]) + " do  g";
    const int typed_x = (319 - text_width(joined.c_str())) / 2;
    const auto centred = [](int k) { return (319 - text_width(language_data.messages[k])) / 2; };
    struct Case {
        const char* shot;
        std::vector<Placed> texts;
    };
    const Case cases[] = {
        {"wrong", {{centred(42), language_data.messages[42], COLOUR_YELLOW}}},
        {"typed",
         {{typed_x, language_data.messages[51], COLOUR_YELLOW},
          {typed_x + text_width(language_data.messages[51]) + text_width(" "), "do  g",
           COLOUR_RED}}},
        {"again", {{centred(43), language_data.messages[43], COLOUR_YELLOW}}},
        {"end", {{centred(44), language_data.messages[44], COLOUR_YELLOW}}},
    };
    for (const Case& c : cases) {
        const auto rgb = h.shot(c.shot);
        EXPECT_TRUE(strip_mask(rgb, yellow) == expected_strip(c.texts, COLOUR_YELLOW)) << c.shot;
        EXPECT_TRUE(strip_mask(rgb, red) == expected_strip(c.texts, COLOUR_RED)) << c.shot;
    }
}

// Spaces alone are no answer: the entry starts again, as after Enter on nothing, and the
// answer typed then counts as the first.
TEST(PictureScene, AnAnswerOfSpacesAloneIsNoAnswer) {
    std::string script = answer_script({{{"cup"}}, {{"apple"}}});
    script.insert(script.find("type cup"), "key space\nkey space\nkey enter\nwait 1000\n");
    SceneHarness h("spaces_alone", standard_fixture_options(), script);
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 2);
    EXPECT_EQ(count_lines_with(h.trace(), "tone 405"), 0) << "no wrong answer";
}

TEST(PictureScene, TheBuzzIsTwoTonesOfAQuarterSecond) {
    SceneHarness h("buzz", standard_fixture_options(), "");
    buzz();
    std::istringstream in(h.trace());
    std::vector<std::pair<double, std::string>> tones;
    for (std::string line; std::getline(in, line);)
        if (line.find(" tone ") != std::string::npos)
            tones.emplace_back(std::stod(line), line.substr(line.find(" tone ") + 6));
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].second, "405");
    EXPECT_EQ(tones[1].second, "202");  // divisor 0x1700: 1193182 / 5888 Hz
    EXPECT_EQ(tones[2].second, "off");
    // A wait is measured on the DOS time of day, which moves in BIOS ticks of 55 ms.
    EXPECT_NEAR(tones[1].first - tones[0].first, 250, 56);
    EXPECT_NEAR(tones[2].first - tones[1].first, 250, 56);
}

// An article shown by the prompt, an alternative answer, "pl" and the typed article.
TEST(PictureScene, ArticleInThePromptAlternativesAndPl) {
    struct Case {
        const char* cup_answer;
        const char* apple_answer;
        int correct;
        bool upper_case = false;
    };
    const Case cases[] = {
        {"mug", "apple", 2},
        {"PL", "pl", 2},
        {"the cup", "Apple", 0},    // the article is in the prompt; mixed case compares exactly
        {"CUP", "Apple", 2, true},  // upper-case mode compares in capitals
    };
    for (const Case& c : cases) {
        std::string script = answer_script({{{c.cup_answer}}, {{c.apple_answer}}});
        if (c.correct == 0)
            script = answer_script(
                {{{c.cup_answer, c.cup_answer}, true}, {{c.apple_answer, c.apple_answer}, true}});
        script.insert(script.find("key enter"), "wait 200\nshot prompt\n");
        FixtureCourseOptions options = standard_fixture_options();
        options.upper_case = c.upper_case;
        SceneHarness h(std::string("article_") + c.cup_answer, options, script);
        SceneHarness::run(SceneHarness::house_node(2));
        EXPECT_EQ(player_state.record.items_correct, c.correct) << c.cup_answer;
        EXPECT_EQ(content_state.progress[0][2], c.correct == 2 ? 0x81 : 0x01) << c.cup_answer;

        // "Name: the " is ten characters of 8 pixels: green up to column 80, the answer after.
        const auto prompt = h.shot("prompt");
        bool article = false, answer_before = false;
        for (int y = 185; y < 200; ++y) {
            for (int x = 56; x < 80; ++x)
                article = article || same(pixel(prompt, x, y), {0, 255, 0});
            for (int x = 0; x < 81; ++x)
                answer_before =
                    answer_before || same(pixel(prompt, x, y), interface_colour_rgb(COLOUR_RED));
        }
        EXPECT_TRUE(article) << "the article is drawn in the prompt";
        EXPECT_FALSE(answer_before) << "the typed answer starts after the prompt";
    }
}

// An elided article ("l'") is shown joined to the word the player types, as it is written.
TEST(PictureScene, AnElidedArticleJoinsTheTypedWord) {
    FixtureCourseOptions options = standard_fixture_options();
    options.lead_words = {"le", "l'"};
    options.scenes[0].items[0].strings = {"l' arbre"};
    std::string script = answer_script({{{"arbre"}}, {{"apple"}}});
    script.insert(script.find("key enter"), "wait 200\nshot prompt\n");
    SceneHarness h("elided_article", options, script);
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 2);

    // "Name: l'" is eight characters of 8 pixels: the typed "a" follows at once, in the
    // ninth cell, where a space would otherwise be.
    const auto prompt = h.shot("prompt");
    bool typed_in_ninth_cell = false;
    for (int y = 185; y < 200; ++y)
        for (int x = 65; x < 72; ++x)
            typed_in_ninth_cell =
                typed_in_ninth_cell || same(pixel(prompt, x, y), interface_colour_rgb(COLOUR_RED));
    EXPECT_TRUE(typed_in_ninth_cell);
}

// After two wrong tries the answer is written out under its image: the word past its article,
// or the answer as the prompt showed it when the course asks for the article.
TEST(PictureScene, TheCorrectionWritesTheArticleWhereTheCourseAsksForIt) {
    struct Case {
        const char* course_options;
        const char* answer;
        const char* written;
    };
    const Case cases[] = {
        {"", "l' arbre", "arbre"},
        {"correction-article yes\n", "l' arbre", "l'arbre"},
        {"correction-article yes\n", "le chat", "le chat"},
        {"correction-article yes\n", "cup", "cup"},
        {"correction-article no\n", "le chat", "chat"},
    };
    for (const Case& c : cases) {
        FixtureCourseOptions options = standard_fixture_options();
        options.lead_words = {"le", "l'"};
        options.course_options = c.course_options;
        options.scenes[0].items[0].strings = {c.answer};
        std::string script = answer_script({{{"dog", "cat"}, true}, {{"apple"}}});
        script.insert(script.find("wait 13000\n") + 11, "shot answer\n");
        SceneHarness h(std::string("correction_") + std::to_string(&c - cases), options, script);
        SceneHarness::run(SceneHarness::house_node(2));

        // The red text of the shot against the text drawn alone where the correction writes it.
        const auto answer = h.shot("answer");
        const int s = line_height() + 60 + 5;
        const auto y = static_cast<int16_t>(100 - s / 2);
        std::memset(pc->video, 0, SCREEN_BYTES);
        draw_text(static_cast<int16_t>((319 - text_width(c.written)) / 2), y, COLOUR_RED,
                  c.written);
        int differing = 0, drawn = 0;
        for (int row = 0; row < 200; ++row)
            for (int x = 0; x < 320; ++x) {
                const bool want = pc->video[row * 320 + x] == COLOUR_RED;
                drawn += want ? 1 : 0;
                differing += want != same(pixel(answer, x, row), interface_colour_rgb(COLOUR_RED));
            }
        EXPECT_GT(drawn, 0) << c.written;
        EXPECT_EQ(differing, 0) << c.written;
    }
}

// Spaces at the start and the end of a typed answer do not count, and a run of them counts as
// one; a space inside a word still makes it another word.
TEST(PictureScene, StraySpacesInTheAnswerAreTidied) {
    struct Case {
        const char* cup_answer;
        const char* apple_answer;
        int correct;
    };
    const Case cases[] = {
        {" mug", "apple   ", 2},
        {"  tea   cup ", " apple", 2},
        {"teacup", "app le", 0},
    };
    for (const Case& c : cases) {
        FixtureCourseOptions options = standard_fixture_options();
        options.scenes[0].items[0].strings = {"the cup", "mug", "tea cup"};
        const bool right = c.correct != 0;
        std::string script = answer_script({{{c.cup_answer}}, {{c.apple_answer}}});
        if (!right)
            script = answer_script(
                {{{c.cup_answer, c.cup_answer}, true}, {{c.apple_answer, c.apple_answer}, true}});
        SceneHarness h(std::string("spaces_") + std::to_string(&c - cases), options, script);
        SceneHarness::run(SceneHarness::house_node(2));
        EXPECT_EQ(player_state.record.items_correct, c.correct) << c.cup_answer;
        EXPECT_EQ(player_state.record.items_presented, 2) << c.cup_answer;
    }
}

// Where the course folds letters, "Fuss" names "der Fuß", in either case; a course that does
// not fold letters refuses it, and a word that differs by more than a plain spelling stays
// wrong.
TEST(PictureScene, PlainSpellingsCountWhereTheCourseFoldsLetters) {
    struct Case {
        const char* typed;
        bool fold, upper_case, right;
    };
    const Case cases[] = {
        {"Fuss", true, false, true},
        {"fuss", true, true, true},
        {"Fuss", false, false, false},
        {"Fus", true, false, false},
    };
    for (const Case& c : cases) {
        FixtureCourseOptions options = standard_fixture_options();
        options.stem = "DEUTSCH";
        options.lead_words = {"der"};
        options.letters += '\xE1';
        options.capitals += '\xE1';
        options.upper_case = c.upper_case;
        if (c.fold) options.course_options = "fold-letters yes\n";
        options.scenes[0].items[0].strings = {"der Fu\xE1"};
        std::string script = c.right ? answer_script({{{c.typed}}, {{"apple"}}})
                                     : answer_script({{{c.typed, c.typed}, true}, {{"apple"}}});
        SceneHarness h(std::string("folded_") + std::to_string(&c - cases), options, script);
        SceneHarness::run(SceneHarness::house_node(2));
        EXPECT_EQ(player_state.record.items_correct, c.right ? 2 : 1) << c.typed;
    }
}

TEST(PictureScene, EscReturnsToTheParentAndTabGoesToTheFirstChild) {
    FixtureCourseOptions options = standard_fixture_options();
    FixtureScene second = options.scenes[0];
    second.name = "SCENE2";
    options.scenes.push_back(second);
    options.chain_scenes = true;
    // The key comes on the first attempt, on the second after a wrong answer, or on the
    // second item after a right first one.
    struct Case {
        const char* name;
        const char* before;
        const char* key;
        bool to_child;
        int buzzes;
    };
    const Case cases[] = {
        {"esc", "", "esc", false, 0},
        {"tab", "", "tab", true, 0},
        {"esc_second_try", "type dog\nkey enter\nwait 7000\n", "esc", false, 1},
        {"tab_second_try", "type dog\nkey enter\nwait 7000\n", "tab", true, 1},
        {"esc_second_item", "type cup\nkey enter\nwait 3000\n", "esc", false, 0},
    };
    for (const Case& c : cases) {
        SceneHarness h(std::string("leave_") + c.name, options,
                       std::string("wait 4000\n") + c.before + "type cu\nkey " + c.key + "\n");
        SceneNode* scene = SceneHarness::house_node(2);
        ASSERT_EQ(scene->child_count, 1);
        content_state.progress[0][2] = 0x85;
        SceneHarness::run(scene);
        EXPECT_EQ(content_state.current_node, c.to_child ? scene->children[0] : scene->parent)
            << c.name;
        EXPECT_EQ(content_state.progress[0][2], 0x85) << c.name;
        EXPECT_EQ(player_state.record.items_presented, 0) << c.name;
        EXPECT_EQ(player_state.record.items_correct, 0) << c.name;
        EXPECT_EQ(count_lines_with(h.trace(), " frame "), 0) << c.name;
        EXPECT_EQ(count_lines_with(h.trace(), "tone 405"), c.buzzes) << c.name;
    }
}

TEST(PictureScene, BoyTokenAcceptsTheBoysNameAndShowsIt) {
    FixtureCourseOptions options = standard_fixture_options();
    options.scenes[0].items = {FixtureItem{{"BOY"}}, FixtureItem{{"GIRL"}}};
    const std::string script = R"(
wait 4000
type Tom
key enter
wait 3000
type Tom
key enter
wait 7000
type Tim
key enter
wait 16000
key space
wait 3000
key space
)";
    SceneHarness h("boy_token", options, script);
    std::strcpy(player_state.record.boy_name, "Tom");
    std::strcpy(player_state.record.girl_name, "Lisa");
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 1);
    EXPECT_EQ(scene_state.expected_answer, player_state.record.girl_name)
        << "the answer shown is the girl's name";
}

TEST(PictureScene, ScreenCopyRestoresThePictureAndTheSceneRunsWithoutIt) {
    for (bool copy : {true, false}) {
        // The click icon looks for the space bar at the end of each blink phase (up to 0.5 s).
        const std::string script = std::string(cup_wrong_twice) + "wait 900\nshot after\n" +
                                   "wait 3000\ntype apple\nkey enter\nwait 3000\nkey space\n";
        SceneHarness h(copy ? "with_copy" : "without_copy", standard_fixture_options(), script);
        if (!copy) h.machine->set_heap_budget(h.machine->heap_used() + 60000);
        SceneHarness::run(SceneHarness::house_node(2));
        const auto after = h.shot("after");
        EXPECT_EQ(same(pixel(after, 5, 100), scene_colour(FIXTURE_BACKGROUND_COLOUR)), copy);
        EXPECT_EQ(player_state.record.items_correct, 1);
        EXPECT_EQ(content_state.progress[0][2], 0x01);
    }
}

TEST(PictureScene, SceneWithoutItemsShowsItsPicturesAndCountsAsDone) {
    FixtureCourseOptions options = standard_fixture_options();
    options.scenes[0].items.clear();
    SceneHarness h("no_items", options, "wait 4500\nshot closing\nwait 1300\nkey space\n");
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(content_state.progress[0][2], 0x81);
    EXPECT_EQ(player_state.record.items_presented, 0);
    EXPECT_EQ(count_lines_with(h.trace(), " frame "), 3);
    const auto closing = h.shot("closing");
    EXPECT_TRUE(same(pixel(closing, 100, 60), scene_colour(FIXTURE_CLOSING_COLOUR)));
    EXPECT_TRUE(same(pixel(closing, 5, 5), scene_colour(FIXTURE_BACKGROUND_COLOUR)));
}

TEST(PictureScene, WithoutABackgroundTheFirstRecordIsItemZero) {
    FixtureCourseOptions options = standard_fixture_options();
    options.scenes[0].background = false;
    SceneHarness h("no_background", options, all_right_script);
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 2);
    EXPECT_EQ(content_state.progress[0][2], 0x81);
    const auto placed = h.shot("placed");
    EXPECT_TRUE(same(pixel(placed, 5, 100), scene_colour(0))) << "a cleared screen";
    EXPECT_TRUE(same(pixel(placed, 20, 30), scene_colour(41))) << "the cup, placed";
    EXPECT_TRUE(same(pixel(placed, 150, 40), scene_colour(42))) << "the apple, placed";
}

// Images without the opaque bit leave the screen unchanged where they hold colour 0: in the
// panel, where they are placed, and where an item places its own image.
TEST(PictureScene, ImagesWithoutTheOpaqueBitShowWhatLiesUnderTheirHoles) {
    FixtureCourseOptions options = standard_fixture_options();
    for (FixtureItem& item : options.scenes[0].items) item.transparent = true;
    SceneHarness h("transparent", options, all_right_script);
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(player_state.record.items_correct, 2);
    const auto answered = h.shot("answered");
    EXPECT_TRUE(same(pixel(answered, 254, 109), scene_colour(42)));
    EXPECT_TRUE(same(pixel(answered, 269, 119), interface_colour_rgb(COLOUR_DARK_GREY)))
        << "the panel through the hole";
    const auto placed = h.shot("placed");
    const auto background = scene_colour(FIXTURE_BACKGROUND_COLOUR);
    EXPECT_TRUE(same(pixel(placed, 20, 30), scene_colour(41)));
    EXPECT_TRUE(same(pixel(placed, 50, 60), background)) << "placement record";
    EXPECT_TRUE(same(pixel(placed, 150, 40), scene_colour(42)));
    EXPECT_TRUE(same(pixel(placed, 165, 50), background)) << "self-placing item";
}

TEST(PictureScene, SceneWithoutTextsPassesItsItemRecordsOver) {
    FixtureCourseOptions options = standard_fixture_options();
    options.scenes[0].text_line = false;
    SceneHarness h("no_texts", options, "wait 4500\nshot closing\nwait 1300\nkey space\n");
    SceneNode* scene = SceneHarness::house_node(2);
    ASSERT_EQ(scene->items, nullptr);
    ASSERT_EQ(scene->item_count, 2);
    SceneHarness::run(scene);
    EXPECT_EQ(content_state.progress[0][2], 0x81);
    EXPECT_EQ(player_state.record.items_presented, 0);
    const auto closing = h.shot("closing");
    EXPECT_TRUE(same(pixel(closing, 100, 60), scene_colour(FIXTURE_CLOSING_COLOUR)))
        << "the closing record was found after the item records";
    EXPECT_TRUE(same(pixel(closing, 20, 30), scene_colour(FIXTURE_BACKGROUND_COLOUR)));
}

TEST(PictureScene, CountStopsAt127) {
    SceneHarness h("count_max", standard_fixture_options(),
                   cup_wrong_twice +
                       std::string("wait 3000\ntype apple\nkey enter\nwait 3000\nkey space\n"));
    content_state.progress[0][2] = 0xFF;
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(content_state.progress[0][2], 0x7F);
}

// Records that cannot be drawn where they stand, and a file cut short, keep the file in step.
TEST(PictureScene, OffScreenRecordsAndAShortFileKeepTheFileInStep) {
    FixtureCourseOptions options = standard_fixture_options();
    options.scenes[0].items[0].place_x = 400;  // the cup's placement record lies off the screen
    SceneHarness h("off_screen", options, all_right_script);
    SceneHarness::run(SceneHarness::house_node(2));
    const auto placed = h.shot("placed");
    EXPECT_TRUE(same(pixel(placed, 150, 40), scene_colour(42))) << "the next records were found";
    EXPECT_EQ(content_state.progress[0][2], 0x81);

    // The same file cut in the middle of the apple's record: the scene still ends normally.
    const std::string pic = (h.dir / "SCENE1.PIC").string();
    std::vector<uint8_t> bytes = read_file_bytes(pic);
    bytes.resize(bytes.size() - 40);
    write_file_bytes(pic, bytes);
    h.machine->append_script(parse_script(std::string(all_right_script) + "wait 600000\n"));
    content_state.progress[0][2] = 0;
    SceneHarness::run(SceneHarness::house_node(2));
    EXPECT_EQ(content_state.progress[0][2], 0x81);
}

TEST(PictureScene, TitleShowsTheDoneMarkAfterTheTitle) {
    SceneHarness h("title", standard_fixture_options(), "wait 2500\nshot title\n");
    show_scene_title("Kitchen", true);
    const auto shot = h.shot("title");
    // "Kitchen" is 56 pixels wide: from column 132, " %" from column 188 (its "%" at 196).
    const int row = 199 - 100 - 5;
    const std::array<uint8_t, 3> mark_colour =
        interface_colour_rgb(completion_mark_colour(CourseOptions()));
    bool white = false, mark = false, mark_early = false;
    for (int y = row - 5; y <= row + 5; ++y) {
        for (int x = 132; x < 188; ++x) white = white || same(pixel(shot, x, y), {255, 255, 255});
        for (int x = 196; x < 204; ++x) mark = mark || same(pixel(shot, x, y), mark_colour);
        for (int x = 0; x < 196; ++x)
            mark_early = mark_early || same(pixel(shot, x, y), mark_colour);
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(mark);
    EXPECT_FALSE(mark_early);
}

}  // namespace

namespace {

TEST(PictureScene, MissingOrForeignPictureFileIsFatal) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        int16_t code;
    };
    const Case cases[] = {
        {"missing_pic", {}, 11},
        {"bad_magic", {'P', 'I', 0, 0}, 12},
        {"short_magic", {'p'}, 12},
    };
    for (const Case& c : cases) {
        SceneHarness h(c.name, standard_fixture_options(), "");
        const fs::path pic = h.dir / "SCENE1.PIC";
        fs::remove(pic);
        if (!c.bytes.empty()) write_file_bytes(pic.string(), c.bytes);
        scan_resource_directory();
        int16_t code = -1;
        try {
            SceneHarness::house_node(2)->run();
        } catch (const FatalError& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(content_state.progress[0][2], 0) << c.name;
    }
}

}  // namespace
