/*
 * Checks the low-level helpers beneath the strings: the small-block allocator, byte comparison and
 * copying, rectangles and the scan for low bytes. The allocator rounds a size up to a multiple of
 * four bytes, which gives its class, and keeps freed blocks on one list per class. Blocks carry no
 * size that the tests rely on, so a release must name a size of the same class as the allocation.
 * The lists and gTotalAllocLen are shared by the whole process, so the tests measure from the
 * total they find and give back what they take. The later tests are mostly tables of inputs and
 * results without shared state.
 */
#include "foundation/bytestring.h"
#include "foundation/memory.h"
#include "foundation/rect.h"
#include "foundation/vectorstuff.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

// ---- small-block allocator

TEST(SmallBlockAllocator, ZeroSizeAndNullAreNoOps) {
    // Earlier allocations may still be counted, so the total is compared with its value at the
    // start, not with zero.
    uint32_t const before = gTotalAllocLen;
    EXPECT_EQ(OSalloclen(0, kMemFullDefault), nullptr);
    // Null must be noticed before the accounting; otherwise the 10 would be taken off a total it
    // was never added to.
    OSfreelen(nullptr, 10);
    EXPECT_EQ(gTotalAllocLen, before);
}

// The class is the size divided by four, rounded up: 9 to 12 bytes give class 3, 13 to 16 give
// class 4. Any size in a class can take over a freed block of that class.
TEST(SmallBlockAllocator, FreedBlockIsReusedBySameClassOnly) {
    char* a = OSalloclen(10, kMemFullDefault);  // class 3
    ASSERT_NE(a, nullptr);
    OSfreelen(a, 10);
    char* b = OSalloclen(12, kMemFullDefault);  // class 3 too
    EXPECT_EQ(b, a);
    // Returned with 12 although it was first allocated with 10. That is right, because each
    // release must match the size of the latest allocation for the total to balance.
    OSfreelen(b, 12);
    char* c = OSalloclen(13, kMemFullDefault);  // class 4
    EXPECT_NE(c, a);
    char* d = OSalloclen(9, kMemFullDefault);  // class 3: the block is still on its list
    EXPECT_EQ(d, a);
    OSfreelen(c, 13);
    // a, b and d are the same block, so it is released once, under its last name and size.
    OSfreelen(d, 9);
}

TEST(SmallBlockAllocator, FreeListIsLastInFirstOut) {
    char* a = OSalloclen(40, kMemFullDefault);
    char* b = OSalloclen(40, kMemFullDefault);
    OSfreelen(a, 40);
    OSfreelen(b, 40);
    // b was freed last and so lies on top of the list. The returned pointers are not kept because
    // they are the blocks a and b already name, and these are freed below.
    EXPECT_EQ(OSalloclen(40, kMemFullDefault), b);
    EXPECT_EQ(OSalloclen(40, kMemFullDefault), a);
    OSfreelen(a, 40);
    OSfreelen(b, 40);
}

TEST(SmallBlockAllocator, TotalCountsRequestedSmallSizesOnly) {
    uint32_t const before = gTotalAllocLen;
    char* small = OSalloclen(10, kMemFullDefault);
    EXPECT_EQ(gTotalAllocLen, before + 10);  // the size asked for, not the class size 12
    // 252 bytes is the largest small size and still counts: 10 + 252 = 262. From 253 on, blocks
    // bypass the classes and leave the total alone, both when taken and when released.
    char* edge = OSalloclen(252, kMemFullDefault);
    EXPECT_EQ(gTotalAllocLen, before + 262);
    char* large = OSalloclen(300, kMemFullDefault);
    char* justLarge = OSalloclen(253, kMemFullDefault);
    EXPECT_EQ(gTotalAllocLen, before + 262);
    OSfreelen(large, 300);
    OSfreelen(justLarge, 253);
    EXPECT_EQ(gTotalAllocLen, before + 262);
    OSfreelen(edge, 252);
    OSfreelen(small, 10);
    EXPECT_EQ(gTotalAllocLen, before);
}

