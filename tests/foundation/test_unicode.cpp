#include "foundation/intmap.h"
#include "foundation/unicode.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The text in a heap block of exactly its size, so that reading past the end is
// caught by the address sanitizer.
struct Text {
    // An empty text gets a block of one byte while len stays 0, so begin() equals end() and the
    // pointer is still usable.
    explicit Text(std::string const& s) : bytes(new unsigned char[s.size() ? s.size() : 1]), len(s.size()) {
        memcpy(bytes.get(), s.data(), s.size());
    }
    unsigned char* begin() const { return bytes.get(); }
    unsigned char* end() const { return bytes.get() + len; }
    std::unique_ptr<unsigned char[]> bytes;
    unsigned long len;
};

using CaseFunction = void (*)(unsigned char*, unsigned long, unsigned char**, unsigned long*);

std::string Map(CaseFunction f, std::string const& s) {
    Text t(s);
    unsigned char* out = nullptr;
    // This is longer than any result expected here, so a function that forgot to store the length
    // would be noticed.
    unsigned long outLen = 12345;
    f(t.begin(), t.len, &out, &outLen);
    EXPECT_NE(out, nullptr);
    // EXPECT_NE reports a failure but carries on, so a null result has to leave here before it is
    // read.
    if (!out) return "";
    EXPECT_EQ(out[outLen], 0) << "zero byte after the result";
    std::string r(reinterpret_cast<char*>(out), outLen);
    // The case functions return an array made with new[], which the caller owns; the bytes were
    // copied by length just before.
    delete[] out;
    return r;
}

}  // namespace

// ---- coding

TEST(UTF8Coding, EncodeBoundaries) {
    struct Row {
        unsigned long cp;
        int bytes;
        char const* form;
    };
    // The rows sit on both sides of each change of length. One to four bytes carry 7, 11, 16 and
    // 21 bits, so 7FF is the last value to fit two bytes, as DF BF, and 800 the first to need
    // three. From 200000 on nothing is encoded and the count is 0.
    Row const rows[] = {
        {0x00, 1, "\x00"},           {0x7F, 1, "\x7F"},          {0x80, 2, "\xC2\x80"},
        {0x7FF, 2, "\xDF\xBF"},      {0x800, 3, "\xE0\xA0\x80"}, {0xD800, 3, "\xED\xA0\x80"},  // surrogates too
        {0xFFFF, 3, "\xEF\xBF\xBF"}, {0x10000, 4, "\xF0\x90\x80\x80"}, {0x1FFFFF, 4, "\xF7\xBF\xBF\xBF"},
        {0x200000, 0, ""},           {0xFFFFFFFFul, 0, ""},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.cp);
        unsigned char out[5];
        // The filler shows where writing stopped: after the sequence and its zero byte the rest
        // must still be AA. Five bytes hold the longest form and its zero.
        memset(out, 0xAA, sizeof out);
        ASSERT_EQ(UTF8Encode(r.cp, out), r.bytes);
        EXPECT_EQ(memcmp(out, r.form, r.bytes), 0);
        EXPECT_EQ(out[r.bytes], 0);  // a zero byte always follows
        for (int i = r.bytes + 1; i < 5; i++) EXPECT_EQ(out[i], 0xAA);
        if (r.bytes == 0) continue;
        // Round trip through both decoders.
        unsigned char* p = out;
        EXPECT_EQ(UTF8Decode(out), r.cp);
        EXPECT_EQ(UTF8DecodeAndAdvance(&p), r.cp);
        EXPECT_EQ(p, out + r.bytes);
        p = out;
        // Here the limit lies exactly behind the sequence, which must count as complete and not as
        // cut off.
        EXPECT_EQ(UTF8DecodeAndAdvance(&p, out + r.bytes), r.cp);
        EXPECT_EQ(p, out + r.bytes);
    }
}

