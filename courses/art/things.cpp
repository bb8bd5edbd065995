// SPDX-License-Identifier: GPL-3.0-or-later
// Things drawn for the course where no emoji shows them as a child in Europe knows them: a
// bedside lamp, a glass of water, a fork, a table, a donkey, a merry-go-round, a head of hair.
// Each fills a box 46 by 44 pixels, as an emoji item does.
#include "scenes.h"

#include "draw.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, Rgb c,
             double alpha = 1.0) {
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
    set_colour(cr, c, alpha);
    cairo_fill(cr);
}

void line(cairo_t* cr, double x1, double y1, double x2, double y2, double width, Rgb c) {
    set_colour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

// A bedside lamp: a fabric shade, its light, a turned wooden foot.
void lamp(cairo_t* cr) {
    ellipse(cr, 23, 20, 20, 16, rgb(0xFFF3B0), 0.45);
    ellipse(cr, 23, 41, 11, 2.5, rgb(0x5D4037));
    fill_rect(cr, 16, 36, 14, 5, rgb(0x8D6E63));
    fill_rect(cr, 21, 18, 4, 19, rgb(0xA1887F));
    ellipse(cr, 23, 27, 5, 3, rgb(0xFFF9C4));
    polygon(cr, {{13, 4}, {33, 4}, {41, 24}, {5, 24}}, rgb(0xF4A261));
    polygon(cr, {{13, 4}, {19, 4}, {14, 24}, {5, 24}}, rgb(0xFFFFFF), 0.25);
    fill_rect(cr, 5, 22, 36, 3, rgb(0xE76F51));
}

// A glass of water: clear glass, the water in it, light on its side.
void glass(cairo_t* cr) {
    polygon(cr, {{9, 2}, {37, 2}, {34, 42}, {12, 42}}, rgb(0xDDEFFF), 0.55);
    polygon(cr, {{10.2, 14}, {35.8, 14}, {33.6, 40}, {12.4, 40}}, rgb(0x64B5F6), 0.8);
    ellipse(cr, 23, 14, 12.8, 2.2, rgb(0xBBDEFB));
    set_colour(cr, rgb(0x90A4AE));
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, 9, 2);
    cairo_line_to(cr, 12, 42);
    cairo_line_to(cr, 34, 42);
    cairo_line_to(cr, 37, 2);
    cairo_stroke(cr);
    ellipse(cr, 23, 2.5, 14, 1.8, rgb(0xB0BEC5), 0.8);
    line(cr, 14, 6, 16, 36, 2, rgb(0xFFFFFF));
}

// A fork, upright and a little slanted.
void fork(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, 23, 22);
    cairo_rotate(cr, 0.35);
    Rgb steel = rgb(0xB0BEC5), dark = rgb(0x78909C);
    fill_round_rect(cr, -3.5, 2, 7, 20, 3.5, steel);
    polygon(cr, {{-2, 3}, {2, 3}, {4, -6}, {-4, -6}}, steel);
    fill_round_rect(cr, -7, -10, 14, 5, 2, steel);
    for (int k = 0; k < 4; ++k) fill_round_rect(cr, -7 + k * 3.8, -21, 2.4, 13, 1.2, steel);
    line(cr, -1.5, 5, -1.5, 19, 1, rgb(0xFFFFFF));
    line(cr, 2.5, -8, 2.5, 0, 1, dark);
    cairo_restore(cr);
}

// A wooden table, seen a little from above.
void table(cairo_t* cr) {
    Rgb wood = rgb(0xA0522D), dark = rgb(0x6D3B1F), light = rgb(0xC47A45);
    fill_rect(cr, 9, 18, 4, 22, dark);
    fill_rect(cr, 34, 18, 4, 22, dark);
    polygon(cr, {{8, 10}, {38, 10}, {44, 17}, {2, 17}}, light);
    fill_rect(cr, 2, 17, 42, 4, wood);
    fill_rect(cr, 4, 21, 5, 22, wood);
    fill_rect(cr, 37, 21, 5, 22, wood);
}

