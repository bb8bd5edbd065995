// SPDX-License-Identifier: GPL-3.0-or-later
#include "course_io.h"

#include "formats/file_closer.h"
#include "formats/little_endian.h"
#include "platform/dos_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

// Reads and writes the raw files around the course: number fields in byte buffers, whole files,
// PNG pictures as RGBA, and the small text helpers for paths, numbers and diagnostics. The put
// functions append to a growing buffer, while the get functions read at an offset and give 0 past
// the end. Files come in through read_text_file, on which read_file and then read_png build, so
// the size limit and the reason for a failure are the same for all of them. Failures come back as
// false rather than as exceptions.
void put_u8(Bytes& out, unsigned value) {
    out.push_back(uint8_t(value));
}
void put_u16(Bytes& out, unsigned value) {
    // Makes room first and takes the address afterwards, since resize may move the buffer.
    out.resize(out.size() + 2);
    store_u16(&out[out.size() - 2], uint16_t(value));
}
void put_u32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    store_u32(&out[out.size() - 4], value);
}
void put_bytes(Bytes& out, const Bytes& data) {
    out.insert(out.end(), data.begin(), data.end());
}
void put_text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Two bytes must be left at the offset, otherwise the result is 0, which a caller cannot tell from
// a stored 0.
unsigned get_u16(const Bytes& in, size_t at) {
    if (at + 2 > in.size()) return 0;
    return load_u16(&in[at]);
}
// The cast turns the upper half of the range negative: 0xFFFF becomes -1.
int get_s16(const Bytes& in, size_t at) {
    return int16_t(get_u16(in, at));
}
// The low half comes first. Each half is tested on its own, so with only two bytes left the result
// is the low half with zeros above it.
uint32_t get_u32(const Bytes& in, size_t at) {
    return uint32_t(get_u16(in, at)) | (uint32_t(get_u16(in, at + 2)) << 16);
}

bool read_text_file(const std::string& path, std::string& out, std::string& why) {
    return read_regular_file(path, max_source_bytes, out, why);
}

bool read_text_file(const std::string& path, std::string& out) {
    std::string why;
    return read_text_file(path, out, why);
}

bool read_file(const std::string& path, Bytes& out, std::string& why) {
    std::string text;
    if (!read_text_file(path, text, why)) return false;
    out.assign(text.begin(), text.end());
    return true;
}

bool read_file(const std::string& path, Bytes& out) {
    std::string why;
    return read_file(path, out, why);
}

bool write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

namespace {
// Frees libpng's structures on every way out of read_png, including the return after a libpng
// error.
struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngSource {
    const Bytes& bytes;
    size_t at = 0;
};

// Feeds libpng from memory. at never passes the size, so the subtraction cannot wrap; png_error
// does not return but jumps to the setjmp point in read_png.
void read_png_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->at) png_error(png, "cut off");
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}
}  // namespace

bool read_png(const std::string& path, RgbaImage& image, std::string& error) {
    Bytes bytes;
    std::string why;
    if (!read_file(path, bytes, why)) {
        error = why;
        return false;
    }
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "it is not a PNG picture";
        return false;
    }
    // Starts after the 8 signature bytes already tested; png_set_sig_bytes below tells libpng that
    // they are gone.
    PngSource source{bytes, 8};
    PngReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!g.png) return false;
    g.info = png_create_info_struct(g.png);
    if (!g.info) return false;
    // Declared before setjmp, like the guard, so that a jump back from libpng skips no destructor
    // and the memory is still freed.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(g.png))) {
        error = "the PNG picture is damaged";
        return false;
    }
    png_set_read_fn(g.png, &source, read_png_bytes);
    png_set_sig_bytes(g.png, 8);
    png_read_info(g.png, g.info);
    // These settings bring every kind of PNG to four bytes of 8 bits per pixel, the layout of
    // RgbaImage. A picture without alpha gets 255 in each pixel. png_read_update_info must follow
    // them and precede the reading of the rows.
    png_set_expand(g.png);
    png_set_strip_16(g.png);
    png_set_gray_to_rgb(g.png);
    png_set_add_alpha(g.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(g.png);
    png_read_update_info(g.png, g.info);
    image.width = int(png_get_image_width(g.png, g.info));
    image.height = int(png_get_image_height(g.png, g.info));
    // Tested before the memory is taken, which keeps the buffer to 4096 * 4096 * 4 bytes, or 64
    // MiB.
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
        error = "it is larger than 4096 x 4096";
        return false;
    }
    image.pixels.assign(size_t(image.width) * image.height * 4, 0);
    rows.resize(image.height);
    // The row pointers lead straight into the pixels, so these must not be resized until the
    // picture is read.
    for (int y = 0; y < image.height; ++y) rows[y] = image.at(0, y);
    png_read_image(g.png, rows.data());
    png_read_end(g.png, nullptr);
    return true;
}

bool write_png_rgba(const std::string& path, const RgbaImage& image) {
    UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng comes back to this setjmp when writing fails, so the same branch cleans up after a
    // failed setup and after a later error.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Each pixel is an index to three palette bytes: index 5 takes bytes 15, 16 and 17. Only index 0
// can become transparent, and it keeps its colour.
RgbaImage indexed_to_rgba(const IndexedImage& image, bool index0_transparent) {
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t(image.width) * image.height * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint8_t c = image.pixels[i];
        out.pixels[i * 4] = image.palette[c * 3];
        out.pixels[i * 4 + 1] = image.palette[c * 3 + 1];
        out.pixels[i * 4 + 2] = image.palette[c * 3 + 2];
        out.pixels[i * 4 + 3] = (index0_transparent && c == 0) ? 0 : 255;
    }
    return out;
}

std::string format_diagnostic(const Diagnostic& d) {
    std::string where = d.file;
    if (d.line > 0) where += ":" + std::to_string(d.line);
    return where + ": " + d.message;
}

// An empty name stays empty instead of turning into the folder itself, and an absolute path is not
// joined.
std::string join_source_path(const std::string& dir, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return join_path(dir, name);
}

// Takes an optional sign and then digits only, so an empty word, a lone '-' and '12a' all fail.
// value is left alone on failure. low and high must lie within int, as the result is narrowed
// after the range test.
bool parse_number(const std::string& word, long low, long high, int& value) {
    size_t first = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (first == word.size()) return false;
    for (size_t i = first; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    // strtol reports overflow only through errno and never clears it, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long v = std::strtol(word.c_str(), nullptr, 10);
    if (errno == ERANGE || v < low || v > high) return false;
    value = int(v);
    return true;
}

// Changes only a to z and leaves other bytes as they are, whatever the locale; the letters of a
// course language need to_upper instead.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
