#include "foundation/bmsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/bmsearch_internal.h"
#include "guarded_buffer.h"

namespace {

// The first occurrence by brute force, or n.
int Reference(const std::string& pattern, const std::string& text) {
    size_t pos = text.find(pattern);
    return pos == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(pos);
}

using SearchFunction = int (*)(unsigned char*, int, unsigned char*, int);

// Searches with the pattern and the text against guard pages after their ends, then
// before their starts; both placements must agree.
int SearchWith(SearchFunction search, const std::string& pattern, const std::string& text) {
    GuardedBuffer p(pattern), t(text);
    int atEnds = search(p.data(), p.length(), t.data(), t.length());
    GuardedBuffer p2(pattern, false), t2(text, false);
    int atStarts = search(p2.data(), p2.length(), t2.data(), t2.length());
    return atEnds == atStarts ? atEnds : -12345;
}

// bmsearch, and its skip loop without the hand-over: both must give the same answer.
int Search(const std::string& pattern, const std::string& text) {
    int full = SearchWith(bmsearch, pattern, text);
    int loopOnly = SearchWith(bmsearchSkipLoopOnly, pattern, text);
    return full == loopOnly ? full : -54321;
}

TEST(BMSearch, Table) {
    std::string twice(400, '.');
    twice.replace(100, 6, "needle");
    twice.replace(300, 6, "needle");
    struct Row {
        const char* label;
        std::string pattern;
        std::string text;
        int expected;
    };
    const Row rows[] = {
        {"first of two occurrences", "needle", twice, 100},
        {"absent gives n", "needle", std::string(400, '.'), 400},
        {"one byte at the end", "x", "abcx", 3},
        {"one byte absent", "x", "abc", 3},
        {"pattern is the text", "abc", "abc", 0},
        {"pattern longer than text", "abcdef", "abc", 3},
        {"pattern longer than empty text", "a", "", 0},
        {"empty pattern", "", "abc", 0},
        {"empty pattern and text", "", "", 0},
        {"at the very end", "tail", "........tail", 8},
        {"cut off at the end", "tails", "........tail", 12},
        {"overlapping prefix", "aab", "aaab", 1},
        {"repeated prefix", "abab", "abaabababab", 3},
        {"bytes of 0x80 and above", "\xff\x80", "\x7f\xff\xff\x80\x00", 2},
        {"zero bytes", std::string("\0b", 2), std::string("a\0\0b", 4), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.expected, Search(row.pattern, row.text));
    }
}

TEST(BMSearch, InitskipGivesDistanceFromTheEndOfTheLastOccurrence) {
    unsigned char pattern[] = {'a', 'b', 'c', 'a', 'x'};
    initskip(pattern, 5);
    EXPECT_EQ(1, gSkipTable['a']);  // last 'a' at 3
    EXPECT_EQ(3, gSkipTable['b']);
    EXPECT_EQ(2, gSkipTable['c']);
    EXPECT_EQ(0, gSkipTable['x']);
    EXPECT_EQ(5, gSkipTable['z']);
    EXPECT_EQ(5, gSkipTable[0]);
    EXPECT_EQ(5, gSkipTable[255]);
}

TEST(BMSearch, RepetitiveTextsWherePartialMatchesAreLong) {
    // "aaa...": the pattern "b" + "a" * (m - 1) matches m - 1 bytes at every position
    // before it fails, which the bad-character rule shifts past by one; the search must
    // still find the first occurrence wherever it is, the very end included.
    const int n = 1 << 20;
    struct Row {
        const char* label;
        int m;
        int plantedAt;  // -1: absent
    };
    const Row rows[] = {
        {"m 5, absent", 5, -1},
        {"m 1000, absent", 1000, -1},
        {"m 1000, near the start", 1000, 3000},
        {"m 1000, in the middle", 1000, n / 2 + 1},
        {"m 1000, at the very end", 1000, n - 1000},
        {"m 64, one before the end", 64, n - 65},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string text(n, 'a');
        std::string pattern = "b" + std::string(row.m - 1, 'a');
        if (row.plantedAt >= 0) text[row.plantedAt] = 'b';
        EXPECT_EQ(Reference(pattern, text), SearchWith(bmsearch, pattern, text));
    }
}

TEST(BMSearch, NeverReadsOutsideTextOrPatternForRandomInputs) {
    // Small alphabets force partial matches and long skips near both ends.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        int alphabet = 2 + static_cast<int>(rng() % 4);
        // One text in ten is long enough for the partial matches to pass the comparison
        // budget, so the search also finishes in the linear-time scan.
        std::string text(rng() % (round % 10 == 0 ? 3000 : 120), 'a');
        for (char& c : text) c = static_cast<char>('a' + rng() % alphabet);
        std::string pattern(1 + rng() % (round % 10 == 0 ? 40 : 12), 'a');
        for (char& c : pattern) c = static_cast<char>('a' + rng() % alphabet);
        if (round % 3 == 0 && text.size() >= pattern.size())  // plant it at the end
            text.replace(text.size() - pattern.size(), pattern.size(), pattern);
        SCOPED_TRACE("pattern '" + pattern + "' text '" + text + "'");
        ASSERT_EQ(Reference(pattern, text), Search(pattern, text));
    }
}

