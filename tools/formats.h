// SPDX-License-Identifier: GPL-3.0-or-later
// Writers and readers of the program's data files: palette reduction, the PCX run-length
// encoding, PCX pictures, .PIC picture files, FLI animations and .PLF bitmap fonts.
#pragma once

#include "fli_format.h"
#include "palette_reduce.h"
#include "pcx_format.h"
#include "pic_format.h"
#include "plf_format.h"
