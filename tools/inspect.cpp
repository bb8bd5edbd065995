// SPDX-License-Identifier: GPL-3.0-or-later
#include "inspect.h"

#include "course_io.h"
#include "display/palette.h"
#include "formats.h"
#include "formats/fli.h"
#include "formats/module_text.h"
#include "formats/nav.h"
#include "formats/pic.h"
#include "formats/player_record.h"
#include "formats/sce.h"
#include "platform/codepage.h"
#include "rules/course_rules.h"
#include "voice_banks.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string stem_of(const std::string& path) {
    return fs::path(path).stem().string();
}
// Upper-cases the extension and drops its dot, so "a/b.pic" gives "PIC" and inspect_file need only
// compare capitals. A path without an extension stays an empty string; it must not reach
// substr(1), which throws when the string is empty.
std::string extension_of(const std::string& path) {
    std::string e = fs::path(path).extension().string();
    return upper_ascii(e.empty() ? e : e.substr(1));
}

// Where an inspector's pictures go: each name is the directory, the input file's stem, a suffix
// that tells pictures of one file apart, and ".png". With no directory, write does nothing and
// reports success, so the inspectors decode and print as usual without asking whether pictures are
// wanted.
struct Output {
    std::string dir;
    std::string stem;
    bool write(const std::string& suffix, const RgbaImage& image) const {
        if (dir.empty()) return true;
        std::string name = join_source_path(dir, stem + suffix + ".png");
        if (!write_png_rgba(name, image)) {
            std::fprintf(stderr, "%s: cannot write\n", name.c_str());
            return false;
        }
        std::printf("  wrote %s\n", name.c_str());
        return true;
    }
};

// Text as the program reads it: a DOS text stream (carriage returns skipped, Ctrl-Z ends it).
std::string dos_text(const Bytes& data) {
    std::string s;
    for (uint8_t b : data) {
        if (b == 0x1A) break;
        if (b != '\r') s.push_back(char(b));
    }
    return s;
}

// Splits at newlines and keeps empty lines in the middle, but a newline at the very end starts no
// further line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

int inspect_cfg(const Bytes& data) {
    char a[10] = {}, b[10] = {};
    std::string text = dos_text(data);
    // The width 9 leaves room for the terminator in each ten-byte buffer. It also splits a longer
    // word: "ABCDEFGHIJKL" is read as "ABCDEFGHI" and "JKL". Blank text makes sscanf return EOF, a
    // negative count, and both buffers then print as the empty strings they were initialised to.
    int n = std::sscanf(text.c_str(), "%9s%9s", a, b);
    std::printf("configuration: %d words: '%s' '%s'\n", n, a, b);
    return 0;
}

int inspect_lng(const Bytes& data) {
    std::string text = dos_text(data);
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        // Carriage returns are missing from the set of separators because dos_text has already
        // removed them.
        at = text.find_first_not_of(" \t\n\v\f", at);
        if (at == std::string::npos) break;
        size_t end = text.find_first_of(" \t\n\v\f", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end;
    }
    std::printf("letters %s\ncapitals %s\n",
                words.size() > 0 ? cp850_to_utf8(words[0]).c_str() : "",
                words.size() > 1 ? cp850_to_utf8(words[1]).c_str() : "");
    return 0;
}

// The three lists of a phrase file, read entry by entry as the program reads them.
int inspect_phr(const Bytes& data) {
    std::string text = dos_text(data);
    size_t at = 0;
    bool ended = false;
    // Reads one entry the way fgets would: it stops after a newline or after max characters, the
    // newline counted among them. The rest of a longer line becomes the next entry, so with max 9
    // "abcdefghijk\n" is read as "abcdefghi" and then "jk". got_end is set only when the text runs
    // out first, and the entry may still hold the characters read until then.
    auto entry = [&](size_t max, bool& got_end) {
        std::string e;
        got_end = false;
        while (e.size() < max) {
            if (at >= text.size()) {
                got_end = true;
                break;
            }
            char ch = text[at++];
            e.push_back(ch);
            if (ch == '\n') break;
        }
        size_t nl = e.rfind('\n');
        if (nl != std::string::npos) e.erase(nl);
        return e;
    };
    const char* names[2] = {"article", "prompt"};
    size_t limits[2] = {10, 20};
    for (int list = 0; list < 2; ++list) {
        // A list ends at its limit or at an entry that begins with '*', which is consumed but not
        // printed. The position in the text is shared by all the lists, so the next one starts
        // right where this one stopped.
        for (size_t n = 0; n < limits[list]; ++n) {
            std::string e = entry(9, ended);
            if (ended) break;
            if (!e.empty() && e[0] == '*') break;
            std::printf("%s %zu: %s\n", names[list], n, cp850_to_utf8(e).c_str());
        }
    }
    for (int n = 0; n < 60; ++n) {
        std::string e = entry(39, ended);
        // A last message without a newline arrives with ended set but with text in it, so it is
        // still printed, and the check after the print ends the loop.
        if (ended && e.empty()) break;
        std::printf("message %d: %s\n", n, cp850_to_utf8(e).c_str());
        if (ended) break;
    }
    return 0;
}

