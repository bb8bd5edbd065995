// SPDX-License-Identifier: GPL-3.0-or-later
// Every input that once made a reader fail is kept under tests/fuzz/inputs/TARGET/ and read
// again here, together with the sound seed of each target, so that a fixed fault stays fixed.
#include "fuzz/entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, SeedAndKeptInputsAreReadWithoutFault) {
    const FuzzTarget* target = find_fuzz_target(GetParam());
    ASSERT_NE(target, nullptr);
    std::string seed = fuzz_seed(GetParam());
    EXPECT_FALSE(seed.empty());
    target->run(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    EXPECT_EQ(last_fuzz_error, 0) << "the sound seed ended with an error";
    // Cut versions of the seed: every reader must cope with a file that ends early.
    for (size_t cut : {size_t{0}, size_t{1}, seed.size() / 3, seed.size() / 2, seed.size() - 1})
        if (cut < seed.size()) target->run(reinterpret_cast<const uint8_t*>(seed.data()), cut);
    fs::path kept = fs::path(PARLASO_SOURCE_DIR) / "tests/fuzz/inputs" / GetParam();
    if (!fs::exists(kept)) return;
    for (const auto& entry : fs::directory_iterator(kept)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().string());
        target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (size_t i = 0; i < fuzz_target_count; ++i) names.push_back(fuzz_targets[i].name);
    return names;
}

// The list that the fuzzing build and scripts/fuzz.sh read names exactly the entries there are.
TEST(FuzzTargets, TheListNamesEveryEntryOnce) {
    std::ifstream in(fs::path(PARLASO_SOURCE_DIR) / "fuzz/targets.txt");
    ASSERT_TRUE(in) << "fuzz/targets.txt cannot be read";
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') listed.push_back(line);
    EXPECT_EQ(listed, target_names());
}

INSTANTIATE_TEST_SUITE_P(Readers, Replay, ::testing::ValuesIn(target_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
