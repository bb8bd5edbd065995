// SPDX-License-Identifier: GPL-3.0-or-later
// The yes-or-no question on a black screen, answered with the language's yes or no letter.
#pragma once

#include <cstdint>

// 1 for yes, 0 for no. The screen is black and the palette faded when it returns.
int16_t ask_yes_no();
