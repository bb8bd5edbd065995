// The backgrounds of the bundled course's scenes. Items stand in three rows (see
// courses/words/make_modules.py): the top row ends at y 56 (a shelf, a wall, the sky), the
// middle row at y 112 (a table or the ground further back), the front row at y 162 (the floor
// or the near ground). The lower right, under the item panel while the items are asked, holds
// the big things of the place that are not asked: a cooker, a barn, a blackboard.
#include "scenes.h"

#include "draw.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

namespace {

constexpr double kShelf = 56, kTable = 112, kFloor = 162;

void wall(cairo_t* cr, Rgb top, Rgb bottom) {
    vertical_gradient(cr, 0, 0, 320, 150, top, bottom);
}

void stripes(cairo_t* cr, double alpha) {
    set_colour(cr, rgb(0xFFFFFF), alpha);
    for (int x = 0; x < 320; x += 16) cairo_rectangle(cr, x, 0, 8, 146);
    cairo_fill(cr);
}

void tiles(cairo_t* cr, double y1, double y2, double step, double alpha) {
    set_colour(cr, rgb(0xFFFFFF), alpha);
    for (double x = 0; x < 320; x += step)
        for (double y = y1; y < y2; y += step)
            cairo_rectangle(cr, x + 1, y + 1, step - 2, step - 2);
    cairo_fill(cr);
}

void floor_boards(cairo_t* cr, Rgb near, Rgb far) {
    vertical_gradient(cr, 0, 146, 320, 54, far, near);
    set_colour(cr, rgb(0x000000), 0.12);
    cairo_set_line_width(cr, 1);
    for (int x = -200; x < 520; x += 40) {
        cairo_move_to(cr, 160 + (x - 160) * 0.55, 146);
        cairo_line_to(cr, x, 200);
    }
    cairo_stroke(cr);
    fill_rect(cr, 0, 144, 320, 4, rgb(0xFFFFFF));
}

void shelf(cairo_t* cr, double x1, double x2, Rgb wood) {
    fill_rect(cr, x1, kShelf, x2 - x1, 6, wood);
    fill_rect(cr, x1 + 10, kShelf + 6, 5, 9, wood);
    fill_rect(cr, x2 - 15, kShelf + 6, 5, 9, wood);
}

void table(cairo_t* cr, double x1, double x2, Rgb wood, bool cloth = false) {
    fill_rect(cr, x1 + 8, kTable + 6, 7, kFloor - kTable - 4, wood);
    fill_rect(cr, x2 - 15, kTable + 6, 7, kFloor - kTable - 4, wood);
    fill_rect(cr, x1, kTable - 2, x2 - x1, 8, wood);
    if (cloth) {
        fill_rect(cr, x1 - 2, kTable - 3, x2 - x1 + 4, 14, rgb(0xFFFFFF));
        set_colour(cr, rgb(0xE63946), 0.7);
        for (double x = x1; x < x2; x += 12) cairo_rectangle(cr, x, kTable - 3, 6, 14);
        cairo_fill(cr);
    }
}

void window(cairo_t* cr, double x, double y, double w, double h, Rgb sky) {
    fill_rect(cr, x - 4, y - 4, w + 8, h + 8, rgb(0xFFFFFF));
    vertical_gradient(cr, x, y, w, h, sky, rgb(0xE8F6FF));
    fill_rect(cr, x + w / 2 - 2, y, 4, h, rgb(0xFFFFFF));
    fill_rect(cr, x, y + h / 2 - 2, w, 4, rgb(0xFFFFFF));
}

void door(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
    fill_rect(cr, x - 3, y - 3, w + 6, h + 3, rgb(0xFFFFFF));
    fill_rect(cr, x, y, w, h, c);
    set_colour(cr, rgb(0x000000), 0.15);
    cairo_rectangle(cr, x + 6, y + 8, w - 12, h * 0.35);
    cairo_rectangle(cr, x + 6, y + h * 0.5, w - 12, h * 0.4);
    cairo_fill(cr);
    fill_circle(cr, x + w - 9, y + h * 0.5, 3, rgb(0xFFD23F));
}

void sky(cairo_t* cr, double horizon, Rgb top, Rgb bottom) {
    vertical_gradient(cr, 0, 0, 320, horizon + 2, top, bottom);
}

void cloud(cairo_t* cr, double x, double y, double s, double alpha = 0.95) {
    fill_circle(cr, x, y, 9 * s, rgb(0xFFFFFF), alpha);
    fill_circle(cr, x + 11 * s, y - 5 * s, 12 * s, rgb(0xFFFFFF), alpha);
    fill_circle(cr, x + 24 * s, y, 9 * s, rgb(0xFFFFFF), alpha);
    fill_rect(cr, x, y, 24 * s, 9 * s, rgb(0xFFFFFF));
}

void ground(cairo_t* cr, double horizon, Rgb far, Rgb near) {
    vertical_gradient(cr, 0, horizon, 320, 200 - horizon, far, near);
}

void hills(cairo_t* cr, double horizon, Rgb c) {
    set_colour(cr, c);
    cairo_move_to(cr, 0, horizon);
    for (int x = 0; x <= 320; x += 10) cairo_line_to(cr, x, horizon - 14 - 10 * std::sin(x / 37.0));
    cairo_line_to(cr, 320, horizon + 2);
    cairo_line_to(cr, 0, horizon + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void tree(cairo_t* cr, double x, double bottom, double h, Rgb leaves) {
    fill_rect(cr, x - h * 0.06, bottom - h * 0.45, h * 0.12, h * 0.45, rgb(0x8B5A2B));
    fill_circle(cr, x, bottom - h * 0.62, h * 0.3, leaves);
    fill_circle(cr, x - h * 0.2, bottom - h * 0.5, h * 0.2, leaves);
    fill_circle(cr, x + h * 0.2, bottom - h * 0.5, h * 0.2, leaves);
}

void fir(cairo_t* cr, double x, double bottom, double h, Rgb c) {
    fill_rect(cr, x - 3, bottom - h * 0.18, 6, h * 0.18, rgb(0x6D4221));
    set_colour(cr, c);
    for (int k = 0; k < 3; ++k) {
        double top = bottom - h + k * h * 0.25, w = h * (0.22 + k * 0.1);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x + w, top + h * 0.4);
        cairo_line_to(cr, x - w, top + h * 0.4);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
}

void fence(cairo_t* cr, double y, double x1, double x2, Rgb c) {
    for (double x = x1; x < x2; x += 12) fill_rect(cr, x, y, 7, 30, c);
    fill_rect(cr, x1, y + 8, x2 - x1, 4, c);
    fill_rect(cr, x1, y + 20, x2 - x1, 4, c);
}

// Straight strokes, each from (x1, y1) to (x2, y2) in the list.
void lines(cairo_t* cr, Rgb c, double width, std::initializer_list<double> xy, double alpha = 1.0) {
    set_colour(cr, c, alpha);
    cairo_set_line_width(cr, width);
    const double* p = xy.begin();
    for (size_t k = 0; k + 3 < xy.size(); k += 4) {
        cairo_move_to(cr, p[k], p[k + 1]);
        cairo_line_to(cr, p[k + 2], p[k + 3]);
    }
    cairo_stroke(cr);
}

void triangle(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3,
              Rgb c) {
    set_colour(cr, c);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A winding band (a path, a river) between two curves, each a start, two control points and
// an end.
struct Curve {
    double x0, y0, x1, y1, x2, y2, x3, y3;
};
void band(cairo_t* cr, Curve top, Curve bottom, Rgb c) {
    set_colour(cr, c);
    cairo_move_to(cr, top.x0, top.y0);
    cairo_curve_to(cr, top.x1, top.y1, top.x2, top.y2, top.x3, top.y3);
    cairo_line_to(cr, bottom.x0, bottom.y0);
    cairo_curve_to(cr, bottom.x1, bottom.y1, bottom.x2, bottom.y2, bottom.x3, bottom.y3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void water(cairo_t* cr, double y1, double y2, Rgb top, Rgb bottom) {
    vertical_gradient(cr, 0, y1, 320, y2 - y1, top, bottom);
    set_colour(cr, rgb(0xFFFFFF), 0.35);
    cairo_set_line_width(cr, 1.5);
    for (double y = y1 + 8; y < y2; y += 14)
        for (double x = std::fmod(y * 7, 40); x < 320; x += 40) {
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x + 5, y - 3, x + 10, y - 3, x + 15, y);
        }
    cairo_stroke(cr);
}

void stars(cairo_t* cr, double y2, int count) {
    unsigned seed = 7;
    for (int k = 0; k < count; ++k) {
        seed = seed * 1103515245 + 12345;
        double x = (seed >> 8) % 320;
        seed = seed * 1103515245 + 12345;
        double y = (seed >> 8) % int(y2);
        fill_circle(cr, x, y, k % 5 ? 0.8 : 1.6, rgb(0xFFFFFF), 0.9);
    }
}

void emoji(cairo_t* cr, char32_t code, double x, double y, double size) {
    draw_emoji(cr, code, x, y, size);
}

void indoor(cairo_t* cr, Rgb top, Rgb bottom, Rgb floor_near, Rgb floor_far) {
    wall(cr, top, bottom);
    floor_boards(cr, floor_near, floor_far);
}

const Rgb kWood = rgb(0x8B5A2B), kDarkWood = rgb(0x6D4221), kGrass = rgb(0x7BD36B),
          kDeepGrass = rgb(0x3E8E3E);
const Rgb kSky = rgb(0x7EC8FF), kPale = rgb(0xE0F4FF);

// ---- the house ----

void famphoto(cairo_t* cr) {
    indoor(cr, rgb(0xFFF0E0), rgb(0xFFD9B8), rgb(0x9A6A3E), rgb(0xC08A58));
    stripes(cr, 0.12);
    window(cr, 222, 4, 64, 48, kSky);
    fill_rect(cr, 216, kShelf, 78, 6, rgb(0xFFFFFF));         // the sill where the cat sits
    fill_round_rect(cr, 0, 120, 222, 34, 10, rgb(0xB5838D));  // the sofa behind the family
    fill_round_rect(cr, 0, 104, 222, 26, 10, rgb(0xC9929E));
    fill_rect(cr, 40, 8, 70, 40, rgb(0xC08040));  // photos on the wall
    fill_rect(cr, 44, 12, 62, 32, rgb(0xFFF8DC));
    emoji(cr, 0x1F3E1, 62, 14, 28);
    fill_rect(cr, 130, 14, 40, 30, rgb(0xC08040));
    fill_rect(cr, 134, 18, 32, 22, rgb(0xFFF8DC));
    emoji(cr, 0x2764, 140, 19, 20);
    // A camera on its stand waits for the photo.
    lines(cr, rgb(0x333333), 3, {270, 130, 250, 190, 270, 130, 290, 190, 270, 130, 270, 190});
    emoji(cr, 0x1F4F7, 250, 96, 40);
}

void kitchen(cairo_t* cr) {
    indoor(cr, rgb(0xFFF3C4), rgb(0xFFE08A), rgb(0xB07A4A), rgb(0xD9A066));
    tiles(cr, 62, 146, 16, 0.4);
    shelf(cr, 60, 230, kWood);
    window(cr, 200, 6, 56, 44, kSky);
    fill_rect(cr, 0, kTable - 2, 218, 40, rgb(0xF4F1DE));  // the worktop with its cupboards
    fill_rect(cr, 0, kTable - 4, 218, 6, kWood);
    for (int x = 6; x < 210; x += 52) {
        fill_rect(cr, x, kTable + 8, 46, 28, rgb(0xE9C46A));
        fill_rect(cr, x + 20, kTable + 14, 6, 3, kDarkWood);
    }
    fill_rect(cr, 0, kFloor - 14, 60, 14, rgb(0xC8A165));  // a crate for the vegetables
    // The cooker.
    fill_rect(cr, 226, 92, 86, 70, rgb(0xDDDDDD));
    fill_rect(cr, 234, 112, 70, 42, rgb(0x555555));
    fill_rect(cr, 226, 86, 86, 8, rgb(0x999999));
    for (int k = 0; k < 4; ++k) fill_circle(cr, 240 + k * 20, 99, 4, rgb(0x333333));
    emoji(cr, 0x1FAD5, 266, 56, 30);
}

void dining(cairo_t* cr) {
    indoor(cr, rgb(0xFFDCE6), rgb(0xF7B6C8), rgb(0x9A6A3E), rgb(0xB07A4A));
    stripes(cr, 0.1);
    fill_rect(cr, 4, 36, 220, 26, rgb(0xA0703F));  // the dresser's shelf
    fill_rect(cr, 4, kShelf, 280, 6, kDarkWood);
    table(cr, 0, 218, kWood, true);
    window(cr, 240, 10, 56, 44, kSky);
    fill_rect(cr, 232, 100, 70, 8, kWood);  // a chair pushed back
    fill_rect(cr, 236, 60, 8, 102, kWood);
    fill_rect(cr, 292, 100, 8, 62, kWood);
    emoji(cr, 0x1F56F, 262, 60, 28);
}

void living(cairo_t* cr) {
    indoor(cr, rgb(0xD8F0D2), rgb(0xA9DDA0), rgb(0x8A5A30), rgb(0xA0703F));
    stripes(cr, 0.1);
    shelf(cr, 60, 284, kDarkWood);
    fill_rect(cr, 0, kTable - 2, 30, 50, kWood);              // the telephone's little table
    fill_rect(cr, 100, kTable - 2, 70, 50, kDarkWood);        // the television's cabinet
    fill_round_rect(cr, 20, 176, 190, 18, 8, rgb(0xE85D5D));  // rug
    window(cr, 244, 8, 52, 44, rgb(0x9AD9FF));
    fill_rect(cr, 240, 60, 6, 100, rgb(0xC0392B));  // curtain and a tall lamp
    fill_rect(cr, 294, 60, 6, 100, rgb(0xC0392B));
    fill_rect(cr, 268, 100, 3, 62, rgb(0x444444));
    triangle(cr, 254, 104, 284, 104, 269, 80, rgb(0xFFE08A));
}

void bathroom(cairo_t* cr) {
    indoor(cr, rgb(0xD6F1FF), rgb(0x9ED8F5), rgb(0xC8DDE6), rgb(0xE9F4F8));
    tiles(cr, 0, 146, 16, 0.25);
    shelf(cr, 60, 284, rgb(0xFFFFFF));
    fill_rect(cr, 6, 60, 4, 60, rgb(0xB0B0B0));    // the shower's pipe
    fill_rect(cr, 120, 96, 40, 4, rgb(0xB0B0B0));  // the paper holder
    fill_rect(cr, 0, kFloor - 4, 220, 4, rgb(0x5A8FB0));
    // The washbasin.
    fill_round_rect(cr, 236, 100, 70, 20, 8, rgb(0xFFFFFF));
    fill_rect(cr, 262, 118, 18, 44, rgb(0xFFFFFF));
    fill_rect(cr, 268, 92, 6, 10, rgb(0xB0B0B0));
    fill_round_rect(cr, 20, 176, 120, 16, 6, rgb(0x4ECDC4));  // bath mat
}

void bedroom(cairo_t* cr) {
    indoor(cr, rgb(0xE6DBFF), rgb(0xC5B3F5), rgb(0x9A6A3E), rgb(0xB98A5E));
    for (int k = 0; k < 12; ++k) emoji(cr, 0x2B50, 6 + k * 26, 66 + (k % 2) * 10, 8);
    fill_rect(cr, 0, kTable - 2, 112, 50, rgb(0xA0703F));  // the bedside chest
    fill_rect(cr, 10, kTable + 14, 92, 3, kDarkWood);
    fill_rect(cr, 10, kTable + 30, 92, 3, kDarkWood);
    // The wardrobe.
    fill_rect(cr, 232, 64, 80, 98, rgb(0xA0703F));
    fill_rect(cr, 271, 64, 2, 98, kDarkWood);
    fill_circle(cr, 266, 112, 2.5, rgb(0xFFD23F));
    fill_circle(cr, 278, 112, 2.5, rgb(0xFFD23F));
    fill_round_rect(cr, 30, 174, 150, 20, 8, rgb(0x80B3FF));
}

void toys(cairo_t* cr) {
    indoor(cr, rgb(0xFFE1B3), rgb(0xFFC27A), rgb(0x5FB8D6), rgb(0x7EC8E3));
    Rgb dots[] = {rgb(0xFF6B6B), rgb(0x4ECDC4), rgb(0xFFD93D), rgb(0x6C5CE7)};
    for (int k = 0; k < 24; ++k)
        fill_circle(cr, 8 + (k * 53) % 310, 66 + (k * 29) % 40, 4, dots[k % 4], 0.6);
    shelf(cr, 60, 284, rgb(0xD9534F));
    table(cr, 0, 160, rgb(0x4ECDC4));
    // The toy box.
    fill_rect(cr, 228, 110, 84, 52, rgb(0xE9C46A));
    fill_rect(cr, 224, 102, 92, 10, rgb(0xD9534F));
    emoji(cr, 0x2B50, 258, 124, 24);
}

void garden(cairo_t* cr) {
    sky(cr, 92, kSky, kPale);
    cloud(cr, 120, 70, 0.8);
    ground(cr, 92, kGrass, kDeepGrass);
    fence(cr, 74, 0, 320, rgb(0xFFFFFF));
    // The house's back door.
    fill_rect(cr, 232, 40, 88, 120, rgb(0xF4A261));
    triangle(cr, 224, 42, 320, 6, 330, 42, rgb(0xC0392B));
    door(cr, 252, 96, 36, 64, rgb(0x2A9D8F));
    fill_rect(cr, 4, 160, 210, 8, rgb(0x8B5A2B));  // the flower bed
}

void pond(cairo_t* cr) {
    sky(cr, 86, kSky, kPale);
    cloud(cr, 60, 40, 0.9);
    ground(cr, 86, kGrass, kDeepGrass);
    ellipse(cr, 110, 136, 118, 36, rgb(0x3FA7E0));
    ellipse(cr, 110, 136, 100, 26, rgb(0x5BC0EB), 0.6);
    for (int k = 0; k < 6; ++k) emoji(cr, 0x1F33F, 226 + (k % 3) * 30, 90 + (k / 3) * 40, 24);
    tree(cr, 276, 86, 70, rgb(0x4CAF50));
}

// ---- the city ----

void street(cairo_t* cr) {
    sky(cr, 112, rgb(0x8ED0FF), kPale);
    Rgb houses[] = {rgb(0xF4A261), rgb(0xE76F51), rgb(0x2A9D8F), rgb(0xE9C46A), rgb(0x8AB17D)};
    for (int k = 0; k < 6; ++k) {
        double h = 70 + (k * 23) % 30, x = k * 56;
        fill_rect(cr, x, 112 - h, 52, h, houses[k % 5]);
        for (int w = 0; w < 4; ++w)
            fill_rect(cr, x + 8 + (w % 2) * 24, 112 - h + 10 + (w / 2) * 20, 12, 12, rgb(0xFFF6C8));
    }
    fill_rect(cr, 0, 112, 320, 12, rgb(0xBFBFBF));  // the pavement
    fill_rect(cr, 0, 124, 320, 76, rgb(0x555B66));
    for (int x = 0; x < 320; x += 40) fill_rect(cr, x, 170, 24, 4, rgb(0xFFFFFF));
    for (int k = 0; k < 6; ++k)
        fill_rect(cr, 232 + k * 14, 128, 8, 34, rgb(0xFFFFFF));  // a crossing
}

void market(cairo_t* cr) {
    sky(cr, 150, rgb(0x9BD7FF), rgb(0xF5FBFF));
    for (int x = 0; x < 320; x += 32) fill_rect(cr, x, 0, 16, 10, rgb(0xE63946));
    for (int x = 16; x < 320; x += 32) fill_rect(cr, x, 0, 16, 10, rgb(0xFFFFFF));
    fill_rect(cr, 0, kShelf, 280, 6, kWood);               // the stall's upper board
    fill_rect(cr, 0, kTable - 2, 218, 50, rgb(0xC8A165));  // the counter
    fill_rect(cr, 0, kTable - 4, 218, 6, kWood);
    fill_rect(cr, 0, 150, 320, 50, rgb(0xD9C3A0));
    // Crates of vegetables beside the stall.
    for (int k = 0; k < 3; ++k) {
        fill_rect(cr, 226 + (k % 2) * 46, 162 - (k / 2 + 1) * 30, 42, 28, rgb(0xC8A165));
        emoji(cr, k == 2 ? 0x1F96C : 0x1F952, 234 + (k % 2) * 46, 162 - (k / 2 + 1) * 30 - 8, 22);
    }
}

void park(cairo_t* cr) {
    sky(cr, 96, kSky, kPale);
    cloud(cr, 40, 24, 0.9);
    ground(cr, 96, kGrass, kDeepGrass);
    band(cr, {0, 190, 100, 150, 160, 130, 320, 120}, {320, 140, 180, 150, 120, 170, 40, 200},
         rgb(0xE9D8A6));  // path
    tree(cr, 250, 160, 90, rgb(0x43A047));
    tree(cr, 296, 150, 70, rgb(0x66BB6A));
    fill_rect(cr, 226, 150, 50, 6, kWood);  // a bench
    fill_rect(cr, 230, 156, 4, 10, kWood);
    fill_rect(cr, 268, 156, 4, 10, kWood);
}

void doctor(cairo_t* cr) {
    indoor(cr, rgb(0xF1FAFF), rgb(0xCDEBF7), rgb(0xB8C6CC), rgb(0xDDE5E8));
    shelf(cr, 60, 230, rgb(0xFFFFFF));
    table(cr, 0, 120, rgb(0xE0E0E0));
    fill_round_rect(cr, 250, 6, 50, 48, 6, rgb(0xFFFFFF));  // the eye chart
    for (int r = 0; r < 4; ++r)
        fill_rect(cr, 260 + r * 3, 12 + r * 10, 30 - r * 6, 5, rgb(0x333333));
    // The couch with its paper sheet.
    fill_rect(cr, 222, 112, 94, 14, rgb(0x4A90D9));
    fill_rect(cr, 222, 108, 94, 6, rgb(0xFFFFFF));
    fill_rect(cr, 228, 126, 6, 36, rgb(0x888888));
    fill_rect(cr, 302, 126, 6, 36, rgb(0x888888));
    fill_rect(cr, 276, 70, 16, 16, rgb(0xE63946));  // a red cross on the wall
    fill_rect(cr, 281, 65, 6, 26, rgb(0xE63946));
}

// ---- the country ----

void farm(cairo_t* cr) {
    sky(cr, 92, rgb(0x86CCFF), kPale);
    cloud(cr, 30, 22, 0.8);
    hills(cr, 92, rgb(0x8BC34A));
    ground(cr, 92, rgb(0x9BD46A), rgb(0x5E9E3A));
    fence(cr, 80, 0, 218, kWood);
    // The barn.
    fill_rect(cr, 226, 70, 90, 92, rgb(0xC0392B));
    triangle(cr, 218, 72, 271, 36, 324, 72, rgb(0x8E2A20));
    fill_rect(cr, 250, 110, 42, 52, rgb(0xFFFFFF));
    fill_rect(cr, 254, 114, 34, 48, rgb(0x8E2A20));
    emoji(cr, 0x1F33E, 190, 140, 22);
}

void forest(cairo_t* cr) {
    sky(cr, 90, rgb(0x9CD8FF), kPale);
    for (int k = 0; k < 8; ++k) fir(cr, 10 + k * 42, 96, 70 + (k % 3) * 10, rgb(0x2E7D32));
    ground(cr, 92, rgb(0x6FAE4E), rgb(0x3E7D32));
    for (int k = 0; k < 3; ++k) tree(cr, 240 + k * 32, 162 - (k % 2) * 10, 80, rgb(0x388E3C));
    ellipse(cr, 110, 172, 100, 10, rgb(0x5D4037), 0.35);  // a path of leaves
}

void river(cairo_t* cr) {
    sky(cr, 80, kSky, kPale);
    hills(cr, 80, rgb(0x66BB6A));
    ground(cr, 80, kGrass, kDeepGrass);
    band(cr, {0, 106, 100, 96, 200, 120, 320, 100}, {320, 150, 200, 170, 100, 140, 0, 160},
         rgb(0x3FA7E0));
    for (int k = 0; k < 5; ++k) emoji(cr, 0x1F33F, 230 + k * 18, 150 + (k % 2) * 8, 20);
    tree(cr, 280, 100, 60, rgb(0x4CAF50));
}

void camp(cairo_t* cr) {
    sky(cr, 92, rgb(0x74B9FF), rgb(0xDFF3FF));
    triangle(cr, 40, 92, 110, 20, 180, 92, rgb(0x8D99AE));
    triangle(cr, 92, 38, 110, 20, 128, 38, rgb(0xFFFFFF));
    triangle(cr, 150, 92, 240, 30, 330, 92, rgb(0x6C7A89));
    ground(cr, 92, rgb(0x8BC34A), rgb(0x4E8A2E));
    for (int k = 0; k < 3; ++k) fir(cr, 240 + k * 30, 160 - (k % 2) * 12, 70, rgb(0x2E7D32));
    for (int k = 0; k < 5; ++k)
        fill_circle(cr, 80 + k * 9, 164, 4, rgb(0x9E9E9E));  // stones round the fire
}

// ---- school ----

void classroom(cairo_t* cr) {
    indoor(cr, rgb(0xFFF8E1), rgb(0xFFE0B2), rgb(0x9A6A3E), rgb(0xC08A58));
    shelf(cr, 4, 230, kWood);
    table(cr, 0, 216, rgb(0xD4A373));
    // The blackboard.
    fill_rect(cr, 224, 64, 96, 70, rgb(0x8B5A2B));
    fill_rect(cr, 228, 68, 88, 62, rgb(0x2F5D50));
    draw_label(cr, "A B C", 240, 90, 14, rgb(0xFFFFFF), true);
    draw_label(cr, "1 2 3", 240, 116, 14, rgb(0xFFEB3B), true);
    window(cr, 248, 6, 50, 40, kSky);
}

void desk(cairo_t* cr) {
    wall(cr, rgb(0xE3F2FD), rgb(0xBBDEFB));
    fill_rect(cr, 4, 4, 226, 58, rgb(0xC8A165));  // the pinboard
    fill_rect(cr, 8, 8, 218, 50, rgb(0xD7B98E));
    fill_rect(cr, 0, 108, 320, 92, rgb(0xB5835A));  // the desk seen from its chair
    fill_rect(cr, 0, 104, 320, 6, rgb(0x8B5A2B));
    fill_rect(cr, 232, 120, 80, 50, rgb(0xFFFFFF));  // an open exercise book
    fill_rect(cr, 271, 120, 2, 50, rgb(0xBDBDBD));
    for (int y = 128; y < 168; y += 8) fill_rect(cr, 236, y, 72, 1, rgb(0x90CAF9));
    draw_label(cr, "abc", 240, 136, 10, rgb(0x1565C0), false);
}

void music(cairo_t* cr) {
    indoor(cr, rgb(0xFCE4EC), rgb(0xF8BBD0), rgb(0x7B4B2A), rgb(0x9A6A3E));
    shelf(cr, 4, 230, kDarkWood);
    fill_rect(cr, 0, kTable - 2, 218, 8, rgb(0x6D4C41));  // the bench for the instruments
    fill_rect(cr, 10, kTable + 6, 6, 44, rgb(0x6D4C41));
    fill_rect(cr, 200, kTable + 6, 6, 44, rgb(0x6D4C41));
    for (int k = 0; k < 5; ++k) emoji(cr, 0x1F3B5, 236 + k * 16, 70 + (k % 2) * 12, 14);
    fill_rect(cr, 250, 100, 4, 62, rgb(0x444444));  // a music stand
    fill_rect(cr, 234, 94, 36, 24, rgb(0x444444));
    fill_rect(cr, 238, 98, 28, 16, rgb(0xFFFFFF));
}

void art(cairo_t* cr) {
    indoor(cr, rgb(0xFFFDE7), rgb(0xFFF59D), rgb(0x9A6A3E), rgb(0xB98A5E));
    shelf(cr, 4, 230, kWood);
    table(cr, 0, 216, rgb(0xE0C9A6));
    Rgb splash[] = {rgb(0xE63946), rgb(0x2A9D8F), rgb(0xFFB703), rgb(0x6C5CE7)};
    for (int k = 0; k < 8; ++k) fill_circle(cr, 20 + k * 26, kTable + 14, 3, splash[k % 4]);
    // The easel with a picture.
    lines(cr, kWood, 4, {270, 70, 240, 162, 270, 70, 300, 162});
    fill_rect(cr, 236, 80, 68, 50, rgb(0xFFFFFF));
    emoji(cr, 0x1F308, 246, 84, 40);
}

// ---- the body and clothes ----

void body(cairo_t* cr) {
    wall(cr, rgb(0xE8F5E9), rgb(0xC8E6C9));
    floor_boards(cr, rgb(0x8A5A30), rgb(0xA0703F));
    fill_round_rect(cr, 68, 4, 214, 54, 6, rgb(0xFFFFFF));   // a chart of the face
    fill_round_rect(cr, 4, 64, 110, 100, 6, rgb(0xFFFFFF));  // and of the body
    // A child in front of the mirror.
    fill_round_rect(cr, 226, 60, 90, 104, 8, rgb(0xB3E5FC));
    draw_member(cr, 0x1F9D2, 252, 70, 90);
}

void wardrobe(cairo_t* cr) {
    wall(cr, rgb(0xF3E5F5), rgb(0xE1BEE7));
    fill_rect(cr, 0, 0, 224, 162, rgb(0xA0703F));  // the open wardrobe
    fill_rect(cr, 6, 6, 212, 150, rgb(0xF5E6D3));
    fill_rect(cr, 6, kShelf, 212, 6, kDarkWood);
    fill_rect(cr, 6, 66, 212, 3, rgb(0x9E9E9E));  // the rail and its hangers
    for (int k = 0; k < 4; ++k) {
        set_colour(cr, rgb(0x757575));
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, 31 + k * 52, 67);
        cairo_line_to(cr, 31 + k * 52, 72);
        cairo_stroke(cr);
    }
    fill_rect(cr, 0, 150, 320, 50, rgb(0xB98A5E));
    window(cr, 250, 10, 50, 40, kSky);
    fill_rect(cr, 268, 150, 6, 20, rgb(0x795548));  // a tall mirror on its stand
    fill_rect(cr, 250, 166, 42, 5, rgb(0x795548));
    ellipse(cr, 271, 108, 34, 46, rgb(0x795548));
    ellipse(cr, 271, 108, 29, 41, rgb(0xBBDEFB));
    lines(cr, rgb(0xFFFFFF), 4, {256, 96, 270, 78, 262, 108, 282, 84}, 0.6);  // its shine
}

void hall(cairo_t* cr) {
    indoor(cr, rgb(0xFFF3E0), rgb(0xFFE0B2), rgb(0x6D4C41), rgb(0x8D6E63));
    stripes(cr, 0.12);
    shelf(cr, 4, 120, kWood);
    fill_rect(cr, 4, 64, 160, 6, kWood);  // the coat hooks
    for (int k = 0; k < 3; ++k) fill_rect(cr, 28 + k * 52, 70, 4, 6, rgb(0x424242));
    fill_rect(cr, 0, kFloor - 6, 160, 6, kWood);  // the shoe rack
    door(cr, 236, 56, 60, 106, rgb(0x2A9D8F));
    fill_round_rect(cr, 10, 172, 140, 18, 6, rgb(0xA1887F));
}

// ---- animals ----

void zoo(cairo_t* cr) {
    sky(cr, 90, rgb(0xFFD39B), rgb(0xFFF3D6));
    fill_circle(cr, 270, 30, 18, rgb(0xFFB703));
    ground(cr, 90, rgb(0xE9C46A), rgb(0xC9A227));
    tree(cr, 40, 90, 50, rgb(0x6A994E));
    for (int k = 0; k < 3; ++k) emoji(cr, 0x1F33E, 230 + k * 28, 140, 20);
    fill_rect(cr, 222, 100, 98, 6, kWood);  // the keeper's hut
    fill_rect(cr, 236, 106, 70, 56, rgb(0xBC6C25));
    triangle(cr, 228, 106, 271, 82, 314, 106, rgb(0x7F4F24));
    ellipse(cr, 120, 156, 40, 8, rgb(0x4FC3F7), 0.8);  // the water hole
}

void jungle(cairo_t* cr) {
    sky(cr, 80, rgb(0x9BE15D), rgb(0x00E3AE));
    ground(cr, 80, rgb(0x2E7D32), rgb(0x1B5E20));
    for (int k = 0; k < 7; ++k) tree(cr, 20 + k * 48, 96, 60, rgb(0x388E3C));
    set_colour(cr, rgb(0x33691E));
    cairo_set_line_width(cr, 3);
    for (int k = 0; k < 6; ++k) {  // vines
        cairo_move_to(cr, 20 + k * 56, 0);
        cairo_curve_to(cr, 30 + k * 56, 20, 10 + k * 56, 40, 24 + k * 56, 60);
    }
    cairo_stroke(cr);
    for (int k = 0; k < 4; ++k) emoji(cr, 0x1F33F, 224 + (k % 2) * 44, 100 + (k / 2) * 40, 40);
}

void sea(cairo_t* cr) {
    water(cr, 0, 200, rgb(0x4FC3F7), rgb(0x01579B));
    fill_rect(cr, 0, 150, 320, 50, rgb(0xE9C46A));
    ellipse(cr, 160, 152, 190, 10, rgb(0xE9C46A));
    for (int k = 0; k < 3; ++k) emoji(cr, 0x1FAB8, 230 + k * 28, 120 - k * 6, 36);
    for (int k = 0; k < 10; ++k)
        fill_circle(cr, 240 + (k * 17) % 70, 20 + k * 9, 2 + k % 3, rgb(0xFFFFFF), 0.5);
}

void bugs(cairo_t* cr) {
    sky(cr, 110, rgb(0xB3E5FC), rgb(0xF1F8E9));
    ground(cr, 110, rgb(0x9CCC65), rgb(0x558B2F));
    set_colour(cr, rgb(0x558B2F));
    cairo_set_line_width(cr, 4);
    for (int x = 0; x < 320; x += 18) {  // tall blades of grass seen from close by
        cairo_move_to(cr, x, 200);
        cairo_curve_to(cr, x + 4, 160, x - 6, 130, x + 8, 98 + (x % 30));
    }
    cairo_stroke(cr);
    emoji(cr, 0x1F33C, 232, 70, 40);
    emoji(cr, 0x1F33B, 272, 90, 44);
    fill_rect(cr, 0, kFloor - 2, 210, 6, rgb(0x795548));  // a fallen branch
}

// ---- food ----

void vegetables(cairo_t* cr) {
    indoor(cr, rgb(0xF1F8E9), rgb(0xDCEDC8), rgb(0x8A5A30), rgb(0xA0703F));
    tiles(cr, 62, 146, 16, 0.35);
    shelf(cr, 4, 230, kWood);
    fill_rect(cr, 0, kTable - 2, 218, 50, rgb(0xC8A165));
    fill_rect(cr, 0, kTable - 4, 218, 6, kWood);
    fill_round_rect(cr, 236, 90, 76, 70, 8, rgb(0x8D6E63));  // a sack of potatoes
    for (int k = 0; k < 3; ++k) emoji(cr, 0x1F954, 242 + k * 20, 78, 22);
}

void party(cairo_t* cr) {
    indoor(cr, rgb(0xFFF0F5), rgb(0xFFC8DD), rgb(0x9A6A3E), rgb(0xB98A5E));
    Rgb flags[] = {rgb(0xE63946), rgb(0xFFB703), rgb(0x2A9D8F), rgb(0x6C5CE7)};
    for (int k = 0; k < 16; ++k)
        triangle(cr, k * 20, 0, k * 20 + 18, 0, k * 20 + 9, 10, flags[k % 4]);
    shelf(cr, 4, 230, rgb(0xFFFFFF));
    table(cr, 0, 218, rgb(0xB5838D), true);
    for (int k = 0; k < 3; ++k) emoji(cr, 0x1F388, 236 + k * 26, 84 + (k % 2) * 14, 40);
}

void cafe(cairo_t* cr) {
    indoor(cr, rgb(0xEFEBE9), rgb(0xD7CCC8), rgb(0x5D4037), rgb(0x795548));
    fill_rect(cr, 4, 4, 228, 56, rgb(0x3E2723));  // the counter's glass case
    fill_rect(cr, 8, 8, 220, 48, rgb(0xFFF8E1));
    fill_rect(cr, 4, kShelf, 228, 6, rgb(0x8D6E63));
    fill_rect(cr, 0, kTable - 2, 218, 50, rgb(0x8D6E63));
    fill_rect(cr, 0, kTable - 4, 218, 6, rgb(0x5D4037));
    fill_rect(cr, 240, 66, 72, 52, rgb(0x263238));  // the menu board
    for (int k = 0; k < 3; ++k)  // chalk lines for the dishes: no word in any one language
        fill_rect(cr, 250, 72 + k * 6, 52 - k * 10, 2, rgb(0xECEFF1));
    emoji(cr, 0x2615, 262, 92, 22);
    fill_circle(cr, 276, 150, 14, rgb(0x8D6E63));
    fill_rect(cr, 273, 150, 6, 12, rgb(0x5D4037));
}

// ---- play and sport ----

void sport(cairo_t* cr) {
    sky(cr, 70, rgb(0x90CAF9), kPale);
    for (int k = 0; k < 20; ++k)
        fill_circle(cr, 8 + k * 16, 64, 6, k % 2 ? rgb(0xE63946) : rgb(0x1D3557));  // the crowd
    ground(cr, 70, rgb(0x66BB6A), rgb(0x2E7D32));
    for (int y = 80; y < 200; y += 24) {
        set_colour(cr, rgb(0xFFFFFF), 0.12);
        cairo_rectangle(cr, 0, y, 320, 12);
        cairo_fill(cr);
    }
    set_colour(cr, rgb(0xFFFFFF));
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 0, 166);
    cairo_line_to(cr, 320, 166);
    cairo_arc(cr, 270, 166, 30, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    emoji(cr, 0x1F6A9, 292, 76, 24);
}

void beach(cairo_t* cr) {
    sky(cr, 84, rgb(0x4FC3F7), rgb(0xE1F5FE));
    fill_circle(cr, 280, 26, 16, rgb(0xFFEB3B));
    water(cr, 84, 110, rgb(0x0288D1), rgb(0x4FC3F7));
    ground(cr, 110, rgb(0xFFE0B2), rgb(0xE9C46A));
    set_colour(cr, rgb(0xFFFFFF), 0.7);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 0, 112);
    for (int x = 0; x <= 320; x += 20) cairo_curve_to(cr, x + 5, 108, x + 15, 116, x + 20, 112);
    cairo_stroke(cr);
    fill_round_rect(cr, 232, 140, 76, 20, 6, rgb(0xE63946));  // a towel
    for (int x = 240; x < 304; x += 12) fill_rect(cr, x, 140, 5, 20, rgb(0xFFFFFF));
}

void fair(cairo_t* cr) {
    sky(cr, 100, rgb(0x3A0CA3), rgb(0xF72585));
    stars(cr, 60, 30);
    ground(cr, 100, rgb(0x8D6E63), rgb(0x5D4037));
    Rgb bulbs[] = {rgb(0xFFD60A), rgb(0x4CC9F0), rgb(0xFF4D6D)};
    for (int k = 0; k < 20; ++k) fill_circle(cr, 8 + k * 16, 62 + 4 * std::sin(k), 3, bulbs[k % 3]);
    fill_rect(cr, 226, 96, 90, 66, rgb(0xFFFFFF));  // a stall with its awning
    for (int x = 226; x < 316; x += 18) fill_rect(cr, x, 96, 9, 66, rgb(0xE63946));
    fill_rect(cr, 222, 88, 98, 10, rgb(0xFFD60A));
}

// ---- weather ----

void weather(cairo_t* cr) {
    sky(cr, 110, rgb(0x90A4AE), rgb(0xCFD8DC));
    set_colour(cr, rgb(0x1E88E5), 0.5);
    cairo_set_line_width(cr, 1.5);
    for (int k = 0; k < 60; ++k) {  // rain
        double x = (k * 53) % 320, y = (k * 37) % 100;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - 3, y + 8);
    }
    cairo_stroke(cr);
    hills(cr, 110, rgb(0x7CB342));
    ground(cr, 110, rgb(0x8BC34A), rgb(0x558B2F));
    fill_rect(cr, 240, 100, 60, 62, rgb(0xFFCC80));  // a house to shelter in
    triangle(cr, 232, 102, 270, 72, 308, 102, rgb(0x8D6E63));
    door(cr, 260, 128, 20, 34, rgb(0x6D4C41));
    ellipse(cr, 100, 168, 60, 6, rgb(0x64B5F6), 0.8);  // a puddle
}

void winter(cairo_t* cr) {
    sky(cr, 96, rgb(0xB3E5FC), rgb(0xF5FBFF));
    for (int k = 0; k < 40; ++k)
        fill_circle(cr, (k * 71) % 320, (k * 23) % 96, 1.8, rgb(0xFFFFFF), 0.9);
    hills(cr, 96, rgb(0xFFFFFF));
    ground(cr, 96, rgb(0xF5F9FF), rgb(0xDCE8F5));
    for (int k = 0; k < 3; ++k) fir(cr, 240 + k * 30, 162 - (k % 2) * 10, 76, rgb(0x2E7D32));
    for (int k = 0; k < 3; ++k)
        triangle(cr, 222 + k * 30, 100 + 52, 240 + k * 30, 100, 258 + k * 30, 152, rgb(0xFFFFFF));
    ellipse(cr, 100, 170, 70, 8, rgb(0xB3E5FC), 0.9);  // a frozen pond
}

void night(cairo_t* cr) {
    sky(cr, 120, rgb(0x0B132B), rgb(0x1C2541));
    stars(cr, 118, 60);
    hills(cr, 120, rgb(0x14213D));
    ground(cr, 120, rgb(0x1B4332), rgb(0x081C15));
    fill_rect(cr, 240, 96, 64, 66, rgb(0x3A506B));  // a house with a lit window
    triangle(cr, 232, 98, 272, 66, 312, 98, rgb(0x1C2541));
    fill_rect(cr, 254, 110, 16, 16, rgb(0xFFD60A));
    fill_rect(cr, 280, 110, 16, 16, rgb(0xFFD60A));
    fill_rect(cr, 0, kTable - 2, 218, 6, rgb(0x5C4033));  // a garden wall
}

// ---- transport ----

void skyport(cairo_t* cr) {
    sky(cr, 140, rgb(0x4FC3F7), rgb(0xE1F5FE));
    cloud(cr, 120, 60, 1.1);
    cloud(cr, 20, 110, 0.8);
    ground(cr, 140, rgb(0x9E9E9E), rgb(0x616161));
    for (int x = 0; x < 320; x += 40) fill_rect(cr, x, 172, 24, 4, rgb(0xFFFFFF));
    fill_rect(cr, 262, 70, 20, 92, rgb(0xECEFF1));  // the control tower
    fill_rect(cr, 248, 56, 48, 18, rgb(0x455A64));
    fill_rect(cr, 252, 60, 40, 10, rgb(0x80DEEA));
}

void harbour(cairo_t* cr) {
    sky(cr, 70, rgb(0x81D4FA), kPale);
    cloud(cr, 60, 30, 0.9);
    water(cr, 70, 200, rgb(0x29B6F6), rgb(0x01579B));
    fill_rect(cr, 222, 110, 98, 90, rgb(0x8D6E63));  // the quay with a lighthouse
    fill_rect(cr, 222, 106, 98, 6, rgb(0x5D4037));
    for (int k = 0; k < 5; ++k)
        fill_rect(cr, 268, 40 + k * 14, 22, 7, k % 2 ? rgb(0xFFFFFF) : rgb(0xE63946));
    fill_rect(cr, 264, 32, 30, 8, rgb(0x37474F));
    fill_circle(cr, 279, 28, 6, rgb(0xFFD60A));
}

void station(cairo_t* cr) {
    wall(cr, rgb(0xCFD8DC), rgb(0xB0BEC5));
    for (int x = 0; x < 320; x += 64) {  // the station's arches
        set_colour(cr, rgb(0xFFFFFF), 0.35);
        cairo_arc(cr, x + 32, 50, 28, M_PI, 2 * M_PI);
        cairo_rectangle(cr, x + 4, 50, 56, 40);
        cairo_fill(cr);
    }
    fill_rect(cr, 0, kTable - 2, 320, 8, rgb(0x757575));  // the track
    for (int x = 0; x < 320; x += 12) fill_rect(cr, x, kTable + 6, 6, 4, rgb(0x5D4037));
    fill_rect(cr, 0, kTable + 10, 320, 90, rgb(0xBDBDBD));  // the platform
    fill_rect(cr, 0, kTable + 10, 320, 4, rgb(0xFFEB3B));
    fill_rect(cr, 240, 120, 60, 24, rgb(0x263238));  // the clock and the board
    draw_label(cr, "10:15", 248, 137, 12, rgb(0xFFB300), true);
    fill_rect(cr, 268, 144, 4, 18, rgb(0x424242));
}

void road(cairo_t* cr) {
    sky(cr, 90, rgb(0x90CAF9), kPale);
    for (int k = 0; k < 5; ++k)
        fill_rect(cr, k * 64 + 6, 40 + (k % 2) * 12, 50, 52 - (k % 2) * 12, rgb(0xB0BEC5));
    fill_rect(cr, 0, 90, 320, 110, rgb(0x546E7A));
    for (int x = 0; x < 320; x += 40) fill_rect(cr, x, 136, 24, 4, rgb(0xFFFFFF));
    fill_rect(cr, 0, 166, 320, 34, rgb(0xBDBDBD));
    fill_rect(cr, 228, 100, 84, 62, rgb(0xFFB74D));  // a garage
    fill_rect(cr, 240, 118, 60, 44, rgb(0x78909C));
    fill_rect(cr, 224, 94, 92, 8, rgb(0xE65100));
}

const std::map<std::string, std::function<void(cairo_t*)>>& painters() {
    static const std::map<std::string, std::function<void(cairo_t*)>> all = {
        {"FAMPHOTO", famphoto}, {"KITCHEN", kitchen},   {"TABLE", dining},
        {"LIVING", living},     {"BATH", bathroom},     {"BEDROOM", bedroom},
        {"TOYS", toys},         {"GARDEN", garden},     {"POND", pond},
        {"STREET", street},     {"MARKET", market},     {"PARK", park},
        {"DOCTOR", doctor},     {"FARM", farm},         {"FOREST", forest},
        {"RIVER", river},       {"CAMP", camp},         {"CLASSRM", classroom},
        {"DESK", desk},         {"MUSIC", music},       {"ART", art},
        {"BODY", body},         {"WARDROBE", wardrobe}, {"HALL", hall},
        {"ZOO", zoo},           {"JUNGLE", jungle},     {"SEA", sea},
        {"BUGS", bugs},         {"VEG", vegetables},    {"PARTY", party},
        {"CAFE", cafe},         {"SPORT", sport},       {"BEACH", beach},
        {"FAIR", fair},         {"WEATHER", weather},   {"WINTER", winter},
        {"NIGHT", night},       {"SKY", skyport},       {"HARBOUR", harbour},
        {"STATION", station},   {"ROAD", road},
    };
    return all;
}

}  // namespace

bool paint_scene_background(cairo_t* cr, const std::string& theme) {
    auto found = painters().find(theme);
    if (found == painters().end()) return false;
    found->second(cr);
    return true;
}