// Blocks from many chunks must be distinct, writable over their full size and aligned
// for a string header.
TEST(SmallBlockAllocator, BlocksAcrossChunksDoNotOverlap) {
    // The size is kept beside the pointer because OSfreelen needs it again at the end.
    struct Block {
        char* p;
        unsigned size;
    };
    std::vector<Block> blocks;
    for (int i = 0; i < 600; i++) {
        // 37 and 252 have no common factor, so any 252 steps in a row visit each size from 1 to
        // 252 once: 1, 38, 75 and so on. 600 blocks therefore cover every class more than once.
        unsigned const size = 1 + (i * 37) % 252;
        char* p = OSalloclen(size, kMemFullDefault);
        ASSERT_NE(p, nullptr);
        // Where a pointer takes 8 bytes, 12-byte blocks laid end to end would miss this alignment,
        // so it is checked for every size and not just for the first block.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(void*), 0u) << "size " << size;
        memset(p, i & 0xFF, size);
        blocks.push_back({p, size});
    }
    // Checked only when all blocks have been filled, so a block that overlaps an earlier one has
    // already overwritten its pattern.
    for (size_t i = 0; i < blocks.size(); i++) {
        for (unsigned j = 0; j < blocks[i].size; j++)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i].p[j]), i & 0xFF) << "block " << i << " byte " << j;
    }
    // The pattern repeats after 256 blocks, so blocks 0 and 256 look alike; comparing addresses
    // settles that they are different blocks.
    std::set<char*> distinct;
    for (Block const& b : blocks) distinct.insert(b.p);
    EXPECT_EQ(distinct.size(), blocks.size());
    for (Block const& b : blocks) OSfreelen(b.p, b.size);
}

// OSfree takes no size, so its blocks belong with OSalloc and not with the OSalloclen pair. The
// two critical section calls have no result to check; the test only needs them to return.
TEST(SmallBlockAllocator, PlainAllocationHooks) {
    char* p = OSalloc(100, kMemFullDefault);
    ASSERT_NE(p, nullptr);
    memset(p, 1, 100);
    OSfree(p);
    initializeMemoryCriticalSection();
    deleteMemoryCriticalSection();
}

// The foundation's own callers take the inline paths; the host and the rest of the
// plug-ins call the exported functions. Both share the lists and the total, so every mix
// of the two must behave as the exported pair does alone.
TEST(SmallBlockAllocator, InlinePathsAndExportedFunctionsMixFreely) {
    using Allocate = char* (*)(unsigned, MemFullHandling);
    using Release = void (*)(char*, unsigned);
    Allocate const exportedAllocate = OSalloclen;
    // The inline functions are wrapped in lambdas without captures, which convert to plain
    // function pointers and so fit the same rows as the exported ones.
    Allocate const inlineAllocate = [](unsigned size, MemFullHandling h) { return OSalloclenInline(size, h); };
    Release const exportedRelease = OSfreelen;
    Release const inlineRelease = [](char* p, unsigned size) { OSfreelenInline(p, size); };
    struct Row {
        char const* label;
        Allocate allocate;
        Release release;
    };
    // All four pairings run the same steps, so a list or total that one side kept for itself would
    // show in the mixed rows.
    Row const rows[] = {
        {"exported", exportedAllocate, exportedRelease},
        {"inline", inlineAllocate, inlineRelease},
        {"inline allocation, exported release", inlineAllocate, exportedRelease},
        {"exported allocation, inline release", exportedAllocate, inlineRelease},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        uint32_t const before = gTotalAllocLen;
        EXPECT_EQ(row.allocate(0, kMemFullDefault), nullptr);
        row.release(nullptr, 10);
        EXPECT_EQ(gTotalAllocLen, before);

        // Sizes at both ends of the small range and just past it.
        char* one = row.allocate(1, kMemFullDefault);
        char* edge = row.allocate(252, kMemFullDefault);
        char* large = row.allocate(253, kMemFullDefault);
        ASSERT_TRUE(one && edge && large);
        memset(large, 0xAB, 253);
        EXPECT_EQ(gTotalAllocLen, before + 253);  // the large block is not counted
        row.release(large, 253);
        row.release(edge, 252);
        EXPECT_EQ(gTotalAllocLen, before + 1);
        // 249 to 252 all round up to class 63, so the block just freed comes back, but the total
        // grows by the requested 249: 1 + 249 = 250.
        EXPECT_EQ(row.allocate(249, kMemFullDefault), edge);  // class 63 again
        EXPECT_EQ(gTotalAllocLen, before + 250);
        row.release(edge, 249);
        row.release(one, 1);
        EXPECT_EQ(gTotalAllocLen, before);

        // Last in, first out, each class on its own list, across the two kinds of call.
        char* a = row.allocate(40, kMemFullDefault);
        char* b = OSalloclenInline(37, kMemFullDefault);  // class 10 too
        char* c = OSalloclen(41, kMemFullDefault);        // class 11
        ASSERT_TRUE(a && b && c);
        // The three releases go by different routes: the row's own, the exported and the inline.
        // Afterwards class 10 holds b above a, and class 11 holds c alone.
        row.release(a, 40);
        OSfreelen(b, 37);
        OSfreelenInline(c, 41);
        EXPECT_EQ(row.allocate(38, kMemFullDefault), b);
        EXPECT_EQ(row.allocate(39, kMemFullDefault), a);
        EXPECT_EQ(row.allocate(44, kMemFullDefault), c);
        // The sizes are those of the second round, 39, 38 and 44; using 40, 37 and 41 would hit
        // the right lists but leave the total wrong.
        row.release(a, 39);
        row.release(b, 38);
        row.release(c, 44);
        EXPECT_EQ(gTotalAllocLen, before);

        // Enough blocks that the free lists run dry and new chunks are carved.
        std::vector<char*> blocks;
        for (int i = 0; i < 400; i++) {
            char* p = row.allocate(200, kMemFullDefault);
            ASSERT_NE(p, nullptr);
            memset(p, i & 0xFF, 200);
            blocks.push_back(p);
        }
        // Byte 199 is the last one requested, the first place where a neighbour carved too close
        // would write.
        for (size_t i = 0; i < blocks.size(); i++)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][199]), i & 0xFF) << "block " << i;
        EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), blocks.size());
        EXPECT_EQ(gTotalAllocLen, before + 400 * 200);
        for (char* p : blocks) row.release(p, 200);
        EXPECT_EQ(gTotalAllocLen, before);
    }
}

