// SPDX-License-Identifier: GPL-3.0-or-later
// Code pages of the stand-in PC: text inside the program is code page 850; the credits box
// uses the box characters of code page 437. Outside the program text is UTF-8.
#pragma once

#include <cstdint>
#include <string>

char32_t cp850_to_unicode(uint8_t code);
// The code page 850 byte of a character, or -1 when code page 850 cannot hold it.
int unicode_to_cp850(char32_t ch);

std::string cp850_to_utf8(const std::string& text);
std::string cp437_to_utf8(const std::string& text);
// Characters that code page 850 cannot hold are dropped; malformed UTF-8 bytes too.
std::string utf8_to_cp850(const std::string& text);
// Appends the UTF-8 form of ch.
void append_utf8(std::string& out, char32_t ch);
// Decodes one character at text[at], advancing at; returns U+FFFD for a malformed byte.
char32_t next_utf8(const std::string& text, size_t& at);
