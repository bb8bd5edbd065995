#include "report/report.h"

#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/image.h"
#include "formats/answer_journal.h"
#include "frame/fatal_error.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "platform/screenshot.h"
#include "profile/player_file.h"
#include "program/reset_state.h"
#include "report/report_labels.h"
#include "rules/course_rules.h"
#include "scenes/pic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Warnings of one kind are told a few times; the rest are counted and told once, so that a
// damaged file of any size gives a page that still begins with the report.
class WarningTally {
public:
    static constexpr int TOLD = 3;

    explicit WarningTally(std::vector<std::string>& out) : out_(out) {}
    // `kind` names the warning and what the count at the end is of ("records of X.USR with a
    // name without its end mark").
    void add(const std::string& kind, const std::string& text) {
        Count& c = counts_[kind];
        if (c.told < TOLD) {
            ++c.told;
            out_.push_back(text);
        } else {
            if (c.more == 0) order_.push_back(kind);
            ++c.more;
        }
    }
    void finish() {
        for (const std::string& kind : order_)
            out_.push_back("And " + std::to_string(counts_[kind].more) + " more " + kind + ".");
        order_.clear();
        counts_.clear();
    }

private:
    struct Count {
        int told = 0;
        long more = 0;
    };
    std::vector<std::string>& out_;
    std::map<std::string, Count> counts_;
    std::vector<std::string> order_;
};

// The course tree lives on this heap for as long as the tool runs, so the completeness rules
// can be asked again for every player. The report reads with no machine.
DosHeap report_heap;

// The item's image as the scene decodes it, drawn alone at the top left of a cleared screen;
// pixels of colour 0 are see-through unless the record is opaque.
WordLine::Picture item_picture(FILE* file, const PicItemPlace& item, const uint8_t* palette) {
    const PicRecordHeader& h = item.header;
    const int width = std::min<int>(h.width, SCREEN_WIDTH);
    const int height = std::min<int>(h.height, SCREEN_HEIGHT);
    if (width <= 0 || height <= 0 || h.data_length <= 0) return {};
    std::fseek(file, item.data_at, SEEK_SET);
    ImageRecord image;
    init_image(image);
    load_image(image, file, h.data_length, h.width, h.width, h.height, 0, 0);
    std::vector<uint8_t> screen(SCREEN_BYTES, 0);
    decode_image(image, true, screen.data());
    release_image(image);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = screen[static_cast<size_t>(y) * SCREEN_WIDTH + x];
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            std::memcpy(out, palette + index * 3, 3);
            out[3] = index == 0 && !pic_opaque(h) ? 0 : 255;
        }
    WordLine::Picture picture;
    if (encode_rgba_png(rgba, width, height, picture.png)) {
        picture.width = width;
        picture.height = height;
    }
    return picture;
}

// The scene's words with the pictures of its .PIC file; a damaged file gives words alone.
std::vector<WordLine> scene_words(const SceneNode& node, std::vector<std::string>& warnings) {
    std::vector<WordLine> words;
    if (!node.items) return words;
    for (int i = 0; i < node.item_count; ++i)
        words.push_back({cp850_to_utf8(joined_elision(node.item_strings(i))), {}});
    const std::string file_name = std::string(node.name) + ".PIC";
    FILE* file = open_resource_file(file_name.c_str(), 0);
    if (!file) {
        warnings.push_back("The picture file " + file_name +
                           " is missing; its words are shown "
                           "without pictures.");
        return words;
    }
    uint8_t palette[PIC_PALETTE_BYTES];
    std::vector<PicItemPlace> items;
    std::string error;
    if (find_pic_items(file, node.item_count, palette, items, error)) {
        for (size_t i = 0; i < items.size(); ++i)
            words[i].picture = item_picture(file, items[i], palette);
    } else {
        warnings.push_back("The picture file " + file_name + " cannot be read (" + error +
                           "); its words are shown without pictures.");
    }
    std::fclose(file);
    return words;
}

void collect_scenes(SceneNode* node, int module, std::map<int, SceneLine>& out,
                    std::vector<std::string>& warnings) {
    if (!node) return;
    if (node->kind() == KIND_PICTURE_SCENE && !out.count(node->number)) {
        SceneLine line;
        line.module = module;
        line.number = node->number;
        line.title = cp850_to_utf8(node->text && node->text[0] ? node->text : node->name);
        line.words = scene_words(*node, warnings);
        out[node->number] = line;
    }
    for (int i = 0; i < node->child_count; ++i)
        collect_scenes(node->children[i], module, out, warnings);
}

