// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screenshot.h"

#include "platform/machine.h"

#include <cstdio>
#include <png.h>

// Moves tightly packed 8-bit pixels, rows from the top, between memory and PNG through libpng. The
// file writer feeds rows one by one to libpng's low-level interface, whose errors jump back into
// the function. The memory encoder and the reader use the simplified png_image interface, which
// reports errors by return value. The functions share no state, and each answers false on failure.
bool write_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                   int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call returns here through longjmp, so this one branch cleans up
    // for all of them.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are for tests and reports, written many to a run: the fastest deflate level
    // and no filtering keep a run from being spent in libpng and zlib, at a few kilobytes more
    // a picture.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // At width 320, row 2 starts at byte 1920; rgb must hold width * height * 3 bytes.
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so the result of closing counts too.
    return std::fclose(f) == 0;
}

bool encode_rgba_png(const std::vector<uint8_t>& rgba, int width, int height, std::string& png) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This call only measures; the next one writes into a buffer of that size.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return false;
    png.assign(size, '\0');
    if (!png_image_write_to_memory(&image, &png[0], &size, 0, rgba.data(), 0, nullptr)) {
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

bool read_rgb_png(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // With no background given, libpng blends transparent pixels onto what the buffer holds: the
    // zeros make that black.
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Set only after a full read, so a failure leaves the caller's width and height alone.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
