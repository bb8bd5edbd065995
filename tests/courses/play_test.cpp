// Plays the bundled course through, once per language, on the headless machine: the name
// screen, the family sequence with the children's names, every picture scene of every module
// answered right, every map reached by a click on its spot, and the way out from the world
// map. The script is made from the course's sources, so each answer is typed as
// the player would type it; the saved player record then shows every scene completed.
// Built only with the course tool and the bundled course (PARLASO_EXTRAS on).
#ifdef PARLASO_COURSE_DIR

#include "course_io.h"
#include "course_source.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kCourse = PARLASO_COURSE_DIR;
const std::string kSource = PARLASO_COURSE_SOURCE;

struct Script {
    std::ostringstream text;
    void wait(int ms) { text << "wait " << ms << "\n"; }
    void type(const std::string& utf8) { text << "type " << utf8 << "\n"; }
    void key(const char* name) { text << "key " << name << "\n"; }
    void shot(const std::string& name) { text << "shot " << name << "\n"; }
    void click(int x, int y) {
        // The click point stays where the pointer can bring it.
        text << "click " << std::clamp(x, 37, 318) << " " << std::clamp(y, 24, 191) << "\n";
    }
};

struct Player {
    const CourseSource& course;
    const LanguageSource& lang;
    Script s;
    std::string boy = "TOM", girl = "LUCY";
    int scenes_played = 0, items_answered = 0;
    std::vector<std::pair<int, int>> completed;  // module index, node number

    const ModuleSource& module(const std::string& name) const {
        for (const ModuleSource& m : course.modules)
            if (m.name == name) return m;
        throw std::runtime_error("no module " + name);
    }
    // The module's place in the player's record, or -1 for a spot that is not a module.
    static int module_index(const std::string& name) {
        const char* places[] = {"HOUSE",   "CITY",    "COUNTRY", "MODULE1", "MODULE2",
                                "MODULE3", "MODULE4", "MODULE5", "MODULE6", "MODULE7"};
        for (int k = 0; k < 10; ++k)
            if (name == places[k]) return k;
        return -1;
    }
    static const NodeSource& node(const ModuleSource& m, int number) {
        for (const NodeSource& n : m.nodes)
            if (n.number == number) return n;
        throw std::runtime_error("no node " + std::to_string(number));
    }

    void click_spot(const NodeSource& map, const std::string& target) {
        for (const Spot& spot : map.spots)
            if (spot.target_word == target) {
                s.click((spot.box[0] + spot.box[2]) / 2, (spot.box[1] + spot.box[3]) / 2);
                return;
            }
        throw std::runtime_error("no spot " + target + " on " + map.name);
    }

    // What the player types for an item: the expected answer without the article that the
    // prompt shows, or the child's name for the words that stand for the boy and the girl.
    std::string answer_of(const ItemSource& item) const {
        std::string expected = item.answers.at(lang.stem).value[0];
        std::string first = expected.substr(0, expected.find(' '));
        for (const auto& a : lang.articles)
            if (a.value == first) expected = expected.substr(first.size() + 1);
        if (lang.messages.count(39) && expected == lang.messages.at(39).value) return boy;
        if (lang.messages.count(40) && expected == lang.messages.at(40).value) return girl;
        return cp850_to_utf8(expected);
    }

    // From the scene's start (its title) to the map or scene that follows its reward.
    void play_scene(int module_index, const NodeSource& scene, const std::string& shot_prefix) {
        s.wait(5000);
        for (size_t j = 0; j < scene.items.size(); ++j) {
            if (!shot_prefix.empty() && j == 1) s.shot(shot_prefix + "-item");
            s.type(answer_of(scene.items[j]));
            if (!shot_prefix.empty() && j == 1) s.shot(shot_prefix + "-typed");
            s.key("enter");
            s.wait(3000);
            ++items_answered;
        }
        s.wait(3000);
        if (!shot_prefix.empty()) s.shot(shot_prefix + "-done");
        s.key("space");
        s.wait(8000);
        ++scenes_played;
        completed.push_back({module_index, scene.number});
    }

    // A room: its spot on a map, the walk in, the scene, the walk back to the map.
    void play_room(int module_index, const ModuleSource& m, const NodeSource& map, int walk_in) {
        click_spot(map, std::to_string(walk_in));
        const NodeSource& anim = node(m, walk_in);
        const NodeSource& scene = node(m, anim.children.value.at(0));
        play_scene(module_index, scene, "");
    }

    void play_section(int module_index, const ModuleSource& m, const NodeSource& map) {
        for (int child : map.children.value) {
            const NodeSource& c = node(m, child);
            if (c.kind == 3) {
                click_spot(map, std::to_string(child));
                play_scene(module_index, c, "");
            } else if (c.kind == 5 && !c.children.value.empty() && node(m, c.children.value[0]).kind == 3) {
                play_room(module_index, m, map, child);
            } else if (c.kind == 5 && !c.children.value.empty() && node(m, c.children.value[0]).kind == 4) {
                click_spot(map, std::to_string(child));
                s.wait(4000);
                play_section(module_index, m, node(m, c.children.value[0]));
                if (map.name == "HOUSEMAP" && node(m, c.children.value[0]).name == "GARDMAP") {
                    s.key("esc");  // from the garden back into the house
                    s.wait(3000);
                }
            }
        }
        // A way down that the map offers as a walk without a scene (upstairs: down again).
        for (int child : map.children.value) {
            const NodeSource& c = node(m, child);
            if (c.kind == 5 && c.children.value.empty()) {
                click_spot(map, std::to_string(child));
                s.wait(4000);
            }
        }
    }

