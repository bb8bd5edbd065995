// SPDX-License-Identifier: GPL-3.0-or-later
#include "qr_code.h"

#include <qrencode.h>

#include <memory>
#include <vector>

namespace {

// The quiet zone around the code that readers need, in modules.
constexpr int MARGIN = 2;

struct Modules {
    int width = 0;  // without the margin
    std::vector<bool> dark;
    bool at(int x, int y) const {
        x -= MARGIN;
        y -= MARGIN;
        if (x < 0 || y < 0 || x >= width || y >= width) return false;
        return dark[static_cast<size_t>(y * width + x)];
    }
};

Modules encode(const std::string& text) {
    Modules modules;
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code) return modules;
    modules.width = code->width;
    for (int i = 0; i < code->width * code->width; ++i) modules.dark.push_back(code->data[i] & 1);
    return modules;
}

}  // namespace

std::string qr_terminal(const std::string& text) {
    const Modules modules = encode(text);
    if (modules.width == 0) return {};
    // Light modules are drawn, dark ones left blank: a terminal's dark background then gives
    // a code of dark modules on light, as cameras read it.
    const int size = modules.width + 2 * MARGIN;
    std::string out;
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            const bool top = !modules.at(x, y);
            const bool bottom = y + 1 < size ? !modules.at(x, y + 1) : false;
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\n";
    }
    return out;
}

std::string qr_svg(const std::string& text) {
    const Modules modules = encode(text);
    if (modules.width == 0) return {};
    const int size = modules.width + 2 * MARGIN;
    std::string path;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (modules.at(x, y))
                path += "M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z";
    const std::string side = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
           "\" shape-rendering=\"crispEdges\" role=\"img\"><rect width=\"" + side + "\" height=\"" +
           side + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}
