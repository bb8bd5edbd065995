// SPDX-License-Identifier: GPL-3.0-or-later
// course-art: paints the pictures and animation frames of the bundled course into its source
// folder, from the colour emoji of Noto Color Emoji (Apache-2.0) and shapes drawn with cairo.
//
//   course-art SOURCE_DIR
//
// It reads the module files named in SOURCE_DIR/course.txt and draws every picture below art/
// that they name: art/emoji/CODE.png (one emoji, 44 pixels high, or CODE-SIZE.png; CODE_CODE...
// for a sequence), art/things/NAME.png (a thing drawn here, 44 pixels high), art/rooms/
// THEME.png (a scene's background), art/maps/NAME.png, art/reward/NODE/ (a scene's reward: its
// finished picture with stars), art/go/THEME/ and art/back/THEME/ (walking into and out of a
// room), and the fixed art/title.png, art/plname.png, art/family/ANIM/ and art/close/.
#include "draw.h"
#include "scenes.h"

#include "content_hash.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string source_dir;

struct Item {
    std::string picture;
    int x = 0, y = 0;
};
struct Node {
    std::string name;
    std::string background;
    std::vector<Item> items;
};
std::map<std::string, Node> nodes;  // by name
std::set<std::string> art_paths;

// ---- reading the sources ----

// What each picture is painted from besides the painter itself: the text of every node that
// names it (a scene's reward shows the scene's own things), or its line of course.txt.
std::map<std::string, std::string> art_context;

void read_sources() {
    std::ifstream course(source_dir + "/course.txt");
    std::string line;
    std::vector<std::string> files{"course.txt"};
    while (std::getline(course, line)) {
        std::istringstream w(line);
        std::string key, name, file;
        w >> key >> name >> file;
        if (key == "module") files.push_back(file);
    }
    for (const std::string& f : files) {
        std::ifstream in(source_dir + "/" + f);
        Node* node = nullptr;
        std::string block, whole;
        std::set<std::string> named;
        auto end_block = [&] {
            for (const std::string& path : named) art_context[path] += block;
            block.clear();
            named.clear();
        };
        while (std::getline(in, line)) {
            std::istringstream w(line);
            std::vector<std::string> words;
            std::string word;
            while (w >> word) words.push_back(word);
            if (words.empty() || words[0][0] == '#') continue;
            if (words[0] == "node") end_block();
            for (const std::string& x : words)
                if (x.rfind("art/", 0) == 0) {
                    art_paths.insert(x);
                    if (node || words[0] == "node")
                        named.insert(x);
                    else
                        art_context[x] += line + "\n";
                }
            if (words[0] == "node" && words.size() >= 4) {
                node = &nodes[words[3]];
                node->name = words[3];
            } else if (node && words[0] == "background" && words.size() >= 2) {
                node->background = words[1];
            } else if (node && words[0] == "item" && words.size() >= 5) {
                node->items.push_back(
                    {words[1], std::atoi(words[3].c_str()), std::atoi(words[4].c_str())});
            }
            if (node) block += line + "\n";
            whole += line + "\n";
        }
        end_block();
        // A map shows small copies of its module's scenes: it is painted again when any of
        // them changes.
        for (const std::string& path : art_paths)
            if (path.rfind("art/maps/", 0) == 0 && whole.find(path) != std::string::npos)
                art_context[path] += whole;
    }
}

std::string out(const std::string& rel) {
    fs::path p = fs::path(source_dir) / rel;
    fs::create_directories(p.parent_path());
    return p.string();
}

void save(const Canvas& c, const std::string& rel) {
    if (!c.save(out(rel))) std::fprintf(stderr, "course-art: cannot write %s\n", rel.c_str());
}

// ---- emoji items ----

void emoji_item(const std::string& rel) {
    std::string stem = fs::path(rel).stem().string();
    int size = emoji_size(stem, 44);
    int width = size * 136 / 128;
    Canvas c(width, size);
    if (!draw_emoji(c.cr, emoji_codes(stem), 0, 0, size))
        std::fprintf(stderr, "course-art: no emoji %s\n", stem.c_str());
    save(c, rel);
}