TEST(UTF8Coding, DecodeAndAdvance) {
    struct Row {
        char const* label;
        std::string bytes;
        unsigned long cp;
        int advance;
    };
    // C3 29 decodes to C0 | 29 = E9, the same as the proper C3 A9, since the top bits of the
    // second byte are dropped. For 80 61 62 63 the lead adds nothing and the rest add 21, 22 and
    // 23 hex, giving 218A3. "\x80" and "abc" are separate literals because a, b and c would be
    // read as further hex digits.
    Row const rows[] = {
        {"e acute", "\xC3\xA9", 0xE9, 2},
        {"euro", "\xE2\x82\xAC", 0x20AC, 3},
        {"ascii", "a", 'a', 1},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        // Continuation bytes are not validated: only their low 6 bits count.
        {"bad continuation", "\xC3\x29x", (0x03 << 6) | 0x29, 2},
        {"stray continuation is a 4-byte lead", "\x80" "abc", (0u << 18) | (0x21 << 12) | (0x22 << 6) | 0x23, 4},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        Text t(r.bytes);
        unsigned char* p = t.begin();
        EXPECT_EQ(UTF8Decode(t.begin(), t.end()), r.cp);
        EXPECT_EQ(UTF8DecodeAndAdvance(&p, t.end()), r.cp);
        EXPECT_EQ(p - t.begin(), r.advance);
        // The length follows from the lead byte alone and must agree with how far the decoder
        // moved.
        EXPECT_EQ(UTF8SequenceLength(t.begin()[0]), r.advance);
    }
}

// A sequence cut off by the end of the text reads nothing beyond it: U+FFFD, and the
// cursor stops at the end.
TEST(UTF8Coding, CutSequenceAtTheEnd) {
    // Each text is shorter than its first byte demands: E2 asks for three bytes and has two, the
    // second not even a continuation byte, and 80 counts as a lead of four but stands alone.
    for (std::string const& s : {std::string("\xC3"), std::string("\xE2\x82"), std::string("\xF0\x9F\x98"),
                                 std::string("\xE2" "a"), std::string("\x80")}) {
        SCOPED_TRACE(s.size());
        Text t(s);
        EXPECT_EQ(UTF8Decode(t.begin(), t.end()), kReplacementChar);
        unsigned char* p = t.begin();
        EXPECT_EQ(UTF8DecodeAndAdvance(&p, t.end()), kReplacementChar);
        EXPECT_EQ(p, t.end());
    }
    Text empty(std::string("x"));
    // With the cursor already at the end there is no sequence to be cut, so the result is 0 and
    // not U+FFFD, and the cursor stays put.
    unsigned char* p = empty.end();
    EXPECT_EQ(UTF8DecodeAndAdvance(&p, empty.end()), 0u);
    EXPECT_EQ(p, empty.end());
}

TEST(UTF8Stepping, AdvanceAndBackup) {
    Text t(std::string("a\xC3\xA9\xE2\x82\xAC"));  // a, e acute, euro: 3 characters
    // The characters start at offsets 0, 1 and 3 and the text ends at 6; the cursor must only ever
    // rest on these four places.
    unsigned char* p = t.begin();
    AdvanceUTF8(&p, t.end(), 1);
    EXPECT_EQ(p, t.begin() + 1);
    AdvanceUTF8(&p, t.end(), 1);
    EXPECT_EQ(p, t.begin() + 3);
    p = t.begin();
    AdvanceUTF8(&p, t.end(), 5);
    EXPECT_EQ(p, t.end());
    AdvanceUTF8(&p, t.end(), 1);
    EXPECT_EQ(p, t.end());
    BackupUTF8(&p, t.begin(), 1);
    EXPECT_EQ(p, t.begin() + 3);
    // Asking for more characters than there are stops at begin, just as the oversized advance
    // above stopped at end.
    BackupUTF8(&p, t.begin(), 10);
    EXPECT_EQ(p, t.begin());

    Text ae(std::string("a\xC3\xA9"));
    unsigned char* q = ae.end();
    BackupUTF8(&q, ae.begin(), 1);
    EXPECT_EQ(q, ae.begin() + 1);  // the first byte of e acute

    // Continuation bytes only: backing up stops at begin, advancing at end.
    Text cont(std::string("\x80\x80\x80"));
    q = cont.end();
    BackupUTF8(&q, cont.begin(), 1);
    EXPECT_EQ(q, cont.begin());
    AdvanceUTF8(&q, cont.end(), 1);
    EXPECT_EQ(q, cont.end());
    AdvanceUTF8(&q, cont.end(), 0);
    EXPECT_EQ(q, cont.end());
}

