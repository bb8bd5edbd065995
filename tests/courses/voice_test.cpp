// The voice on the bundled course, in French: what is said and when, from the trace of a
// headless run; and the same run without the sound banks or with PARLASO_VOICE=0, which must
// differ in nothing but the sound lines.

#include "course_source.h"
#include "platform/codepage.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The script and the virtual time at which each of its lines runs (keys take no time).
struct TimedScript {
    std::ostringstream text;
    int ms = 0;
    void wait(int n) {
        text << "wait " << n << "\n";
        ms += n;
    }
    void line(const std::string& l) { text << l << "\n"; }
    int answer(const std::string& word) {
        line("type " + word);
        line("key enter");
        return ms;
    }
};

struct Sound {
    double ms;
    std::string key;  // the text said, as the bank files it
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string key_of_utf8(const std::string& text) {
    return sound_key(utf8_to_cp850(text));
}

struct TracedRun {
    std::vector<Sound> sounds;
    std::vector<std::string> other_lines;
    std::map<std::string, std::string> files;  // the screenshots and the player file
};

TracedRun run_program(const std::string& dir, const std::string& script, bool with_banks,
                      const std::string& environment = "") {
    fs::remove_all(dir);
    fs::create_directories(dir + "/course");
    for (const auto& e : fs::directory_iterator(PARLASO_COURSE_DIR))
        if (with_banks || e.path().extension() != SOUND_BANK_EXTENSION)
            fs::copy_file(e.path(), dir + "/course/" + e.path().filename().string());
    std::ofstream(dir + "/script.txt") << script;
    std::string command = "cd " + dir + "/course && " + environment +
                          " PARLASO_VIDEO=headless PARLASO_SCRIPT=../script.txt PARLASO_SHOTS=.. " +
                          "PARLASO_TRACE=../trace.txt " + std::string(PARLASO_BINARY) +
                          " FRANCAIS >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    TracedRun run;
    for (const char* file : {"asked.png", "correction.png", "placed.png", "course/FRANCAIS.USR"})
        run.files[file] = slurp(dir + "/" + file);
    std::istringstream trace(slurp(dir + "/trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        size_t space = line.find(' ');
        std::string event = line.substr(space + 1);
        if (event.rfind("sound ", 0) == 0)
            run.sounds.push_back({std::stod(line.substr(0, space)), key_of_utf8(event.substr(6))});
        else
            run.other_lines.push_back(line);
    }
    return run;
}

class Voice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(std::string(PARLASO_BINARY).empty()) << "the program is not built";
        Diagnostics diag;
        parse_course(PARLASO_COURSE_SOURCE, course, diag);
        ASSERT_TRUE(diag.empty());
        for (const LanguageSource& l : course.languages)
            if (l.stem == "FRANCAIS") french = &l;
        ASSERT_NE(french, nullptr);

        // Names, the family with the children's names, then the family photo: its first
        // item wrong twice, the second right; back to the world map and out.
        TimedScript s;
        s.wait(3000);
        s.answer("ANNA");
        s.wait(1000);
        s.answer("SMITH");
        s.wait(16000);
        s.answer("TOM");
        s.wait(3500);
        s.answer("LUCY");
        s.wait(30000);
        s.line("key space");
        s.wait(5000);
        s.line("shot asked");
        first_try = s.answer("xyz");
        s.wait(6000);
        second_try = s.answer("qqq");
        s.wait(4000);
        s.line("shot correction");
        s.wait(8000);
        s.line("key space");
        s.wait(2000);
        right_answer = s.answer(cp850_to_utf8(typed(answer_of(1))));
        s.wait(3000);
        s.line("shot placed");
        s.line("key esc");
        s.wait(3000);
        s.line("key esc");
        s.wait(2000);
        s.line("type o");
        s.wait(10000);
        // ctest runs each test in a process of its own, several at once.
        std::string base = std::string(PARLASO_TEST_TMP) + "/voice_" + std::to_string(getpid());
        spoken = run_program(base + "/with", s.text.str(), true);
        silent = run_program(base + "/without", s.text.str(), false);
        voice_off = run_program(base + "/voice_off", s.text.str(), true, "PARLASO_VOICE=0");
        fs::remove_all(base);
    }
    std::string message(int n) const { return sound_key(french->messages.at(n).value); }
    // The expected answer of an item of the family photo (HOUSE's node 3).
    static std::string answer_of(size_t item) {
        for (const ModuleSource& m : course.modules)
            for (const NodeSource& n : m.nodes)
                if (m.name == "HOUSE" && n.number == 3)
                    return n.items.at(item).answers.at("FRANCAIS").value.at(0);
        return "";
    }
    // What the player types for it: the answer without the article the prompt shows.
    static std::string typed(const std::string& answer) {
        std::string first = answer.substr(0, answer.find(' '));
        for (const auto& article : french->articles)
            if (article.value == first && first.size() < answer.size())
                return answer.substr(first.size() + 1);
        return answer;
    }
    // The first sound at or after from whose text is key; nullptr when none.
    const Sound* find(const std::string& key, double from = 0) const {
        for (const Sound& s : spoken.sounds)
            if (s.ms >= from && s.key == key) return &s;
        return nullptr;
    }
    static CourseSource course;
    static const LanguageSource* french;
    static int first_try, second_try, right_answer;
    static TracedRun spoken, silent, voice_off;
};
CourseSource Voice::course;
const LanguageSource* Voice::french = nullptr;
int Voice::first_try = 0, Voice::second_try = 0, Voice::right_answer = 0;
TracedRun Voice::spoken, Voice::silent, Voice::voice_off;

