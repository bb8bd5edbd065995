// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl_window_icon.h"

#include <SDL.h>
#include <png.h>

#include <cstdint>

namespace {
// The PNG that the build draws from dist/parlaso.svg.
const unsigned char icon_png[] = {
#include "window_icon_png.inc"
};
}  // namespace

SDL_Surface* make_window_icon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, icon_png, sizeof icon_png)) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        png_image_free(&image);
        return nullptr;
    }
    // libpng decodes straight into the surface's own pixels, with the surface's pitch as the row
    // stride, so no second buffer is needed. Finishing the read releases the image even when it
    // fails, so only the surface is freed here; the return above comes before that and must call
    // png_image_free itself.
    if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}