// Every byte 0x80 to 0xBF continues a character, and no other does: the texts put the bytes at
// both ends of that range (and just outside it) after a lead byte.
TEST(UTF8Stepping, TheContinuationRangeEndsAt80AndBF) {
    struct {
        const char* label;
        std::string bytes;
        std::vector<long> starts;   // where each character starts
    } const rows[] = {
        {"inverted question mark C2 BF", "\xC2\xBF" "a", {0, 2}},
        {"C2 80", "\xC2\x80" "a", {0, 2}},
        {"U+FFFF EF BF BF", "a\xEF\xBF\xBF" "b", {0, 1, 4}},
        {"U+10FFFF F4 8F BF BF", "\xF4\x8F\xBF\xBF" "c", {0, 4}},
        {"7F and C0 start characters", "\xC2\x7F\xC0\xBF", {0, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Text t(row.bytes);
        std::vector<long> starts = row.starts;
        starts.push_back(static_cast<long>(row.bytes.size()));
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            unsigned char* p = t.begin() + starts[i];
            AdvanceUTF8(&p, t.end(), 1);
            EXPECT_EQ(p - t.begin(), starts[i + 1]) << "advancing from " << starts[i];
            BackupUTF8(&p, t.begin(), 1);
            EXPECT_EQ(p - t.begin(), starts[i]) << "backing up from " << starts[i + 1];
        }
    }
}

// ---- case table and code points

TEST(CaseMapping, TellingRows) {
    struct Row {
        unsigned long upper, lower;
    };
    // The left column is whatever folds to something else, not just capitals: MICRO SIGN, LONG S
    // and final sigma are in it. Several entries share a target, such as 017F folding to 's' like
    // 'S' does, so the mapping cannot simply be turned round.
    Row const rows[] = {
        {0x0041, 0x0061}, {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x0345, 0x03B9}, {0x03C2, 0x03C3},
        {0x03F2, 0x03C3}, {0x1E9B, 0x1E61}, {0x1FBE, 0x03B9}, {0x2126, 0x03C9}, {0x212A, 0x006B},
        {0x212B, 0x00E5}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x0220, 0x019E}, {0x0500, 0x0501},
        {0x050E, 0x050F}, {0xFF3A, 0xFF5A},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.upper);
        EXPECT_EQ(UnicodeCharToLower(r.upper), r.lower);
    }
    // These four loops check unbroken runs in which the distance between the two forms is
    // constant, such as 8 for 1F88 to 1F8F.
    for (unsigned long i = 0; i < 8; i++) EXPECT_EQ(UnicodeCharToLower(0x1F88 + i), 0x1F80 + i);
    for (unsigned long i = 0; i < 16; i++) EXPECT_EQ(UnicodeCharToLower(0x2160 + i), 0x2170 + i);
    for (unsigned long i = 0; i < 26; i++) EXPECT_EQ(UnicodeCharToLower(0x24B6 + i), 0x24D0 + i);
    for (unsigned long i = 0; i < 26; i++) EXPECT_EQ(UnicodeCharToLower(0xFF21 + i), 0xFF41 + i);
    EXPECT_EQ(UnicodeCharToLower(0x03F7), 0x03F7u);  // added after Unicode 3.2
    EXPECT_EQ(UnicodeCharToLower(0x0130), 0x0130u);  // status T / F only: no simple folding
}

TEST(CaseMapping, UpperOfFoldTargets) {
    struct Row {
        char const* label;
        unsigned long cp, upper;
    };
    Row const rows[] = {
        {"k", 'k', 'K'},
        {"s is S, not LONG S", 's', 'S'},
        {"sigma", 0x03C3, 0x03A3},
        {"a ring is A ring, not ANGSTROM SIGN", 0x00E5, 0x00C5},
        {"omega is OMEGA, not OHM SIGN", 0x03C9, 0x03A9},
        {"dz caron is its capital, not its title case", 0x01C6, 0x01C4},
        {"final sigma occurs only in the upper column", 0x03C2, 0x03C2},
        {"beyond the BMP", 0x10061, 0x10061},
        {"no case", '1', '1'},
        {"already capital", 'Q', 'Q'},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(UnicodeCharToUpper(r.cp), r.upper);
    }
    EXPECT_EQ(UnicodeCharToLower(0x03C2), 0x03C3u);
    EXPECT_EQ(UnicodeCharToLower(0x1040A), 0x1040Au);  // no mapping beyond U+FFFF
    EXPECT_EQ(UnicodeCharToUpper(0x10000 + 'a'), 0x10000u + 'a');  // low 16 bits are not looked up
}