// ---- byte strings

TEST(UpperCaseTable, MapsLettersAndMacRomanLowerCase) {
    struct Row {
        unsigned char from, to;
    };
    Row const mapped[] = {
        {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81}, {0x8D, 0x82},
        {0x8E, 0x83}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA}, {0x93, 0xED}, {0x94, 0xEB},
        {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1}, {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD},
        {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3}, {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE},
        {0xD8, 0xD9}, {0xF5, 0x49},
    };
    unsigned char expected[256];
    // Built in layers: each byte maps to itself, then a to z are folded, then the listed Mac Roman
    // letters. A table entry that changes some other byte fails too.
    for (int c = 0; c < 256; c++) expected[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; c++) expected[c] = static_cast<unsigned char>(c - 'a' + 'A');
    for (Row const& r : mapped) expected[r.from] = r.to;
    // c is an int because an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(kUpperCaseTable[c], expected[c]) << "byte 0x" << std::hex << c;
        EXPECT_EQ(utoupper(static_cast<unsigned char>(c)), expected[c]) << "byte 0x" << std::hex << c;
    }
    // In this table 0xE9 is already a capital, the target of 0x8F, so it must stay. Under Latin-1
    // rules it would be a small letter.
    EXPECT_EQ(utoupper(0xE9), 0xE9);
}

TEST(Uatol, ParsesLeniently) {
    struct Row {
        char const* text;
        long value;
    };
    // Leading blanks and tabs are skipped, then one sign may follow, then digits up to the first
    // other character. A blank after the sign ends the number, so "- 5" is 0. The value wraps at
    // 32 bits: 4294967297 is 2^32 + 1 and gives 1. The smallest value is written as a subtraction
    // because 2147483648 does not fit a 32-bit long.
    Row const rows[] = {
        {"  -42abc", -42}, {"+7", 7}, {"abc", 0}, {"", 0}, {"-", 0}, {"\t5", 0},
        {"0012", 12},      {"1 2", 1}, {"- 5", 0}, {"2147483647", 2147483647L},
        {"4294967297", 1},  // 32-bit wrap
        {"-2147483648", -2147483647L - 1},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(uatol(r.text), r.value);
        EXPECT_EQ(uatol(r.text, static_cast<int>(strlen(r.text))), r.value);
    }
}

