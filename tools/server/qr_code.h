// SPDX-License-Identifier: GPL-3.0-or-later
// A QR code of an address, for tablets to open it with their camera: as text for a terminal
// (two rows of modules per line, in half blocks) and as an SVG for the teacher's page.
#pragma once

#include <string>

// Empty when the text cannot be encoded.
std::string qr_terminal(const std::string& text);
std::string qr_svg(const std::string& text);
