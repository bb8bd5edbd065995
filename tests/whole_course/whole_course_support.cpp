#include "whole_course_support.h"

#include "support/display_pcx.h"
#include "support/fixture_course.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int RUN_TIMEOUT_S = 900;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string upper_ascii(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

RunFolder::RunFolder(const std::string& name, const std::string& course_dir)
    : dir_(std::string(PARLASO_TEST_TMP) + "/" + name)
{
    fs::remove_all(dir_);
    fs::create_directories(fs::path(dir_) / "shots");
    for (const auto& entry : fs::directory_iterator(course_dir)) {
        std::string file = entry.path().filename().string();
        std::string up = upper_ascii(file);
        if (entry.is_regular_file() && !(up.size() > 4 && up.substr(up.size() - 4) == ".USR"))
            fs::create_symlink(fs::absolute(entry.path()), fs::path(dir_) / file);
    }
}

RunOutcome RunFolder::run(const std::string& script, const std::string& name,
                          const std::string& language,
                          const std::vector<std::pair<std::string, std::string>>& environment)
{
    const fs::path dir(dir_);
    std::ofstream(dir / (name + ".script"), std::ios::binary) << script;
    const std::string out = (dir / (name + ".out")).string(), err = (dir / (name + ".err")).string();
    const std::string work = through_resource_path_ ? dir_ + "/elsewhere" : dir_;
    fs::create_directories(work);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(127);
        setenv("PARLASO_VIDEO", "headless", 1);
        setenv("PARLASO_SCRIPT", (dir / (name + ".script")).c_str(), 1);
        setenv("PARLASO_SHOTS", (dir / "shots").c_str(), 1);
        setenv("PARLASO_TRACE", (dir / (name + ".trace")).c_str(), 1);
        for (const auto& [variable, value] : environment)
            setenv(variable.c_str(), value.c_str(), 1);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> words = {PARLASO_BINARY};
        words.insert(words.end(), switches_.begin(), switches_.end());
        if (!language.empty() || through_resource_path_)
            words.push_back(language);
        if (through_resource_path_)
            words.push_back("..");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(PARLASO_BINARY, argv.data());
        _exit(127);
    }
    RunOutcome result;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(RUN_TIMEOUT_S)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = slurp(out);
    result.err = slurp(err);
    std::istringstream trace(slurp(dir / (name + ".trace")));
    for (std::string line; std::getline(trace, line);) {
        size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, 4, "exit") == 0)
            result.exit_ms = std::atof(line.substr(0, space).c_str());
    }
    return result;
}

std::vector<uint8_t> RunFolder::player_file(const std::string& stem) const
{
    return read_file_bytes((fs::path(dir_) / (stem + ".USR")).string());
}

void RunFolder::remove_player_file(const std::string& stem) const
{
    fs::remove(fs::path(dir_) / (stem + ".USR"));
}

std::string RunFolder::shot_path(const std::string& name) const
{
    return (fs::path(dir_) / "shots" / (name + ".png")).string();
}

void RunFolder::keep_text(const std::string& name, const std::string& text) const
{
    std::ofstream(fs::path(dir_) / name, std::ios::binary) << text;
}

void RunFolder::remove()
{
    fs::remove_all(dir_);
}

std::vector<WalkVisit> varied_visits(const WalkCourse&, const std::vector<WalkVisit>& scenes)
{
    std::vector<WalkVisit> visits = scenes;
    const size_t n = visits.size();
    size_t wrong = n - 1;
    for (size_t i = n; i-- > 0;)
        if (visits[i].module != 0) {
            wrong = i;
            break;
        }
    visits[wrong].runs = {SceneTreatment::wrong_twice};
    std::vector<size_t> taken = {wrong};
    auto pick = [&](size_t wanted, std::vector<SceneTreatment> runs) {
        for (size_t k = 0; k < n; ++k) {
            size_t i = (wanted + k) % n;
            if (std::find(taken.begin(), taken.end(), i) == taken.end()) {
                visits[i].runs = runs;
                taken.push_back(i);
                return;
            }
        }
    };
    pick(1, {SceneTreatment::esc_midway, SceneTreatment::all_right});
    pick(2, {SceneTreatment::tab_midway, SceneTreatment::all_right});
    pick(3, {SceneTreatment::wrong_once, SceneTreatment::all_right});
    return visits;
}

