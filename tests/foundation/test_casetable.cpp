#include "foundation/unicode.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <utility>
#include <vector>

// The compiled table against the data file it was generated from.
TEST(CaseTable, MatchesTheFoldingData) {
    FILE* f = fopen(FOUNDATION_CASE_DATA, "r");
    ASSERT_NE(f, nullptr) << FOUNDATION_CASE_DATA;
    std::vector<std::pair<unsigned, unsigned>> rows;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\n') continue;
        unsigned upper, lower;
        ASSERT_EQ(sscanf(line, "%x; %x", &upper, &lower), 2) << line;
        rows.emplace_back(upper, lower);
    }
    fclose(f);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kCaseTableSize));
    for (int i = 0; i < kCaseTableSize; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCaseUpper[i], rows[i].first);
        EXPECT_EQ(kCaseLower[i], rows[i].second);
    }
}

TEST(CaseTable, SortedWithEachUpperOnce) {
    EXPECT_EQ(kCaseUpper[0], 0x0041);
    EXPECT_EQ(kCaseLower[0], 0x0061);
    EXPECT_EQ(kCaseUpper[kCaseTableSize - 1], 0xFF3A);
    EXPECT_EQ(kCaseLower[kCaseTableSize - 1], 0xFF5A);
    for (int i = 1; i < kCaseTableSize; i++) ASSERT_LT(kCaseUpper[i - 1], kCaseUpper[i]) << i;
    int iotas = 0;
    for (int i = 0; i < kCaseTableSize; i++) iotas += kCaseLower[i] == 0x03B9;
    EXPECT_EQ(iotas, 3);  // from U+0345, U+0399 and U+1FBE
}
