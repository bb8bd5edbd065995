// SPDX-License-Identifier: GPL-3.0-or-later
// One libFuzzer program per reader; PARLASO_FUZZ_TARGET names the entry at compile time.
#include "fuzz/entries.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// With PARLASO_FUZZ_SEED_OUT set, the program writes a sound input there first, so that a
// corpus never starts empty.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* out = std::getenv("PARLASO_FUZZ_SEED_OUT")) {
        std::string seed = fuzz_seed(PARLASO_FUZZ_TARGET);
        if (FILE* f = std::fopen(out, "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzTarget* target = find_fuzz_target(PARLASO_FUZZ_TARGET);
    if (!target) std::abort();
    return target->run(data, size);
}
