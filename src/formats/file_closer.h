// SPDX-License-Identifier: GPL-3.0-or-later
// A C stream that is closed when its owner goes away.
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;
