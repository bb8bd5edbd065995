// SPDX-License-Identifier: GPL-3.0-or-later
// The painted places of the bundled course: each scene's background, the family as people,
// each scene's own reward and the maps that show the scenes.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

// A scene's background, by its theme (the picture's name, art/rooms/THEME.png). False when the
// theme is not one of the course's.
bool paint_scene_background(cairo_t* cr, const std::string& theme);

// A member of the family (their emoji's code point) as a standing figure of the given height
// with its top-left at (x, y); the pets stay their emoji. A person is 2/5 as wide as tall.
void draw_member(cairo_t* cr, char32_t code, double x, double y, double height);

// A thing drawn for the course where no emoji shows it as a child knows it (art/things/NAME.png,
// 47 by 44 pixels) with its top-left at (x, y). False for a name it has no drawing for.
bool draw_thing(cairo_t* cr, const std::string& name, double x, double y);
bool thing_picture(const std::string& rel, const std::string& path);

// An item's picture (art/emoji/CODE[-SIZE].png, art/things/NAME.png or
// art/people/CODE-HEIGHT.png) drawn at its
// place, as the program draws it into the scene. Returns false for another picture.
bool draw_item_picture(cairo_t* cr, const std::string& rel, double x, double y);
// Paints art/people/CODE-HEIGHT.png into a canvas of its size and saves it at path.
bool person_picture(const std::string& rel, const std::string& path);

// Frame k of count of a scene's own reward, drawn over its finished picture. The scene's items
// are its item pictures, in order, with their places.
struct PlacedPicture {
    std::string picture;
    int x = 0, y = 0;
};
void paint_reward(cairo_t* cr, const std::string& scene, const std::vector<PlacedPicture>& items,
                  int k, int count);

// A map whose spots show the places they lead to (art/maps/NAME.png): the world map and the
// module maps. The module files of source_dir say where each spot is and what it leads to.
// False for a map drawn elsewhere.
bool paint_map(cairo_t* cr, const std::string& name, const std::string& source_dir);
