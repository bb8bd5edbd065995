// SPDX-License-Identifier: GPL-3.0-or-later
// The world map and the maps of the modules, painted from the module files: every spot shows
// where it leads, a module's scene as a small copy of its finished picture, a place of the
// world map as its picture. The program writes the labels beside them.
#include "scenes.h"

#include "draw.h"
#include "formats/text_words.h"

#include <fstream>
#include <map>
#include <vector>

namespace {

// One place on a map that can be chosen: "back", a node number or, on the world map, a place name.
// The box holds left, bottom, right and top, so box[3] is the upper edge. It stays all zero when
// the spot's line gives no box.
struct MapSpot {
    std::string target;
    int box[4] = {0, 0, 0, 0};  // the program's coordinates: y from the bottom
};
// A node as far as maps need it. Children are node numbers of the same module, so they must be
// looked up in that module's own nodes.
struct MapNode {
    int number = 0;
    std::string kind, name, picture, background;
    std::vector<int> children;
    std::vector<MapSpot> spots;
    std::vector<PlacedPicture> items;
};
struct MapModule {
    std::string name;
    std::map<int, MapNode> nodes;
};

// Adds one line to the node it belongs to. The line must have at least one word, which
// read_modules ensures; keywords not handled here are passed over, and so are lines with too few
// words.
void read_node_line(MapNode& n, const std::vector<std::string>& w) {
    if (w[0] == "children") {
        for (size_t k = 1; k < w.size(); ++k) n.children.push_back(std::atoi(w[k].c_str()));
    } else if (w[0] == "picture" && w.size() >= 2) {
        n.picture = w[1];
    } else if (w[0] == "background" && w.size() >= 2) {
        n.background = w[1];
    } else if (w[0] == "item" && w.size() >= 5) {
        n.items.push_back({w[1], std::atoi(w[3].c_str()), std::atoi(w[4].c_str())});
    } else if (w[0] == "spot" && w.size() >= 7) {
        MapSpot s;
        s.target = w[1];
        // The box is found from the end of the line, so the number of words between target and box
        // may vary: with 9 words "box" is expected at index 4 and its numbers at 5 to 8. The
        // minimum of 7 words keeps this index at 2 or more, past the target.
        size_t at = w.size() - 5;
        if (w[at] == "box")
            for (int b = 0; b < 4; ++b) s.box[b] = std::atoi(w[at + 1 + b].c_str());
        n.spots.push_back(s);
    }
}

// Reads the modules in the order of course.txt. A module file that cannot be opened still gives a
// module, but one without nodes.
std::vector<MapModule> read_modules(const std::string& dir) {
    std::vector<MapModule> modules;
    std::ifstream course(dir + "/course.txt");
    std::string line;
    while (std::getline(course, line)) {
        std::vector<std::string> w = split_words(line);
        if (w.size() < 3 || w[0] != "module") continue;
        MapModule m;
        m.name = w[1];
        std::ifstream in(dir + "/" + w[2]);
        MapNode* node = nullptr;
        std::string l;
        while (std::getline(in, l)) {
            std::vector<std::string> nw = split_words(l);
            if (nw.empty() || nw[0][0] == '#') continue;
            if (nw[0] == "node" && nw.size() >= 4) {
                // A std::map keeps its elements in place when others are added, so this pointer
                // stays good while the file is read. A number that comes twice reaches the same
                // node again, and its further lines are added to it.
                node = &m.nodes[std::atoi(nw[1].c_str())];
                node->number = std::atoi(nw[1].c_str());
                node->kind = nw[2];
                node->name = nw[3];
            } else if (node) {
                read_node_line(*node, nw);
            }
        }
        modules.push_back(std::move(m));
    }
    return modules;
}

// Cuts a path down to its file stem: in "art/rooms/KITCHEN.png" the slash is at 9 and the dot at
// 17, so 7 characters from index 10 are kept. Without a slash the sum npos + 1 wraps to 0 and the
// text is taken from its start; without a dot it runs to the end.
std::string theme_of(const std::string& background) {
    size_t slash = background.rfind('/'), dot = background.rfind('.');
    return background.substr(slash + 1, dot - slash - 1);
}

// The scene that a map's child stands for: the child itself or the scene its walk-in leads to.
const MapNode* scene_behind(const MapModule& m, int number) {
    // Looks at three nodes at most: the child, then twice the first child of the one before. The
    // limit also ends the search when children lead round in a circle.
    for (int hops = 0; hops < 3; ++hops) {
        auto it = m.nodes.find(number);
        if (it == m.nodes.end()) return nullptr;
        if (it->second.kind == "scene") return &it->second;
        if (it->second.children.empty()) return nullptr;
        number = it->second.children[0];
    }
    return nullptr;
}

void finished_picture(cairo_t* cr, const MapNode& scene) {
    paint_scene_background(cr, theme_of(scene.background));
    // Items are drawn in the order of the module file, so a later one covers an earlier one where
    // they overlap.
    for (const PlacedPicture& p : scene.items) draw_item_picture(cr, p.picture, p.x, p.y);
}

// A spot's box in picture rows: left, top, right, bottom.
struct Box {
    double x1, y1, x2, y2;
};
// Turns the box upside down for cairo, whose rows count from the top, with 199 as the last of 200
// rows. A box of 10 20 70 60 becomes left 10, top 139, right 70, bottom 179.
Box picture_box(const MapSpot& s) {
    return {double(s.box[0]), 199.0 - s.box[3], double(s.box[2]), 199.0 - s.box[1]};
}

void back_arrow(cairo_t* cr, const Box& b) {
    // The shorter side decides, so the arrow fits wide and tall boxes alike: 40 by 30 gives a size
    // of 24. An emoji is 136/128 as wide as it is high, hence half its width is 0.53 of the size
    // below.
    double size = std::min(b.x2 - b.x1, b.y2 - b.y1) - 6;
    fill_circle(cr, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, size * 0.62, rgb(0xFFFFFF), 0.7);
    draw_emoji(cr, 0x2B05, (b.x1 + b.x2) / 2 - size * 0.53, (b.y1 + b.y2) / 2 - size / 2, size);
}

void scene_card(cairo_t* cr, const MapNode& scene, const Box& b) {
    fill_round_rect(cr, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1, 6, rgb(0xFFFFFF));
    double h = b.y2 - b.y1 - 6, w = h * 1.6;
    Canvas thumb(320, 200);
    finished_picture(thumb.cr, scene);
    cairo_save(cr);
    cairo_translate(cr, b.x1 + 3, b.y1 + 3);
    cairo_scale(cr, w / 320, h / 200);
    cairo_set_source_surface(cr, thumb.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
    if (!scene.items.empty()) {
        std::u32string code = emoji_codes(theme_of(scene.items[0].picture));
        double room = b.x2 - b.x1 - w - 10;
        double size = std::min(h - 4, room);
        if (size > 12) draw_emoji(cr, code, b.x1 + w + 6 + (room - size) / 2, b.y1 + 5, size);
    }
}

void module_map(cairo_t* cr, const MapModule& m, const MapNode& map) {
    const MapNode* first = map.children.empty() ? nullptr : scene_behind(m, map.children[0]);
    if (first) paint_scene_background(cr, theme_of(first->background));
    // A white veil pales the background so that the cards painted after it stand out.
    set_colour(cr, rgb(0xFFFFFF), 0.45);
    cairo_paint(cr);
    for (const MapSpot& s : map.spots) {
        Box b = picture_box(s);
        if (s.target == "back") {
            back_arrow(cr, b);
        } else if (const MapNode* scene = scene_behind(m, std::atoi(s.target.c_str()))) {
            scene_card(cr, *scene, b);
        }
    }
}

// What each place of the world map shows.
const std::map<std::string, std::vector<char32_t>>& world_icons() {
    static const std::map<std::string, std::vector<char32_t>> all = {
        {"start", {0x1F468, 0x1F469, 0x1F466, 0x1F467}},
        {"34", {0x1F3E0}},
        {"CITY", {0x1F3D9}},
        {"COUNTRY", {0x1F404}},
        {"MODULE1", {0x1F3EB}},
        {"MODULE2", {0x1F455}},
        {"MODULE3", {0x1F981}},
        {"MODULE4", {0x1F34E}},
        {"MODULE5", {0x26BD}},
        {"MODULE6", {0x1F326}},
        {"MODULE7", {0x2708}},
        {"leave", {0x1F6AA}},
    };
    return all;
}

void world_map(cairo_t* cr, const MapNode& map) {
    vertical_gradient(cr, 0, 0, 320, 200, rgb(0x6EC6FF), rgb(0x8BD46E));
    for (int k = 0; k < 5; ++k) fill_circle(cr, 30 + k * 70, 210, 60, rgb(0x7BC86C));
    set_colour(cr, rgb(0xD9C08C), 0.9);  // the road that joins the places
    cairo_set_line_width(cr, 8);
    cairo_move_to(cr, 160, 0);
    cairo_curve_to(cr, 130, 60, 190, 120, 160, 200);
    cairo_stroke(cr);
    const Rgb rims[] = {rgb(0xFF6B6B), rgb(0xFFB703), rgb(0x4CC9F0),
                        rgb(0x80ED99), rgb(0xB388EB), rgb(0xF4A261)};
    int n = 0;
    for (const MapSpot& s : map.spots) {
        Box b = picture_box(s);
        auto icons = world_icons().find(s.target);
        // Three layers from back to front: the shadow moved by 2 pixels, the coloured rim, and a
        // white face 2 pixels smaller on each side. Their order makes the rim and shadow show only
        // at the edges.
        fill_round_rect(cr, b.x1 + 2, b.y1 + 2, b.x2 - b.x1, b.y2 - b.y1, 8,
                        rgb(0x2D6A4F));  // a shadow
        // The counter moves on for a spot without icons too, so colours follow the order of the
        // spots; the seventh has the first colour again.
        fill_round_rect(cr, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1, 8, rims[n++ % 6]);
        fill_round_rect(cr, b.x1 + 2, b.y1 + 2, b.x2 - b.x1 - 4, b.y2 - b.y1 - 4, 6, rgb(0xFFFFFF));
        if (icons == world_icons().end()) continue;
        const std::vector<char32_t>& codes = icons->second;
        double size = b.y2 - b.y1 - 4;
        if (codes.size() == 1) {
            draw_emoji(cr, codes[0], b.x1 + 3, b.y1 + 2, size);
        } else {
            // Several figures overlap like a group: each starts 5 pixels right of the one before
            // and covers part of it.
            for (size_t k = 0; k < codes.size(); ++k)
                draw_emoji(cr, codes[k], b.x1 + 1 + k * 5.0, b.y1 + 4, size * 0.55);
        }
    }
}

}  // namespace

// Finds the node whose picture has this name and paints its map. False means that nothing was
// drawn, so map_picture can go on to its own drawings on the same canvas.
bool paint_map(cairo_t* cr, const std::string& name, const std::string& source_dir) {
    for (const MapModule& m : read_modules(source_dir))
        for (const auto& [number, node] : m.nodes) {
            if (theme_of(node.picture) != name) continue;
            if (node.kind == "world") {
                world_map(cr, node);
                return true;
            }
            // Only node 1 of a module is painted from its spots; the maps of HOUSE are left to the
            // caller.
            if (number == 1 && m.name != "HOUSE") {
                module_map(cr, m, node);
                return true;
            }
        }
    return false;
}
