/*
 * Turns pictures, animations and fonts into their packed byte layouts and back, and builds the
 * palettes and fonts that go into them. For pictures, reduce_to_palette pools several images into
 * one 256-colour palette and map_to_palette then gives each pixel an index into it, both drawing
 * on the same list of allowed slots. PCX pictures and "pi" picture records share one row
 * run-length coder. The FLI writer stores each frame after the first as a change from the one
 * before, so its reader must apply frames in order to one screen. Readers return false with a
 * message in error, and may by then have filled part of their output.
 */
#include "formats.h"

#include "content/completion_mark.h"
#include "platform/codepage.h"

#include <libimagequant.h>
#if PARLASO_OPENMP
#include <omp.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Index 0 and indices 224 to 239 are kept out of pictures, which leaves 223 + 16 = 239 slots.
// map_to_palette depends on 0 being out, because it leaves 0 in transparent pixels.
bool picture_may_use(int index) { return (index >= 1 && index <= 223) || (index >= 240 && index <= 255); }

namespace {
// The top two bits are repeated at the bottom so that the range stays full: 63 becomes 252 | 3 =
// 255, and 32 becomes 128 | 2 = 130. Shifting right by 2 gives the level back exactly.
uint8_t widen6(int level6) { return uint8_t((level6 << 2) | (level6 >> 4)); }
// The 127 rounds to the nearest level: 2 gives 253 / 255 = 0, while 3 gives 316 / 255 = 1. A value
// made by widen6 comes back as the level it was made from.
int to6(int level8) { return (level8 * 63 + 127) / 255; }

// The slots come in ascending order, so slot 1 is first: reduce_to_palette fills from there, and
// map_to_palette starts its search there.
std::vector<int> usable_slots() {
    std::vector<int> slots;
    for (int i = 0; i < 256; ++i)
        if (picture_may_use(i)) slots.push_back(i);
    return slots;
}
}  // namespace

void reduce_colours_on_this_thread_only() {
#if PARLASO_OPENMP
    // This sets the team size for parallel regions started later from the calling thread, so it
    // has to run on the thread that will do the reducing, before it does so.
    omp_set_num_threads(1);
#endif
}

// All images feed one histogram, so the resulting palette serves them together. Slots that get no
// colour stay black, and if the quantizer fails the whole palette does.
void reduce_to_palette(const std::vector<const RgbaImage*>& images, uint8_t palette[768]) {
    std::memset(palette, 0, 768);
    std::vector<int> slots = usable_slots();
    liq_attr* attr = liq_attr_create();
    // The extra colour leaves room for a transparent entry, which the alpha test below drops
    // again: 239 slots ask for 240 colours.
    liq_set_max_colors(attr, int(slots.size()) + 1);
    liq_set_speed(attr, 3);
    liq_histogram* hist = liq_histogram_create(attr);
    // libimagequant reads the caller's pixel buffer instead of copying it, so these copies have to
    // outlive the liq_image made from each. They also keep the alpha changes away from the
    // caller's images.
    std::vector<RgbaImage> copies;
    copies.reserve(images.size());
    for (const RgbaImage* image : images) {
        RgbaImage copy = *image;
        for (size_t i = 0; i < copy.pixels.size(); i += 4) {
            bool solid = copy.pixels[i + 3] >= 128;
            // Alpha becomes all or nothing, split at 128 as in map_to_palette. Clear pixels are
            // also set to black, so that whatever colour hid under them does not take palette
            // entries from visible ones.
            copy.pixels[i + 3] = solid ? 255 : 0;
            if (!solid) copy.pixels[i] = copy.pixels[i + 1] = copy.pixels[i + 2] = 0;
        }
        copies.push_back(std::move(copy));
    }
    for (RgbaImage& copy : copies) {
        // The final 0 selects the library's default gamma. An image the library refuses is left
        // out of the histogram and the others still count.
        liq_image* li = liq_image_create_rgba(attr, copy.pixels.data(), copy.width, copy.height, 0);
        if (li) {
            liq_histogram_add_image(hist, attr, li);
            liq_image_destroy(li);
        }
    }
    liq_result* result = nullptr;
    if (liq_histogram_quantize(hist, attr, &result) == LIQ_OK && result) {
        const liq_palette* pal = liq_get_palette(result);
        std::vector<std::array<int, 3>> colours;
        for (unsigned i = 0; i < pal->count; ++i) {
            if (pal->entries[i].a < 128) continue;
            // Colours are compared after the cut to 6 bits, since that is what a FLI palette can
            // hold. Reds of 128 and 129 both become level 32, so colours that differ only by that
            // share one slot.
            std::array<int, 3> c = {to6(pal->entries[i].r), to6(pal->entries[i].g), to6(pal->entries[i].b)};
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
        // Sorting by red, then green, then blue makes the slot order depend on the colours and not
        // on the order in which the library lists them.
        std::sort(colours.begin(), colours.end());
        // With no transparent entry among them, the colours can number one more than the slots, so
        // both limits are needed.
        for (size_t i = 0; i < colours.size() && i < slots.size(); ++i) {
            for (int k = 0; k < 3; ++k) palette[slots[i] * 3 + k] = widen6(colours[i][k]);
        }
        liq_result_destroy(result);
    }
    liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
}

// Finds the nearest usable slot for each pixel. With transparent set, pixels of alpha below 128
// become index 0 and the rest are matched at their full colour; without it, the image is laid over
// black, and clear pixels get the slot nearest to black.
IndexedImage map_to_palette(const RgbaImage& image, const uint8_t palette[768], bool transparent) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    std::memcpy(out.palette, palette, 768);
    out.pixels.assign(size_t(image.width) * image.height, 0);
    std::vector<int> slots = usable_slots();
    // The chosen slot depends only on the three colour values, so the search over the slots runs
    // once for each distinct colour.
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        int r = p[0], g = p[1], b = p[2];
        if (p[3] < 128) {
            if (transparent) continue;
            r = g = b = 0;
        } else if (p[3] < 255 && !transparent) {
            // Blending with black scales the colour by its alpha: a red of 200 at alpha 128
            // becomes 200 * 128 / 255 = 100.
            r = r * p[3] / 255;
            g = g * p[3] / 255;
            b = b * p[3] / 255;
        }
        uint32_t key = uint32_t(r << 16 | g << 8 | b);
        auto found = cache.find(key);
        if (found != cache.end()) {
            out.pixels[i] = found->second;
            continue;
        }
        long best = -1;
        int best_slot = slots[0];
        for (int s : slots) {
            long dr = r - palette[s * 3], dg = g - palette[s * 3 + 1], db = b - palette[s * 3 + 2];
            // Squared distance, weighted so that green counts most and blue least: a difference of
            // 10 costs 400 in green but 200 in blue. On a tie the lower slot wins, because only a
            // smaller distance replaces the best.
            long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (best < 0 || d < best) {
                best = d;
                best_slot = s;
            }
        }
        cache[key] = uint8_t(best_slot);
        out.pixels[i] = uint8_t(best_slot);
    }
    return out;
}