// The modules' titles as the world map shows them: HOUSE by its house, the others by their
// roots; a module without one by its file name.
void take_module_titles(CourseOutline& course) {
    SceneNode* root = content_state.module_slots[0].root;
    auto* map = root && root->kind() == KIND_WORLD_MAP ? static_cast<WorldMapNode*>(root) : nullptr;
    if (map) map->gather_labels();
    for (ModuleOutline& m : course.modules) {
        const char* label = map ? map->labels[m.module == 0 ? 0 : m.module + 1] : "";
        std::string title(label, strnlen(label, LABEL_BYTES));
        m.title = title.empty() ? m.name : cp850_to_utf8(title);
    }
}

// A text field of a record: up to its terminator, or all of it when there is none.
std::string record_text(const char* field) {
    return cp850_to_utf8(std::string(field, strnlen(field, PLAYER_NAME_SIZE)));
}

// Which modules the program would call complete: the roots of modules 1 to 9, and for HOUSE
// its two places on the world map. The course is asked again with this player's progress.
std::vector<int> complete_modules(const CourseOutline& course) {
    std::vector<int> done;
    for (const ModuleOutline& m : course.modules) {
        if (!m.loaded) continue;
        ModuleSlot& slot = content_state.module_slots[m.module];
        if (!slot.loaded || !slot.root) continue;
        content_state.current_module = static_cast<int16_t>(m.module);
        bool complete;
        if (m.module == 0)
            complete =
                (!content_state.house_node_34 || content_state.house_node_34->is_complete()) &&
                (!content_state.house_start || content_state.house_start->is_complete());
        else
            complete = slot.root->is_complete() != 0;
        if (complete) done.push_back(m.module);
    }
    return done;
}

PlayerReport player_report(const CourseOutline& course, const PlayerRecord& record) {
    PlayerReport player;
    player.first_name = record_text(record.first_name);
    player.second_name = record_text(record.second_name);
    player.boy_name = record_text(record.boy_name);
    player.girl_name = record_text(record.girl_name);
    player.items_presented = record.items_presented;
    player.items_correct = record.items_correct;
    player.counts_damaged = record.items_presented < 0 || record.items_correct < 0 ||
                            record.items_correct > record.items_presented;
    std::memcpy(content_state.progress, record.progress, sizeof content_state.progress);
    player.modules_complete = complete_modules(course);
    for (const ModuleOutline& m : course.modules) {
        std::vector<SceneResult> results;
        for (const SceneLine& s : m.scenes) {
            uint8_t byte = content_state.progress[m.module][s.number];
            results.push_back({(byte & PROGRESS_DONE) != 0, byte & 0x7F});
        }
        player.scenes.push_back(results);
    }
    return player;
}

bool names_terminated(const PlayerRecord& r) {
    for (const char* field : {r.first_name, r.second_name, r.boy_name, r.girl_name})
        if (strnlen(field, PLAYER_NAME_SIZE) == PLAYER_NAME_SIZE) return false;
    return true;
}

// The pupil a record belongs to: the two names, as the program matches them.
std::string pupil_key(const PlayerRecord& r) {
    return std::string(r.first_name, strnlen(r.first_name, PLAYER_NAME_SIZE)) + '\0' +
           std::string(r.second_name, strnlen(r.second_name, PLAYER_NAME_SIZE));
}

struct Pupil {
    PlayerRecord record;
    std::vector<std::string> sources;
    std::map<SceneKey, SceneAnswers> answers;
};

