/*
 * Checks the string class and its helpers for slicing, joining, comparing, trimming, splitting and
 * searching, along with the SimpleVector that split results land in. Table tests walk rows of
 * inputs and expected results, with a trace label naming the failing row. StringIs compares a
 * result's text and encoding label, while Storage() pointers and reference counts show whether
 * text was shared or copied. The search tests also learn which algorithm ran by marking the global
 * gSkipTable before each call, so those calls must not overlap. Random searches are checked
 * against std::string::find.
 */
#include "foundation/stringops.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/bmsearch.h"
#include "foundation/encoding.h"
#include "string_matchers.h"

namespace {

// Encoding label for text in which byte E9 is e acute: the tables below expect it to become C3 A9
// in UTF-8.
const unsigned long kLatin1 = 0x201;

// Reduces a comparison result to -1, 0 or 1, since the tables state only its sign: for 7 this
// gives 1 - 0 = 1, for -7 it gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// ---- substrings

TEST(Substrings, Table) {
    const string s = Make("abcdef", kEncodingMacRoman);
    // Each op captures s by reference and runs only in the loop below, so s has to outlive the
    // rows.
    struct Row {
        const char* label;
        std::function<string()> op;
        const char* expected;  // null: the whole of s, sharing its storage
    };
    // A negative start uses up part of the count: mid(s, -2, 4) covers positions -2 to 1, of which
    // 0 and 1 exist, giving "ab", and mid(s, -6, 6) ends before position 0. The extreme rows guard
    // the arithmetic: INT_MIN + INT_MAX is -1, so nothing is left, while INT_MAX + INT_MAX does
    // not fit in an int and must still give an empty string.
    const Row rows[] = {
        {"left -1", [&] { return left(s, -1); }, ""},
        {"left 0", [&] { return left(s, 0); }, ""},
        {"left 3", [&] { return left(s, 3); }, "abc"},
        {"left length", [&] { return left(s, 6); }, nullptr},
        {"left 1000", [&] { return left(s, 1000); }, nullptr},
        {"right -3", [&] { return right(s, -3); }, ""},
        {"right 0", [&] { return right(s, 0); }, ""},
        {"right 2", [&] { return right(s, 2); }, "ef"},
        {"right 1000", [&] { return right(s, 1000); }, nullptr},
        {"mid -1", [&] { return mid(s, -1); }, nullptr},
        {"mid 0", [&] { return mid(s, 0); }, nullptr},
        {"mid 1", [&] { return mid(s, 1); }, "bcdef"},
        {"mid length", [&] { return mid(s, 6); }, ""},
        {"mid 1000", [&] { return mid(s, 1000); }, ""},
        {"mid 2,0", [&] { return mid(s, 2, 0); }, ""},
        {"mid 1,2", [&] { return mid(s, 1, 2); }, "bc"},
        {"mid -2,4", [&] { return mid(s, -2, 4); }, "ab"},
        {"mid -6,6", [&] { return mid(s, -6, 6); }, ""},
        {"mid 4,100", [&] { return mid(s, 4, 100); }, "ef"},
        {"mid 0,length", [&] { return mid(s, 0, 6); }, nullptr},
        {"mid 0,100", [&] { return mid(s, 0, 100); }, nullptr},
        {"mid 6,1", [&] { return mid(s, 6, 1); }, ""},
        {"mid 5,-1", [&] { return mid(s, 5, -1); }, ""},
        {"mid -1,INT_MAX", [&] { return mid(s, -1, INT_MAX); }, nullptr},
        {"mid INT_MIN,INT_MIN", [&] { return mid(s, INT_MIN, INT_MIN); }, ""},
        {"mid INT_MIN,INT_MAX", [&] { return mid(s, INT_MIN, INT_MAX); }, ""},
        {"mid INT_MAX,INT_MAX", [&] { return mid(s, INT_MAX, INT_MAX); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string r = row.op();
        if (row.expected) {
            EXPECT_TRUE(StringIs(r, row.expected, kEncodingMacRoman));
            // A non-empty part has to be a copy of its own; an empty result is checked for its
            // text only.
            if (*row.expected) {
                EXPECT_NE(s.Storage(), r.Storage());
            }
        } else {
            // The same storage pointer proves that the whole string came back without a copy, so
            // the text needs no separate comparison.
            EXPECT_EQ(s.Storage(), r.Storage());
        }
    }
    EXPECT_TRUE(StringIs(s, "abcdef", kEncodingMacRoman));  // the argument is untouched
}

TEST(Substrings, EverySliceOfALongerText) {
    // Slices of every length from every position of a 150-byte text: the short ones are
    // copied word by word, the longer ones by memcpy; each is a fresh, zero-terminated
    // copy with the label.
    std::string text;
    // 7 and 256 have no common factor, so all 150 bytes differ and a slice shifted by one position
    // cannot pass. Byte 73 is 73 * 7 + 1 = 512, which is stored as zero, so slices across it also
    // show that copying goes by length and does not stop at a zero byte.
    for (int i = 0; i < 150; ++i) text += static_cast<char>(i * 7 + 1);
    const string s = Make(text, kLatin1);
    // Starts advance by 3, which shares no factor with 8, so each offset modulo 8 from the start
    // of the text still occurs.
    for (int from = 0; from < 150; from += 3) {
        for (int count = 1; from + count <= 150; ++count) {
            string r = mid(s, from, count);
            if (from == 0 && count == 150) continue;  // the whole text is shared, not copied
            ASSERT_TRUE(StringIs(r, text.substr(from, count), kLatin1)) << from << "," << count;
        }
    }
}

TEST(Substrings, EmptyInputGivesEmpty) {
    const string e;
    EXPECT_TRUE(StringIs(left(e, 5), "", 0));
    EXPECT_TRUE(StringIs(right(e, 5), "", 0));
    EXPECT_TRUE(StringIs(mid(e, 0), "", 0));
    EXPECT_TRUE(StringIs(mid(e, -3, 10), "", 0));
}

TEST(Substrings, MidIsZeroBased) { EXPECT_TRUE(StringIs(mid(string("abc"), 1), "bc", kEncodingASCII)); }

// ---- concatenation

TEST(Concatenation, EmptySideSharesTheOther) {
    string a = Make("ab", kEncodingUTF8), e;
    EXPECT_EQ(a.Storage(), (a + e).Storage());
    EXPECT_EQ(a.Storage(), (e + a).Storage());
    // A string built from "" has to count as empty here, just like a default-constructed one.
    EXPECT_EQ(a.Storage(), (a + string("")).Storage());
    EXPECT_TRUE(StringIs(e + e, "", 0));
}

TEST(Concatenation, LabelsOfJoinedStrings) {
    struct Row {
        const char* label;
        std::string a;
        unsigned long ea;
        std::string b;
        unsigned long eb;
        std::string expected;
        unsigned long encoding;
    };
    // Equal labels are kept, and ASCII joins an ASCII-compatible side without conversion and takes
    // its label. Two different known labels meet in UTF-8: Latin-1 E9 becomes C3 A9 before the
    // UTF-8 bytes follow. Next to UTF-16 the ASCII side is widened, so "b" adds the two bytes 62
    // 00. If one side is unknown, the bytes are joined as they stand and the result is unknown
    // too.
    const Row rows[] = {
        {"same label", "ab", kEncodingASCII, "cd", kEncodingASCII, "abcd", kEncodingASCII},
        {"ASCII joins UTF-8 unconverted", "ab", kEncodingASCII, "\xC3\xA9", kEncodingUTF8, "ab\xC3\xA9", kEncodingUTF8},
        {"ASCII joins Latin-1 unconverted", "ab", kEncodingASCII, "\xE9", kLatin1, "ab\xE9", kLatin1},
        {"Latin-1 converted to UTF-8", "\xE9", kLatin1, "x\xC3\xA9", kEncodingUTF8, "\xC3\xA9x\xC3\xA9", kEncodingUTF8},
        {"Mac Roman converted to UTF-8", "\x8A", kEncodingMacRoman, "!", kEncodingUTF8, "\xC3\xA4!", kEncodingUTF8},
        {"unknown side: bytes as they are", "\xE9", kEncodingUnknown, "\xC3\xA9", kEncodingUTF8, "\xE9\xC3\xA9",
         kEncodingUnknown},
        // Deliberate departure: 1054 has no converter, so neither side is converted, whichever
        // comes first; the steps would label the bytes with the target they were never
        // converted to.
        {"deliberate departure: a side without a converter first is labelled unknown", "\xE9", 1054, "\xE9", kLatin1,
         "\xE9\xE9", kEncodingUnknown},
        {"deliberate departure: a side without a converter second is labelled unknown", "\xE9", kLatin1, "\xE9", 1054,
         "\xE9\xE9", kEncodingUnknown},
        {"UTF-16 meets ASCII in UTF-16", std::string("a\0", 2), kEncodingUTF16, "b", kEncodingASCII,
         std::string("a\0b\0", 4), kEncodingUTF16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string a = Make(row.a, row.ea), b = Make(row.b, row.eb);
        EXPECT_TRUE(StringIs(a + b, row.expected, row.encoding));
        EXPECT_TRUE(StringIs(a, row.a, row.ea));  // arguments untouched
        EXPECT_TRUE(StringIs(b, row.b, row.eb));
    }
}

TEST(Concatenation, AppendingOneByte) {
    struct Row {
        const char* label;
        std::string a;
        unsigned long ea;
        char ch;
        std::string expected;
        unsigned long encoding;
    };
    // A byte below 0x80 counts as ASCII and keeps the label of ASCII-compatible text; a higher one
    // has no known meaning, so the result becomes unknown. On UTF-16 the single byte makes 3
    // bytes, which is no whole number of units, so that label cannot stay. The "c" stands in a
    // literal of its own because a hex escape takes in every hex digit after it, and \xA9c would
    // be read as one escape.
    const Row rows[] = {
        {"high byte is unknown", "abc", kEncodingASCII, '\xE9', "abc\xE9", kEncodingUnknown},
        {"to the empty string", "", 0, 'a', "a", kEncodingASCII},
        {"high byte to the empty string", "", 0, '\x80', "\x80", kEncodingUnknown},
        {"to ASCII", "ab", kEncodingASCII, 'c', "abc", kEncodingASCII},
        {"to UTF-8", "\xC3\xA9", kEncodingUTF8, 'c',
         "\xC3\xA9"
         "c",
         kEncodingUTF8},
        {"to Mac Roman", "\x8A", kEncodingMacRoman, 'c',
         "\x8A"
         "c",
         kEncodingMacRoman},
        {"to UTF-16 there is no common label", std::string("a\0", 2), kEncodingUTF16, 'c', std::string("a\0c", 3),
         kEncodingUnknown},
        {"a zero byte", "ab", kEncodingASCII, '\0', std::string("ab\0", 3), kEncodingASCII},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string a = row.a.empty() ? string() : Make(row.a, row.ea);
        EXPECT_TRUE(StringIs(a + row.ch, row.expected, row.encoding));
    }
}

TEST(Appending, CString) {
    string e;
    e += "abc";
    // Appending a C string to an empty string leaves the label unknown, whereas string("abc") is
    // expected to be ASCII in MidIsZeroBased. On a string that already has text, as below, the
    // existing label stays.
    EXPECT_TRUE(StringIs(e, "abc", kEncodingUnknown));

    string s = Make("ab", kEncodingUTF8);
    // The pointer is kept only for comparison: appending "" or null must leave the storage in
    // place, not replace it with an equal copy.
    stringStorage* before = s.Storage();
    s += "";
    EXPECT_EQ(before, s.Storage());
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(before, s.Storage());

    string other = s;  // a second owner never sees the change
    s += "cd";
    EXPECT_TRUE(StringIs(s, "abcd", kEncodingUTF8));
    EXPECT_TRUE(StringIs(other, "ab", kEncodingUTF8));

    string stillEmpty;
    stillEmpty += "";
    EXPECT_TRUE(StringIs(stillEmpty, "", 0));
}

TEST(Appending, String) {
    string t = Make("xy", kEncodingMacRoman);

    string e;
    e += t;
    EXPECT_TRUE(StringIs(e, "xy", kEncodingMacRoman));
    // This differs from operator+, which hands back the other side's storage when one side is
    // empty.
    EXPECT_NE(t.Storage(), e.Storage());  // a private copy

    string s = Make("ab", kEncodingMacRoman);
    stringStorage* before = s.Storage();
    s += string();
    EXPECT_EQ(before, s.Storage());

    string other = s;
    s += t;
    EXPECT_TRUE(StringIs(s, "abxy", kEncodingMacRoman));
    EXPECT_TRUE(StringIs(other, "ab", kEncodingMacRoman));

    // Appending can re-encode the text already there: the receiver's E9 turns into C3 A9 and its
    // label into UTF-8 before the x is added.
    string latin = Make("\xE9", kLatin1);
    latin += Make("x", kEncodingUTF8);
    EXPECT_TRUE(StringIs(latin, "\xC3\xA9x", kEncodingUTF8));

    string self = Make("ab", kEncodingASCII);
    // Source and target are the same object here, so the old text has to stay readable until both
    // halves are written.
    self += self;
    EXPECT_TRUE(StringIs(self, "abab", kEncodingASCII));
}

// ---- comparison

TEST(Comparison, Table) {
    struct Row {
        const char* label;
        std::string a;
        unsigned long ea;
        std::string b;
        unsigned long eb;
        int withCase;  // sign of CompareWithCase
        int ignoring;  // sign of Compare
    };
    // The two results can point in opposite directions: "abc" against "ABCD" is greater with case,
    // as 0x61 > 0x41, but smaller without, as it is then a prefix. Bytes compare as unsigned: 0x80
    // beats 0x7F, where a signed char would be -128 and lose. With equal lengths, bytes after a
    // shared zero byte do not count. An unknown label prevents conversion, so E9 is compared
    // directly with C3 and is greater.
    const Row rows[] = {
        {"case differs", "file", kEncodingASCII, "FILE", kEncodingASCII, 1, 0},
        {"prefix sorts first", "file", kEncodingASCII, "files", kEncodingASCII, -1, -1},
        {"longer sorts last", "files", kEncodingASCII, "FILE", kEncodingASCII, 1, 1},
        {"longer with upper case", "abc", kEncodingASCII, "ABCD", kEncodingASCII, 1, -1},
        {"equal", "abc", kEncodingASCII, "abc", kEncodingASCII, 0, 0},
        {"after a shared zero byte", std::string("a\0b", 3), kEncodingASCII, std::string("a\0c", 3), kEncodingASCII, 0,
         0},
        {"high byte, equal lengths", "\xE9", kEncodingUnknown, "A", kEncodingUnknown, 1, 1},
        {"high byte, different lengths: unsigned", "\xE9", kEncodingUnknown, "Ab", kEncodingUnknown, 1, 1},
        {"high byte second, different lengths", "a\x80", kEncodingUnknown,
         "a\x7F"
         "z",
         kEncodingUnknown, 1, 1},
        {"empty against text", "", 0, "a", kEncodingASCII, -1, -1},
        {"text against empty", "a", kEncodingASCII, "", 0, 1, 1},
        {"Latin-1 and UTF-8 of the same text", "caf\xE9", kLatin1, "caf\xC3\xA9", kEncodingUTF8, 0, 0},
        {"unknown label is compared as it is", "caf\xE9", kEncodingUnknown, "caf\xC3\xA9", kEncodingUTF8, 1, 1},
        // 1054 has no converter: the bytes as they stand, in either order.
        {"side without a converter", "caf\xE9", kLatin1, "caf\xE9", 1054, 0, 0},
        {"ASCII and UTF-8", "abc", kEncodingASCII, "abc", kEncodingUTF8, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string a = row.a.empty() ? string() : Make(row.a, row.ea);
        string b = row.b.empty() ? string() : Make(row.b, row.eb);
        EXPECT_EQ(row.withCase, Sign(a.CompareWithCase(b)));
        EXPECT_EQ(row.ignoring, Sign(a.Compare(b)));
        // Swapping the sides must flip the sign; this also runs conversion and unequal lengths
        // with the roles reversed.
        EXPECT_EQ(-row.withCase, Sign(b.CompareWithCase(a)));
        EXPECT_EQ(-row.ignoring, Sign(b.Compare(a)));
        EXPECT_TRUE(StringIs(a, row.a, row.ea));  // compared copies, not the arguments
        EXPECT_TRUE(StringIs(b, row.b, row.eb));
    }
}

TEST(Comparison, SharedStorageAndCStrings) {
    // b shares a's storage and e1 and e2 hold no text, so these comparisons must give 0 for
    // identical storage and for none at all.
    string a = Make("\xE9", kLatin1), b = a, e1, e2;
    EXPECT_EQ(0, a.Compare(b));
    EXPECT_EQ(0, e1.CompareWithCase(e2));
    EXPECT_EQ(0, e1.CompareWithCase(""));
    EXPECT_LT(string("abc").CompareWithCase("abd"), 0);
    EXPECT_GT(string("b").CompareWithCase("a"), 0);
}

// ---- trimming

TEST(Trimming, Table) {
    struct Row {
        const char* label;
        std::string input;
        std::string trimmed, left, right;
    };
    // Only spaces and tabs are removed. A line feed or carriage return stops the trimming, so the
    // spaces in "\n x \n" stay, because they lie inside the line feeds.
    const Row rows[] = {
        {"both ends", "\t a b \t", "a b", "a b \t", "\t a b"},
        {"carriage return is kept", "x\r", "x\r", "x\r", "x\r"},
        {"line feed is kept", "\n x \n", "\n x \n", "\n x \n", "\n x \n"},
        {"only white space", " \t \t", "", "", ""},
        {"nothing to trim", "abc", "abc", "abc", "abc"},
        {"one space", " ", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string s = Make(row.input, kEncodingMacRoman);
        EXPECT_TRUE(StringIs(trim(s), row.trimmed, kEncodingMacRoman));
        EXPECT_TRUE(StringIs(ltrim(s), row.left, kEncodingMacRoman));
        EXPECT_TRUE(StringIs(rtrim(s), row.right, kEncodingMacRoman));
        // When there is nothing to remove, trim must return the same storage and not a copy.
        if (row.trimmed == row.input) {
            EXPECT_EQ(s.Storage(), trim(s).Storage());
        }
    }
    EXPECT_TRUE(StringIs(trim(string()), "", 0));
}

// ---- one character

TEST(UnicodeCharacter, Table) {
    struct Row {
        const char* label;
        unsigned long cp, enc;
        std::string expected;
        unsigned long encoding;
    };
    // 0x200000 needs 22 bits, one more than a four-byte UTF-8 sequence holds, so the result is
    // empty with label 0. UTF-16 output is one little-endian unit without surrogate pairs: 0x1F600
    // is reduced to 0xF600 and stored as 00 F6. Those expectations are built with an explicit
    // length, since a plain literal would end at its zero byte.
    const Row rows[] = {
        {"ASCII as UTF-8", 0x41, kEncodingUTF8, "A", kEncodingUTF8},
        {"two-byte UTF-8", 0xE9, kEncodingUTF8, "\xC3\xA9", kEncodingUTF8},
        {"four-byte UTF-8", 0x1F600, kEncodingUTF8, "\xF0\x9F\x98\x80", kEncodingUTF8},
        {"beyond UTF-8", 0x200000, kEncodingUTF8, "", 0},
        {"UTF-16 unit", 0xE9, kEncodingUTF16, std::string("\xE9\0", 2), kEncodingUTF16},
        {"UTF-16 keeps the low 16 bits", 0x1F600, kEncodingUTF16, std::string("\x00\xF6", 2), kEncodingUTF16},
        {"converted to Latin-1", 0xE9, kLatin1, "\xE9", kLatin1},
        {"converted to Mac Roman", 0xE4, kEncodingMacRoman, "\x8A", kEncodingMacRoman},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(StringIs(UnicodeChar(row.cp, row.enc), row.expected, row.encoding));
    }
}

// ---- splitting

std::vector<std::string> Fields(const SimpleVector<string>& v) {
    // Turns the split result into standard strings for comparison and checks two rules on the way:
    // a non-empty field is labelled UTF-8 whatever the input's label was, and an empty field has
    // no storage. Copying by length keeps zero bytes inside a field.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < v.count; ++i) {
        const string& f = v.items[i];
        out.emplace_back(f.CString(), f.Length());
        if (f.Length() != 0) {
            EXPECT_EQ(kEncodingUTF8, f.GetEncoding()) << out.back();
        } else {
            EXPECT_EQ(nullptr, f.Storage());
        }
    }
    return out;
}

TEST(Splitting, Table) {
    using V = std::vector<std::string>;
    struct Row {
        const char* label;
        std::string input;
        unsigned long enc;
        long delimiter;
        V expected;
    };
    // Each delimiter ends a field, and what remains after the last one is added only if it is not
    // empty: "\n\n" gives two empty fields and "a\n" gives just "a". The U+FFFD rows matter
    // because decoding a cut-off sequence also yields U+FFFD. Matching on the decoded value alone
    // would take the tail EF BF for the delimiter, so only the complete EF BF BD may split.
    const Row rows[] = {
        {"two fields", "a\nb", kEncodingASCII, '\n', V{"a", "b"}},
        {"empty field between", "a\n\nb", kEncodingASCII, '\n', V{"a", "", "b"}},
        {"trailing delimiter adds nothing", "a\n", kEncodingASCII, '\n', V{"a"}},
        {"lone delimiter", "\n", kEncodingASCII, '\n', V{""}},
        {"two delimiters", "\n\n", kEncodingASCII, '\n', V{"", ""}},
        {"empty string", "", 0, '\n', V{}},
        {"no delimiter", "abc", kEncodingASCII, '\n', V{"abc"}},
        {"header lines keep CR", "A: 1\r\nB: 2", kEncodingASCII, '\n', V{"A: 1\r", "B: 2"}},
        {"multi-byte delimiter",
         "a\xC3\xA9"
         "b\xC3\xA9"
         "c",
         kEncodingUTF8, 0xE9, V{"a", "b", "c"}},
        {"Latin-1 input is split as UTF-8",
         "a\xE9"
         "b",
         kLatin1, 0xE9, V{"a", "b"}},
        {"Latin-1 field converted", "\xE9;x", kLatin1, ';', V{"\xC3\xA9", "x"}},
        {"cut-off sequence stays in the last field", "x\n\xE2\x82", kEncodingUTF8, '\n', V{"x", "\xE2\x82"}},
        {"cut-off sequence is no delimiter", "a\xEF\xBF", kEncodingUTF8, 0xFFFD, V{"a\xEF\xBF"}},
        {"a whole U+FFFD is one",
         "a\xEF\xBF\xBD"
         "b",
         kEncodingUTF8, 0xFFFD, V{"a", "b"}},
        {"zero byte inside a field", std::string("a\0b,c", 5), kEncodingUnknown, ',', V{std::string("a\0b", 3), "c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string s = row.input.empty() ? string() : Make(row.input, row.enc);
        SimpleVector<string> out;
        out.Append(string("stale"));  // replaced, not kept
        // A growth step set by the caller belongs to the vector, not to its contents, and has to
        // survive the replacement.
        out.growBy = 7;
        SplitString(s, row.delimiter, out);
        EXPECT_EQ(row.expected, Fields(out));
        EXPECT_EQ(7, out.growBy);
        // With no fields, the array that held the stale element must be released, not merely
        // counted as empty.
        if (row.expected.empty()) {
            EXPECT_EQ(nullptr, out.items);
            EXPECT_EQ(0u, out.capacity);
        }
        // Splitting works on UTF-8, so a Latin-1 input has to be converted in a copy, leaving the
        // caller's string alone.
        if (!row.input.empty()) {
            EXPECT_TRUE(StringIs(s, row.input, row.enc));
        }
    }
}

TEST(Splitting, ManyFieldsGrowByTheRule) {
    std::string text;
    // Every number is followed by a comma, the last one too, so the text also confirms that a
    // trailing delimiter adds no 41st field.
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + ",";
    SimpleVector<string> out;
    SplitString(string(text.c_str()), ',', out);
    ASSERT_EQ(40u, out.count);
    EXPECT_EQ(64u, out.capacity);  // 16, 32, 64
    EXPECT_TRUE(StringIs(out.items[39], "39", kEncodingUTF8));
}

// ---- SimpleVector

TEST(SimpleVectorOfStrings, AppendGrowth) {
    struct Row {
        const char* label;
        int32_t growBy;
        std::vector<uint32_t> capacities;  // after appending 1, 2, 3, ... elements
    };
    auto run = [](int32_t growBy, int n) {
        SimpleVector<string> v(growBy);
        std::vector<uint32_t> caps;
        uint32_t last = 0;
        for (int i = 0; i < n; ++i) {
            v.Append(string("x"));
            // Only changes are recorded, so the expected lists hold the distinct capacities in
            // order. For 16, 32, 64, 128 the array grows when elements 1, 17, 33 and 65 are
            // appended.
            if (v.capacity != last) caps.push_back(last = v.capacity);
        }
        EXPECT_EQ(static_cast<uint32_t>(n), v.count);
        return caps;
    };
    // A growBy of 0 doubles the capacity after an initial 16. Any other step below 16, negative
    // ones included, acts as 16, so 100 elements need seven steps, up to 112. A step of 100 holds
    // them all in one allocation.
    const Row rows[] = {
        {"by the capacity", 0, {16, 32, 64, 128}},
        {"small steps become 16", 3, {16, 32, 48, 64, 80, 96, 112}},
        {"negative steps become 16", -5, {16, 32, 48, 64, 80, 96, 112}},
        {"large steps", 100, {100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.capacities, run(row.growBy, 100));
    }
}

TEST(SimpleVectorOfStrings, ElementsAreSharedAndReleased) {
    string a("a"), b("b"), c("c");
    {
        SimpleVector<string> v;  // all four fields zero
        EXPECT_EQ(nullptr, v.items);
        v.Append(a);
        v.Append(b);
        v.Append(c);
        EXPECT_EQ(a.Storage(), v.items[0].Storage());
        // One reference belongs to the local variable and one to the vector's element; the counts
        // below rely on there being no other owner.
        EXPECT_EQ(2, a.Storage()->refCount);

        v.resize(2);  // exact capacity, the third released
        EXPECT_EQ(2u, v.capacity);
        EXPECT_EQ(2u, v.count);
        EXPECT_EQ(1, c.Storage()->refCount);
        // Moving the kept elements into the new array must leave their counts unchanged: an extra
        // reference would leak the text, a missing one would free it too early.
        EXPECT_EQ(2, b.Storage()->refCount);

        v.resize(10);
        EXPECT_EQ(10u, v.capacity);
        EXPECT_EQ(2u, v.count);
        EXPECT_EQ(2, a.Storage()->refCount);
        // Slots beyond count are valid empty strings, not uninitialised memory.
        EXPECT_EQ(nullptr, v.items[5].Storage());

        v.resize(0);
        EXPECT_EQ(0u, v.capacity);
        EXPECT_EQ(0u, v.count);
        EXPECT_EQ(nullptr, v.items);
        EXPECT_EQ(1, a.Storage()->refCount);
        EXPECT_EQ(1, b.Storage()->refCount);

        // After resize(0) has given up the array, the vector must still be usable and allocate
        // again on the next append.
        v.Append(c);
        EXPECT_EQ(2, c.Storage()->refCount);
    }
    EXPECT_EQ(1, c.Storage()->refCount);  // the destructor released it
}

// ---- searching

// Which path InternalInStrB took shows in the shared skip table.
bool RanBoyerMoore(int start, const string& hay, const string& needle, int* result) {
    // Fills the table with a marker, so that a changed entry 0 afterwards means the search built
    // its skip table. The plain scan leaves the table alone. This depends on the Boyer-Moore path
    // writing entry 0 whatever the needle is.
    for (int& e : gSkipTable) e = -777;
    *result = InternalInStrB(start, hay, needle);
    return gSkipTable[0] != -777;
}

// Gives the expected answer by std::string::find under the same start rules. It suits non-empty
// needles only: for an empty one InternalInStrB returns start unchanged, such as -5, while this
// would return 0.
int Reference(int start, const std::string& hay, const std::string& needle) {
    if (start < 0) start = 0;
    // The cast is sound only after the clamp above, as a negative start would turn into a huge
    // unsigned value.
    if (static_cast<size_t>(start) >= hay.size()) return -1;
    size_t p = hay.find(needle, start);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

TEST(Searching, Table) {
    // The needle sits at 150 to 159 among 200 bytes. From start 0 there are 190 spare bytes,
    // enough for Boyer-Moore; from start 151 only 200 - 151 - 10 = 39 remain, so that row takes
    // the plain scan.
    std::string longText(200, '.');
    longText.replace(150, 10, "0123456789");
    struct Row {
        const char* label;
        int start;
        std::string hay, needle;
        int expected;
    };
    // The checks have an order: an empty hay gives -1 even for an empty needle, and only then does
    // an empty needle return start as given, without clamping or a range check.
    const Row rows[] = {
        {"empty needle gives start", 0, "abc", "", 0},
        {"empty needle keeps a negative start", -5, "abc", "", -5},
        {"empty needle is not clamped", 99, "abc", "", 99},
        {"empty hay", 0, "", "a", -1},
        {"empty hay and needle", 3, "", "", -1},
        {"start at the end", 3, "abc", "c", -1},
        {"negative start counts as 0", -2, "abcabc", "c", 2},
        {"later start", 3, "abcabc", "c", 5},
        {"needle longer than hay", 0, "ab", "abc", -1},
        {"needle longer than the rest", 2, "abcd", "cde", -1},
        {"needle at the very end", 0, "abcd", "cd", 2},
        {"zero bytes match exactly", 0, std::string("a\0b", 3), std::string("\0b", 2), 1},
        {"case matters", 0, "ABC", "b", -1},
        {"overlapping prefix", 0, "aaab", "aab", 1},
        {"long text", 0, longText, "0123456789", 150},
        {"long text, absent", 0, longText, "0123456788", -1},
        {"long text, start past the match", 151, longText, "0123456789", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        string hay = row.hay.empty() ? string() : Make(row.hay, kEncodingUTF16);  // labels are ignored
        string needle = row.needle.empty() ? string() : Make(row.needle, kEncodingUnknown);
        EXPECT_EQ(row.expected, InternalInStrB(row.start, hay, needle));
    }
}

TEST(Searching, BoyerMooreOnlyForLongNeedlesWithRoomToSkip) {
    struct Row {
        const char* label;
        int hayLength, needleLength, start;
        bool boyerMoore;
    };
    // Boyer-Moore needs a needle of at least 5 bytes and more than 80 spare bytes, counted as hay
    // length - start - needle length. Start 109 leaves 200 - 109 - 10 = 81 and qualifies; start
    // 110 leaves 80 and does not.
    const Row rows[] = {
        {"200-byte text, 10-byte needle", 200, 10, 0, true},
        {"needle of 5, spare 81", 86, 5, 0, true},
        {"needle of 5, spare 80", 85, 5, 0, false},
        {"needle of 4", 500, 4, 0, false},
        {"spare counted from start", 200, 10, 110, false},
        {"spare counted from start, just enough", 200, 10, 109, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string hay(row.hayLength, 'a');
        // Text and needle are runs of a, each with a single b at its end, so the only match is at
        // hayLength - needleLength, and both paths must return it: 190 for the 200-byte rows.
        std::string needle(row.needleLength, 'a');
        needle.back() = 'b';
        hay.replace(hay.size() - needle.size(), needle.size(), needle);  // found at the end
        int result = 0;
        EXPECT_EQ(row.boyerMoore,
                  RanBoyerMoore(row.start, Make(hay, kEncodingASCII), Make(needle, kEncodingASCII), &result));
        EXPECT_EQ(row.hayLength - row.needleLength, result);
    }
}

TEST(Searching, BoyerMooreAgreesWithThePlainScanOnRandomInputs) {
    std::mt19937 rng(77001);
    int boyerMooreRuns = 0;
    for (int round = 0; round < 4000; ++round) {
        // With only two to four different letters, partial matches are frequent, which puts the
        // skip distances to the test.
        int alphabet = 2 + static_cast<int>(rng() % 3);
        auto randomText = [&](size_t n) {
            std::string s(n, 'a');
            for (char& c : s) c = static_cast<char>('a' + rng() % alphabet);
            return s;
        };
        std::string hay = randomText(90 + rng() % 400);
        std::string needle;
        switch (round % 4) {
        case 0:  // present, taken from the text
            // The slice always fits: the position is at most size - 21 and the length at most 19.
            needle = hay.substr(rng() % (hay.size() - 20), 5 + rng() % 15);
            break;
        case 1:  // absent: a byte the text never has
            needle = randomText(5 + rng() % 10) + "z";
            break;
        case 2:  // at the end
            needle = hay.substr(hay.size() - (5 + rng() % 15));
            break;
        default:  // overlapping prefixes: a run of one byte, then another
            needle = std::string(4 + rng() % 8, 'a') + "b";
            hay = std::string(hay.size(), 'a');
            // Half of these rounds put one b near the end, with at least 78 a's before it, so the
            // needle matches ending at that b. With a 100-byte text, a 10-byte needle and the b at
            // 90, the match starts at 81. The other rounds have no b and no match.
            if (rng() % 2) hay.replace(hay.size() - needle.size() + rng() % 3, 1, "b");
            break;
        }
        // Ranges from -3 to 6, so some rounds also cover the clamping of a negative start.
        int start = static_cast<int>(rng() % 10) - 3;
        SCOPED_TRACE("start " + std::to_string(start) + " needle '" + needle + "' hay '" + hay + "'");
        int result = 0;
        boyerMooreRuns += RanBoyerMoore(start, Make(hay, kEncodingASCII), Make(needle, kEncodingASCII), &result);
        ASSERT_EQ(Reference(start, hay, needle), result);
    }
    // The total stays below 4000 because the shortest texts can leave 80 or fewer spare bytes, as
    // 90 - 0 - 12 = 78 does, and then the plain scan runs.
    EXPECT_GT(boyerMooreRuns, 3000);  // the inputs do exercise the Boyer-Moore path
}

TEST(Searching, PlainScanWhereEveryNeedleByteIsCommon) {
    // Short needles of lower-case letters in long texts of them: candidates come every few
    // bytes, which the scan hands on to the C library's search part way; the answer must
    // be the first occurrence at or after start wherever it lies, before or after that.
    std::mt19937 rng(4242);
    for (int round = 0; round < 600; ++round) {
        int alphabet = 2 + static_cast<int>(rng() % 8);
        std::string hay(200 + rng() % 6000, 'a');
        for (char& c : hay) c = static_cast<char>('a' + rng() % alphabet);
        // At most 4 bytes, one below the Boyer-Moore minimum, so the plain scan must run however
        // long the text is.
        std::string needle(1 + rng() % 4, 'a');
        for (char& c : needle) c = static_cast<char>('a' + rng() % alphabet);
        if (round % 3 == 0) {  // absent: spoil every occurrence
            // The upper-case Z occurs in no needle, so each pass destroys one occurrence and
            // creates none, and the loop ends. Searching from the beginning again also catches
            // overlapping ones.
            for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle)) hay[at] = 'Z';
        } else if (round % 3 == 1) {  // only at the very end
            for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle)) hay[at] = 'Z';
            // Writing the needle can complete an earlier occurrence with the bytes before it: "ab"
            // followed by "aba" contains "aba" two bytes sooner. The result is therefore compared
            // with Reference and not with a fixed position.
            hay.replace(hay.size() - needle.size(), needle.size(), needle);
        }
        // Ranges from -5 to 294, while the text may have only 200 bytes, so a start beyond the
        // end, which must give -1, can come up as well.
        int start = static_cast<int>(rng() % 300) - 5;
        SCOPED_TRACE("start " + std::to_string(start) + " needle '" + needle + "'");
        int result = 0;
        EXPECT_FALSE(RanBoyerMoore(start, Make(hay, kEncodingASCII), Make(needle, kEncodingASCII), &result));
        ASSERT_EQ(Reference(start, hay, needle), result);
    }
}

}  // namespace