int inspect_sce(const Bytes& data) {
    size_t at = 0;
    // Records vary in length: a fixed part, then the numbers of the children. The inner loop's
    // header moves the position past each child, which leaves it at the next record. Both loops
    // test that a whole item is left before reading it, so a cut-off tail is not read.
    while (at + SCENE_RECORD_BYTES <= data.size()) {
        const SceneRecord r = decode_scene_record(&data[at]);
        at += SCENE_RECORD_BYTES;
        std::printf("node %u kind %u name %s parent %u items %d children", unsigned(r.number),
                    unsigned(r.kind), r.name, unsigned(r.parent_number), int(r.item_count));
        for (int k = 0; k < r.child_count && at + SCENE_CHILD_BYTES <= data.size();
             ++k, at += SCENE_CHILD_BYTES)
            std::printf(" %u", get_u16(data, at));
        std::printf("\n");
    }
    return 0;
}

// Fields of one line of a module text file, with the program's quote rule.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        // The line is cut at commas and tabs before quotes are looked at, so a separator inside
        // quotes still splits the field. An empty field is kept, because the callers find fields
        // by their index.
        size_t d = line.find_first_of(",\t", start);
        std::string f = line.substr(start, d == std::string::npos ? std::string::npos : d - start);
        // An opening quote makes the field lose its first and last characters, whatever the last
        // one is: "\"Title\"" gives "Title". A lone quote has no second character to drop and
        // becomes an empty field.
        if (!f.empty() && f[0] == '"') f = f.size() >= 2 ? f.substr(1, f.size() - 2) : "";
        fields.push_back(f);
        if (d == std::string::npos) break;
        start = d + 1;
    }
    return fields;
}

int inspect_module_text(const Bytes& data) {
    for (const std::string& line : lines_of(dos_text(data))) {
        int number = std::atoi(line.c_str());
        // atoi gives 0 for a line that does not begin with a number, so headings and blank lines
        // are passed over along with a node numbered 0.
        if (number == 0) continue;
        std::vector<std::string> f = fields_of(line);
        std::printf("node %d title %s\n", number, f.size() > 1 ? cp850_to_utf8(f[1]).c_str() : "");
        for (int j = 0; j < MAX_ITEMS; ++j) {
            std::string answers;
            for (int r = 0; r < ITEM_STRING_COUNT; ++r) {
                // The item fields are grouped by string, not by item: the first string of every
                // item, then the second string of every item, and so on. The strings of one item
                // therefore lie MAX_ITEMS fields apart. A short line simply has fewer of them,
                // hence the check against f.size().
                size_t k = MODULE_TEXT_FIRST_ITEM_FIELD + size_t(r) * MAX_ITEMS + j;
                if (k < f.size() && !f[k].empty())
                    answers += (answers.empty() ? "" : " | ") + cp850_to_utf8(f[k]);
            }
            if (!answers.empty()) std::printf("  item %d: %s\n", j + 1, answers.c_str());
        }
    }
    return 0;
}