TEST(Uatol, BoundedFormReadsOnlyBelowLength) {
    EXPECT_EQ(uatol("12345", 3), 123);
    // Skipped blanks count towards the length: of "  12" the first three characters are two blanks
    // and the 1.
    EXPECT_EQ(uatol("  12", 3), 1);
    EXPECT_EQ(uatol("-9", 1), 0);
    EXPECT_EQ(uatol("77", 0), 0);
    // Digits just past the limit are not read: the buffer below has no terminator.
    char const unterminated[3] = {'4', '5', '6'};
    EXPECT_EQ(uatol(unterminated, 3), 456);
}

TEST(ByteCompare, NullHandlingOfUnboundedCaseBlind) {
    // Null equals null and sorts before any text. The results here are exactly -1 and 1, not
    // merely of that sign.
    EXPECT_EQ(ustrcmpi(nullptr, nullptr), 0);
    EXPECT_EQ(ustrcmpi(nullptr, "x"), -1);
    EXPECT_EQ(ustrcmpi("x", nullptr), 1);
    EXPECT_EQ(ustrcmpi("File", "fILE"), 0);
}

TEST(ByteCompare, LengthBounded) {
    struct Row {
        char const* label;
        char const* a;
        unsigned alen;
        char const* b;
        unsigned blen;
        int cmp;   // sign expected from ustrcmp
        int cmpi;  // sign expected from ustrcmpi
    };
    // "abc" against "ABD" shows how the two functions differ: by raw bytes 0x61 is above 0x41, but
    // with case folded c is below d. A zero byte at the same place on both sides ends the
    // comparison, so x and y behind it do not count. Bytes compare as unsigned, which puts 0xE9
    // above 'a', and 0x8A folds to 0x80, after which the shorter side is the lesser.
    Row const rows[] = {
        {"equal", "abc", 3, "abc", 3, 0, 0},
        {"case only", "abc", 3, "ABD", 3, 1, -1},
        {"shorter equal prefix", "abc", 3, "ABCD", 4, 1, -1},
        {"longer equal prefix", "abcd", 4, "abc", 3, 1, 1},
        {"greater last byte", "abd", 3, "ABC", 3, 1, 1},
        {"zero byte at same place", "ab\0x", 4, "ab\0y", 4, 0, 0},
        {"high byte, equal lengths", "a\xE9", 2, "aa", 2, 1, 1},
        {"high byte, unequal lengths", "a\xE9", 2, "aaa", 3, 1, 1},  // unsigned, as above
        {"Mac Roman letter folds", "\x8A", 1, "\x80x", 2, 1, -1},
        {"empty sides", "", 0, "", 0, 0, 0},
    };
    // Only the sign of the results is fixed for these forms, so any positive or negative number
    // will do.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(sign(ustrcmp(r.a, r.alen, r.b, r.blen)), r.cmp);
        EXPECT_EQ(sign(ustrcmpi(r.a, r.alen, r.b, r.blen)), r.cmpi);
    }
    EXPECT_EQ(ustrcmpi(nullptr, 0, nullptr, 0), 0);
    // Null counts as less than text even when the lengths given are equal.
    EXPECT_EQ(ustrcmpi(nullptr, 2, "ab", 2), -1);
    EXPECT_EQ(ustrcmpi("ab", 2, nullptr, 2), 1);
}

TEST(Umemcmp, FindsFirstOccurrence) {
    struct Row {
        char const* text;
        char const* pattern;
        int position;
    };
    // "aab" in "aaab" fails on its third byte at position 0 and has to start again at 1, not
    // behind the bytes already matched. An empty pattern is not found at all and gives -1, unlike
    // with strstr.
    Row const rows[] = {
        {"aaab", "aab", 1}, {"ab", "ab", 0}, {"ab", "", -1}, {"", "a", -1},
        {"abc", "abcd", -1}, {"xyzxyz", "zx", 2}, {"abab", "b", 1}, {"abc", "d", -1},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " / " + r.pattern);
        // The pattern's length is passed before the text's length, the reverse of the order of the
        // pointers.
        EXPECT_EQ(umemcmp(r.text, r.pattern, static_cast<unsigned>(strlen(r.pattern)),
                          static_cast<unsigned>(strlen(r.text))),
                  r.position);
    }
    char const withZero[] = {'a', '\0', 'b', 'c'};
    char const pattern[] = {'\0', 'b'};
    EXPECT_EQ(umemcmp(withZero, pattern, 2, 4), 1);
}

