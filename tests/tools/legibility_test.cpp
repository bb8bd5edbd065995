// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the bundled course stands out from what is behind it by a luminance contrast
// of at least 4.5:1 (the relative luminance and contrast ratio of WCAG 2), measured on the
// built files: the program's interface colours, the palettes behind titles and labels, and the
// pictures behind the name screen's lines and the family's captions.

#include "content/completion_mark.h"
#include "course_io.h"
#include "display/palette.h"
#include "formats.h"
#include "formats/course_options.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kOut = PARLASO_COURSE_DIR;
constexpr double kLeast = 4.5;

using Rgb = std::array<uint8_t, 3>;

double luminance(const Rgb& c) {
    auto linear = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

double contrast(const Rgb& a, const Rgb& b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Bytes built(const std::string& name) {
    Bytes data;
    EXPECT_TRUE(read_file(kOut + "/" + name, data)) << name;
    return data;
}

// The course's choices beyond the DOS files, its colours among them.
const CourseOptions& built_options() {
    static const CourseOptions options = [] {
        const Bytes text = built(COURSE_OPTIONS_FILE);
        std::vector<CourseOptionsProblem> problems;
        CourseOptions read = parse_course_options(std::string(text.begin(), text.end()), problems);
        EXPECT_TRUE(problems.empty());
        return read;
    }();
    return options;
}

// The colour an interface entry of the course shows as on the display (6-bit levels widened).
Rgb interface_rgb(int entry) {
    const std::array<uint8_t, 3> c = interface_levels(built_options(), entry);
    return {uint8_t((c[0] << 2) | (c[0] >> 4)), uint8_t((c[1] << 2) | (c[1] >> 4)),
            uint8_t((c[2] << 2) | (c[2] >> 4))};
}

std::vector<std::string> lines_of(const Bytes& data) {
    std::vector<std::string> lines;
    std::istringstream in(std::string(data.begin(), data.end()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Language {
    std::string stem, letters, capitals;
    std::vector<std::string> messages;
    std::string shown(const std::string& text) const {  // the course is in capitals
        std::string out = text;
        for (char& ch : out) {
            size_t at = letters.find(ch);
            if (at != std::string::npos && at < capitals.size()) ch = capitals[at];
        }
        return out;
    }
};

std::vector<Language> languages() {
    std::vector<Language> list;
    for (const auto& entry : fs::directory_iterator(kOut)) {
        if (entry.path().extension() != ".LNG") continue;
        Language l;
        l.stem = entry.path().stem().string();
        std::vector<std::string> lng = lines_of(built(l.stem + ".LNG"));
        if (lng.size() >= 2) l.letters = lng[0], l.capitals = lng[1];
        // The phrase file: the articles, "*", the lead-in, "*", then the messages from 0.
        std::vector<std::string> phr = lines_of(built(l.stem + ".PHR"));
        int stars = 0;
        for (const std::string& line : phr) {
            if (stars == 2)
                l.messages.push_back(line);
            else if (line == "*")
                ++stars;
        }
        list.push_back(l);
    }
    return list;
}

PlfFont big_font() {
    PlfFont font;
    std::string error;
    EXPECT_TRUE(decode_plf(built("BIG.PLF"), font, error)) << error;
    return font;
}

// A 320 x 200 picture as colours, row 0 at the top.
struct Picture {
    std::vector<Rgb> pixels;
    Rgb at(int x, int row) const { return pixels[size_t(row) * 320 + x]; }
};
Picture picture_of(const std::vector<uint8_t>& indexes, const uint8_t* palette) {
    Picture p;
    for (uint8_t i : indexes)
        p.pixels.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    return p;
}

// The contrast that all but the least 2 % of the pixels next to the letters reach: the pixels
// around the ink of text drawn in the font with its lower edge at kit (x, y).
double text_contrast(const Picture& behind, const PlfFont& font, const std::string& text, int x,
                     int y, const Rgb& colour) {
    std::vector<bool> ink(64000, false);
    for (unsigned char ch : text) {
        for (int r = 0; r < font.height; ++r)
            for (int c = 0; c < font.width; ++c) {
                int sx = x + c, row = 199 - (y + font.height - 1 - r);
                if (font.glyphs[ch][size_t(r) * font.width + c] && sx >= 0 && sx < 320 &&
                    row >= 0 && row < 200)
                    ink[size_t(row) * 320 + sx] = true;
            }
        x += font.advances[ch];
    }
    std::vector<double> around;
    for (int row = 0; row < 200; ++row)
        for (int sx = 0; sx < 320; ++sx) {
            if (ink[size_t(row) * 320 + sx]) continue;
            bool next = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int r2 = row + dy, x2 = sx + dx;
                    next = next || (r2 >= 0 && r2 < 200 && x2 >= 0 && x2 < 320 &&
                                    ink[size_t(r2) * 320 + x2]);
                }
            if (next) around.push_back(contrast(colour, behind.at(sx, row)));
        }
    if (around.empty()) return 21.0;
    std::sort(around.begin(), around.end());
    return around[around.size() / 50];
}

TEST(Legibility, TheProgramsOwnTextsStandOutFromTheProgramsOwnGrounds) {
    const struct {
        const char* what;
        int colour, ground;
    } texts[] = {{"the typed answer", COLOUR_RED, COLOUR_DARK_GREY},
                 {"the prompt", COLOUR_GREEN, COLOUR_DARK_GREY},
                 {"the strip's messages", COLOUR_YELLOW, COLOUR_DARK_GREY},
                 {"the on-screen keyboard's labels", COLOUR_YELLOW, COLOUR_KEY_FACE_GREY}};
    for (const auto& t : texts)
        EXPECT_GE(contrast(interface_rgb(t.colour), interface_rgb(t.ground)), kLeast) << t.what;
}

// Titles and their marks, the leave question and the answer written out stand on the cleared
// screen, map labels and their marks on boxes of colour 0: entry 0 of whichever palette was
// shown last.
TEST(Legibility, TextsOnTheClearedScreenStandOutFromColourZeroOfEveryPicture) {
    std::vector<std::pair<std::string, Rgb>> grounds;
    for (const auto& entry : fs::directory_iterator(kOut)) {
        std::string name = entry.path().filename().string(),
                    ext = entry.path().extension().string();
        Bytes data = built(name);
        std::string error;
        if (ext == ".PIC" || ext == ".NAV") {
            PicFile pic;
            IndexedImage image;
            if (ext == ".PIC") {
                ASSERT_TRUE(decode_pic_all(data, pic, error)) << name << ": " << error;
                grounds.push_back({name, {pic.palette[0], pic.palette[1], pic.palette[2]}});
            } else {
                size_t at = 4 + 14 * size_t(get_u16(data, 2));
                ASSERT_TRUE(decode_pcx(data.data() + at, data.size() - at, image, error))
                    << name << ": " << error;
                grounds.push_back({name, {image.palette[0], image.palette[1], image.palette[2]}});
            }
        } else if (ext == ".CRT" || ext == ".NFL") {
            FliInfo info;
            ASSERT_TRUE(decode_fli(data, info, error)) << name << ": " << error;
            const uint8_t* p = info.frames.back().palette;
            grounds.push_back({name, {p[0], p[1], p[2]}});
        }
    }
    ASSERT_GT(grounds.size(), 10u);
    for (const auto& [name, ground] : grounds) {
        EXPECT_GE(contrast(interface_rgb(COLOUR_WHITE), ground), kLeast) << name;
        EXPECT_GE(contrast(interface_rgb(completion_mark_colour(built_options())), ground), kLeast)
            << name;
        EXPECT_GE(contrast(interface_rgb(COLOUR_RED), ground), kLeast) << name;
    }
}

TEST(Legibility, TheNameScreensLinesStandOutFromItsPicture) {
    IndexedImage image;
    std::string error;
    Bytes pcx = built("PLNAME.PCX");
    ASSERT_TRUE(decode_pcx(pcx.data(), pcx.size(), image, error)) << error;
    Picture behind = picture_of(image.pixels, image.palette);
    PlfFont font = big_font();
    for (const Language& l : languages()) {
        ASSERT_GE(l.messages.size(), 3u) << l.stem;
        const struct {
            std::string text;
            int x, y, colour;
        } lines[] = {{l.shown(l.messages[0]), 35, 106, COLOUR_RED},
                     {l.shown(l.messages[1]), 35, 86, COLOUR_RED},
                     {l.shown(l.messages[2]), 35, 66, COLOUR_YELLOW},
                     {"MWMWMWMWMWMWMWMWMWMWMW", 35, 46, COLOUR_GREEN},  // the names as typed
                     {"MWMWMWMWMWMWMWMWMWMWMW", 35, 26, COLOUR_GREEN}};
        for (const auto& line : lines)
            EXPECT_GE(
                text_contrast(behind, font, line.text, line.x, line.y, interface_rgb(line.colour)),
                kLeast)
                << l.stem << ": " << line.text;
    }
}

// The captions stand at the left edge over the last frame of each family animation, in the
// palette of the first (the sequence keeps it); the names are typed below them.
TEST(Legibility, TheFamilysCaptionsStandOutFromTheirAnimations) {
    const struct {
        const char* file;
        std::vector<std::vector<int>> groups;
        bool name;
    } scenes[] = {{"1DAD.CRT", {{5, 6, 7, 8}}, false},
                  {"2ADDMUM.CRT", {{9, 10, 11, 12}}, false},
                  {"3ADDBOY.CRT", {{13, 14, 15, 16}}, true},
                  {"4ADDGIRL.CRT", {{17, 18, 19, 20}}, true},
                  {"5ADDDOG.CRT", {{21, 22, 23, 24}, {25, 26}}, false},
                  {"6ADDCAT.CRT", {{28, 29, 30, 31}, {32, 33}}, false},
                  {"7ADDPT3.CRT", {{34, 35}, {36, 37, 38}}, false}};
    PlfFont font = big_font();
    std::vector<Language> langs = languages();
    ASSERT_FALSE(langs.empty());
    std::string error;
    FliInfo first;
    ASSERT_TRUE(decode_fli(built("1DAD.CRT"), first, error)) << error;
    const Rgb red = interface_rgb(COLOUR_RED);
    for (const auto& s : scenes) {
        FliInfo info;
        ASSERT_TRUE(decode_fli(built(s.file), info, error)) << s.file << ": " << error;
        Picture behind = picture_of(info.frames.back().pixels, first.frames.back().palette);
        for (const Language& l : langs)
            for (const auto& group : s.groups)
                for (size_t k = 0; k < group.size(); ++k) {
                    const std::string text = l.shown(l.messages.at(size_t(group[k])));
                    int y = 80 - int(k) * (font.height + 1);
                    EXPECT_GE(text_contrast(behind, font, text, 0, y, red), kLeast)
                        << s.file << " " << l.stem << " message " << group[k] << ": " << text;
                }
        if (s.name) {
            EXPECT_GE(text_contrast(behind, font, "MWMWMWMWMWMWMWMWMWMWMWMW", 0, 5, red), kLeast)
                << s.file << " name";
        }
    }
}

}  // namespace