// Codes each row by itself, padded with zeros to bytes_per_line, which must be at least width. A
// byte of 0xC0 or more is a run header whose low six bits hold the count, so a run is at most 63
// long: 100 zeros become FF 00 E5 00, that is 63 and then 37.
Bytes encode_rle_rows(const std::vector<uint8_t>& pixels, int width, int height, int bytes_per_line) {
    Bytes out;
    std::vector<uint8_t> row(bytes_per_line);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        std::copy_n(&pixels[size_t(y) * width], width, row.begin());
        int x = 0;
        while (x < bytes_per_line) {
            int n = 1;
            while (x + n < bytes_per_line && n < 63 && row[x + n] == row[x]) ++n;
            // A lone value of 0xC0 or more would be read as a run header, so it goes out as a run
            // of one: C5 becomes C1 C5. A lone smaller value needs no header.
            if (n > 1 || row[x] >= 0xC0) put_u8(out, 0xC0 | n);
            put_u8(out, row[x]);
            x += n;
        }
    }
    return out;
}

// Undoes encode_rle_rows and returns false when the data runs out before the last row is full.
// Each row is unpacked to bytes_per_line, which must be at least width, and the padding is then
// dropped.
bool decode_rle_rows(const uint8_t* data, size_t size, int width, int height, int bytes_per_line,
                     std::vector<uint8_t>& pixels, size_t* used) {
    pixels.assign(size_t(width) * height, 0);
    size_t at = 0;
    std::vector<uint8_t> line(bytes_per_line);
    for (int y = 0; y < height; ++y) {
        int filled = 0;
        while (filled < bytes_per_line) {
            if (at >= size) return false;
            uint8_t b = data[at++];
            int count = 1;
            if (b >= 0xC0) {
                count = b & 0x3F;
                if (at >= size) return false;
                b = data[at++];
            }
            // A run that would pass the end of the row is cut there and its remainder discarded,
            // so the next row starts at a fresh code. A count of zero writes nothing but still
            // uses up its two bytes, so the loop moves on.
            for (int k = 0; k < count && filled < bytes_per_line; ++k) line[filled++] = b;
        }
        std::copy_n(line.begin(), width, &pixels[size_t(y) * width]);
    }
    // The count of bytes read is reported on success only.
    if (used) *used = at;
    return true;
}

Bytes encode_pcx(const IndexedImage& image) {
    Bytes out;
    int bpl = even_width(image.width);
    put_u8(out, 10);   // ZSoft
    put_u8(out, 5);    // version 3.0 with a 256-colour palette
    put_u8(out, 1);    // run-length encoding
    put_u8(out, 8);    // bits per pixel
    put_u16(out, 0);
    put_u16(out, 0);
    // The header holds the last column and row, not the size: a 320-pixel-wide picture stores 319,
    // and decode_pcx adds the 1 back.
    put_u16(out, image.width - 1);
    put_u16(out, image.height - 1);
    put_u16(out, 320);
    put_u16(out, 200);
    // The sixteen bytes so far plus these 48 bring the next two bytes to offsets 64 and 65 and the
    // line length to 66, where decode_pcx looks for them.
    out.resize(out.size() + 48, 0);  // 16-colour map, unused
    put_u8(out, 0);
    put_u8(out, 1);  // planes
    put_u16(out, bpl);
    put_u16(out, 1);  // colour palette
    out.resize(128, 0);
    put_bytes(out, encode_rle_rows(image.pixels, image.width, image.height, bpl));
    // The marker and the 768 palette bytes must be the last 769 bytes of the file, since the
    // palette is found by counting back from the end.
    put_u8(out, 12);
    out.insert(out.end(), image.palette, image.palette + 768);
    return out;
}