// Deliberate departure: the table's upper column holds, for mu and iota, MICRO SIGN and the
// combining ypogegrammeni, which fold to them; taken as their capitals, upper-casing would
// give a lower-case letter and a mark, and case-blind comparison would find mu and MU
// different. The capital is a capital, never one of the letters that only fold.
TEST(CaseMapping, DeliberateDepartureTheUpperCaseIsACapitalNotAFoldOnlySource) {
    struct Row {
        char const* label;
        unsigned long cp, upper;
    } const rows[] = {
        {"deliberate departure: mu is MU, not MICRO SIGN", 0x03BC, 0x039C},
        {"deliberate departure: iota is IOTA, not the combining ypogegrammeni", 0x03B9, 0x0399},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(UnicodeCharToUpper(r.cp), r.upper);
        EXPECT_EQ(UnicodeCharCompare(r.cp, r.upper, 1), 0);
    }
}

TEST(CaseMapping, CharCompare) {
    EXPECT_EQ(UnicodeCharCompare('a', 'a', 0), 0);
    EXPECT_EQ(UnicodeCharCompare('a', 'A', 0), 1);
    EXPECT_EQ(UnicodeCharCompare('a', 'A', 1), 0);
    EXPECT_EQ(UnicodeCharCompare('a', 'B', 1), -1);
    EXPECT_EQ(UnicodeCharCompare(0x10000, 'z', 1), 1);     // unsigned order
}

// ---- texts

TEST(CaseTexts, UpperLowerCapitalize) {
    struct Row {
        char const* label;
        CaseFunction f;
        std::string in, out;
    };
    // Capitalizing raises the first letter after white space and lowers the others, so "wORLD"
    // becomes "World". White space includes U+00A0 and U+3000 but not the hyphen. Byte lengths can
    // change either way: KELVIN SIGN shrinks from three bytes to one, and a cut C3 grows from one
    // byte to the three of U+FFFD.
    Row const rows[] = {
        {"capitalize words", UTF8Capitalize, "hello wORLD", "Hello World"},
        {"hyphen is no white space", UTF8Capitalize, "a-b", "A-b"},
        {"tab and line feed", UTF8Capitalize, "x\ty\nz", "X\tY\nZ"},
        {"no-break space", UTF8Capitalize, "a\xC2\xA0" "b", "A\xC2\xA0" "B"},
        {"ideographic space", UTF8Capitalize, "a\xE3\x80\x80" "b", "A\xE3\x80\x80" "B"},
        {"leading space", UTF8Capitalize, " aB", " Ab"},
        {"greek", UTF8Capitalize, "\xCE\xB1\xCE\x92\xCE\x93", "\xCE\x91\xCE\xB2\xCE\xB3"},
        {"upper", UTF8ToUpper, "abc \xC3\xA9\xCE\xBC!", "ABC \xC3\x89\xCE\x9C!"},
        {"lower", UTF8ToLower, "ABC \xC3\x89\xE2\x84\xAA", "abc \xC3\xA9k"},  // KELVIN SIGN shrinks
        {"empty", UTF8ToUpper, "", ""},
        {"beyond the BMP", UTF8ToUpper, "\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8"},
        // A cut sequence at the end becomes U+FFFD; nothing beyond the text is read.
        {"cut tail", UTF8ToUpper, "a\xC3", "A\xEF\xBF\xBD"},
        {"cut three-byte tail", UTF8ToLower, "Q\xE2\x82", "q\xEF\xBF\xBD"},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(Map(r.f, r.in), r.out);
    }
}

TEST(CaseTexts, OutputArgumentsAreOptional) {
    Text t(std::string("abc"));
    // The result array and its length can be asked for separately. Who passes no place for the
    // array has nothing to free, while the array received further down must be deleted here.
    UTF8ToUpper(t.begin(), t.len, nullptr, nullptr);  // nothing to do
    unsigned long outLen = 0;
    UTF8ToUpper(t.begin(), t.len, nullptr, &outLen);  // length only; the array is freed
    EXPECT_EQ(outLen, 3u);
    unsigned char* out = nullptr;
    UTF8ToLower(t.begin(), t.len, &out, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "abc");
    delete[] out;
}