TEST(ByteWrappers, CopyFillAppend) {
    char buf[16] = "abcdef";
    // Source and target share three bytes. Copying forwards byte by byte would smear the first a;
    // the right result keeps abcd whole behind the old first byte.
    umemmove(buf + 1, buf, 4);  // overlapping
    EXPECT_STREQ(buf, "aabcdf");
    umemcpy(buf, buf + 2, 3);  // overlapping the other way
    EXPECT_STREQ(buf, "bcdcdf");
    umemset(buf, 'x', 2);
    umemzero(buf + 2, 1);
    // memcmp and an explicit length, because the zero written at index 2 is itself under test.
    EXPECT_EQ(memcmp(buf, "xx\0", 3), 0);
    umemcpy(nullptr, nullptr, 0);

    char room[16] = "ab";
    char* dst = room;
    // Takes the address of the pointer yet must leave the pointer as it is; room has 16 bytes,
    // enough for the joined text.
    ustrcat(&dst, "cd");
    EXPECT_EQ(dst, room);
    EXPECT_STREQ(room, "abcd");
    EXPECT_EQ(ustrlen(room), 4u);
    char* dup = OSstrdup(room);
    EXPECT_STREQ(dup, "abcd");
    // The copy comes from malloc's heap, so it goes back through free and not through OSfree or
    // OSfreelen.
    free(dup);
    EXPECT_EQ(ustrcpy(room, "z"), room);
    EXPECT_STREQ(room, "z");
    // The exponent is read and the x behind it ends the number.
    EXPECT_DOUBLE_EQ(uatod("2.5e1x"), 25.0);
    EXPECT_LT(ustrcmp("a", "b"), 0);
}

// ---- rectangles and scanning

TEST(Rectangles, InsideAndSmaller) {
    // The order is top, left, bottom, right: wide, with 5 and 200 at the end, is 5 high and 200
    // across. poking leaves outer by one unit on the right.
    VN::Rect const a = {10, 20, 30, 40};
    VN::Rect const outer = {0, 0, 100, 100};
    VN::Rect const poking = {10, 20, 30, 101};
    VN::Rect const wide = {0, 0, 5, 200};
    VN::Rect const extreme = {-32768, -32768, 32767, 32767};
    // Touching edges count as inside, so a rectangle lies in itself, but it is not smaller than
    // itself.
    EXPECT_TRUE(InRect(a, a));
    EXPECT_TRUE(InRect(a, outer));
    EXPECT_FALSE(InRect(outer, a));
    EXPECT_FALSE(InRect(poking, outer));
    EXPECT_FALSE(SmallerRect(a, a));
    EXPECT_TRUE(SmallerRect(a, outer));
    EXPECT_FALSE(SmallerRect(wide, outer));  // shorter, but wider
    EXPECT_TRUE(SmallerRect(outer, extreme));  // edge differences beyond 16 bits
    EXPECT_FALSE(SmallerRect(extreme, outer));
}

TEST(VectorStuff, LowByteScan) {
    VectorStuffImp* v = VectorStuff();
    ASSERT_NE(v, nullptr);
    // Each call gives the same object, so callers may keep the pointer and do not own it.
    EXPECT_EQ(VectorStuff(), v);
    unsigned char const mixed[] = {0x41, 0x80};
    unsigned char const low[] = {0x00, 0x7F, 0x41};
    EXPECT_FALSE(v->ContainsOnlyLowBytes(mixed, 2));
    // The high byte at index 1 lies outside the length, so it must not be seen. Lengths of zero
    // and below mean there is nothing to object to, and the pointer is then not needed.
    EXPECT_TRUE(v->ContainsOnlyLowBytes(mixed, 1));
    EXPECT_TRUE(v->ContainsOnlyLowBytes(low, 3));
    EXPECT_TRUE(v->ContainsOnlyLowBytes(nullptr, 0));
    EXPECT_TRUE(v->ContainsOnlyLowBytes(mixed, -1));
}
