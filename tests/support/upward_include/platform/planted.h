// SPDX-License-Identifier: GPL-3.0-or-later
// A machine header that includes from a layer above its own: what the layer check refuses.
#pragma once

#include "display/palette.h"
#include "formats/pcx.h"