std::vector<WalkVisit> returning_visits(const WalkCourse&, const std::vector<WalkVisit>& scenes,
                                        const std::vector<WalkVisit>& first_run)
{
    std::vector<WalkVisit> out;
    const WalkVisit* incomplete = nullptr;
    for (const WalkVisit& v : first_run)
        if (!v.runs.empty() && v.runs.back() == SceneTreatment::wrong_twice)
            incomplete = &v;
    const WalkVisit* replayed = nullptr;
    for (const WalkVisit& v : scenes)
        if (incomplete && v.module != incomplete->module && v.module != 0) {
            replayed = &v;
            break;
        }
    if (!replayed)
        for (const WalkVisit& v : scenes)
            if (!incomplete || v.module != incomplete->module || v.number != incomplete->number) {
                replayed = &v;
                break;
            }
    if (replayed)
        out.push_back({replayed->module, replayed->number, {SceneTreatment::wrong_twice}});
    if (incomplete)
        out.push_back({incomplete->module, incomplete->number, {SceneTreatment::all_right}});
    return out;
}

// ---- the small course -------------------------------------------------------------------------

namespace {

void put16(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

struct SmallNode {
    int number;
    std::string name;
    int kind, parent;
    std::vector<int> children;
    std::string title;
    std::vector<FixtureItem> items;
};

std::vector<uint8_t> scene_file(const std::vector<SmallNode>& nodes)
{
    std::vector<uint8_t> out;
    for (const SmallNode& n : nodes) {
        put16(out, n.number);
        for (size_t i = 0; i < 10; ++i)
            out.push_back(i < n.name.size() ? static_cast<uint8_t>(n.name[i]) : 0);
        put16(out, n.kind);
        put16(out, n.parent);
        put16(out, static_cast<int>(n.items.size()));
        put16(out, static_cast<int>(n.children.size()));
        for (int c : n.children)
            put16(out, c);
    }
    return out;
}

std::string text_file(const std::vector<SmallNode>& nodes)
{
    std::string text;
    for (const SmallNode& n : nodes) {
        if (n.title.empty())
            continue;
        text += std::to_string(n.number) + "," + n.title;
        for (int r = 0; r < 6; ++r)
            for (int j = 0; j < 12; ++j) {
                text += ",";
                if (j < static_cast<int>(n.items.size()) && r < static_cast<int>(n.items[j].strings.size()))
                    text += n.items[j].strings[r];
            }
        text += "\n";
    }
    return text;
}

std::vector<uint8_t> scene_picture(const SmallNode& n)
{
    std::vector<PicRecordSpec> records;
    records.push_back({0x08, 0, 0, 320, 200, FIXTURE_BACKGROUND_COLOUR});
    for (size_t i = 0; i < n.items.size(); ++i) {
        const FixtureItem& item = n.items[i];
        const auto colour = static_cast<uint8_t>(FIXTURE_ITEM_COLOUR_BASE + 2 * i);
        records.push_back({static_cast<uint8_t>(0x01 | (item.self_placing ? 0x04 : 0)), item.place_x,
                           item.place_y, item.width, item.height, colour});
        if (!item.self_placing)
            records.push_back({0x01, item.place_x, item.place_y, item.width, item.height,
                               static_cast<uint8_t>(colour + 1)});
    }
    records.push_back({0x01, 100, 60, 40, 30, FIXTURE_CLOSING_COLOUR});
    return make_pic(dac_exact_palette(3), records);
}

FixtureItem item(std::vector<std::string> strings, int16_t w, int16_t h, bool self_placing = false)
{
    FixtureItem i;
    i.strings = std::move(strings);
    i.width = w;
    i.height = h;
    i.self_placing = self_placing;
    i.place_x = 30;
    i.place_y = 40;
    return i;
}

void write_module(const fs::path& dir, const std::string& module, const std::vector<SmallNode>& nodes)
{
    write_file_bytes((dir / (module + ".SCE")).string(), scene_file(nodes));
    std::ofstream(dir / (module + ".ENG"), std::ios::binary) << text_file(nodes);
    for (const SmallNode& n : nodes) {
        if (n.kind == 3) {
            write_file_bytes((dir / (n.name + ".PIC")).string(), scene_picture(n));
            write_file_bytes((dir / (n.name + ".CRT")).string(), make_fli(3, 6, FIXTURE_SCENE_CRT_COLOUR, 11));
        }
        if (n.kind == 5)
            write_file_bytes((dir / (n.name + ".NFL")).string(), make_fli(2, 8, 60, 5));
    }
}

}  // namespace

void write_small_course(const std::string& dir_name)
{
    const fs::path dir(dir_name);
    fs::remove_all(dir);
    FixtureCourseOptions base;
    write_fixture_course(dir_name, base);  // language, fonts, pictures, family and closing animations
    for (const char* stale : {"HOUSE.SCE", "HOUSE.ENG"})
        fs::remove(dir / stale);

    std::vector<SmallNode> house = {
        {1, "WORLD", 1, 0, {2, 34}, "World", {}},
        {2, "FAMILY", 2, 1, {3}, "The family", {}},
        {3, "PHOTO", 3, 1, {}, "Photo",
         {item({"dad", "father"}, 60, 60), item({"BOY"}, 120, 90), item({"GIRL"}, 30, 20, true)}},
        {4, "GOKIT", 5, 34, {5}, "Kitchen", {}},
        {5, "KITCHEN", 3, 34, {}, "Kitchen",
         {item({"the cup", "mug"}, 40, 40), item({"apple"}, 30, 20, true)}},
        {6, "GOTOYS", 5, 34, {7}, "Toys", {}},
        {7, "TOYS", 3, 34, {9}, "Toys",
         {item({"a ball"}, 50, 30), item({"the teddy bear", "teddy"}, 90, 70)}},
        {8, "SHED", 6, 34, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, "Shed", {}},
        {9, "BACK", 5, 34, {}, "Back", {}},
    };
    for (int n = 10; n <= 33; ++n) {
        std::vector<int> children;
        if (n == 24)
            for (int c = 25; c <= 33; ++c)
                children.push_back(c);
        house.push_back({n, "PLAIN", 6, n <= 24 ? 8 : 24, children, "", {}});
    }
    house.push_back({34, "HMAP", 4, 1, {4, 6, 8}, "House", {}});
    write_module(dir, "HOUSE", house);

    std::vector<SmallNode> city = {
        {1, "STREET", 3, 0, {2}, "Town", {item({"the car", "auto"}, 70, 50), item({"a bus"}, 20, 20)}},
        {2, "GOMKT", 5, 1, {3}, "To market", {}},
        {3, "MARKET", 3, 1, {}, "Market", {item({"the fish"}, 40, 30)}},
    };
    write_module(dir, "CITY", city);

    // World map: the family, the house's map, the town and the way out.
    write_file_bytes((dir / "WORLD.NAV").string(),
                     make_nav({{1, 40, 150, 40, 100, 120, 160},
                               {0, 150, 150, 140, 100, 220, 160},
                               {2, 60, 80, 40, 40, 130, 90},
                               {-1, 0, 0, 260, 0, 319, 40}},
                              8));
    // The house: two rooms through animations, a back spot; the shed has no spot.
    write_file_bytes((dir / "HMAP.NAV").string(),
                     make_nav({{0, 50, 150, 40, 100, 120, 160},
                               {1, 170, 150, 160, 100, 240, 160},
                               {-1, 0, 0, 200, 20, 300, 60}},
                              9));
}