// ---- rooms ----

void shelf(cairo_t* cr, double y, Rgb wood) {
    fill_rect(cr, 18, y, 284, 6, wood);
    fill_rect(cr, 30, y + 6, 6, 10, wood);
    fill_rect(cr, 284, y + 6, 6, 10, wood);
}

void indoor(cairo_t* cr, Rgb wall, Rgb wall2, Rgb floor, Rgb wood) {
    vertical_gradient(cr, 0, 0, 320, 150, wall, wall2);
    for (int x = 0; x < 320; x += 16) {
        set_colour(cr, rgb(0xFFFFFF), 0.10);
        cairo_rectangle(cr, x, 0, 8, 150);
        cairo_fill(cr);
    }
    vertical_gradient(cr, 0, 150, 320, 50, floor, rgb(0x6B4A2B));
    fill_rect(cr, 0, 146, 320, 6, wood);
    shelf(cr, 84, wood);
    fill_rect(cr, 18, 156, 284, 7, wood);  // table top
    fill_rect(cr, 26, 163, 8, 30, wood);
    fill_rect(cr, 286, 163, 8, 30, wood);
}

void outdoor(cairo_t* cr, Rgb sky, Rgb ground) {
    vertical_gradient(cr, 0, 0, 320, 120, sky, rgb(0xDFF3FF));
    fill_circle(cr, 60, 125, 90, ground);
    fill_circle(cr, 260, 135, 110, ground);
    fill_circle(cr, 160, 165, 75, ground);
    vertical_gradient(cr, 0, 120, 320, 80, ground, rgb(0x3E8E3E));
    for (int k = 0; k < 3; ++k) {
        double cx = 40 + k * 110, cy = 18 + (k % 2) * 8;
        fill_circle(cr, cx, cy, 10, rgb(0xFFFFFF), 0.9);
        fill_circle(cr, cx + 12, cy - 4, 12, rgb(0xFFFFFF), 0.9);
        fill_circle(cr, cx + 24, cy, 9, rgb(0xFFFFFF), 0.9);
    }
}

void draw_room(cairo_t* cr, const std::string& theme) {
    if (!paint_scene_background(cr, theme))
        indoor(cr, rgb(0xEEEEEE), rgb(0xCCCCCC), rgb(0xAA8866), rgb(0x775533));
}

void room_picture(const std::string& rel) {
    Canvas c(320, 200);
    draw_room(c.cr, fs::path(rel).stem().string());
    save(c, rel);
}

// The finished picture of a scene: its background with every item at its place.
void finished_scene(cairo_t* cr, const Node& n) {
    draw_room(cr, fs::path(n.background).stem().string());
    for (const Item& item : n.items) draw_item_picture(cr, item.picture, item.x, item.y);
}

// The frames of one folder that this process paints: a folder of frames may be shared out
// among several workers, each painting every step-th frame from its first.
struct FrameShare {
    int first = 0, step = 1;
} share;

std::string frame_name(const std::string& dir, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "/%03d.png", k);
    return dir + name;
}

void reward_frames(const std::string& dir) {
    auto found = nodes.find(fs::path(dir).filename().string());
    if (found == nodes.end()) return;
    const int count = 18;
    for (int k = share.first; k < count; k += share.step) {
        Canvas c(320, 200);
        finished_scene(c.cr, found->second);
        std::vector<PlacedPicture> items;
        for (const Item& item : found->second.items)
            items.push_back({item.picture, item.x, item.y});
        paint_reward(c.cr, found->second.name, items, k, count);
        save(c, frame_name(dir, k));
    }
}

