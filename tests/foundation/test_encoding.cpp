/*
 * Checks how text passes from one encoding to another and what becomes of its label, bytes and
 * storage on the way. Text enters through Labelled as bytes plus an encoding id, goes through a
 * conversion, and is judged by Bytes, GetEncoding and often the Storage pointer. Equal Storage
 * pointers mean that a source was handed back or a cached result reused, so identity is tested as
 * well as content. ConvertEncoding keeps a cache that outlives a call, and the tests of it rely on
 * handles held in their own scope. Unqualified string is the foundation's handle type, while
 * std::string holds raw expected bytes.
 */
#include "foundation/encoding.h"
#include "tests/support/labelled.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

using testsupport::Labelled;
// Gives a std::string so that comparisons cover the full length; UTF-16 and UTF-32 text has zero
// bytes inside that would end a C string comparison early.
std::string Bytes(string const& s) { return testsupport::BytesOf(s); }

// The same id as the 0x201 written out in the CommonEncoding rows.
unsigned long const kLatin1 = 513;
// An id for which GetIconvEncodingName gives null, as the table below checks. Conversions that
// need iconv must fail with it, while a mere relabelling still works.
unsigned long const kNoName = 1054;

}  // namespace

TEST(EncodingNames, Table) {
    struct Row {
        unsigned long id;
        char const* name;  // null: none
    };
    // Ids without a name sit right beside ids with one, such as 512 and 513 or 521 and 522, so a
    // lookup that rounded to a neighbour would show. 3073 and 3074 share the name CP037, so a name
    // does not lead back to one id.
    Row const rows[] = {
        {0, "MAC"},           {7, "MACCYRILLIC"},      {29, "MACUK"},       {256, "UTF16LE"},
        {512, nullptr},       {513, "ISO_8859-1"},     {517, "ISO_8859-5"}, {521, "ISO_8859-9"},
        {522, nullptr},       {527, "ISO_8859-15:1998"}, {1024, "CP437"},   {1053, "CP874"},
        {1054, nullptr},      {1280, "CP1252"},        {1296, "CP1361"},    {1536, "US-ASCII"},
        {1585, "CP936"},      {2080, "ISO-2022-JP"},   {2336, "EUCJP"},     {2561, "CP932"},
        {3073, "CP037"},      {3074, "CP037"},         {3075, nullptr},     {kEncodingUTF8, "UTF8"},
        {kEncodingUTF32, "UTF32"}, {kEncodingUnknown, "UTF8"},  // the system encoding
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.id);
        char const* name = GetIconvEncodingName(r.id);
        if (r.name) {
            // An ASSERT leaves the whole test, so the rows after a missing name are not looked at.
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, r.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(EncodingAttributes, UTF8AndOthers) {
    // The attributes come back through reference parameters. Starting at -1, a value none of the
    // expectations has, shows that the first call writes all three.
    int base = -1, variant = -1, format = -1;
    GetEncodingAttributes(kEncodingUTF8, base, variant, format);
    EXPECT_EQ(base, 0x100);
    EXPECT_EQ(variant, 0);
    EXPECT_EQ(format, 2);
    // base and format still hold 0x100 and 2 from the first call, so both must be overwritten to
    // become 513 and 0.
    GetEncodingAttributes(kLatin1, base, variant, format);
    EXPECT_EQ(base, 513);
    EXPECT_EQ(variant, 0);
    EXPECT_EQ(format, 0);
}

TEST(SystemEncoding, IsUTF8) {
    EXPECT_EQ(GetSystemEncoding(), kEncodingUTF8);
    EXPECT_EQ(GetEncodingFromFont(string("Courier")), kEncodingUTF8);
    // 0xE9 becomes two bytes in UTF-8: 0xC0 | (0xE9 >> 6) is 0xC3 and 0x80 | (0xE9 & 0x3F) is
    // 0xA9.
    string s = ConvertToSystemEncoding(Labelled("\xE9", kLatin1));
    EXPECT_EQ(Bytes(s), "\xC3\xA9");
    EXPECT_EQ(s.GetEncoding(), kEncodingUTF8);
}

TEST(CommonEncodingRules, Table) {
    struct Row {
        unsigned long a, b;
        bool allowWide;
        unsigned long common;
    };
    // With allowWide false, two different encodings meet only if one is ASCII and the other holds
    // ASCII bytes unchanged; the result is then the other one. With allowWide true, UTF-16 wins
    // over ASCII, Latin-1 and UTF-32 but yields to UTF-8, and the remaining mixed pairs, such as
    // Latin-1 with Mac Roman, meet in UTF-8. Several pairs appear in both orders because the
    // answer must not depend on which side comes first.
    Row const rows[] = {
        {kLatin1, kLatin1, false, kLatin1},
        {kEncodingASCII, kEncodingUTF8, false, kEncodingUTF8},
        {kEncodingUTF8, kEncodingASCII, false, kEncodingUTF8},
        {kEncodingASCII, 0x201, false, 0x201},
        {0x201, kEncodingASCII, false, 0x201},
        {kEncodingASCII, kEncodingUTF16, false, kEncodingUnknown},
        {kEncodingASCII, kEncodingUTF16, true, kEncodingUTF16},
        {kEncodingUTF8, kEncodingUTF16, true, kEncodingUTF8},
        {kEncodingUTF16, kEncodingUTF8, true, kEncodingUTF8},
        {kEncodingUTF8, kEncodingUTF16, false, kEncodingUnknown},
        {kLatin1, kEncodingMacRoman, false, kEncodingUnknown},
        {kLatin1, kEncodingMacRoman, true, kEncodingUTF8},
        {kLatin1, kEncodingUTF16, true, kEncodingUTF16},
        {kEncodingASCII, 0x1FF, false, kEncodingUnknown},
        {kEncodingASCII, 0x1FF, true, kEncodingUTF8},
        {kEncodingASCII, kEncodingUnknown, false, kEncodingUnknown},
        // UTF-32 is wide: ASCII bytes are not UTF-32 text.
        {kEncodingASCII, kEncodingUTF32, false, kEncodingUnknown},
        {kEncodingUTF32, kEncodingASCII, true, kEncodingUTF8},
        {kEncodingUTF32, kEncodingUTF16, true, kEncodingUTF16},
        // ISO-2022-JP holds ASCII text as it is (EBCDIC: see the departure below).
        {kEncodingASCII, 2080, false, 2080},
    };
    for (Row const& r : rows) {
        // std::hex stays in force for the rest of the message, so 513 is shown as 201, the form
        // used for ids such as 0x1FF in the rows.
        SCOPED_TRACE(::testing::Message() << std::hex << r.a << " " << r.b << " " << r.allowWide);
        EXPECT_EQ(CommonEncoding(r.a, r.b, r.allowWide), r.common);
    }
}

// Deliberate departure: the steps take ASCII text for text of any byte encoding, but in EBCDIC
// (3073, 3074) "A" is 0xC1 and 0x41 no letter, so ASCII meets it in no common encoding and is
// converted to it, never relabelled. (Its replacement byte and ISO-2022-JP's shift bytes are
// rows of the conversion table and of ContainsOnlyASCII.)
TEST(CommonEncodingRules, DeliberateDepartureEBCDICIsNoASCIISuperset) {
    struct Row {
        const char* label;
        unsigned long a, b;
    } const rows[] = {
        {"deliberate departure: ASCII and EBCDIC US", kEncodingASCII, 3073},
        {"deliberate departure: EBCDIC Latin-1 and ASCII", 3074, kEncodingASCII},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(CommonEncoding(r.a, r.b, false), kEncodingUnknown);
    }
    // The other half of the rule: since relabelling is ruled out, the byte itself has to change,
    // from 0x41 to 0xC1.
    string s = ConvertEncoding(Labelled("A", kEncodingASCII), 3073);
    EXPECT_EQ(Bytes(s), "\xC1");
    EXPECT_EQ(s.GetEncoding(), 3073u);
}

TEST(ConvertEncodingTest, ASCIIIsRelabelledWithoutIconv) {
    // iconv would turn the byte 0x80 into "?": the bytes coming through untouched show
    // that the ASCII label alone made it a relabelling.
    string s = Labelled("a\x80z", kEncodingASCII);
    string r = ConvertEncoding(s, kEncodingUTF8);
    EXPECT_EQ(Bytes(r), "a\x80z");
    EXPECT_EQ(r.GetEncoding(), kEncodingUTF8);
    // The label is a field of the storage, so a relabelled result needs storage of its own.
    // Writing the new label into shared storage would change the source as well.
    EXPECT_NE(r.Storage(), s.Storage());
    EXPECT_EQ(s.GetEncoding(), kEncodingASCII);  // the source keeps its label

    // ASCII-only text is relabelled even into an encoding that has no iconv name.
    string plain = Labelled("plain", kEncodingMacRoman);
    // The source is labelled Mac Roman here, not ASCII, so it is the bytes, all below 0x80, that
    // allow the relabelling. With high bytes the same target gives the source back, as
    // FailuresGiveTheSourceUnchanged shows.
    string p = ConvertEncoding(plain, kNoName);
    EXPECT_EQ(Bytes(p), "plain");
    EXPECT_EQ(p.GetEncoding(), kNoName);
}

TEST(ConvertEncodingTest, NothingToDoReturnsTheSourceShared) {
    string unknown = Labelled("\xE9t\xE9", kEncodingUnknown);
    string same = Labelled("abc", kEncodingUTF8);
    struct Row {
        char const* label;
        string s;
        unsigned long to;
    };
    // The first row has high bytes, so it is the unknown label, not the content, that stops the
    // conversion. In the second the source is plain ASCII, which could be relabelled, yet an
    // unknown target leaves it alone.
    Row const rows[] = {
        {"unknown label", unknown, kEncodingUTF8},
        {"unknown target", same, kEncodingUnknown},
        {"same label", same, kEncodingUTF8},
        {"empty", string(), kEncodingUTF8},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        string out = ConvertEncoding(r.s, r.to);
        // Comparing pointers proves that no copy was made, which equal bytes would not. For the
        // empty row both pointers are null.
        EXPECT_EQ(out.Storage(), r.s.Storage());
    }
}

TEST(ConvertEncodingTest, Conversions) {
    // The byte columns are std::string because a char pointer would cut a row such as H 0 i 0 at
    // its first zero byte; those rows give their length explicitly.
    struct Row {
        char const* label;
        std::string bytes;
        unsigned long from, to;
        std::string expected;
    };
    Row const rows[] = {
        {"Mac Roman a-umlaut", "\x8A", kEncodingMacRoman, kEncodingUTF8, "\xC3\xA4"},
        {"Latin-1 to UTF-8", "caf\xE9", kLatin1, kEncodingUTF8, "caf\xC3\xA9"},
        {"UTF-8 to Latin-1", "caf\xC3\xA9", kEncodingUTF8, kLatin1, "caf\xE9"},
        {"truncated UTF-8 tail", "ab\xE2\x82", kEncodingUTF8, kLatin1, "ab??"},
        {"invalid byte inside", "a\xFF" "b", kEncodingUTF8, kLatin1, "a?b"},
        {"unmappable character", "\xE2\x82\xAC", kEncodingUTF8, kLatin1, "???"},
        {"ASCII to UTF-16", "Hi", kEncodingASCII, kEncodingUTF16, std::string("H\0i\0", 4)},
        {"UTF-16 to UTF-8", std::string("\xAC\x20", 2), kEncodingUTF16, kEncodingUTF8, "\xE2\x82\xAC"},
        // A wide target gets "?" as a whole unit, so later units stay aligned.
        {"truncated tail to UTF-16", "a\xC3", kEncodingUTF8, kEncodingUTF16, std::string("a\0?\0", 4)},
        {"odd UTF-16 tail", std::string("A\0B", 3), kEncodingUTF16, kEncodingUTF8, "A?"},
        {"lone surrogate", std::string("\x00\xD8" "B\0", 4), kEncodingUTF16, kEncodingUTF8, "?B"},
        // A stateful target ends back in its initial shift state.
        {"to ISO-2022-JP", "\xE6\x97\xA5", kEncodingUTF8, 2080, "\x1B$BF|\x1B(B"},
        // 7-bit, yet not ASCII text: converted rather than relabelled.
        {"deliberate departure: from ISO-2022-JP with shifts", "a\x1B$BF|\x1B(B", 2080, kEncodingUTF8,
         "a\xE6\x97\xA5"},
        {"deliberate departure: ASCII to EBCDIC", "A 1", kEncodingASCII, 3073, "\xC1\x40\xF1"},
        {"EBCDIC to UTF-8", "\x40\x4B", 3073, kEncodingUTF8, " ."},
        // The replacement is the target's own "?", in its initial shift state and
        // behind the byte-order mark.
        {"deliberate departure: invalid byte to EBCDIC", "a\xFF", kEncodingUTF8, 3073, "\x81\x6F"},
        {"deliberate departure: invalid byte after a kanji to ISO-2022-JP", "\xE6\x97\xA5\xFF\xE6\x97\xA5", kEncodingUTF8, 2080,
         "\x1B$BF|\x1B(B?\x1B$BF|\x1B(B"},
        {"invalid first byte to UTF-32", "\xFF" "A", kEncodingUTF8, kEncodingUTF32,
         std::string("\xFF\xFE\0\0?\0\0\0A\0\0\0", 12)},
        {"UTF-32 starts with its mark", "A", kEncodingUTF8, kEncodingUTF32, std::string("\xFF\xFE\0\0A\0\0\0", 8)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        string s = Labelled(r.bytes, r.from);
        string out = ConvertEncoding(s, r.to);
        EXPECT_EQ(Bytes(out), r.expected);
        // The label must be the target's even where some characters were replaced: a replacement
        // does not count as a failed conversion.
        EXPECT_EQ(out.GetEncoding(), r.to);
        // Stops here on null storage, since the next check reads through the character pointer.
        ASSERT_NE(out.Storage(), nullptr);
        // The byte behind the text must be zero even when the text has zero bytes of its own, so
        // it is looked up by Length, not searched for.
        EXPECT_EQ(out.CString()[out.Length()], 0);
        // The Pascal byte tells the converted length, not the room reserved.
        EXPECT_EQ(out.PString()[0], out.Length() > 255 ? 255 : out.Length());
    }
}

// A single "?" byte in UTF-32 output would shift the units after it by one byte and spoil the rest
// of the text.
TEST(ConvertEncodingTest, WideReplacementsAreWholeUnits) {
    // Invalid UTF-16 input (a lone high surrogate) into UTF-32: the whole bad unit is
    // skipped and "?" written as one 4-byte unit, so what follows stays intact.
    string s = Labelled(std::string("A\0\x00\xD8" "B\0", 6), kEncodingUTF16);
    string out = ConvertEncoding(s, kEncodingUTF32);
    ASSERT_EQ(out.GetEncoding(), kEncodingUTF32);
    std::string const bytes = Bytes(out);
    // A multiple of four bytes is the first sign that the units are whole; 13 bytes would mean a
    // one-byte replacement slipped in.
    ASSERT_EQ(bytes.size() % 4, 0u);
    // Only the end is compared, so the byte-order mark in front may be there or not. The three
    // units here are A, the replacement and B, 12 bytes in all.
    std::string const tail = std::string("A\0\0\0", 4) + std::string("?\0\0\0", 4) + std::string("B\0\0\0", 4);
    // Without this the subtraction in the next step could wrap below zero, and substr throws for a
    // start beyond the end.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// The source is pure ASCII, the case that other byte encodings answer with a relabelling. UTF-32
// needs four bytes for the same letter, so the shortcut must not apply.
TEST(ConvertEncodingTest, UTF32TargetIsConvertedNotRelabelled) {
    string s = Labelled("A", kEncodingASCII);
    string out = ConvertEncoding(s, kEncodingUTF32);
    EXPECT_EQ(out.GetEncoding(), kEncodingUTF32);
    ASSERT_GE(out.Length(), 4u);
    EXPECT_EQ(out.Length() % 4, 0u);
    // And UTF-32 text is not relabelled as UTF-8 although its bytes are all below 0x80.
    string back = ConvertEncoding(out, kEncodingUTF8);
    // Exactly one byte comes back, so the zero bytes of the unit are gone and a byte-order mark is
    // not passed on as a character.
    EXPECT_EQ(Bytes(back), "A");
    EXPECT_EQ(back.GetEncoding(), kEncodingUTF8);
}

// ESC ( B only selects ASCII and stands for no character. The result has length zero, and an empty
// string is null storage without a label, so there is no GetEncoding check.
TEST(ConvertEncodingTest, ShiftSequencesOnlyGiveTheEmptyString) {
    string s = Labelled("\x1B(B", 2080);
    string out = ConvertEncoding(s, kEncodingUTF8);
    EXPECT_EQ(out.Storage(), nullptr);
}

TEST(ConvertEncodingTest, LongTextKeepsEveryByte) {
    std::string latin;
    std::string utf8;
    // Runs through 0xA0 to 0xFF again and again, 96 values, each of which takes two bytes in
    // UTF-8. The 1000 bytes grow to 2000, so room for the source length alone would not do.
    for (int i = 0; i < 1000; i++) {
        latin += static_cast<char>(0xA0 + i % 96);
        // Plain char may be signed, and a right shift of a negative value would give the wrong
        // lead byte. For c = 0xE9 the two bytes are 0xC3 and 0xA9.
        unsigned char const c = static_cast<unsigned char>(0xA0 + i % 96);
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    string out = ConvertEncoding(Labelled(latin, kLatin1), kEncodingUTF8);
    EXPECT_EQ(Bytes(out), utf8);
    // The Pascal length is one byte, so for 2000 bytes it stays at 255.
    EXPECT_EQ(out.PString()[0], 255);
}

TEST(ConvertEncodingTest, FailuresGiveTheSourceUnchanged) {
    struct Row {
        char const* label;
        unsigned long from, to;
    };
    Row const rows[] = {
        {"source id without a name", kNoName, kEncodingUTF8},
        {"target id without a name", kEncodingUTF8, kNoName},
        {"16-bit id without a name", kEncodingUTF8, 0x1FF},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        // The two high bytes matter: ASCII-only text would be relabelled without asking for a
        // name, and these rows would not reach the failure.
        string s = Labelled("caf\xC3\xA9", r.from);
        string out = ConvertEncoding(s, r.to);
        // A failure is reported by nothing but the old label on the same storage, so a caller that
        // needs the target encoding has to check GetEncoding.
        EXPECT_EQ(out.Storage(), s.Storage());
        EXPECT_EQ(out.GetEncoding(), r.from);
        EXPECT_EQ(Bytes(out), "caf\xC3\xA9");
    }
}

TEST(ConvertEncodingTest, CacheReturnsTheSameResultStorage) {
    string s = Labelled("\x8A", kEncodingMacRoman);
    string first = ConvertEncoding(s, kEncodingUTF8);
    string second = ConvertEncoding(s, kEncodingUTF8);
    EXPECT_EQ(second.Storage(), first.Storage());
    // A copy of the handle is the same storage, so it hits the cache too.
    string copy = s;
    EXPECT_EQ(ConvertEncoding(copy, kEncodingUTF8).Storage(), first.Storage());
    // Another target, or another source with the same bytes, is converted afresh.
    string latin = ConvertEncoding(s, kLatin1);
    EXPECT_EQ(Bytes(latin), "\xE4");
    // Same bytes and label as s, but separate storage. The cache goes by the storage, not by the
    // content, so this is a miss.
    string other = Labelled("\x8A", kEncodingMacRoman);
    string third = ConvertEncoding(other, kEncodingUTF8);
    // first is still held at this point, so its address cannot have been given to a new result and
    // the pointers can be compared.
    EXPECT_NE(third.Storage(), first.Storage());
    EXPECT_EQ(Bytes(third), "\xC3\xA4");
}

TEST(ConvertEncodingTest, CacheHoldsItsSourceAlive) {
    // A raw pointer adds no reference. Reading refCount through it after the block is valid only
    // because the cache keeps the storage alive.
    stringStorage* sourceStorage;
    string result;
    {
        string s = Labelled("\x8A", kEncodingMacRoman);
        sourceStorage = s.Storage();
        result = ConvertEncoding(s, kEncodingUTF8);
    }
    // The cache still owns the source, so no new string can be given its address.
    EXPECT_EQ(sourceStorage->refCount, 1);
    // If the old source had been freed, this string could land at the same address and be taken
    // for it. The result would then be C3 A4, left over from 0x8A, where 0x8B has to give C3 A3.
    string fresh = Labelled("\x8B", kEncodingMacRoman);
    EXPECT_NE(fresh.Storage(), sourceStorage);
    EXPECT_EQ(Bytes(ConvertEncoding(fresh, kEncodingUTF8)), "\xC3\xA3");
}

// ConvertTextUnix works on bare storage, and the caller owns one reference to whatever it returns,
// the source included.
TEST(ConvertTextUnixTest, ReferencesOnEveryPath) {
    string s = Labelled("caf\xE9", kLatin1);
    stringStorage* src = s.Storage();
    stringStorage* failed = ConvertTextUnix(src, kLatin1, kNoName);
    EXPECT_EQ(failed, src);
    // One reference belongs to s and one to the returned pointer, so a caller can release the
    // result without first asking whether it is the source.
    EXPECT_EQ(src->refCount, 2);
    stringStorage::RemoveReference(failed);
    stringStorage* converted = ConvertTextUnix(src, kLatin1, kEncodingUTF8);
    ASSERT_NE(converted, src);
    // The result has the caller's reference alone and the source has only that of s, so neither is
    // kept by a cache at this level.
    EXPECT_EQ(converted->refCount, 1);
    EXPECT_EQ(src->refCount, 1);
    EXPECT_EQ(std::string(stringStorage::CString(converted), converted->length), "caf\xC3\xA9");
    EXPECT_EQ(converted->encoding, kEncodingUTF8);
    // No handle owns this storage, so the reference is given back by hand.
    stringStorage::RemoveReference(converted);
}

TEST(ConvertToSameEncodingTest, Steps) {
    // Each row states both sides before and after the call, because the call may replace either
    // handle and can do so even when it fails.
    struct Row {
        char const* label;
        std::string a;
        unsigned long ea;
        std::string b;
        unsigned long eb;
        unsigned long result;
        std::string aAfter;
        unsigned long eaAfter;
        std::string bAfter;
        unsigned long ebAfter;
    };
    // A side that already fits keeps its label: "ab" stays ASCII although the common encoding is
    // Latin-1. The sides are converted one after the other and not rolled back: when the second
    // has no usable name, the first is already UTF-8 and the result is still unknown. Text that
    // shrinks to nothing, such as a lone ESC ( B, counts as a failure and leaves both sides as
    // they were.
    Row const rows[] = {
        {"Latin-1 and UTF-8", "\xE9", kLatin1, "\xC3\xA8", kEncodingUTF8, kEncodingUTF8, "\xC3\xA9", kEncodingUTF8,
         "\xC3\xA8", kEncodingUTF8},
        {"ASCII fits the other side", "ab", kEncodingASCII, "\xE9", kLatin1, kLatin1, "ab", kEncodingASCII, "\xE9",
         kLatin1},
        {"unknown label", "\xE9", kEncodingUnknown, "x", kLatin1, kEncodingUnknown, "\xE9", kEncodingUnknown, "x",
         kLatin1},
        {"UTF-16 wins over a byte encoding", "\xE9", kLatin1, std::string("A\0", 2), kEncodingUTF16, kEncodingUTF16,
         std::string("\xE9\0", 2), kEncodingUTF16, std::string("A\0", 2), kEncodingUTF16},
        {"UTF-8 wins over UTF-16", "\xC3\xA9", kEncodingUTF8, std::string("A\0", 2), kEncodingUTF16, kEncodingUTF8,
         "\xC3\xA9", kEncodingUTF8, "A", kEncodingUTF8},
        {"two byte encodings meet in UTF-8", "\x8A", kEncodingMacRoman, "\xE4", kLatin1, kEncodingUTF8, "\xC3\xA4",
         kEncodingUTF8, "\xC3\xA4", kEncodingUTF8},
        {"equal labels", "\xE9", kLatin1, "\xE8", kLatin1, kLatin1, "\xE9", kLatin1, "\xE8", kLatin1},
        {"conversion that cannot be done", "\xE9", kNoName, "\xE8", kLatin1, kEncodingUnknown, "\xE9", kNoName,
         "\xE8", kLatin1},
        {"second side cannot be converted", "\xE8", kLatin1, "\xE9", kNoName, kEncodingUnknown, "\xC3\xA8",
         kEncodingUTF8, "\xE9", kNoName},
        {"conversion that comes back empty", "\x1B(B", 2080, "\xE9", kLatin1, kEncodingUnknown, "\x1B(B", 2080,
         "\xE9", kLatin1},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        string a = Labelled(r.a, r.ea);
        string b = Labelled(r.b, r.eb);
        EXPECT_EQ(ConvertToSameEncoding(&a, &b), r.result);
        EXPECT_EQ(Bytes(a), r.aAfter);
        EXPECT_EQ(a.GetEncoding(), r.eaAfter);
        EXPECT_EQ(Bytes(b), r.bAfter);
        EXPECT_EQ(b.GetEncoding(), r.ebAfter);
    }
}

TEST(ConvertToSameEncodingTest, EmptySides) {
    string e1, e2;
    string latin = Labelled("\xE9", kLatin1);
    // Two empty sides agree on ASCII; with one empty side the other's label is the answer and
    // nothing is converted, whichever side comes first.
    EXPECT_EQ(ConvertToSameEncoding(&e1, &e2), kEncodingASCII);
    EXPECT_EQ(ConvertToSameEncoding(&e1, &latin), kLatin1);
    EXPECT_EQ(ConvertToSameEncoding(&latin, &e1), kLatin1);
    EXPECT_EQ(latin.GetEncoding(), kLatin1);
    EXPECT_EQ(e1.Storage(), nullptr);
}

TEST(StringConversionMembers, GetUTF8String) {
    string utf8 = Labelled("x", kEncodingUTF8);
    EXPECT_EQ(utf8.GetUTF8String().Storage(), utf8.Storage());
    EXPECT_EQ(string().GetUTF8String().Storage(), nullptr);
    // Without a label there is nothing to convert from, so the bytes come back as they are.
    // GetUTF16String differs: it reads such bytes as system-encoded.
    string unknown = Labelled("\xE9", kEncodingUnknown);
    EXPECT_EQ(unknown.GetUTF8String().Storage(), unknown.Storage());
    string latin = Labelled("\xE9", kLatin1);
    string out = latin.GetUTF8String();
    EXPECT_EQ(Bytes(out), "\xC3\xA9");
    EXPECT_EQ(out.GetEncoding(), kEncodingUTF8);
}

TEST(StringConversionMembers, GetUTF16String) {
    string utf16 = Labelled(std::string("A\0", 2), kEncodingUTF16);
    EXPECT_EQ(utf16.GetUTF16String().Storage(), utf16.Storage());
    // Unlabelled bytes are read as system-encoded (UTF-8); the source keeps its label.
    string unknown = Labelled("\xC3\xA9", kEncodingUnknown);
    string out = unknown.GetUTF16String();
    EXPECT_EQ(Bytes(out), std::string("\xE9\0", 2));
    EXPECT_EQ(out.GetEncoding(), kEncodingUTF16);
    EXPECT_EQ(unknown.GetEncoding(), kEncodingUnknown);
    EXPECT_EQ(Bytes(unknown), "\xC3\xA9");
    string latin = Labelled("\xE9", kLatin1);
    EXPECT_EQ(Bytes(latin.GetUTF16String()), std::string("\xE9\0", 2));
    // The conversion fails for lack of a name, and the caller gets the source, still one byte
    // long, not UTF-16.
    string noName = Labelled("\xE9", kNoName);
    EXPECT_EQ(noName.GetUTF16String().Storage(), noName.Storage());
}