// Malformed text may decode to longer forms; the result is cut, never overrun.
TEST(CaseTexts, GrowingTextIsCutWithinItsArray) {
    std::string strays(40, '\x80');
    unsigned char* out = nullptr;
    unsigned long outLen = 0;
    Text t(strays);
    UTF8ToUpper(t.begin(), t.len, &out, &outLen);
    ASSERT_NE(out, nullptr);
    // Only an upper bound is fixed, 40 + 4 = 44 bytes here, and the zero byte must follow whatever
    // length is reported.
    EXPECT_LE(outLen, t.len + 4);
    EXPECT_EQ(out[outLen], 0);
    delete[] out;
}

TEST(CaseTexts, Caseless) {
    struct Row {
        std::string text;
        bool caseless;
    };
    // One character with a case mapping in either direction is enough to make a text not caseless.
    // A text without characters passes, and so does U+FFFD standing for a cut sequence.
    Row const rows[] = {
        {"123 !", true},   {"x1", false},       {"", true},       {"\xE2\x82\xAC", true},
        {"Q", false},      {"\xC2\xB5", false},  // MICRO SIGN is in the table
        {"\xE4\xB8\x80", true}, {"\xC3", true},  // cut: U+FFFD
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.text);
        Text t(r.text);
        EXPECT_EQ(UTF8IsCaseless(t.begin(), t.len), r.caseless);
    }
}

TEST(CaseTexts, UTF8Compare) {
    struct Row {
        std::string a, b;
        bool ignoreCase;
        int result;
    };
    // A text that is a prefix of the other is the smaller one. The order is by code point, so 'b'
    // at 62 is below U+00E9. Two cut tails both decode to U+FFFD and are therefore equal.
    Row const rows[] = {
        {"abc", "ABC", true, 0},
        {"abc", "ABC", false, 1},
        {"ab", "abc", true, -1},
        {"abc", "ab", false, 1},
        {"", "", false, 0},
        {"", "a", false, -1},
        {"\xC3\xA9", "\xC3\x89", true, 0},
        {"\xCE\xBC", "\xCE\x9C", true, 0},  // mu and MU
        {"b", "\xC3\xA9", false, -1},       // by code point
        {"a\xC3", "a\xC3", false, 0},       // cut tails read nothing beyond the text
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.a + " / " + r.b);
        Text a(r.a), b(r.b);
        EXPECT_EQ(UTF8StringCompare(a.begin(), a.len, b.begin(), b.len, r.ignoreCase), r.result);
    }
}

TEST(CaseTexts, UCS2) {
    unsigned short hello[] = {'h', 'E', 'l', ' ', 0x03BC, 'X'};
    // Lengths for the UCS-2 functions are in bytes, not units: six units make 12.
    unsigned long const len = sizeof hello;
    std::unique_ptr<unsigned short[]> up(UCS2ToUpper(hello, len));
    std::unique_ptr<unsigned short[]> low(UCS2ToLower(hello, len));
    std::unique_ptr<unsigned short[]> cap(UCS2Capitalize(hello, len));
    unsigned short const expectUp[] = {'H', 'E', 'L', ' ', 0x039C, 'X'};
    unsigned short const expectLow[] = {'h', 'e', 'l', ' ', 0x03BC, 'x'};
    unsigned short const expectCap[] = {'H', 'e', 'l', ' ', 0x039C, 'x'};
    // The arrays are indexed right after this, so a null result has to end the test; the
    // unique_ptr members free them in either case.
    ASSERT_TRUE(up && low && cap);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(up[i], expectUp[i]);
        EXPECT_EQ(low[i], expectLow[i]);
        EXPECT_EQ(cap[i], expectCap[i]);
    }
    EXPECT_EQ(UCS2ToUpper(hello, 1), nullptr);  // less than one unit
    std::unique_ptr<unsigned short[]> odd(UCS2ToUpper(hello, 3));  // one unit: the odd byte is ignored
    EXPECT_EQ(odd[0], 'H');

    unsigned short abc[] = {'a', 'b', 'c'};
    unsigned short ABC[] = {'A', 'B', 'C'};
    // These lengths are bytes as well: 6 takes all three letters and 4 only the first two, which
    // makes the shorter text the smaller.
    EXPECT_EQ(UCS2StringCompare(abc, 6, ABC, 6, 1), 0);
    EXPECT_EQ(UCS2StringCompare(abc, 6, ABC, 6, 0), 1);
    EXPECT_EQ(UCS2StringCompare(abc, 4, ABC, 6, 1), -1);
    EXPECT_EQ(UCS2StringCompare(ABC, 6, abc, 4, 1), 1);
    EXPECT_EQ(UCS2StringCompare(abc, 0, ABC, 0, 0), 0);
}