    void play() {
        const ModuleSource& house = module("HOUSE");
        s.wait(3000);
        s.type("ANNA");
        s.key("enter");
        s.wait(1000);
        s.type("SMITH");
        s.key("enter");
        // The family sequence: the boy's name after the third animation, the girl's after
        // the fourth, the photograph at the end waits for a click.
        s.wait(16000);
        s.type(boy);
        s.key("enter");
        s.wait(3500);
        s.type(girl);
        s.key("enter");
        s.wait(30000);
        s.key("space");
        play_scene(0, node(house, 3), "");
        s.wait(2000);
        const NodeSource& house_map = node(house, 34);
        play_section(0, house, house_map);
        s.key("esc");  // the house map's parent: the world map
        s.wait(3000);
        const NodeSource& world = node(house, 1);
        for (const Spot& spot : world.spots) {
            int index = module_index(spot.target_word);
            if (index < 1) continue;
            click_spot(world, spot.target_word);
            s.wait(3000);
            const ModuleSource& m = module(spot.target_word);
            play_section(index, m, node(m, 1));
            s.key("esc");
            s.wait(3000);
        }
        s.shot("world-at-the-end");
        s.key("esc");
        s.wait(2000);
        s.type(cp850_to_utf8(lang.messages.at(46).value.substr(0, 1)));
        s.wait(10000);
    }
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Run {
    const char* language;
    const char* switches;  // "" for the course's own case mode (upper), "-m" for mixed case
};

class PlayThrough : public ::testing::TestWithParam<Run> {};

TEST_P(PlayThrough, EverySceneAnsweredRightAndEveryMapReached) {
    if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY)) GTEST_FAIL() << "the program is not built";
    CourseSource course;
    Diagnostics diag;
    parse_course(kSource, course, diag);
    ASSERT_TRUE(diag.empty());
    const LanguageSource* lang = nullptr;
    for (const LanguageSource& l : course.languages)
        if (l.stem == GetParam().language) lang = &l;
    ASSERT_NE(lang, nullptr);

    std::string dir = std::string(PARLASO_TEST_TMP) + "/play_" + lang->stem + GetParam().switches;
    fs::remove_all(dir);
    fs::create_directories(dir + "/course");
    for (const auto& e : fs::directory_iterator(kCourse)) fs::copy_file(e.path(), dir + "/course/" + e.path().filename().string());

    Player player{course, *lang};
    player.play();
    std::ofstream(dir + "/script.txt") << player.s.text.str();
    std::string command = "cd " + dir + "/course && PARLASO_VIDEO=headless PARLASO_SCRIPT=../script.txt PARLASO_SHOTS=.. " +
                          "PARLASO_TRACE=../trace.txt " + std::string(PARLASO_BINARY) + " " + GetParam().switches + " " + lang->stem +
                          " >../stdout.txt 2>../stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_all(dir + "/stderr.txt");

    // The player left through the question: the closing animation played and the credits box
    // stands on the text screen.
    EXPECT_NE(read_all(dir + "/stdout.txt").find("PARLASO is available in other languages"), std::string::npos);

    Bytes record;
    ASSERT_TRUE(read_file(dir + "/course/" + lang->stem + ".USR", record));
    ASSERT_EQ(record.size(), 668u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[0])), "ANNA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[40])), "SMITH");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[80])), "TOM");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[120])), "LUCY");
    int scenes = 0;
    for (const ModuleSource& m : course.modules)
        for (const NodeSource& n : m.nodes) scenes += n.kind == 3;
    EXPECT_EQ(player.scenes_played, scenes);
    EXPECT_EQ(int(get_u32(record, 160)), player.items_answered) << "items presented";
    EXPECT_EQ(int(get_u32(record, 164)), player.items_answered) << "items answered right";
    for (auto [module, number] : player.completed)
        EXPECT_EQ(record[168 + module * 50 + number], 0x81) << "module " << module << " node " << number;
    // The world map has seen every other module complete.
    for (const ModuleSource& m : course.modules) {
        int index = Player::module_index(m.name);
        if (index > 0) {
            EXPECT_EQ(record[168 + index * 50] & 0x80, 0x80) << m.name;
        }
    }
}

// In mixed case the answers are typed with their capitals, as the sources write them.
INSTANTIATE_TEST_SUITE_P(Languages, PlayThrough,
                         ::testing::Values(Run{"ENGLISH", ""}, Run{"FRANCAIS", ""}, Run{"DEUTSCH", ""}, Run{"ESPANOL", ""},
                                           Run{"DEUTSCH", "-m"}),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::string(info.param.language) + (*info.param.switches ? "_mixed" : "");
                         });

}  // namespace

#endif  // PARLASO_COURSE_DIR
