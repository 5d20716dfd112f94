/*
 * Checks the generated case table, two parallel arrays in which kCaseUpper[i] folds to
 * kCaseLower[i] for i below kCaseTableSize. The first test reads the data file named by
 * FOUNDATION_CASE_DATA and compares it entry by entry. The others need no file: they pin both ends
 * of the table, its order, a choice of rows and one letter that must be absent. The last two tests
 * find their rows through UpperIndex.
 */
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
        // Comment lines and empty lines hold no row. A line of another kind must start with two
        // hex numbers split by a semicolon, or the test stops there.
        if (line[0] == '#' || line[0] == '\n') continue;
        unsigned upper, lower;
        ASSERT_EQ(sscanf(line, "%x; %x", &upper, &lower), 2) << line;
        rows.emplace_back(upper, lower);
    }
    fclose(f);
    // This has to be an ASSERT before the loop: the loop runs to kCaseTableSize and would index
    // past the end of a shorter rows vector.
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
    // The strict comparison proves the order and also that no upper-case code point occurs twice.
    for (int i = 1; i < kCaseTableSize; i++) ASSERT_LT(kCaseUpper[i - 1], kCaseUpper[i]) << i;
    int iotas = 0;
    // Each match adds 1. Unlike the upper column, the lower one may repeat a value.
    for (int i = 0; i < kCaseTableSize; i++) iotas += kCaseLower[i] == 0x03B9;
    EXPECT_EQ(iotas, 3);  // from U+0345, U+0399 and U+1FBE
}

namespace {

// Index of cp in kCaseUpper, or -1.
int UpperIndex(unsigned cp) {
    for (int i = 0; i < kCaseTableSize; i++)
        if (kCaseUpper[i] == cp) return i;
    return -1;
}

}  // namespace

// Rows the table must hold whatever file it is made from: runs of `count` upper-case code
// points from `upper`, `step` apart, folding to code points as far apart from `lower`.
TEST(CaseTable, HoldsTheTellingRows) {
    struct Row {
        const char* label;
        unsigned upper, lower;
        int count;
        int step;
    } rows[] = {
        {"MICRO SIGN",                    0x00B5, 0x03BC, 1,  1},
        {"LONG S",                        0x017F, 0x0073, 1,  1},
        {"DZ WITH CARON",                 0x01C4, 0x01C6, 1,  1},
        {"Dz WITH CARON",                 0x01C5, 0x01C6, 1,  1},
        {"N WITH LONG RIGHT LEG (3.2)",   0x0220, 0x019E, 1,  1},
        {"YPOGEGRAMMENI",                 0x0345, 0x03B9, 1,  1},
        {"FINAL SIGMA",                   0x03C2, 0x03C3, 1,  1},
        {"LUNATE SIGMA SYMBOL",           0x03F2, 0x03C3, 1,  1},
        {"Komi letters U+0500-050F",      0x0500, 0x0501, 8,  2},
        {"LONG S WITH DOT ABOVE",         0x1E9B, 0x1E61, 1,  1},
        {"Greek with prosgegrammeni",     0x1F88, 0x1F80, 8,  1},
        {"PROSGEGRAMMENI",                0x1FBE, 0x03B9, 1,  1},
        {"OHM SIGN",                      0x2126, 0x03C9, 1,  1},
        {"KELVIN SIGN",                   0x212A, 0x006B, 1,  1},
        {"ANGSTROM SIGN",                 0x212B, 0x00E5, 1,  1},
        {"Roman numerals",                0x2160, 0x2170, 16, 1},
        {"circled letters",               0x24B6, 0x24D0, 26, 1},
        {"fullwidth letters",             0xFF21, 0xFF41, 26, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (int k = 0; k < row.count; k++) {
            // For the Komi row, k = 7 gives U+0500 + 14 = U+050E, which must fold to U+050F.
            const unsigned upper = row.upper + static_cast<unsigned>(k * row.step);
            const unsigned lower = row.lower + static_cast<unsigned>(k * row.step);
            SCOPED_TRACE(testing::Message() << std::hex << "U+" << upper);
            const int i = UpperIndex(upper);
            // An index of -1 must not reach the array access below.
            ASSERT_GE(i, 0) << "not in the table";
            EXPECT_EQ(kCaseLower[i], lower);
        }
    }
}

// Letters added in Unicode 4.0 are not folded.
TEST(CaseTable, LacksTheLettersOfLaterVersions) {
    EXPECT_EQ(UpperIndex(0x03F7), -1) << "GREEK CAPITAL LETTER SHO";
}
