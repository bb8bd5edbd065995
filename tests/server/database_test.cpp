// The database interface on its own, without the server around it.
#include "database.h"

#include "support/scratch_files.h"
#include "support/whole_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The iterator's own descriptor on the folder is counted too, but in each call alike, so two
// counts can still be compared.
size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// With five attempts, one descriptor left open by each failure would show as five more. The file
// must also keep its bytes.
TEST(Database, AFileThatIsNoDatabaseIsRefusedAndLeftClosed) {
    const fs::path folder = fresh_folder("database_not_one");
    const fs::path path = folder / "classroom.sqlite";
    write_file(path, std::string(4096, 'x'));
    const size_t before = open_descriptors();
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_THROW(open_sqlite(path.string()), DatabaseError);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(read_whole_file(path), std::string(4096, 'x'));
}

}  // namespace