// A decoder's answer; its error goes to stderr.
bool decoded(bool ok, const std::string& error) {
    // The error is taken by reference because callers run the decoder inside the same call: its
    // text is filled in while the arguments are evaluated and is read only here, afterwards.
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

// A screen-sized image, all colour 0, in the given palette.
IndexedImage screen_image(const uint8_t palette[PIC_PALETTE_BYTES]) {
    IndexedImage image;
    image.width = FLI_WIDTH;
    image.height = FLI_HEIGHT;
    image.pixels.assign(FLI_FRAME_BYTES, 0);
    std::memcpy(image.palette, palette, PIC_PALETTE_BYTES);
    return image;
}

// Used for a bare PCX file and for the picture inside a navigation file. Returns the exit status,
// 1 when decoding or writing fails.
int inspect_pcx_bytes(const uint8_t* data, size_t size, const Output& out,
                      const std::string& suffix) {
    IndexedImage image;
    std::string error;
    if (!decoded(decode_pcx(data, size, image, error), error)) return 1;
    int used = 0;
    bool reserved = false;
    std::vector<bool> seen(256);
    for (uint8_t p : image.pixels) {
        if (!seen[p]) ++used;
        seen[p] = true;
        // Colour 0 is excused here whatever picture_may_use answers for it, so it alone does not
        // raise the notice.
        if (!picture_may_use(p) && p != 0) reserved = true;
    }
    std::printf("picture %d x %d, %d colours%s\n", image.width, image.height, used,
                reserved ? ", uses the interface colours 224 to 239" : "");
    return out.write(suffix, indexed_to_rgba(image, false)) ? 0 : 1;
}

int inspect_nav(const Bytes& data, const Output& out) {
    // The size test must come first: it keeps decode_nav_head from reading past the end of a short
    // file.
    if (data.size() < size_t(NAV_HEAD_BYTES) || decode_nav_head(data.data()).magic != NAV_MAGIC) {
        std::fprintf(stderr, "not a navigation file (no \"na\" magic)\n");
        return 1;
    }
    int n = decode_nav_head(data.data()).entry_count;
    // The sign is tested before n is converted to size_t, where a negative count would turn into a
    // huge one. Once this check passes, every entry read below lies inside the data.
    if (n < 0 || NAV_HEAD_BYTES + size_t(n) * NAV_ENTRY_BYTES > data.size()) {
        std::fprintf(stderr, "the entry count %d does not fit the file\n", n);
        return 1;
    }
    std::printf("navigation file: %d spots\n", n);
    for (int k = 0; k < n; ++k) {
        const NavEntry e = decode_nav_entry(&data[NAV_HEAD_BYTES + size_t(k) * NAV_ENTRY_BYTES]);
        std::printf("spot %d label %d %d box %d %d %d %d\n", e.target, e.label_x, e.label_y,
                    e.box_x1, e.box_y1, e.box_x2, e.box_y2);
    }
    // The picture has no offset of its own in what is read here; it is taken to start right after
    // the last entry and to fill the rest of the file.
    size_t pic = NAV_HEAD_BYTES + size_t(n) * NAV_ENTRY_BYTES;
    return inspect_pcx_bytes(&data[pic], data.size() - pic, out, "");
}

// Copies a record onto the canvas at its own position. Pixels that fall outside are dropped one by
// one, so a record at x = -3 loses its first three columns. Unless the record is opaque, colour 0
// leaves the canvas as it was.
void draw_record(IndexedImage& canvas, const PicRecord& r, bool opaque) {
    for (int y = 0; y < r.image.height; ++y)
        for (int x = 0; x < r.image.width; ++x) {
            int sx = r.x + x, sy = r.y + y;
            uint8_t p = r.image.pixels[size_t(y) * r.image.width + x];
            if (sx < 0 || sy < 0 || sx >= canvas.width || sy >= canvas.height ||
                (!opaque && p == 0))
                continue;
            canvas.pixels[size_t(sy) * canvas.width + sx] = p;
        }
}

// Goes through the records in file order: an optional background, the items, then a closing
// record. Each is listed and written as its own picture, and most are also drawn onto one full
// screen that is written at the end, so later records cover earlier ones.
int inspect_pic(const Bytes& data, const Output& out) {
    PicFile pic;
    std::string error;
    if (!decoded(decode_pic_all(data, pic, error), error)) return 1;
    std::printf("picture file: %zu records\n", pic.records.size());
    IndexedImage full = screen_image(pic.palette);
    size_t k = 0;
    int item = 0;
    bool ok = true;
    auto show = [&](const PicRecord& r, const std::string& role) {
        bool opaque = (r.flags & PIC_FLAG_OPAQUE) != 0;
        std::printf("%s at %d %d size %d x %d%s%s\n", role.c_str(), r.x, r.y, r.image.width,
                    r.image.height, opaque ? " opaque" : "",
                    (r.flags & PIC_FLAG_SELF_PLACING) ? " self-placing" : "");
        // Works on a copy, because the picture needs the file's shared palette and the record is
        // const.
        IndexedImage im = r.image;
        std::memcpy(im.palette, pic.palette, PIC_PALETTE_BYTES);
        std::string suffix = "-" + role;
        for (char& ch : suffix)
            if (ch == ' ') ch = '-';
        // The write stands before "&& ok" so that it still runs after an earlier failure; the
        // other way round, one failed picture would suppress all that follow.
        ok = out.write(suffix, indexed_to_rgba(im, !opaque)) && ok;
    };
    auto draw = [&](const PicRecord& r) { draw_record(full, r, (r.flags & PIC_FLAG_OPAQUE) != 0); };
    if (!pic.records.empty() && (pic.records[0].flags & PIC_FLAG_BACKGROUND)) {
        show(pic.records[0], "background");
        draw_record(full, pic.records[0], true);
        k = 1;
    }
    // The last record is held back for the closing step, hence k + 1. With a background and four
    // more records, none self-placing, the order is background, item 1, place 1, item 2, closing:
    // item 2 finds only the held-back record after it and so gets no place.
    while (k + 1 < pic.records.size()) {
        const PicRecord& r = pic.records[k++];
        show(r, "item " + std::to_string(++item));
        if (r.flags & PIC_FLAG_SELF_PLACING) {
            // A self-placing item is drawn where it says. Any other item is only listed and
            // written, and the record after it, its place, is what goes onto the full screen.
            draw(r);
        } else if (k + 1 < pic.records.size()) {
            const PicRecord& place = pic.records[k++];
            show(place, "place " + std::to_string(item));
            draw(place);
        }
    }
    if (k < pic.records.size()) {
        show(pic.records[k], "closing");
        draw(pic.records[k]);
    }
    for (int i = INTERFACE_FIRST_ENTRY; i < INTERFACE_FIRST_ENTRY + INTERFACE_ENTRY_COUNT; ++i)
        for (const PicRecord& r : pic.records)
            for (uint8_t p : r.image.pixels)
                if (p == i) {
                    std::printf("uses the interface colour %d\n", i);
                    i = INTERFACE_FIRST_ENTRY + INTERFACE_ENTRY_COUNT;
                    break;
                }
    return out.write("-full", indexed_to_rgba(full, false)) && ok ? 0 : 1;
}

int inspect_fli(const Bytes& data, const Output& out) {
    FliInfo info;
    std::string error;
    if (!decoded(decode_fli(data, info, error), error)) return 1;
    std::printf("animation: %d frames, speed %d (1/70 s)\n", info.frame_count, info.speed);
    for (size_t f = 0; f < info.frames.size(); ++f) {
        std::printf("frame %zu chunks", f);
        for (int t : info.frames[f].chunk_types) std::printf(" %d", t);
        std::printf("\n");
        // Each decoded frame holds the whole screen as it stood after its chunks, not just the
        // changes, so every picture can be written on its own. The ring frame that encode_fli adds
        // is beyond the frame count and does not appear.
        IndexedImage im = screen_image(info.frames[f].palette);
        im.pixels = info.frames[f].pixels;
        char suffix[32];
        // Three padded digits keep the files in frame order when sorted by name: frame 7 ends in
        // "-007".
        std::snprintf(suffix, sizeof suffix, "-%03zu", f);
        if (!out.write(suffix, indexed_to_rgba(im, false))) return 1;
    }
    return 0;
}

int inspect_plf(const Bytes& data, const Output& out) {
    PlfFont font;
    std::string error;
    if (!decoded(decode_plf(data, font, error), error)) return 1;
    std::printf("font: cell %d x %d, %d characters\n", font.width, font.height, font.char_count);
    for (int code = 0; code < 256; ++code)
        if (font.advances[code]) {
            std::string s;
            // Codes below 32 are shown by Unicode's control pictures, which start at 0x2400, so
            // code 10 prints as U+240A instead of breaking the line.
            append_utf8(s, code < 32 ? char32_t(0x2400 + code) : cp850_to_unicode(uint8_t(code)));
            std::printf("  %3d %s advance %d\n", code, s.c_str(), font.advances[code]);
        }
    RgbaImage sheet;
    // Two extra pixels leave a one-pixel border on every side of a cell; the + 1 in the position
    // below steps over it.
    int cw = font.width + 2, ch = font.height + 2;
    sheet.width = 16 * cw;
    sheet.height = 16 * ch;
    // Filling with 255 also sets alpha, which the loop below never touches: it writes only the
    // first three bytes of a pixel.
    sheet.pixels.assign(size_t(sheet.width) * sheet.height * 4, 255);
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x) {
                // Sixteen codes to a row: code 65 lands in column 1 of row 4.
                uint8_t* p = sheet.at((code % 16) * cw + 1 + x, (code / 16) * ch + 1 + y);
                bool ink = font.glyphs[code][size_t(y) * font.width + x];
                // Paper within the character's advance is tinted, so its width can be seen against
                // the full cell. Ink beyond the advance is still drawn black.
                bool in_advance = x < font.advances[code];
                p[0] = ink ? 0 : 255;
                p[1] = ink ? 0 : (in_advance ? 235 : 255);
                p[2] = ink ? 0 : (in_advance ? 200 : 255);
            }
    return out.write("", sheet) ? 0 : 1;
}