TEST_F(Voice, NameScreenFamilyAndTitleAreSpokenAsTheyShow) {
    ASSERT_FALSE(spoken.sounds.empty());
    EXPECT_EQ(spoken.sounds[0].key, message(0) + " " + message(1));
    EXPECT_NE(find(message(2)), nullptr);
    const Sound* title = find(message(3) + " " + message(4));
    ASSERT_NE(title, nullptr);
    // Every caption line is said once, in order, in one sound per group of captions.
    std::string captions, expected;
    int groups = 0;
    for (const Sound* s = title + 1; s < spoken.sounds.data() + spoken.sounds.size(); ++s) {
        if (s->key == sound_key("Notre famille")) break;
        if (s->key == "end") continue;
        captions += (captions.empty() ? "" : " ") + s->key;
        ++groups;
    }
    for (int n = 5; n <= 38; ++n)
        if (french->messages.count(n) && !message(n).empty())
            expected += (expected.empty() ? "" : " ") + message(n);
    EXPECT_EQ(captions, expected);
    EXPECT_GE(groups, 8);
    EXPECT_NE(find(sound_key("Notre famille"), title->ms), nullptr);
}

TEST_F(Voice, AnswersAreSpokenOnlyOnceGivenWithTheirArticle) {
    const Sound* title = find(sound_key("Notre famille"));
    ASSERT_NE(title, nullptr);
    // Nothing is said while the first item is asked; after a wrong try, what the screen says
    // to it, and the answer only after the second.
    std::vector<std::string> said;
    for (const Sound& s : spoken.sounds)
        if (s.ms > title->ms && s.ms < second_try && s.key != "end") said.push_back(s.key);
    EXPECT_EQ(said, (std::vector<std::string>{message(42), message(43)}));
    const Sound* wrong = find(message(42), title->ms);
    ASSERT_NE(wrong, nullptr);
    EXPECT_GE(wrong->ms, first_try);
    const Sound* heading = find(message(41), title->ms);
    ASSERT_NE(heading, nullptr);
    EXPECT_GT(heading->ms, second_try);
    // Said as the course writes the answer, with its article when it has one.
    const Sound* correction = find(sound_key(answer_of(0)), title->ms);
    ASSERT_NE(correction, nullptr);
    EXPECT_GT(correction->ms, heading->ms);
    const Sound* right = find(sound_key(answer_of(1)), title->ms);
    ASSERT_NE(right, nullptr);
    EXPECT_GE(right->ms, right_answer);
    EXPECT_LT(right->ms, right_answer + 1000) << "said as the thing is drawn in";
    EXPECT_NE(find(message(45) + " " + message(46) + " " + message(47), right->ms), nullptr);
}

// The family's captions wait for the voice, so that the run with it is the same as the others
// up to them, and ends the same.
TEST_F(Voice, WithoutBanksOrVoiceEverythingButTheSoundIsTheSame) {
    EXPECT_TRUE(silent.sounds.empty());
    EXPECT_TRUE(voice_off.sounds.empty()) << "PARLASO_VOICE=0";
    EXPECT_EQ(voice_off.other_lines, silent.other_lines);
    const Sound* title = find(message(3) + " " + message(4));
    ASSERT_NE(title, nullptr);
    auto before_family = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
            if (std::stod(line) < title->ms) kept.push_back(line);
        return kept;
    };
    EXPECT_GT(before_family(silent.other_lines).size(), 10u);
    EXPECT_EQ(before_family(spoken.other_lines), before_family(silent.other_lines));
    ASSERT_EQ(spoken.files.size(), 4u);
    for (const auto& [file, bytes] : spoken.files) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == silent.files.at(file));
    }
}

// Each group of the family's captions stays until its sound has ended on its own, and at least
// as long as without the voice: 4 s, 2.5 s for the grandparents.
TEST_F(Voice, TheFamilysCaptionsStayUntilTheyHaveBeenSaid) {
    const std::string bytes = slurp(std::string(PARLASO_COURSE_DIR) + "/FRANCAIS.SND");
    SoundBank bank;
    ASSERT_TRUE(
        read_sound_bank(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bank));
    auto seconds_of = [&](int n) {
        size_t count = 0;
        const SoundBankEntry* entry = bank.find(message(n));
        if (entry == nullptr || !count_sound_samples(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                     bank, *entry, count))
            return 0.0;
        return static_cast<double>(count) / bank.rate;
    };
    struct Group {
        int first, second;  // the two groups shown one after the other
        double fixed_ms;
    };
    for (const Group& g : {Group{21, 25, 4000}, Group{28, 32, 4000}, Group{34, 36, 2500}}) {
        SCOPED_TRACE(g.first);
        const Sound* first = nullptr;
        for (const Sound& s : spoken.sounds)
            if (s.key.rfind(message(g.first), 0) == 0) first = first ? first : &s;
        ASSERT_NE(first, nullptr);
        const Sound* end = first + 1;
        const Sound* next = first + 2;
        ASSERT_LT(next, spoken.sounds.data() + spoken.sounds.size());
        ASSERT_EQ(end->key, "end");
        EXPECT_EQ(next->key.rfind(message(g.second), 0), 0u) << next->key;
        // The group's lines are said with pauses between them: at least their own lengths.
        double said_ms = 0;
        for (int n = g.first; n < g.second; ++n) said_ms += 1000 * seconds_of(n);
        EXPECT_GE(end->ms - first->ms, said_ms - 1) << "cut";
        EXPECT_GE(next->ms, end->ms);
        EXPECT_GE(next->ms - first->ms, g.fixed_ms - 1);
        EXPECT_LT(next->ms - first->ms, std::max(g.fixed_ms, end->ms - first->ms) + 100);
    }
}

}  // namespace
