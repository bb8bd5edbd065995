// SPDX-License-Identifier: GPL-3.0-or-later
// Each scene's own reward: what moves over its finished picture when every answer was right.
// A scene picks one of the ways below and the thing that does it: the car drives off down the
// street, the fish swim round the pond, snowflakes fall in winter, the rocket takes off.
#include "scenes.h"

#include "draw.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

enum class Way { Drive, Circle, Rise, Fall, Spin, Dance, Burst, Fly };

struct Reward {
    Way way;
    char32_t hero;  // 0: the scene's own items take turns
};

const std::map<std::string, Reward>& rewards() {
    static const std::map<std::string, Reward> all = {
        {"FAMPHOTO", {Way::Burst, 0x1F4F8}},
        {"KITCHEN", {Way::Dance, 0}},
        {"TABLE", {Way::Spin, 0x1F370}},
        {"LIVING", {Way::Circle, 0x1F3B6}},
        {"BATH", {Way::Rise, 0x1FAE7}},
        {"BEDROOM", {Way::Fall, 0x1F4A4}},
        {"TOYS", {Way::Circle, 0}},
        {"GARDEN", {Way::Fly, 0x1F98B}},
        {"POND", {Way::Drive, 0x1F986}},
        {"STREET", {Way::Drive, 0x1F697}},
        {"MARKET", {Way::Fall, 0}},
        {"PARK", {Way::Fly, 0x1FA81}},
        {"DOCTOR", {Way::Spin, 0x2764}},
        {"FARM", {Way::Drive, 0x1F69C}},
        {"FOREST", {Way::Fall, 0x1F342}},
        {"RIVER", {Way::Drive, 0x1F6F6}},
        {"CAMP", {Way::Rise, 0x1F525}},
        {"CLASSRM", {Way::Burst, 0x1F393}},
        {"DESK", {Way::Dance, 0}},
        {"MUSIC", {Way::Rise, 0x1F3B5}},
        {"ART", {Way::Circle, 0x1F3A8}},
        {"BODY", {Way::Dance, 0}},
        {"WARDROBE", {Way::Spin, 0x1F451}},
        {"HALL", {Way::Drive, 0x1F45F}},
        {"ZOO", {Way::Drive, 0x1F418}},
        {"JUNGLE", {Way::Fly, 0x1F99C}},
        {"SEA", {Way::Rise, 0x1FAE7}},
        {"BUGS", {Way::Fly, 0x1F41D}},
        {"VEG", {Way::Dance, 0}},
        {"PARTY", {Way::Burst, 0x1F389}},
        {"CAFE", {Way::Circle, 0}},
        {"SPORT", {Way::Spin, 0x1F3C6}},
        {"BEACH", {Way::Drive, 0x1F980}},
        {"FAIR", {Way::Burst, 0x1F386}},
        {"WEATHER", {Way::Spin, 0x1F308}},
        {"WINTER", {Way::Fall, 0x2744}},
        {"NIGHT", {Way::Fall, 0x1F320}},
        {"SKY", {Way::Fly, 0x1F680}},
        {"HARBOUR", {Way::Drive, 0x26F5}},
        {"STATION", {Way::Drive, 0x1F682}},
        {"ROAD", {Way::Drive, 0x1F3CE}},
    };
    return all;
}

// The emoji of the scene's n-th emoji item (drawn things and people do not take part), or the
// reward's own.
std::u32string pick(const Reward& r, const std::vector<PlacedPicture>& items, int n) {
    std::vector<std::u32string> emoji;
    for (const PlacedPicture& p : items)
        if (p.picture.rfind("art/emoji/", 0) == 0)
            emoji.push_back(emoji_codes(fs::path(p.picture).stem().string()));
    if (r.hero || emoji.empty()) return std::u32string(1, r.hero ? r.hero : 0x2B50);
    return emoji[size_t(n) % emoji.size()];
}

// Sparkles that twinkle on and off, the same in every reward.
void sparkles(cairo_t* cr, int k) {
    for (int p = 0; p < 14; ++p) {
        double x = (p * 89 + 31) % 300 + 10, y = (p * 53 + 17) % 150 + 10;
        double a = 0.5 + 0.5 * std::sin(k * 0.9 + p * 1.7);
        fill_circle(cr, x, y, 1.5 + 2 * a, rgb(0xFFF59D), a);
    }
}

}  // namespace