int inspect_usr(const Bytes& data) {
    size_t count = data.size() / PLAYER_RECORD_SIZE;
    std::printf("player file: %zu records%s\n", count,
                data.size() % PLAYER_RECORD_SIZE ? " and a short piece" : "");
    constexpr int ROW_BYTES = PLAYER_PROGRESS_BYTES / MODULE_COUNT;
    for (size_t k = 0; k < count; ++k) {
        PlayerRecord r;
        decode_player_record(&data[k * PLAYER_RECORD_SIZE], r);
        auto text = [](const char* field) {
            // strnlen stops at the field's size, so a name that fills its field without a
            // terminator is not read past its end.
            return cp850_to_utf8(std::string(field, strnlen(field, PLAYER_NAME_SIZE)));
        };
        std::printf("player '%s' '%s' boy '%s' girl '%s' items %d right %d\n",
                    text(r.first_name).c_str(), text(r.second_name).c_str(),
                    text(r.boy_name).c_str(), text(r.girl_name).c_str(), int(r.items_presented),
                    int(r.items_correct));
        for (int m = 0; m < MODULE_COUNT; ++m) {
            std::string done;
            for (int n = 0; n < ROW_BYTES; ++n) {
                uint8_t b = r.progress[m * ROW_BYTES + n];
                // A progress byte that is 0 is left out, and a module with no other bytes gets no
                // line. Byte 3 with the done bit and a count of 2 prints as "3*x2", without the
                // bit as "3x2".
                if (b)
                    done += " " + std::to_string(n) + ((b & PROGRESS_DONE) ? "*" : "") + "x" +
                            std::to_string(b & PROGRESS_COUNT_MASK);
            }
            if (!done.empty()) std::printf("  module %d:%s\n", m, done.c_str());
        }
    }
    return 0;
}

}  // namespace

