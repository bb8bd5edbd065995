// How the voice files a text in its sound bank.
#pragma once

#include <string>

// The form a text is filed under: letters folded to small ones, spaces at the ends dropped
// and runs of spaces made one, so that "THE APPLE" finds "the apple". Code page 850 in and out.
std::string sound_key(const std::string& text);