bool decode_pcx(const uint8_t* data, size_t size, IndexedImage& image, std::string& error) {
    if (size < 128 + 769) {
        error = "too short for a PCX picture";
        return false;
    }
    Bytes head(data, data + 128);
    if (head[3] != 8 || head[65] != 1) {
        error = "not an 8-bit one-plane PCX picture";
        return false;
    }
    image.width = int(get_u16(head, 8)) - int(get_u16(head, 4)) + 1;
    image.height = int(get_u16(head, 10)) - int(get_u16(head, 6)) + 1;
    int bpl = int(get_u16(head, 66));
    // The line length has to cover the width, because decode_rle_rows copies width bytes out of a
    // line of that length.
    if (image.width <= 0 || image.height <= 0 || bpl < image.width) {
        error = "bad PCX picture size";
        return false;
    }
    // The size passed leaves out the header and the 769 bytes at the end, so damaged picture data
    // cannot go on into the palette.
    if (!decode_rle_rows(data + 128, size - 128 - 769, image.width, image.height, bpl, image.pixels)) {
        error = "PCX picture data ends early";
        return false;
    }
    if (data[size - 769] != 12) {
        error = "PCX palette marker missing";
        return false;
    }
    std::memcpy(image.palette, data + size - 768, 768);
    return true;
}

// Writes the magic, the palette and then the records back to back. No record count is stored, so a
// reader has to find its way from one record to the next by the lengths.
Bytes encode_pic(const PicFile& pic) {
    Bytes out;
    put_u8(out, 'p');
    put_u8(out, 'i');
    out.insert(out.end(), pic.palette, pic.palette + 768);
    for (const PicRecord& r : pic.records) {
        // The data is coded ahead of the header because its length is the last field of that
        // 14-byte header.
        Bytes data = encode_rle_rows(r.image.pixels, r.image.width, r.image.height, even_width(r.image.width));
        put_u8(out, 0);
        put_u8(out, r.flags);
        put_u16(out, unsigned(r.x));
        put_u16(out, unsigned(r.y));
        put_u16(out, unsigned(r.image.width));
        put_u16(out, unsigned(r.image.height));
        put_u32(out, uint32_t(data.size()));
        put_bytes(out, data);
    }
    return out;
}

namespace {
// Reads the record at `at` and moves `at` to the next one. The header is already stepped over when
// the later checks run, which is why their messages subtract 14 to name the record's start.
bool read_pic_record(const Bytes& data, size_t& at, PicRecord& r, std::string& error) {
    if (at + 14 > data.size()) {
        error = "a picture record header is cut off at byte " + std::to_string(at);
        return false;
    }
    r.flags = data[at + 1];
    r.x = get_s16(data, at + 2);
    r.y = get_s16(data, at + 4);
    r.image.width = get_s16(data, at + 6);
    r.image.height = get_s16(data, at + 8);
    uint32_t length = get_u32(data, at + 10);
    at += 14;
    // The coded length is limited to 160000 bytes and must fit in what is left of the data; sizes
    // are read as signed, so a width or height of 0x8000 or more is refused as negative.
    if (r.image.width <= 0 || r.image.height <= 0 || length > 160000 || at + length > data.size()) {
        error = "a picture record at byte " + std::to_string(at - 14) + " is damaged";
        return false;
    }
    size_t used = 0;
    if (!decode_rle_rows(&data[at], length, r.image.width, r.image.height, even_width(r.image.width),
                         r.image.pixels, &used)) {
        error = "the image data of the record at byte " + std::to_string(at - 14) + " ends early";
        return false;
    }
    // The step uses the stored length, not the number of bytes the rows took, so spare bytes after
    // the last row are passed over.
    at += length;
    return true;
}

bool read_pic_head(const Bytes& data, PicFile& pic, std::string& error) {
    if (data.size() < 770 || data[0] != 'p' || data[1] != 'i') {
        error = "not a picture file (no \"pi\" magic)";
        return false;
    }
    std::memcpy(pic.palette, &data[2], 768);
    pic.records.clear();
    return true;
}
}  // namespace

// Gives each record a role from its position and flags, as the file names none. The order is an
// optional background (flag 0x08), then each item with a place record unless its flag 0x04 is set,
// then the closing record. With a background and two items, the first flagged 0x04, that makes
// five: background, item 0, item 1, place 1, closing.
bool decode_pic(const Bytes& data, int item_count, PicFile& pic, std::vector<std::string>& roles,
                std::string& error) {
    if (!read_pic_head(data, pic, error)) return false;
    roles.clear();
    size_t at = 770;
    PicRecord r;
    if (!read_pic_record(data, at, r, error)) return false;
    if (r.flags & 0x08) {
        pic.records.push_back(r);
        roles.push_back("background");
        if (!read_pic_record(data, at, r, error)) return false;
    }
    // On entry to each round, r holds a record already read but not yet stored. The read at the
    // end of the round keeps that true, and after the last round r is the closing record.
    for (int i = 0; i < item_count; ++i) {
        pic.records.push_back(r);
        roles.push_back("item " + std::to_string(i));
        bool self = (r.flags & 0x04) != 0;
        if (!self) {
            if (!read_pic_record(data, at, r, error)) return false;
            pic.records.push_back(r);
            roles.push_back("place " + std::to_string(i));
        }
        if (!read_pic_record(data, at, r, error)) return false;
    }
    pic.records.push_back(r);
    roles.push_back("closing");
    return true;
}

// Needs no item count and gives no roles: it takes records until the data is used up, so leftover
// bytes at the end make it fail where decode_pic would not look at them.
bool decode_pic_all(const Bytes& data, PicFile& pic, std::string& error) {
    if (!read_pic_head(data, pic, error)) return false;
    size_t at = 770;
    while (at < data.size()) {
        PicRecord r;
        if (!read_pic_record(data, at, r, error)) return false;
        pic.records.push_back(r);
    }
    return true;
}

