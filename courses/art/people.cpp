// SPDX-License-Identifier: GPL-3.0-or-later
// The family as people: an emoji face on a body drawn with cairo, and the item pictures that
// scenes draw at their places.
#include "scenes.h"

#include "draw.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Colours are written 0xRRGGBB. With a dress the legs are bare, so bottom is not used.
struct Clothes {
    char32_t code;
    unsigned top, bottom, shoes;
    bool dress;
};
const Clothes kClothes[] = {
    {0x1F468, 0x1E88E5, 0x37474F, 0x3E2723, false},  // dad
    {0x1F469, 0xE63946, 0xE63946, 0x6D4C41, true},   // mum
    {0x1F466, 0x43A047, 0x1565C0, 0xFFFFFF, false},  // the boy
    {0x1F467, 0xFFB703, 0xFFB703, 0xE91E63, true},   // the girl
    {0x1F475, 0x8E24AA, 0x6A1B9A, 0x4E342E, true},   // grandma
    {0x1F474, 0x8D6E63, 0x5D4037, 0x212121, false},  // grandpa
    {0x1F9D2, 0xF57C00, 0x3949AB, 0xFFFFFF, false},  // a child
};

// Null means that the emoji has no body here; draw_member then draws it whole, as for the dog and
// the cat.
const Clothes* clothes_of(char32_t code) {
    for (const Clothes& c : kClothes)
        if (c.code == code) return &c;
    return nullptr;
}

char32_t code_from(const std::string& stem) {
    std::u32string codes = emoji_codes(stem);
    return codes.empty() ? 0 : codes[0];
}

const Rgb kSkin = rgb(0xF5C99B);

}  // namespace

void draw_member(cairo_t* cr, char32_t code, double x, double y, double h) {
    const Clothes* c = clothes_of(code);
    if (!c) {
        draw_emoji(cr, code, x, y, h);
        return;
    }
    // All measures follow from the height. For h = 100 the figure is 40 wide, the head 30 high,
    // the shoulders 27.6 and the hips 60 below the top.
    double w = h * 0.4, cx = x + w / 2, head = h * 0.3;
    double shoulders = y + head * 0.92, hips = y + h * 0.6, feet = y + h;
    double torso = w * 0.72;
    // Arms, then the body over them.
    set_colour(cr, rgb(c->top));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, w * 0.17);
    cairo_move_to(cr, cx - torso / 2, shoulders + w * 0.1);
    cairo_line_to(cr, x + w * 0.06, hips - h * 0.04);
    cairo_move_to(cr, cx + torso / 2, shoulders + w * 0.1);
    cairo_line_to(cr, x + w * 0.94, hips - h * 0.04);
    cairo_stroke(cr);
    fill_circle(cr, x + w * 0.06, hips - h * 0.03, w * 0.08, kSkin);
    fill_circle(cr, x + w * 0.94, hips - h * 0.03, w * 0.08, kSkin);
    double leg_w = w * 0.2;
    // Legs end 3 pixels above the floor and the shoes are 4 high, so they overlap by one and leave
    // no gap.
    fill_rect(cr, cx - w * 0.05 - leg_w, hips, leg_w, feet - hips - 3,
              c->dress ? kSkin : rgb(c->bottom));
    fill_rect(cr, cx + w * 0.05, hips, leg_w, feet - hips - 3, c->dress ? kSkin : rgb(c->bottom));
    fill_round_rect(cr, cx - w * 0.05 - leg_w - 1, feet - 4, leg_w + 3, 4, 1.5, rgb(c->shoes));
    fill_round_rect(cr, cx + w * 0.05 - 1, feet - 4, leg_w + 3, 4, 1.5, rgb(c->shoes));
    if (c->dress) {
        set_colour(cr, rgb(c->top));
        cairo_move_to(cr, cx - torso / 2, shoulders);
        cairo_line_to(cr, cx + torso / 2, shoulders);
        // The skirt widens to the hem at 0.76 of the height and hides the legs from the hips down
        // to there.
        cairo_line_to(cr, x + w * 0.98, y + h * 0.76);
        cairo_line_to(cr, x + w * 0.02, y + h * 0.76);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else {
        // The 2 extra pixels reach below the hips and cover the top of the legs.
        fill_round_rect(cr, cx - torso / 2, shoulders, torso, hips - shoulders + 2, w * 0.12,
                        rgb(c->top));
    }
    double head_w = head * 136 / 128;
    // The head comes last because the shoulders start at 0.92 of its height: its lower edge must
    // cover the collar.
    draw_emoji(cr, code, cx - head_w / 2, y, head);
}

bool draw_item_picture(cairo_t* cr, const std::string& rel, double x, double y) {
    std::string stem = fs::path(rel).stem().string();
    if (rel.rfind("art/emoji/", 0) == 0)
        return draw_emoji(cr, emoji_codes(stem), x, y, emoji_size(stem, 44));
    if (rel.rfind("art/things/", 0) == 0) return draw_thing(cr, stem, x, y);
    if (rel.rfind("art/people/", 0) != 0) return false;
    draw_member(cr, code_from(stem), x, y, emoji_size(stem, 60));
    return true;
}

bool person_picture(const std::string& rel, const std::string& path) {
    std::string stem = fs::path(rel).stem().string();
    int h = emoji_size(stem, 60);
    Canvas c(h * 2 / 5, h);
    draw_member(c.cr, code_from(stem), 0, 0, h);
    return c.save(path);
}