// The records of one file, each merged into its pupil. Of two records with the same names in
// one file the program only ever uses the first, so the later one is left out.
void read_player_file(const PlayerFile& file, std::vector<Pupil>& pupils,
                      std::map<std::string, size_t>& by_name, WarningTally& warnings) {
    std::map<std::string, size_t> first_in_file;
    const size_t whole = file.bytes.size() / PLAYER_RECORD_SIZE;
    for (size_t i = 0; i < whole; ++i) {
        PlayerRecord record;
        decode_player_record(
            reinterpret_cast<const uint8_t*>(file.bytes.data()) + i * PLAYER_RECORD_SIZE, record);
        const std::string where = "Record " + std::to_string(i + 1) + " of " + file.path;
        if (!names_terminated(record))
            warnings.add("records of " + file.path + " with a name without its end mark",
                         where + " has a name without its end mark; it is shown as far "
                                 "as its field goes.");
        const std::string key = pupil_key(record);
        if (!first_in_file.emplace(key, i).second) {
            warnings.add("records of " + file.path + " with the names of an earlier record",
                         where + " has the same names as record " +
                             std::to_string(first_in_file[key] + 1) +
                             "; the program never uses it, so it is left out.");
            continue;
        }
        auto found = by_name.find(key);
        if (found == by_name.end()) {
            by_name[key] = pupils.size();
            pupils.push_back({record, {file.path}, {}});
        } else {
            // What another machine recorded for the same pupil counts as grown from nothing: a
            // scene done there is done, the counts of runs and the totals add up.
            Pupil& pupil = pupils[found->second];
            pupil.record = merge_player_records(PlayerRecord{}, pupil.record, record);
            pupil.sources.push_back(file.path);
        }
    }
    if (size_t rest = file.bytes.size() % PLAYER_RECORD_SIZE)
        warnings.add("cut player files",
                     "The player file " + file.path + " ends with " + std::to_string(rest) +
                         " bytes that are not a whole record; they were left out.");
}

constexpr size_t WRONG_TYPED_KEPT = 3;

// Where a journal's answer belongs in the outline; false when the course has no such word.
bool find_word(const CourseOutline& course, const JournalEntry& e, SceneKey& key, int& item) {
    for (size_t mi = 0; mi < course.modules.size(); ++mi) {
        const ModuleOutline& m = course.modules[mi];
        if (m.name != e.module) continue;
        for (size_t si = 0; si < m.scenes.size(); ++si) {
            if (m.scenes[si].number != e.scene) continue;
            if (e.item > static_cast<int>(m.scenes[si].words.size())) return false;
            key = {static_cast<int>(mi), static_cast<int>(si)};
            item = e.item - 1;
            return true;
        }
    }
    return false;
}

void count_answer(SceneAnswers& scene, const JournalEntry& e) {
    if (scene.first_time.empty() || e.time < scene.first_time) scene.first_time = e.time;
    if (e.time > scene.last_time) scene.last_time = e.time;
    if (e.outcome == AnswerOutcome::shown)
        ++scene.shown;
    else if (e.outcome == AnswerOutcome::right)
        ++(e.try_number == 1 ? scene.right_first : scene.right_second);
    else if (e.try_number == 2)
        ++scene.wrong_twice;
}

// The word's state follows its latest answer, whichever file told it.
void take_answer(WordAnswers& word, const JournalEntry& e) {
    if (e.outcome == AnswerOutcome::wrong && word.wrong_typed.size() < WRONG_TYPED_KEPT &&
        std::find(word.wrong_typed.begin(), word.wrong_typed.end(), e.typed) ==
            word.wrong_typed.end())
        word.wrong_typed.push_back(e.typed);
    const int64_t seconds = journal_seconds(e.time);
    if (seconds < word.last_seconds) return;
    word.last_seconds = seconds;
    word.to_practise = e.outcome != AnswerOutcome::right;
    word.shown = e.outcome == AnswerOutcome::shown;
}

// Every answer of the journal, given to the pupil of its two names; lines that cannot be read
// or that belong to no pupil or no word of the course are told as warnings.
void read_journal(const CourseOutline& course, const std::string& path, std::vector<Pupil>& pupils,
                  const std::map<std::string, size_t>& by_name, WarningTally& warnings) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        warnings.add("journals that cannot be read",
                     "The answers journal " + path + " cannot be read: " + std::strerror(errno));
        return;
    }
    JournalReader reader(file);
    JournalEntry e;
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        const std::string where = "Line " + std::to_string(reader.line_number()) + " of " + path;
        if (step == JournalReader::Step::damaged) {
            warnings.add("damaged lines in " + path,
                         where + " cannot be read (" + reader.why() + "); it is left out.");
            continue;
        }
        auto pupil =
            by_name.find(utf8_to_cp850(e.first_name) + '\0' + utf8_to_cp850(e.second_name));
        SceneKey key;
        int item = 0;
        if (pupil == by_name.end() || !find_word(course, e, key, item)) {
            warnings.add("answers in " + path + " of a player or a word the report does not know",
                         where + " is an answer of a player the player files do not hold, or of "
                                 "a word the course does not have; it is left out.");
            continue;
        }
        SceneAnswers& scene = pupils[pupil->second].answers[key];
        const size_t words = course.modules[static_cast<size_t>(key.first)]
                                 .scenes[static_cast<size_t>(key.second)]
                                 .words.size();
        if (scene.words.size() < words) scene.words.resize(words);
        count_answer(scene, e);
        take_answer(scene.words[item], e);
    }
    std::fclose(file);
}

