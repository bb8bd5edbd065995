// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing helpers of the course's picture generator: cairo canvases, colour emoji from the
// Noto Color Emoji font, and text in DejaVu Sans.
#pragma once

#include <cairo.h>

#include <string>

struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool save(const std::string& path) const;
};

struct Rgb {
    double r, g, b;
};
Rgb rgb(unsigned hex);
void set_colour(cairo_t* cr, Rgb c, double alpha = 1.0);
void fill_rect(cairo_t* cr, double x, double y, double w, double h, Rgb c);
void fill_round_rect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c);
void fill_circle(cairo_t* cr, double x, double y, double radius, Rgb c, double alpha = 1.0);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, Rgb c, double alpha = 1.0);
void vertical_gradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom);

bool emoji_init(const std::string& font_path);
// Releases the fonts, the emoji pictures and cairo's caches.
void drawing_done();
// Draws the emoji of a code point, or of a sequence of them, with its top-left at (x, y), size
// pixels high. Returns false when the font has no picture for it.
bool draw_emoji(cairo_t* cr, char32_t code, double x, double y, double size, double angle = 0);
bool draw_emoji(cairo_t* cr, const std::u32string& codes, double x, double y, double size,
                double angle = 0);
// An emoji picture's name (art/emoji/STEM.png): its code points in hex joined by '_', then
// '-SIZE' for another height than the fallback ("1f9d1_200d_2695", "1f415-34").
std::u32string emoji_codes(const std::string& stem);
int emoji_size(const std::string& stem, int fallback);
// Text with its baseline starting at (x, y); outline > 0 draws a dark outline first.
void draw_label(cairo_t* cr, const std::string& utf8, double x, double y, double size, Rgb c,
                bool bold, double outline = 0);
double label_width(cairo_t* cr, const std::string& utf8, double size, bool bold);
