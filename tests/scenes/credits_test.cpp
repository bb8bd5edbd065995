/*
 * Pins down the layout of the credits box in its two forms. The first test reads it row by row as
 * 80 single-byte characters, with the frame in code page bytes, so columns can be checked by
 * index. The second reads one UTF-8 string, where a frame character takes three bytes, so it looks
 * for prefixes, suffixes and substrings instead.
 */
#include "program/exit_sequence.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(Credits, BoxHasItsFrameTitleAndColumns) {
    // An assertion, since the fixed indexes used further down need full-length rows.
    for (int row = 0; row < CREDITS_ROWS; ++row)
        ASSERT_EQ(std::string(credits_line(row)).size(), 80u) << "row " << row;
    const std::string top = credits_line(0);
    EXPECT_EQ(top, "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(std::string(credits_line(2)), "\xC3" + std::string(78, '\xC4') + "\xB4");
    EXPECT_EQ(std::string(credits_line(19)), std::string(credits_line(2)));
    EXPECT_EQ(std::string(credits_line(21)), "\xC0" + std::string(78, '\xC4') + "\xD9");
    EXPECT_EQ(std::string(credits_line(1)),
              "\xB3" + std::string(35, ' ') + "PARLASO" + std::string(36, ' ') + "\xB3");
    // 16 blanks, 39 letters and spaces, then 23 blanks fill the 78 columns inside the frame.
    EXPECT_EQ(std::string(credits_line(20)), "\xB3" + std::string(16, ' ') +
                                                 "PARLASO is available in other languages" +
                                                 std::string(23, ' ') + "\xB3");
    for (int row : {4, 9, 15})
        EXPECT_EQ(std::string(credits_line(row)), "\xB3" + std::string(78, ' ') + "\xB3");
    for (int row = 3; row <= 18; ++row) {
        const std::string line = credits_line(row);
        EXPECT_EQ(line.front(), '\xB3');
        EXPECT_EQ(line.back(), '\xB3');
        EXPECT_EQ(line.substr(1, 2), "  ") << "row " << row;
        // Blank rows have no value in column 28.
        if (row == 4 || row == 9 || row == 15) continue;
        EXPECT_NE(line[28], ' ') << "row " << row << ": every text row holds a value";
        EXPECT_EQ(line[27], ' ') << "row " << row;
    }
    EXPECT_NE(std::string(credits_line(3)).find(PARLASO_VERSION), std::string::npos);
}

TEST(Credits, TextScreenGetsUtf8BoxDrawing) {
    const std::string text = credits_text_utf8();
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("┌─", 0), 0u);
    EXPECT_EQ(line.substr(line.size() - 3), "┐");
    // Starts at 1 because the top line is already read.
    int rows = 1;
    while (std::getline(in, line)) ++rows;
    EXPECT_EQ(rows, 22);
    EXPECT_NE(text.find("│                PARLASO is available in other languages"),
              std::string::npos);
    EXPECT_NE(text.find("└"), std::string::npos);
    // Checked separately, as getline counts 22 rows with or without a final newline.
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