// Chooses the inspector by extension alone and returns its exit status, 0 for success. The
// contents are first checked by the decoder that the extension leads to.
int inspect_file(const std::string& path, const std::string& out_dir) {
    Bytes data;
    std::string why;
    if (!read_file(path, data, why)) {
        std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    if (!out_dir.empty()) {
        std::error_code ec;
        // The error code form keeps a failure from throwing. The result is not looked at here; a
        // directory that could not be made shows up when a picture cannot be written.
        fs::create_directories(out_dir, ec);
    }
    Output out{out_dir, stem_of(path)};
    std::string ext = extension_of(path);
    if (ext == "CFG") return inspect_cfg(data);
    if (ext == "LNG") return inspect_lng(data);
    if (ext == "PHR") return inspect_phr(data);
    if (ext == "SCE") return inspect_sce(data);
    if (ext == "NAV") return inspect_nav(data, out);
    if (ext == "PIC") return inspect_pic(data, out);
    if (ext == "PCX") return inspect_pcx_bytes(data.data(), data.size(), out, "");
    if (ext == "CRT" || ext == "NFL") return inspect_fli(data, out);
    if (ext == "PLF") return inspect_plf(data, out);
    if (ext == "USR") return inspect_usr(data);
    if (ext == "SND") return inspect_sound_bank(data, out_dir, out.stem);
    if (ext == "TXT") {
        // The bytes go out unchanged, without the carriage return and Ctrl-Z handling of dos_text.
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stdout);
        return 0;
    }
    // Any other extension, or none, is read as module text. A file without numbered lines prints
    // nothing and still counts as success.
    return inspect_module_text(data);
}