// ---- FLI ----

namespace {
constexpr int kScreen = 64000;

void put_chunk(Bytes& frame, int type, const Bytes& body) {
    // The size counts the six header bytes too, and the reader adds it to the chunk's start to
    // find the next chunk.
    put_u32(frame, uint32_t(body.size() + 6));
    put_u16(frame, unsigned(type));
    put_bytes(frame, body);
}

// A single packet that skips no entries and sets all 256; a count byte of 0 stands for 256. The
// levels drop to 6 bits, which loses nothing for a palette made by widen6.
Bytes colour_chunk(const uint8_t palette[768]) {
    Bytes body;
    put_u16(body, 1);
    put_u8(body, 0);
    put_u8(body, 0);  // 256 colours
    for (int i = 0; i < 768; ++i) put_u8(body, palette[i] >> 2);
    return body;
}

// Each row is a packet count followed by packets: a positive size repeats one byte, a negative one
// is followed by that many literal bytes. Sizes are signed bytes, hence the limit of 127. A row of
// four 5s, then 1, 2, then 314 9s becomes five packets: 04 05, FE 01 02, 7F 09, 7F 09, 3C 09.
Bytes byte_run_chunk(const std::vector<uint8_t>& f) {
    Bytes body;
    for (int y = 0; y < 200; ++y) {
        const uint8_t* row = &f[size_t(y) * 320];
        Bytes line;
        int packets = 0;
        int x = 0;
        while (x < 320) {
            int n = 1;
            while (x + n < 320 && n < 127 && row[x + n] == row[x]) ++n;
            // From three equal pixels on, a repeat packet is smaller than literals. A shorter run
            // that reaches the end of the row is also sent as a repeat, which never takes more
            // bytes than a literal packet would.
            if (n >= 3 || x + n == 320) {
                put_u8(line, unsigned(n));
                put_u8(line, row[x]);
                x += n;
            } else {
                int start = x;
                int len = 0;
                // Literals are gathered until three equal pixels begin, which the outer loop then
                // sends as a repeat. The first pixel here never starts such a run, so a literal
                // packet holds at least one byte.
                while (x < 320 && len < 127) {
                    int m = 1;
                    while (x + m < 320 && m < 3 && row[x + m] == row[x]) ++m;
                    if (m >= 3) break;
                    ++x;
                    ++len;
                }
                put_u8(line, unsigned(256 - len));
                line.insert(line.end(), row + start, row + start + len);
            }
            ++packets;
        }
        // The count fits its byte: the densest mix, one literal pixel and then a run of three,
        // makes two packets for every four pixels, or about 160 on a row.
        put_u8(body, unsigned(packets));
        put_bytes(body, line);
    }
    return body;
}

// Empty when the frame needs more than 255 packets on a line.
Bytes delta_chunk(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f, bool& any) {
    // Only the band from the first to the last changed row is stored. An unchanged row inside the
    // band still takes one byte, a packet count of 0.
    int first = -1, last = -1;
    for (int y = 0; y < 200; ++y) {
        if (std::memcmp(&prev[size_t(y) * 320], &f[size_t(y) * 320], 320) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    // An empty result has two meanings, and this flag tells them apart: false means the frames are
    // equal, true means a row had too many packets.
    any = first >= 0;
    Bytes body;
    if (!any) return body;
    put_u16(body, unsigned(first));
    put_u16(body, unsigned(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* a = &prev[size_t(y) * 320];
        const uint8_t* b = &f[size_t(y) * 320];
        Bytes line;
        int packets = 0;
        int x = 0;
        while (true) {
            int skip_from = x;
            while (x < 320 && a[x] == b[x]) ++x;
            if (x >= 320) break;
            int skip = x - skip_from;
            // The skip is one byte, so a longer one is built from packets that skip 255 and draw
            // nothing: a skip of 300 becomes 255 with size 0, and then 45 on the packet that
            // draws.
            while (skip > 255) {
                put_u8(line, 255);
                put_u8(line, 0);
                ++packets;
                skip -= 255;
            }
            // A changed stretch ends at three unchanged pixels in a row.
            int end = x;
            while (end < 320) {
                if (a[end] != b[end]) {
                    ++end;
                    continue;
                }
                // One or two unchanged pixels inside a stretch are sent again, as they cost no
                // more than the skip and size bytes of a new packet. If pixels 10, 11 and 13
                // changed, the stretch runs from 10 up to 14 and pixel 12 is redrawn with its old
                // value.
                int same = 0;
                while (end + same < 320 && a[end + same] == b[end + same] && same < 3) ++same;
                if (same >= 3 || end + same >= 320) break;
                end += same;
            }
            bool first_packet = true;
            while (x < end) {
                int n = 1;
                while (x + n < end && n < 127 && b[x + n] == b[x]) ++n;
                // Only the first packet of a stretch carries the skip; the others start where the
                // previous one ended, so a repeated skip would shift them to the right.
                put_u8(line, first_packet ? unsigned(skip) : 0u);
                first_packet = false;
                if (n >= 3) {
                    // The signs are the reverse of those in byte_run_chunk: here a negative size
                    // repeats a byte and a positive size is followed by literals.
                    put_u8(line, unsigned(256 - n));
                    put_u8(line, b[x]);
                    x += n;
                } else {
                    int start = x;
                    int len = 0;
                    while (x < end && len < 127) {
                        int m = 1;
                        while (x + m < end && m < 3 && b[x + m] == b[x]) ++m;
                        if (m >= 3) break;
                        ++x;
                        ++len;
                    }
                    put_u8(line, unsigned(len));
                    line.insert(line.end(), b + start, b + start + len);
                }
                ++packets;
            }
        }
        // Giving up on one row gives up the whole chunk, and next_frame then sends the full
        // picture.
        if (packets > 255) return Bytes();
        put_u8(body, unsigned(packets));
        put_bytes(body, line);
    }
    return body;
}

// Builds the 16-byte frame header and the chunks after it; chunks and types run in parallel. With
// no chunks the frame is just the header, which leaves the screen as it was.
Bytes frame_bytes(const std::vector<Bytes>& chunks, const std::vector<int>& types) {
    Bytes frame;
    Bytes all;
    for (size_t i = 0; i < chunks.size(); ++i) put_chunk(all, types[i], chunks[i]);
    put_u32(frame, uint32_t(all.size() + 16));
    put_u16(frame, 0xF1FA);
    put_u16(frame, unsigned(chunks.size()));
    frame.resize(16, 0);
    put_bytes(frame, all);
    return frame;
}

// The picture of a frame: byte-run, or the plain copy when that is smaller.
void full_picture(const std::vector<uint8_t>& f, std::vector<Bytes>& chunks, std::vector<int>& types) {
    Bytes brun = byte_run_chunk(f);
    // This also keeps the frame size within the 16 bits decode_fli reads: at worst 64006 bytes of
    // picture chunk, 778 of colours and 16 of header, 64800 in all.
    if (brun.size() < size_t(kScreen)) {
        chunks.push_back(brun);
        types.push_back(15);
    } else {
        chunks.push_back(Bytes(f.begin(), f.end()));
        types.push_back(16);
    }
}

// Equal frames give a frame without chunks. Otherwise the smaller of delta and full picture is
// sent, and the full picture also wins a tie.
Bytes next_frame(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f) {
    std::vector<Bytes> chunks;
    std::vector<int> types;
    bool any = false;
    Bytes delta = delta_chunk(prev, f, any);
    if (any) {
        std::vector<Bytes> full;
        std::vector<int> full_types;
        full_picture(f, full, full_types);
        if (!delta.empty() && delta.size() < full[0].size()) {
            chunks.push_back(delta);
            types.push_back(12);
        } else {
            chunks = full;
            types = full_types;
        }
    }
    return frame_bytes(chunks, types);
}
}  // namespace

// Needs at least one frame, and 320 x 200 = 64000 pixels in each. The palette is sent once, in the
// first frame, and that frame is a full picture because there is nothing before it to compare
// with.
Bytes encode_fli(const std::vector<std::vector<uint8_t>>& frames, const uint8_t palette[768], int speed) {
    Bytes body;
    {
        std::vector<Bytes> chunks{colour_chunk(palette)};
        std::vector<int> types{11};
        full_picture(frames[0], chunks, types);
        put_bytes(body, frame_bytes(chunks, types));
    }
    for (size_t i = 1; i < frames.size(); ++i) put_bytes(body, next_frame(frames[i - 1], frames[i]));
    // This frame turns the last picture back into the first, so a looping player can go on from
    // the second frame without redrawing the first.
    put_bytes(body, next_frame(frames.back(), frames[0]));  // the ring frame
    Bytes out;
    put_u32(out, uint32_t(body.size() + 128));
    put_u16(out, 0xAF11);
    // The count leaves out the ring frame, so a file of n frames holds n + 1 frame records.
    put_u16(out, unsigned(frames.size()));
    put_u16(out, 320);
    put_u16(out, 200);
    put_u16(out, 8);
    put_u16(out, 0);
    put_u16(out, unsigned(speed));
    out.resize(128, 0);  // bytes 18 and 19 stay zero: readers take 16 to 19 as one field
    put_bytes(out, body);
    return out;
}

namespace {
// Draws one chunk, whose data lies from at up to end, onto the screen or into the palette. False
// means the data ended early or a packet went past the end of the screen; what was drawn before
// that stays.
bool apply_chunk(const Bytes& d, size_t at, size_t end, int type, std::vector<uint8_t>& screen,
                 uint8_t palette[768]) {
    // `at` is captured by reference, so each call measures from the current read position.
    auto need = [&](size_t n) { return at + n <= end; };
    switch (type) {
        case 11: {
            if (!need(2)) return false;
            unsigned packets = get_u16(d, at);
            at += 2;
            int index = 0;
            for (unsigned p = 0; p < packets; ++p) {
                if (!need(2)) return false;
                index += d[at];
                int count = d[at + 1] ? d[at + 1] : 256;
                at += 2;
                for (int c = 0; c < count; ++c, ++index) {
                    if (!need(3)) return false;
                    // The index wraps at 256, so a chunk with too many entries stays inside the
                    // palette.
                    for (int k = 0; k < 3; ++k) palette[(index & 255) * 3 + k] = widen6(d[at + k] & 63);
                    at += 3;
                }
            }
            return true;
        }
        case 12: {
            if (!need(4)) return false;
            unsigned first = get_u16(d, at), lines = get_u16(d, at + 2);
            at += 4;
            for (unsigned l = 0; l < lines; ++l) {
                // The row number is not checked here. The packet checks below compare pos with the
                // size of the screen before anything is drawn, so a row beyond it fails once a
                // packet tries to draw there.
                size_t pos = size_t(first + l) * 320;
                if (!need(1)) return false;
                int packets = d[at++];
                for (int p = 0; p < packets; ++p) {
                    if (!need(2)) return false;
                    pos += d[at];
                    // Read as signed, 0xFC is -4: repeat the next byte four times.
                    int size = int8_t(d[at + 1]);
                    at += 2;
                    if (size >= 0) {
                        if (!need(size_t(size)) || pos + size > screen.size()) return false;
                        std::copy_n(&d[at], size, &screen[pos]);
                        at += size;
                        pos += size;
                    } else {
                        if (!need(1) || pos + size_t(-size) > screen.size()) return false;
                        std::fill_n(&screen[pos], -size, d[at]);
                        at += 1;
                        pos += size_t(-size);
                    }
                }
            }
            return true;
        }
        case 13:
            std::fill(screen.begin(), screen.end(), 0);
            return true;
        case 15:
            for (int y = 0; y < 200; ++y) {
                size_t pos = size_t(y) * 320;
                if (!need(1)) return false;
                int packets = d[at++];
                for (int p = 0; p < packets; ++p) {
                    if (!need(1)) return false;
                    // Signed as in the delta chunk but with the opposite sense: a positive size
                    // repeats and a negative one copies.
                    int size = int8_t(d[at++]);
                    if (size >= 0) {
                        if (!need(1) || pos + size > screen.size()) return false;
                        std::fill_n(&screen[pos], size, d[at]);
                        at += 1;
                        pos += size;
                    } else {
                        if (!need(size_t(-size)) || pos + size_t(-size) > screen.size()) return false;
                        std::copy_n(&d[at], -size, &screen[pos]);
                        at += size_t(-size);
                        pos += size_t(-size);
                    }
                }
            }
            return true;
        case 16:
            if (!need(size_t(kScreen))) return false;
            std::copy_n(&d[at], kScreen, screen.begin());
            return true;
        default:
            // A chunk of a type not handled here changes nothing and is no error; decode_fli still
            // lists its type.
            return true;
    }
}
}  // namespace

bool decode_fli(const Bytes& data, FliInfo& info, std::string& error) {
    if (data.size() < 128 + 16) {
        error = "too short for an animation";
        return false;
    }
    info.frame_count = int(get_u16(data, 6));
    info.speed = int(get_u16(data, 16));
    info.frames.clear();
    // Screen and palette live across the whole loop, because a delta holds only what changed. Each
    // stored frame gets a full copy of both.
    std::vector<uint8_t> screen(kScreen, 0);
    uint8_t palette[768] = {};
    size_t at = 128;
    // The loop ends with the counted frames, so a ring frame after them is neither read nor
    // checked.
    for (int f = 0; f < info.frame_count; ++f) {
        if (at + 16 > data.size()) {
            error = "frame " + std::to_string(f) + " is missing";
            return false;
        }
        size_t size = get_u32(data, at) & 0xFFFF;
        unsigned chunks = get_u16(data, at + 6);
        size_t end = at + size;
        if (size < 16 || end > data.size()) {
            error = "frame " + std::to_string(f) + " is damaged";
            return false;
        }
        FliFrame frame;
        size_t c = at + 16;
        for (unsigned k = 0; k < chunks; ++k) {
            if (c + 6 > end) {
                error = "a chunk of frame " + std::to_string(f) + " is cut off";
                return false;
            }
            size_t chunk_size = get_u32(data, c) & 0xFFFF;
            int type = int(get_u16(data, c + 4));
            // The chunk's bounds are tested before apply_chunk runs, since it relies on end lying
            // within the data.
            if (chunk_size < 6 || c + chunk_size > end ||
                !apply_chunk(data, c + 6, c + chunk_size, type, screen, palette)) {
                error = "chunk " + std::to_string(k) + " of frame " + std::to_string(f) + " is damaged";
                return false;
            }
            frame.chunk_types.push_back(type);
            c += chunk_size;
        }
        frame.pixels = screen;
        std::memcpy(frame.palette, palette, 768);
        info.frames.push_back(std::move(frame));
        // The next frame is found from the frame's own size, not from where its chunks stopped, so
        // spare bytes between them are passed over.
        at = end;
    }
    return true;
}

// ---- PLF ----

Bytes encode_plf(const PlfFont& font) {
    // The layout is an 8-byte header, one section of 128 glyphs or two when there are 256
    // characters, then one advance byte per character. Height and width are stored less one.
    Bytes out;
    put_u8(out, 0x66);
    put_u8(out, 0x6E);
    put_u16(out, unsigned(font.height - 1));
    put_u16(out, unsigned(font.width - 1));
    put_u16(out, unsigned(font.char_count));
    int row_bytes = (font.width + 7) / 8;
    // A section can be larger than its glyphs. At width 8 a row takes 1 byte but the section
    // allows 2, and the spare half stays zero at the end; at width 9 both are 2. decode_plf uses
    // the same two sums, so they have to change together.
    size_t section = size_t(font.width / 8 + 1) * font.height * 128;
    int sections = font.char_count == 256 ? 2 : 1;
    for (int s = 0; s < sections; ++s) {
        Bytes part(section, 0);
        for (int k = 0; k < 128; ++k) {
            const std::vector<uint8_t>& g = font.glyphs[s * 128 + k];
            size_t base = size_t(k) * font.height * row_bytes;
            // The leftmost pixel is the highest bit: x = 10 lands in byte 1 of the row as 0x80 >>
            // 2 = 0x20.
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < font.width; ++x)
                    if (g[size_t(y) * font.width + x]) part[base + size_t(y) * row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        put_bytes(out, part);
    }
    for (int k = 0; k < font.char_count; ++k) put_u8(out, font.advances[k]);
    return out;
}

bool decode_plf(const Bytes& data, PlfFont& font, std::string& error) {
    if (data.size() < 8 || data[0] != 0x66 || data[1] != 0x6E) {
        error = "not a font file (no \"fn\" magic)";
        return false;
    }
    font.height = int(get_u16(data, 2)) + 1;
    font.width = int(get_u16(data, 4)) + 1;
    font.char_count = int(get_u16(data, 6));
    // A character count of at most 256 is what keeps the copy into the advances below in bounds.
    if (font.char_count > 256 || font.width > 64 || font.height > 64) {
        error = "font header out of range";
        return false;
    }
    int row_bytes = (font.width + 7) / 8;
    size_t section = size_t(font.width / 8 + 1) * font.height * 128;
    int sections = font.char_count == 256 ? 2 : 1;
    // This one check covers the loops below, which read without any of their own: a section is
    // never smaller than its 128 packed glyphs.
    if (data.size() < 8 + section * sections + size_t(font.char_count)) {
        error = "font file ends early";
        return false;
    }
    // There are 256 glyphs whatever the file holds. With one section, those from 128 on stay
    // blank, and characters past the count get an advance of 0.
    font.glyphs.assign(256, std::vector<uint8_t>(size_t(font.width) * font.height, 0));
    for (int s = 0; s < sections; ++s) {
        size_t part = 8 + section * s;
        for (int k = 0; k < 128; ++k) {
            size_t base = part + size_t(k) * font.height * row_bytes;
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < font.width; ++x)
                    font.glyphs[s * 128 + k][size_t(y) * font.width + x] =
                        (data[base + size_t(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
        }
    }
    std::memset(font.advances, 0, 256);
    std::memcpy(font.advances, &data[8 + section * sections], size_t(font.char_count));
    return true;
}

int plf_text_width(const PlfFont& font, const std::string& text) {
    int w = 0;
    // The unsigned type matters: as plain char, codes from 128 up could be negative and index
    // before the table.
    for (unsigned char c : text) w += font.advances[c];
    return w;
}

namespace {
// One glyph before it is placed in the common cell. top is the number of rows from the baseline up
// to the glyph's first row, so rows - top lies below the baseline. ink has one byte per pixel, and
// an empty ink marks a glyph that does not count towards the cell size.
struct RenderedGlyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> ink;
};

// Labels of the on-screen keyboard's special keys, drawn as small pictures ('#' is ink).
struct KeyLabel {
    // The slot in the font that the picture replaces. The rows of one label must be equally long,
    // because the width is taken from the first.
    int code;
    std::vector<const char*> rows;
};
const KeyLabel kKeyLabels[] = {
    {1, {"...#...", "..#.#..", ".#...#.", "#.....#", "##...##", ".#...#.", ".#...#.", ".#####."}},
    {8, {"...#.......", "..##.......", ".##########", "###########", ".##########", "..##.......", "...#......."}},
    {9, {"........#.#", "........###", "##########.", "###########", "##########.", "........###", "........#.#"}},
    {13, {"..........##", "..........##", "...#......##", "..##......##", ".###########", "############", ".###########", "..##........", "...#........"}},
    {32, {"#.........#", "#.........#", "###########"}},
};

// The done mark, a tick as tall as the capitals and no wider than the character it stands for
// (labels were laid out around that): a short stroke down to the bottom, a long one up to the
// top right.
RenderedGlyph tick_glyph(int cap_height, int advance) {
    RenderedGlyph g;
    g.rows = std::max(cap_height, 7);
    // One column less than the advance keeps a gap before the next character: a cap height of 10
    // and an advance of 9 give 10 rows, a width of min(12, 8) = 8 and an advance that is still 9.
    g.width = std::min(g.rows * 6 / 5, advance - 1);
    g.top = g.rows;
    g.advance = std::max(advance, g.width + 1);
    g.ink.assign(size_t(g.width) * g.rows, 0);
    double pen = std::max(1.0, g.rows / 9.0);
    double bx = g.width * 0.36, by = g.rows - 1 - pen;
    auto stroke = [&](double x0, double y0, double x1, double y1) {
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                double dx = x1 - x0, dy = y1 - y0;
                // t is the point of the segment nearest to the pixel, 0 at one end and 1 at the
                // other. The clamp keeps it on the segment, so strokes end in a round tip of
                // radius pen.
                double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
                if (ex * ex + ey * ey <= pen * pen) g.ink[size_t(y) * g.width + x] = 1;
            }
    };
    // The outer ends and the corner are held in from the edges by pen, so the tips are not cut off
    // by the bitmap.
    stroke(pen, g.rows * 0.5, bx, by);
    stroke(bx, by, g.width - 1 - pen, pen);
    return g;
}
}  // namespace

// Draws codes 32 to 255 of code page 850 from the face, adds either the tick or the key labels,
// and copies the result into cells of one size. A character the face lacks keeps an empty glyph
// with an advance of 0.
bool render_plf(const std::string& font_path, int size, bool keyboard, PlfFont& font, std::string& error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, font_path.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        error = "cannot open the font " + font_path;
        return false;
    }
    bool ok = true;
    // A face with only bitmap sizes cannot be scaled, so the stored height nearest to the wanted
    // one is used, and the earlier of two equally near.
    if (face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face)) {
        int best = 0;
        for (int i = 0; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - size) < std::abs(face->available_sizes[best].height - size)) best = i;
        ok = FT_Select_Size(face, best) == 0;
    } else {
        ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) == 0;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    std::vector<RenderedGlyph> glyphs(256);
    for (int code = 32; ok && code < 256; ++code) {
        char32_t u = cp850_to_unicode(uint8_t(code));
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(u));
        if (index == 0) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) continue;
        FT_GlyphSlot slot = face->glyph;
        RenderedGlyph& g = glyphs[code];
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        // FreeType gives advances in 1/64 pixel, and the 32 rounds to the nearest: 480, or 7.5
        // pixels, becomes 512 >> 6 = 8.
        g.advance = int((slot->advance.x + 32) >> 6);
        g.ink.assign(size_t(g.width) * g.rows, 0);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
                // A face's own bitmaps may come in grey even when one-bit output is asked for, so
                // those are cut at half strength.
                bool on = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) : row[x] >= 128;
                g.ink[size_t(y) * g.width + x] = on;
            }
    }
    // The ink has been copied out of FreeType's slot by now, so the face can be released ahead of
    // the size check, and both outcomes free it.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!ok) {
        error = "the font " + font_path + " has no size near " + std::to_string(size);
        return false;
    }
    if (!keyboard) {
        // The top of X gives the capital height, or three quarters of the size if X has no ink.
        // The tick takes over the advance of the character it replaces, so text widths hold, and
        // falls back to the capital height plus 2 when there is none.
        int cap = glyphs[uint8_t('X')].ink.empty() ? size * 3 / 4 : glyphs[uint8_t('X')].top;
        int advance = glyphs[uint8_t(COMPLETION_MARK_CHAR)].advance;
        glyphs[uint8_t(COMPLETION_MARK_CHAR)] = tick_glyph(cap, advance > 0 ? advance : cap + 2);
    }
    if (keyboard) {
        for (const KeyLabel& label : kKeyLabels) {
            RenderedGlyph g;
            g.rows = int(label.rows.size());
            g.width = int(std::strlen(label.rows[0]));
            g.left = 0;
            // The extra 1 lifts the label so that one empty row lies between it and the baseline.
            g.top = g.rows + 1;
            g.advance = g.width + 1;
            g.ink.resize(size_t(g.width) * g.rows);
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x) g.ink[size_t(y) * g.width + x] = label.rows[y][x] == '#';
            glyphs[label.code] = g;
        }
        // Escape: the letters E, s, c side by side.
        RenderedGlyph esc;
        // The tallest top and the deepest bottom of the three letters set the height, so they can
        // stand on one baseline.
        int top = 0, bottom = 0;
        for (char c : std::string("Esc")) {
            top = std::max(top, glyphs[uint8_t(c)].top);
            bottom = std::max(bottom, glyphs[uint8_t(c)].rows - glyphs[uint8_t(c)].top);
        }
        int x = 0;
        // The pointers stay valid because glyphs is not resized here, and the joined picture is
        // stored only after the letters have been read.
        std::vector<std::pair<int, const RenderedGlyph*>> parts;
        for (char c : std::string("Esc")) {
            parts.push_back({x, &glyphs[uint8_t(c)]});
            x += glyphs[uint8_t(c)].advance;
        }
        esc.width = std::max(1, x);
        esc.rows = std::max(1, top + bottom);
        esc.top = top;
        esc.advance = x + 1;
        esc.ink.assign(size_t(esc.width) * esc.rows, 0);
        for (auto& [px, g] : parts)
            for (int y = 0; y < g->rows; ++y)
                for (int gx = 0; gx < g->width; ++gx) {
                    int tx = px + g->left + gx, ty = top - g->top + y;
                    // A letter may reach past the advances that set the width, or start left of
                    // column 0; such pixels are dropped.
                    if (tx >= 0 && tx < esc.width && ty >= 0 && ty < esc.rows && g->ink[size_t(y) * g->width + gx])
                        esc.ink[size_t(ty) * esc.width + tx] = 1;
                }
        glyphs[27] = esc;
    }
    // One cell has to hold every glyph, so it takes the greatest height above the baseline, the
    // greatest depth below it and the greatest right edge. A negative left offset counts as 0,
    // here and in the placing below, so those two must agree.
    int ascent = 0, descent = 0, width = 1;
    for (const RenderedGlyph& g : glyphs) {
        if (g.ink.empty()) continue;
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.rows - g.top);
        width = std::max(width, std::max(0, g.left) + g.width);
    }
    font.width = width;
    font.height = std::max(1, ascent + descent);
    font.char_count = 256;
    font.glyphs.assign(256, std::vector<uint8_t>(size_t(font.width) * font.height, 0));
    std::memset(font.advances, 0, 256);
    for (int code = 0; code < 256; ++code) {
        const RenderedGlyph& g = glyphs[code];
        font.advances[code] = uint8_t(std::clamp(g.advance, 0, 255));
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                // Row `ascent` of the cell is where the baseline falls for each glyph: with an
                // ascent of 12, a glyph whose top is 9 starts at row 3.
                int tx = std::max(0, g.left) + x, ty = ascent - g.top + y;
                if (tx < font.width && ty >= 0 && ty < font.height && g.ink[size_t(y) * g.width + x])
                    font.glyphs[code][size_t(ty) * font.width + tx] = 1;
            }
    }
    return true;
}
