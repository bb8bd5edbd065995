// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/course_rules.h"

#include <gtest/gtest.h>

// Answers are kept with a space after every article; only an elided one joins its word.
TEST(Elision, AnElidedArticleJoinsItsWordAndNothingElseMoves) {
    struct Case {
        const char* answer;
        const char* written;
    } cases[] = {
        {"l' oeuf", "l'oeuf"},
        {"l'  arrêt de bus", "l'arrêt de bus"},  // every space after it, none further on
        {"L' ARBRE", "L'ARBRE"},
        {"la pomme d' api", "la pomme d' api"},  // only the first word is an article
        {"the cup", "the cup"},
        {"l'", "l'"},
        {"l' ", "l' "},  // nothing to join it to
        {"apple", "apple"},
        {"", ""},
        {"'", "'"},
    };
    for (const Case& c : cases) EXPECT_EQ(joined_elision(c.answer), c.written) << c.answer;
    EXPECT_TRUE(is_elided_article("l'"));
    EXPECT_FALSE(is_elided_article("la"));
    EXPECT_FALSE(is_elided_article(""));
}
