#include "course_io.h"

#include "formats/little_endian.h"
#include "platform/dos_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

void put_u8(Bytes& out, unsigned value) { out.push_back(uint8_t(value)); }
void put_u16(Bytes& out, unsigned value) {
    out.resize(out.size() + 2);
    store_u16(&out[out.size() - 2], uint16_t(value));
}
void put_u32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    store_u32(&out[out.size() - 4], value);
}
void put_bytes(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }
void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void put_field(Bytes& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

unsigned get_u16(const Bytes& in, size_t at) {
    if (at + 2 > in.size()) return 0;
    return load_u16(&in[at]);
}
int get_s16(const Bytes& in, size_t at) { return int16_t(get_u16(in, at)); }
uint32_t get_u32(const Bytes& in, size_t at) {
    return uint32_t(get_u16(in, at)) | (uint32_t(get_u16(in, at + 2)) << 16);
}

bool read_file(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool read_text_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

namespace {
struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};
struct FileGuard {
    FILE* f = nullptr;
    ~FileGuard() {
        if (f) fclose(f);
    }
};
}  // namespace

bool read_png(const std::string& path, RgbaImage& image, std::string& error) {
    FileGuard file;
    file.f = fopen(path.c_str(), "rb");
    if (!file.f) {
        error = "cannot open the picture " + path;
        return false;
    }
    uint8_t signature[8];
    if (fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = "not a PNG picture: " + path;
        return false;
    }
    PngReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!g.png) return false;
    g.info = png_create_info_struct(g.png);
    if (!g.info) return false;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(g.png))) {
        error = "damaged PNG picture: " + path;
        return false;
    }
    png_init_io(g.png, file.f);
    png_set_sig_bytes(g.png, 8);
    png_read_info(g.png, g.info);
    png_set_expand(g.png);
    png_set_strip_16(g.png);
    png_set_gray_to_rgb(g.png);
    png_set_add_alpha(g.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(g.png);
    png_read_update_info(g.png, g.info);
    image.width = int(png_get_image_width(g.png, g.info));
    image.height = int(png_get_image_height(g.png, g.info));
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
        error = "picture too large: " + path;
        return false;
    }
    image.pixels.assign(size_t(image.width) * image.height * 4, 0);
    rows.resize(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = image.at(0, y);
    png_read_image(g.png, rows.data());
    png_read_end(g.png, nullptr);
    return true;
}

namespace {
bool write_png_common(const std::string& path, int width, int height, int colour_type,
                      const std::vector<const uint8_t*>& rows, const uint8_t* palette) {
    FileGuard file;
    file.f = fopen(path.c_str(), "wb");
    if (!file.f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (const uint8_t* row : rows) png_write_row(png, const_cast<png_bytep>(row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool write_png_rgba(const std::string& path, const RgbaImage& image) {
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < image.height; ++y) rows.push_back(image.at(0, y));
    return write_png_common(path, image.width, image.height, PNG_COLOR_TYPE_RGBA, rows, nullptr);
}

bool write_png_indexed(const std::string& path, const IndexedImage& image) {
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < image.height; ++y) rows.push_back(&image.pixels[size_t(y) * image.width]);
    return write_png_common(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, rows, image.palette);
}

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

std::string join_source_path(const std::string& dir, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return join_path(dir, name);
}

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