// Walking into a room: the room opens up in a growing circle while someone walks by.
void iris_frames(const std::string& dir, bool opening) {
    std::string theme = fs::path(dir).filename().string();
    const int count = 12;
    for (int k = share.first; k < count; k += share.step) {
        double t = double(k + 1) / count;
        if (!opening) t = 1.0 - double(k) / count;
        Canvas c(320, 200);
        fill_rect(c.cr, 0, 0, 320, 200, rgb(0x1D2B53));
        cairo_save(c.cr);
        cairo_arc(c.cr, 160, 100, 10 + t * 180, 0, 2 * M_PI);
        cairo_clip(c.cr);
        draw_room(c.cr, theme);
        cairo_restore(c.cr);
        if (opening) {
            draw_emoji(c.cr, 0x1F6B6, -30 + k * 30.0, 130, 56);
        } else {
            double size = 20 + (1 - t) * 70;
            draw_emoji(c.cr, 0x1F3E0, 160 - size / 2, 100 - size / 2, size);
        }
        save(c, frame_name(dir, k));
    }
}

// ---- the family ----

struct Member {
    char32_t code;
    double x, y, size;
};
// The family stands on the floor line (y 94) of the room above the captions; size is a
// person's height.
const Member kFamily[] = {
    {0x1F468, 22, 10, 84},   // dad
    {0x1F469, 62, 14, 80},   // mum
    {0x1F466, 104, 32, 62},  // boy
    {0x1F467, 136, 34, 60},  // girl
    {0x1F415, 168, 62, 32},  // dog
    {0x1F408, 206, 64, 30},  // cat
    {0x1F475, 244, 20, 74},  // grandma
    {0x1F474, 280, 18, 76},  // grandpa
};

void family_room(cairo_t* cr) {
    vertical_gradient(cr, 0, 0, 320, 98, rgb(0xFFE9C7), rgb(0xFFD59E));
    // A dark floor: the captions and the typed names are drawn on it in the interface red,
    // which needs a ground this dark to be read (4.5:1).
    fill_rect(cr, 0, 98, 320, 102, rgb(0x24170F));
    fill_rect(cr, 0, 94, 320, 4, rgb(0xC98B4F));
}

void family_frames(const std::string& dir, int adds, bool photo) {
    const int count = photo ? 16 : 12;
    for (int k = share.first; k < count; k += share.step) {
        Canvas c(320, 200);
        family_room(c.cr);
        int present = photo ? 8 : (adds == 7 ? 6 : adds - 1);
        for (int m = 0; m < present; ++m)
            draw_member(c.cr, kFamily[m].code, kFamily[m].x, kFamily[m].y, kFamily[m].size);
        if (!photo) {
            double t = double(k) / (count - 1);
            int first = adds == 7 ? 6 : adds - 1, last = adds == 7 ? 7 : adds - 1;
            for (int m = first; m <= last; ++m) {
                double x = 330 + (kFamily[m].x - 330) * t;
                double hop = std::fabs(std::sin(t * M_PI * 3)) * 6 * (1 - t);
                draw_member(c.cr, kFamily[m].code, x, kFamily[m].y - hop, kFamily[m].size);
            }
        } else {
            if (k < 6) draw_emoji(c.cr, 0x1F4F7, 130 + k * 2, 120 - k * 4, 40 + k * 4);
            if (k == 6 || k == 7) {
                set_colour(c.cr, rgb(0xFFFFFF), k == 6 ? 0.95 : 0.6);
                cairo_paint(c.cr);
            }
            if (k >= 8) {
                set_colour(c.cr, rgb(0x8B5A2B));
                cairo_set_line_width(c.cr, 6);
                cairo_rectangle(c.cr, 8, 4, 304, 90);
                cairo_stroke(c.cr);
                draw_emoji(c.cr, 0x2764, 150, 100 + (k % 2) * 2, 20);
            }
        }
        save(c, frame_name(dir, k));
    }
}

// ---- title, name screen, closing ----