// ---- IntMap

TEST(IntMapTest, OverwriteSharedBucketsAndAbsentKeys) {
    IntMap<unsigned short> map;
    map.AddEntry(5, 1);
    // Adding a key again replaces its value in the existing entry, so the list must not grow and a
    // lookup gives 2.
    map.AddEntry(5, 2);
    unsigned short v = 0;
    EXPECT_TRUE(map.GetEntry(5, v));
    EXPECT_EQ(v, 2);
    ASSERT_NE(map.first, nullptr);
    EXPECT_EQ(map.first, map.last);  // still one entry

    EXPECT_EQ(map.hashInteger(0), 0);
    // 1024 * 13 has its low ten bits zero, so keys 0 and 1024 share bucket 0 and have to be told
    // apart by comparing keys.
    EXPECT_EQ(map.hashInteger(1024), 0);
    map.AddEntry(0, 10);
    map.AddEntry(1024, 11);
    EXPECT_TRUE(map.GetEntry(0, v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(map.GetEntry(1024, v));
    EXPECT_EQ(v, 11);
    // The newer entry heads its bucket; the insertion list keeps the order of adding.
    ASSERT_NE(map.buckets[0], nullptr);
    EXPECT_EQ(map.buckets[0]->key, 1024);
    EXPECT_EQ(map.buckets[0]->next->key, 0);
    // Two links run through each entry: next joins those of one bucket, newest first, and
    // nextInOrder joins all entries, oldest first. The overwritten key 5 keeps its first place.
    std::vector<int> order;
    for (auto* e = map.first; e; e = e->nextInOrder) order.push_back(e->key);
    EXPECT_EQ(order, (std::vector<int>{5, 0, 1024}));
    EXPECT_EQ(map.last->key, 1024);

    // A failed lookup must leave the caller's variable alone, which the preset 77 would reveal.
    v = 77;
    EXPECT_FALSE(map.GetEntry(2048 + 1, v));
    EXPECT_EQ(v, 77);
    EXPECT_FALSE(map.GetEntry(-5, v));
    EXPECT_EQ(v, 77);
}

TEST(IntMapTest, HashOfAnyKeyIsABucket) {
    IntMap<unsigned short> map;
    EXPECT_EQ(map.hashInteger(1), 13);
    // 79 * 13 is 1027, and keeping the low ten bits leaves bucket 3.
    EXPECT_EQ(map.hashInteger(79), (79 * 13) & 0x3FF);
    // Negative keys and the extreme ints must still give an index from 0 to 1023. The smallest int
    // is written as a difference because 2147483648 does not fit an int.
    for (int key : {-1, -1024, 2147483647, -2147483647 - 1, 123456789}) {
        int const h = map.hashInteger(key);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 1024);
        map.AddEntry(key, static_cast<unsigned short>(h));
    }
    unsigned short v;
    EXPECT_TRUE(map.GetEntry(-2147483647 - 1, v));
    EXPECT_TRUE(map.GetEntry(-1, v));
}

TEST(IntMapTest, ManyEntriesAreFoundAndFreed) {
    auto* map = new IntMap<unsigned short>;
    // Keys in steps of 7 spread over all 1024 buckets, so 5000 entries make chains of four or five
    // and lookups have to walk them.
    for (int i = 0; i < 5000; i++) map->AddEntry(i * 7, static_cast<unsigned short>(i));
    for (int i = 0; i < 5000; i++) {
        unsigned short v = 0;
        ASSERT_TRUE(map->GetEntry(i * 7, v));
        ASSERT_EQ(v, i);
    }
    delete map;  // through the virtual destructor; the sanitizer checks that every entry went
}