// A donkey from the side: grey, with a pale muzzle and belly, long ears and a tufted tail.
void donkey(cairo_t* cr) {
    Rgb grey = rgb(0x8D8D8D), dark = rgb(0x4E4E4E), pale = rgb(0xD9D9D9);
    line(cr, 38, 17, 43, 30, 2, dark);
    ellipse(cr, 43, 31, 1.8, 3, dark);
    for (double x : {14.0, 19.0, 31.0, 36.0}) {
        fill_rect(cr, x - 2, 26, 4, 15, grey);
        fill_rect(cr, x - 2, 39, 4, 3, dark);
    }
    ellipse(cr, 25, 21, 14, 8, grey);
    ellipse(cr, 25, 25, 10, 3.5, pale);
    polygon(cr, {{8, 10}, {15, 8}, {19, 20}, {12, 22}}, grey);
    ellipse(cr, 8, 16, 5, 5, grey);
    ellipse(cr, 4.5, 19, 4, 3.4, pale);
    polygon(cr, {{8, 10}, {10, 0}, {12.5, 10}}, grey);
    polygon(cr, {{11, 10}, {15, 1}, {15.5, 11}}, grey);
    polygon(cr, {{10, 8}, {10.4, 3}, {11.4, 8}}, rgb(0xF8BBD0));
    line(cr, 11, 9, 17, 14, 2.2, dark);
    fill_circle(cr, 8, 14.5, 1.3, rgb(0x000000));
    fill_circle(cr, 2.5, 19, 0.8, dark);
}

// A merry-go-round: a striped roof with a flag, a scalloped canopy, poles and horses.
void merry_go_round(cairo_t* cr) {
    fill_rect(cr, 3, 38, 40, 4, rgb(0x8E44AD));
    ellipse(cr, 23, 38, 20, 2.5, rgb(0xBB8FCE));
    for (double x : {8.0, 23.0, 38.0}) fill_rect(cr, x - 0.8, 14, 1.6, 24, rgb(0xF1C40F));
    draw_emoji(cr, 0x1F3A0, 0, 20, 17);
    draw_emoji(cr, 0x1F3A0, 25, 18, 17);
    for (int k = 0; k < 6; ++k)
        polygon(cr, {{23, 2}, {2 + k * 7.0, 13}, {9 + k * 7.0, 13}},
                rgb(k % 2 ? 0xFFFFFF : 0xE74C3C));
    for (int k = 0; k < 6; ++k) fill_circle(cr, 5.5 + k * 7, 13.5, 3.5, rgb(0xE74C3C));
    line(cr, 23, 2, 23, -1, 1, rgb(0x555555));
    polygon(cr, {{23, -1}, {29, 0.5}, {23, 2}}, rgb(0x27AE60));
}

// A head of hair: the hair of the emoji font's hair style, without the frame it stands in.
void hair(cairo_t* cr) {
    cairo_save(cr);
    cairo_rectangle(cr, 3, 3, 40, 38);
    cairo_clip(cr);
    draw_emoji(cr, 0x1F9B1, -1, -2, 48);
    cairo_restore(cr);
}

const std::map<std::string, std::function<void(cairo_t*)>>& drawings() {
    static const std::map<std::string, std::function<void(cairo_t*)>> all = {
        {"lamp", lamp},   {"glass", glass},   {"fork", fork},
        {"table", table}, {"donkey", donkey}, {"merry-go-round", merry_go_round},
        {"hair", hair},
    };
    return all;
}

}  // namespace

bool draw_thing(cairo_t* cr, const std::string& name, double x, double y) {
    auto found = drawings().find(name);
    if (found == drawings().end()) return false;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    found->second(cr);
    cairo_restore(cr);
    return true;
}

bool thing_picture(const std::string& rel, const std::string& path) {
    Canvas c(44 * 136 / 128, 44);
    return draw_thing(c.cr, fs::path(rel).stem().string(), 0, 0) && c.save(path);
}