void title_picture(const std::string& rel) {
    Canvas c(320, 200);
    vertical_gradient(c.cr, 0, 0, 320, 200, rgb(0x4FACFE), rgb(0xB8F1FF));
    fill_circle(c.cr, 160, 250, 170, rgb(0x7BD36B));
    draw_label(c.cr, "Parlaso", 160 - label_width(c.cr, "Parlaso", 58, true) / 2, 92, 58,
               rgb(0xFFD23F), true, 6);
    char32_t row[] = {0x1F34E, 0x1F436, 0x1F697, 0x1F3E0, 0x1F333, 0x26BD, 0x1F431, 0x1F388};
    for (int k = 0; k < 8; ++k)
        draw_emoji(c.cr, row[k], 8 + k * 39, 118 + (k % 2) * 10, 34, (k % 2 ? 0.15 : -0.15));
    std::string langs = "English \xC2\xB7 Fran\xC3\xA7"
                        "ais \xC2\xB7 Deutsch \xC2\xB7 Espa\xC3\xB1ol";
    draw_label(c.cr, langs, 160 - label_width(c.cr, langs, 13, true) / 2, 186, 13, rgb(0xFFFFFF),
               true, 3);
    draw_emoji(c.cr, 0x2600, 262, 8, 44);
    save(c, rel);
}

void name_picture(const std::string& rel) {
    Canvas c(320, 200);
    vertical_gradient(c.cr, 0, 0, 320, 200, rgb(0x14213D), rgb(0x274472));
    fill_round_rect(c.cr, 26, 60, 268, 128, 10, rgb(0x0B132B));
    char32_t row[] = {0x1F44B, 0x1F600, 0x270F, 0x1F4DD};
    for (int k = 0; k < 4; ++k) draw_emoji(c.cr, row[k], 90 + k * 56, 8, 40);
    save(c, rel);
}

void close_frames(const std::string& dir) {
    const int count = 16;
    for (int k = share.first; k < count; k += share.step) {
        double t = double(k) / (count - 1);
        Canvas c(320, 200);
        Rgb top{0.30 * (1 - t) + 0.05 * t, 0.55 * (1 - t) + 0.05 * t, 0.95 * (1 - t) + 0.25 * t};
        vertical_gradient(c.cr, 0, 0, 320, 150, top, rgb(0xFFB37A));
        fill_rect(c.cr, 0, 150, 320, 50, rgb(0x3E7D3A));
        draw_emoji(c.cr, 0x1F3E0, 40, 80, 80);
        draw_emoji(c.cr, 0x1F319, 250, 110 - t * 90, 40);
        draw_emoji(c.cr, 0x1F44B, 170, 70, 70, std::sin(k * 1.2) * 0.5);
        save(c, frame_name(dir, k));
    }
}

// ---- maps ----

struct Icon {
    char32_t code;
    double x, y, size;
};

void map_picture(const std::string& rel) {
    std::string name = fs::path(rel).stem().string();
    Canvas c(320, 200);
    cairo_t* cr = c.cr;
    std::vector<Icon> icons;
    if (paint_map(cr, name, source_dir)) {
        save(c, rel);
        return;
    }
    if (name == "HOUSEMAP") {
        outdoor(cr, rgb(0x7EC8FF), rgb(0x7BD36B));
        fill_rect(cr, 20, 40, 210, 140, rgb(0xFFF1D6));  // the house in cut
        set_colour(cr, rgb(0xC0392B));
        cairo_move_to(cr, 10, 42);
        cairo_line_to(cr, 125, 4);
        cairo_line_to(cr, 240, 42);
        cairo_close_path(cr);
        cairo_fill(cr);
        fill_rect(cr, 20, 108, 210, 5, rgb(0x8B5A2B));
        fill_rect(cr, 90, 44, 4, 64, rgb(0xE0C9A6));
        fill_rect(cr, 160, 44, 4, 64, rgb(0xE0C9A6));
        fill_rect(cr, 90, 113, 4, 67, rgb(0xE0C9A6));
        fill_rect(cr, 160, 113, 4, 67, rgb(0xE0C9A6));
        icons = {{0x1F373, 34, 128, 40}, {0x1F37D, 104, 128, 40}, {0x1F6CB, 174, 128, 40},
                 {0x1FA9C, 106, 56, 40}, {0x1F33B, 256, 120, 40}, {0x2B05, 272, 10, 30}};
    } else if (name == "UPSTAIRS") {
        indoor(cr, rgb(0xF6E7FF), rgb(0xE0C8F5), rgb(0xB98A5E), rgb(0x7B5334));
        icons = {{0x1F6C1, 30, 34, 46},
                 {0x1F6CF, 130, 34, 46},
                 {0x1F9F8, 232, 34, 46},
                 {0x1FA9C, 130, 104, 44},
                 {0x2B05, 272, 160, 30}};
    } else if (name == "GARDENMAP") {
        outdoor(cr, rgb(0x7EC8FF), rgb(0x7BD36B));
        icons = {{0x1F337, 40, 70, 50},  {0x1F986, 160, 104, 46}, {0x1F3E0, 250, 40, 46},
                 {0x2B05, 272, 160, 30}, {0x1F33C, 100, 150, 20}, {0x1F33C, 220, 140, 20}};
    }
    for (const Icon& i : icons) {
        fill_circle(cr, i.x + i.size * 0.53, i.y + i.size / 2, i.size * 0.62, rgb(0xFFFFFF), 0.55);
        draw_emoji(cr, i.code, i.x, i.y, i.size);
    }
    save(c, rel);
}

