#include "foundation/unicode.h"

#include <gtest/gtest.h>

TEST(CaseTable, EndsOfTable) {
    EXPECT_EQ(kCaseUpper[0], 0x0041);
    EXPECT_EQ(kCaseLower[0], 0x0061);
    EXPECT_EQ(kCaseUpper[kCaseTableSize - 1], 0xFF3A);
    EXPECT_EQ(kCaseLower[kCaseTableSize - 1], 0xFF5A);
}