// Per word, how many pupils still have it to practise; most pupils first.
std::vector<MissedWord> missed_words(const std::vector<PlayerReport>& players) {
    std::map<std::pair<SceneKey, int>, int> counts;
    for (const PlayerReport& p : players)
        for (const auto& [key, scene] : p.answers)
            for (size_t item = 0; item < scene.words.size(); ++item)
                if (scene.words[item].to_practise) ++counts[{key, static_cast<int>(item)}];
    std::vector<MissedWord> missed;
    for (const auto& [at, pupils] : counts) missed.push_back({at.first, at.second, pupils});
    std::stable_sort(missed.begin(), missed.end(),
                     [](const MissedWord& a, const MissedWord& b) { return a.pupils > b.pupils; });
    return missed;
}

}  // namespace

CourseOutline read_course_outline(const std::string& course_dir, const std::string& language) {
    const HeapInUse in_use(report_heap);
    // A report may read several courses in one process: each starts as the program does.
    reset_program_state();
    program_settings.resource_path = course_dir;
    program_settings.language_stem = language;
    scan_resource_directory();
    CourseOutline course;
    course.language = language;
    const KnownLanguage* known = known_language(language);
    course.language_name = known ? known->name : language;
    course.language_code = known ? known->code : "";
    for (int m = 0; m < MODULE_COUNT; ++m) {
        ModuleOutline outline;
        outline.module = m;
        outline.name = module_names[m];
        try {
            outline.loaded =
                load_module(static_cast<int16_t>(m), content_state.module_slots[m]) != 0;
        } catch (const FatalError&) {
            outline.loaded = false;
        }
        if (outline.loaded) {
            std::map<int, SceneLine> scenes;
            collect_scenes(content_state.module_slots[m].root, m, scenes, course.warnings);
            for (auto& entry : scenes) outline.scenes.push_back(entry.second);
        }
        course.modules.push_back(outline);
    }
    take_module_titles(course);
    return course;
}

Report build_report(const CourseOutline& course, const std::vector<PlayerFile>& files) {
    const HeapInUse in_use(report_heap);
    Report report;
    report.language = course.language;
    std::vector<Pupil> pupils;
    std::map<std::string, size_t> by_name;
    WarningTally warnings(report.warnings);
    for (const PlayerFile& file : files) read_player_file(file, pupils, by_name, warnings);
    for (const PlayerFile& file : files) {
        if (file.journal_path.empty()) continue;
        report.journal = true;
        read_journal(course, file.journal_path, pupils, by_name, warnings);
    }
    warnings.finish();
    for (Pupil& pupil : pupils) {
        report.players.push_back(player_report(course, pupil.record));
        report.players.back().sources = std::move(pupil.sources);
        report.players.back().journal = !pupil.answers.empty();
        report.players.back().answers = std::move(pupil.answers);
    }
    report.missed = missed_words(report.players);
    for (const ModuleOutline& m : course.modules)
        if (!m.loaded && m.module == 0)
            report.warnings.push_back("The course's HOUSE module could not be read; its scenes "
                                      "are missing from this report.");
    report.warnings.insert(report.warnings.end(), course.warnings.begin(), course.warnings.end());
    return report;
}

Report build_report(const CourseOutline& course, const std::string& language,
                    const std::string& player_file_bytes) {
    return build_report(course, {{language + ".USR", player_file_bytes, {}}});
}

std::string journal_beside(const std::string& player_file_path) {
    const fs::path path(player_file_path);
    std::string stem = path.filename().string();
    if (stem.size() > 4) stem.resize(stem.size() - 4);
    return find_file_nocase(path.parent_path().string(), journal_file_name(stem));
}