// Paints one picture or folder of frames below art/; false when there is no painter for it.
bool paint(const std::string& p) {
    if (p.rfind("art/emoji/", 0) == 0)
        emoji_item(p);
    else if (p.rfind("art/things/", 0) == 0) {
        if (!thing_picture(p, out(p)))
            std::fprintf(stderr, "course-art: no drawing for %s\n", p.c_str());
    } else if (p.rfind("art/people/", 0) == 0) {
        if (!person_picture(p, out(p)))
            std::fprintf(stderr, "course-art: cannot write %s\n", p.c_str());
    } else if (p.rfind("art/rooms/", 0) == 0)
        room_picture(p);
    else if (p.rfind("art/maps/", 0) == 0)
        map_picture(p);
    else if (p.rfind("art/reward/", 0) == 0)
        reward_frames(p);
    else if (p.rfind("art/go/", 0) == 0)
        iris_frames(p, true);
    else if (p.rfind("art/back/", 0) == 0)
        iris_frames(p, false);
    else if (p == "art/title.png")
        title_picture(p);
    else if (p == "art/plname.png")
        name_picture(p);
    else if (p == "art/close")
        close_frames(p);
    else if (p.rfind("art/family/", 0) == 0) {
        std::string anim = fs::path(p).filename().string();
        int adds = anim[0] - '0';
        family_frames(p, adds, adds == 8);
    } else {
        std::fprintf(stderr, "course-art: no painter for %s\n", p.c_str());
        return false;
    }
    return true;
}

// ---- the cache and the workers ----

std::string cache_dir;  // empty: paint everything
std::string painter_version;

std::string key_of(const std::string& p) {
    return ContentHash().add(painter_version).add(p).add(art_context[p]).hex();
}

// A picture painted before from the same painter and the same sources is taken from the
// cache (linked rather than copied where the file system allows: the source folder is made
// afresh for every build and nothing writes into its pictures).
bool take_cached(const std::string& p) {
    if (cache_dir.empty()) return false;
    fs::path entry = fs::path(cache_dir) / key_of(p), target = fs::path(source_dir) / p;
    std::error_code ec;
    if (!fs::exists(entry / "done", ec)) return false;
    fs::remove_all(target, ec);  // what an earlier run left there may be linked to the cache
    fs::create_directories(target.parent_path(), ec);
    const auto how = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(entry / "content", target, how | fs::copy_options::create_hard_links, ec);
    if (ec) fs::copy(entry / "content", target, how, ec);
    return !ec;
}