// Long texts are searched as two halves at once, the first half's match winning: the
// pattern planted on every position around the split, and in both halves at once, must be
// found where the plain search finds it, by the whole search and by its skip loop alone.
TEST(BMSearch, TwoHalvesGiveTheFirstOccurrence) {
    struct Row {
        const char* label;
        int m;
        int n;
    };
    const Row rows[] = {
        {"one byte", 1, 64},
        {"two bytes", 2, 200},
        {"five bytes", 5, 400},
        {"ten bytes", 10, 1000},
        {"thirty-three bytes", 33, 5000},
        {"just under two streams", 7, 7 * 32 + 5},  // 32 * m - 1 candidates
        {"just two streams", 7, 7 * 32 + 6},
    };
    std::mt19937 rng(77);
    for (const Row& row : rows) {
        std::string text(row.n, 'a');
        for (char& c : text) c = static_cast<char>('a' + rng() % 3);
        std::string pattern(row.m, 'x');
        for (int k = 1; k < row.m; k += 2) pattern[k] = 'a';
        int half = (row.n - row.m + 1) / 2;
        std::vector<int> places = {0, row.n - row.m};
        for (int at = half - row.m - 1; at <= half + row.m + 1; ++at)
            if (at >= 0 && at <= row.n - row.m) places.push_back(at);
        for (int at : places) {
            SCOPED_TRACE(std::string(row.label) + ", planted at " + std::to_string(at));
            std::string one = text;
            one.replace(at, row.m, pattern);
            EXPECT_EQ(at, Search(pattern, one));
            // A second occurrence later in the text, in the other half or the same one.
            for (int later : {at + row.m, row.n - row.m, half + 1}) {
                if (later < at + row.m || later > row.n - row.m) continue;
                std::string two = one;
                two.replace(later, row.m, pattern);
                EXPECT_EQ(at, Search(pattern, two)) << "second occurrence at " << later;
            }
        }
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.n, Search(pattern, text));
    }
}

// The skip loop alone against a plain search on texts long enough for both halves, with
// small alphabets so that partial matches are long and frequent; half the texts hold the
// pattern somewhere, a third at the very end.
TEST(BMSearch, SkipLoopAloneAgreesWithAPlainSearchOnRandomTexts) {
    std::mt19937 rng(4711);
    for (int round = 0; round < 2000; ++round) {
        int alphabet = 2 + static_cast<int>(rng() % (round % 4 == 0 ? 200 : 4));
        std::string pattern(1 + rng() % 24, 'a');
        for (char& c : pattern) c = static_cast<char>('a' + rng() % alphabet);
        std::string text(pattern.size() * (16 + rng() % 80) + rng() % 64, 'a');
        for (char& c : text) c = static_cast<char>('a' + rng() % alphabet);
        if (round % 2 == 0) {
            size_t at = round % 3 == 0 ? text.size() - pattern.size() : rng() % (text.size() - pattern.size() + 1);
            text.replace(at, pattern.size(), pattern);
        }
        SCOPED_TRACE("pattern '" + pattern + "', text of " + std::to_string(text.size()));
        int expected = Reference(pattern, text);
        ASSERT_EQ(expected, SearchWith(bmsearchSkipLoopOnly, pattern, text));
        ASSERT_EQ(expected, SearchWith(bmsearch, pattern, text));
    }
}

}  // namespace