void paint_reward(cairo_t* cr, const std::string& scene, const std::vector<PlacedPicture>& items,
                  int k, int count) {
    auto found = rewards().find(scene);
    Reward r = found == rewards().end() ? Reward{Way::Spin, 0x1F31F} : found->second;
    double t = double(k) / (count - 1);
    switch (r.way) {
    case Way::Drive: {  // across the picture, with a little bounce
        double x = -60 + t * 400, hop = std::fabs(std::sin(t * M_PI * 6)) * 8;
        draw_emoji(cr, pick(r, items, 0), x, 118 - hop, 50);
        break;
    }
    case Way::Circle:  // round the middle of the picture
        for (int n = 0; n < 6; ++n) {
            double a = t * 2 * M_PI + n * M_PI / 3;
            draw_emoji(cr, pick(r, items, n), 140 + 110 * std::cos(a), 78 + 60 * std::sin(a), 36);
        }
        break;
    case Way::Rise:  // up from the bottom like bubbles
        for (int n = 0; n < 7; ++n) {
            double y = 210 - std::fmod(t * 260 + n * 37, 260),
                   x = 20 + n * 44 + 10 * std::sin(t * 8 + n);
            draw_emoji(cr, pick(r, items, n), x, y, 30);
        }
        break;
    case Way::Fall:  // down from the top, turning
        for (int n = 0; n < 8; ++n) {
            double y = -40 + std::fmod(t * 260 + n * 31, 260),
                   x = 10 + n * 40 + 8 * std::sin(t * 6 + n);
            draw_emoji(cr, pick(r, items, n), x, y, 28, t * 4 + n);
        }
        break;
    case Way::Spin: {  // grows in the middle and turns, with rays behind
        double size = 30 + 60 * std::sin(t * M_PI);
        cairo_save(cr);
        cairo_translate(cr, 160, 96);
        cairo_rotate(cr, t * M_PI);
        for (int n = 0; n < 12; ++n) {
            cairo_rotate(cr, M_PI / 6);
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, 150, -12);
            cairo_line_to(cr, 150, 12);
            cairo_close_path(cr);
        }
        cairo_restore(cr);
        set_colour(cr, rgb(0xFFF59D), 0.35 * std::sin(t * M_PI));
        cairo_fill(cr);
        draw_emoji(cr, pick(r, items, 0), 160 - size / 2, 96 - size / 2, size, t * 2 * M_PI);
        break;
    }
    case Way::Dance:  // every thing of the scene hops at its place, one after the other
        paint_scene_background(cr, scene);  // the things leave their places to hop
        for (size_t n = 0; n < items.size(); ++n) {
            double hop = std::fabs(std::sin(t * M_PI * 4 - double(n) * 0.7)) * 14;
            draw_item_picture(cr, items[n].picture, items[n].x, items[n].y - hop);
        }
        break;
    case Way::Burst: {  // bursts of colour round the hero
        Rgb colours[] = {rgb(0xFF4D6D), rgb(0xFFD60A), rgb(0x4CC9F0), rgb(0x80ED99), rgb(0xB5179E)};
        for (int b = 0; b < 3; ++b) {
            double phase = std::fmod(t * 2 + b / 3.0, 1.0), cx = 60 + b * 100,
                   cy = 50 + (b % 2) * 40;
            for (int p = 0; p < 12; ++p) {
                double a = p * M_PI / 6;
                fill_circle(cr, cx + std::cos(a) * phase * 50, cy + std::sin(a) * phase * 50, 3,
                            colours[(p + b) % 5], 1 - phase);
            }
        }
        double size = 40 + 10 * std::sin(t * M_PI * 4);
        draw_emoji(cr, pick(r, items, 0), 160 - size / 2, 60 - size / 2, size);
        break;
    }
    case Way::Fly: {  // a loop through the sky
        double x = -50 + t * 390, y = 60 + 40 * std::sin(t * M_PI * 3);
        draw_emoji(cr, pick(r, items, 0), x, y, 46, 0.3 * std::cos(t * M_PI * 3));
        break;
    }
    }
    sparkles(cr, k);
}