// One painted now is kept in the cache (linked where it can be), under another name first,
// so that a cut-short run never leaves half an entry.
void keep(const std::string& p) {
    fs::path entry = fs::path(cache_dir) / key_of(p), part = entry;
    part += ".part" + std::to_string(getpid());
    std::error_code ec;
    fs::remove_all(part, ec);
    fs::create_directories(part, ec);
    fs::copy(fs::path(source_dir) / p, part / "content",
             fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec) fs::copy(fs::path(source_dir) / p, part / "content", fs::copy_options::recursive, ec);
    std::ofstream(part / "done") << p << "\n";
    fs::remove_all(entry, ec);
    fs::rename(part, entry, ec);
}

// Removes what the cache holds for pictures the course no longer has, or that were painted by
// another version of the painter.
void prune_cache() {
    std::set<std::string> keys;
    for (const std::string& p : art_paths) keys.insert(key_of(p));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache_dir, ec))
        if (!keys.count(entry.path().filename().string())) fs::remove_all(entry.path(), ec);
}

// Folders of frames whose painters paint only their share of the frames.
bool shares_frames(const std::string& p) {
    for (const char* prefix : {"art/reward/", "art/go/", "art/back/", "art/family/", "art/close"})
        if (p.rfind(prefix, 0) == 0) return true;
    return false;
}

// What the cache does not hold is shared out among one worker process per core (the
// painter's font and picture caches belong to one process each): folders of frames first, and
// when there are fewer of them than cores (a rebuild after one scene changed), each folder's
// frames among several workers. Each worker takes the next task as it is free. True when every
// picture was painted.
bool paint_all() {
    std::vector<std::string> paths;
    for (const std::string& p : art_paths)
        if (!take_cached(p)) paths.push_back(p);
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).has_extension() < fs::path(b).has_extension();
    });
    if (paths.empty()) return true;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    size_t folders = size_t(std::count_if(paths.begin(), paths.end(), shares_frames));
    int step = int(std::max<size_t>(1, cores / std::max<size_t>(1, folders)));
    struct Task {
        const std::string* path;
        FrameShare part;
    };
    std::vector<Task> tasks;
    std::error_code ec;
    for (const std::string& p : paths) {
        fs::remove_all(fs::path(source_dir) / p,
                       ec);  // never paint into a file linked to the cache
        int parts = shares_frames(p) ? step : 1;
        for (int k = 0; k < parts; ++k) tasks.push_back({&p, {k, parts}});
    }
    auto* next = static_cast<std::atomic<size_t>*>(mmap(nullptr, sizeof(std::atomic<size_t>),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::atomic<size_t> local{0};
    if (next == MAP_FAILED)
        next = &local;
    else
        new (next) std::atomic<size_t>(0);
    auto work = [&] {
        bool ok = true;
        for (size_t i; (i = (*next)++) < tasks.size();) {
            share = tasks[i].part;
            ok = paint(*tasks[i].path) && ok;
        }
        return ok;
    };
    std::vector<pid_t> children;
    for (unsigned k = 0; next != &local && k < std::min<size_t>(cores, tasks.size()); ++k) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = work();
            drawing_done();
            std::fflush(nullptr);
            _exit(ok ? 0 : 1);
        }
        if (pid > 0) children.push_back(pid);
    }
    bool ok = children.empty() ? work() : true;  // no worker could start: paint here
    for (pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    if (next != &local) munmap(next, sizeof(std::atomic<size_t>));
    share = {};
    if (ok && !cache_dir.empty())
        for (const std::string& p : paths) keep(p);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[2]) == "--cache")
        cache_dir = argv[3];
    else if (argc != 2) {
        std::fprintf(stderr, "usage: course-art SOURCE_DIR [--cache CACHE_DIR]\n");
        return 2;
    }
    source_dir = argv[1];
    const std::string emoji_font = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!emoji_init(emoji_font)) {
        std::fprintf(stderr,
                     "course-art: the colour emoji font (fonts-noto-color-emoji) is missing\n");
        return 1;
    }
    painter_version = ContentHash().add(own_program_hash()).add_file(emoji_font).hex();
    read_sources();
    bool ok = paint_all();
    drawing_done();
    if (ok && !cache_dir.empty()) prune_cache();
    return ok ? 0 : 1;
}
