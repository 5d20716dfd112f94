/*
 * Exercises a reference-counted string whose bytes, Pascal length byte, closing zero and encoding
 * label sit in a stringStorage block that copies share. Content tests build a string by one route
 * and hand it to StringIs, which compares these parts together. Sharing and copy-on-write tests
 * look at Storage() directly, because pointer identity and refCount are where a copy or a missed
 * release shows. Throughout, an empty string is expected to have null storage, whichever way it
 * became empty.
 */
#include "foundation/memory.h"
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "tests/support/hex.h"

namespace {

using testsupport::Hex;

// Checks length, Pascal byte, data, trailing zero and label at once.
::testing::AssertionResult StringIs(string const& s, std::string const& bytes, unsigned long encoding) {
    stringStorage* st = s.Storage();
    // An empty expectation returns here, so the encoding argument is ignored: without storage
    // there is no label to compare.
    if (bytes.empty()) {
        if (st) return ::testing::AssertionFailure() << "expected no storage, got length " << st->length;
        return ::testing::AssertionSuccess();
    }
    if (!st) return ::testing::AssertionFailure() << "no storage, expected " << Hex(bytes);
    // The length prefix is one byte and saturates, so 300 bytes give 255 and not 300 mod 256 = 44.
    unsigned char const expectedPascal = bytes.size() > 255 ? 255 : static_cast<unsigned char>(bytes.size());
    if (st->length != bytes.size() || s.Length() != bytes.size())
        return ::testing::AssertionFailure() << "length " << st->length << ", expected " << bytes.size();
    // Compares by count, so embedded zero bytes matter; the length check above keeps memcmp inside
    // both buffers.
    if (memcmp(st->Data(), bytes.data(), bytes.size()) != 0)
        return ::testing::AssertionFailure() << "data " << Hex(st->Data(), st->length) << ", expected "
                                             << Hex(bytes);
    if (st->buffer[0] != expectedPascal)
        return ::testing::AssertionFailure() << "Pascal byte " << int(st->buffer[0]) << ", expected " << int(expectedPascal);
    if (st->Data()[st->length] != 0) return ::testing::AssertionFailure() << "no zero byte after the data";
    if (st->encoding != encoding)
        return ::testing::AssertionFailure() << "label 0x" << std::hex << st->encoding << ", expected 0x" << encoding;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(StringEmpty, EveryConstructorOfZeroBytesHoldsNoStorage) {
    // made[0] is never assigned, so the loop checks the default constructor as well.
    string made[8];
    made[1] = string("");
    made[2] = string("abc", 0);
    made[3].ConstructFromBuffer("abc", 0);
    made[4].ConstructFromWString(L"ab", 0);
    unsigned short const units[] = {0x61, 0x62};
    made[5].ConstructFromUTF16String(units, 0);
    made[6].ConstructFromUTF16String(nullptr, -3);
    made[7] = string(static_cast<char const*>(nullptr));
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        string const& s = made[i];
        EXPECT_EQ(s.Storage(), nullptr);
        EXPECT_EQ(s.Length(), 0u);
        EXPECT_STREQ(s.CString(), "");
        EXPECT_STREQ(static_cast<char*>(s), "");
        // Compares addresses, not contents: empty strings hand out the shared kNullPString array.
        EXPECT_EQ(s.PString(), kNullPString);
        EXPECT_EQ(s.PString()[0], 0);
        EXPECT_EQ(static_cast<wchar_t*>(s), kNullWString);
        EXPECT_EQ(s.WString(), kNullWString);
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(s[5L], 0);
        EXPECT_TRUE(s.ContainsOnlyASCII());
        EXPECT_EQ(s.ExtractStringStorage(), nullptr);
    }
}

TEST(StringEmpty, NullStorageHelpers) {
    stringStorage::AddReference(nullptr);
    stringStorage::RemoveReference(nullptr);
    EXPECT_EQ(stringStorage::Length(nullptr), 0u);
    EXPECT_STREQ(stringStorage::CString(nullptr), "");
    EXPECT_EQ(stringStorage::PString(nullptr)[0], 0);
    // PString() of an empty string points into this array, so a nonzero byte here would show
    // through every such view.
    for (unsigned char b : kNullPString) ASSERT_EQ(b, 0);
}

TEST(StringConstruct, LabelsByConstructor) {
    EXPECT_TRUE(StringIs(string("abc"), "abc", kEncodingASCII));
    // The length must be given on both sides; without it each would stop at the zero after 'a'.
    EXPECT_TRUE(StringIs(string("a\0c", 3), std::string("a\0c", 3), kEncodingUnknown));
    string s;
    s.ConstructFromBuffer("xyz", 2);
    EXPECT_TRUE(StringIs(s, "xy", kEncodingUnknown));
    string t("labelled");
    string copy;
    // Building from another string's storage copies the bytes into a new block but not the label:
    // t is ASCII, the copy is unknown.
    copy.ConstructFromBuffer(t.Storage());
    EXPECT_TRUE(StringIs(copy, "labelled", kEncodingUnknown));
    EXPECT_NE(copy.Storage(), t.Storage());
}

TEST(StringConstruct, PascalByteSaturatesAt255) {
    struct Row {
        unsigned len;
        unsigned char pascal;
    };
    // The lengths straddle the one-byte limit. Plain truncation would turn 256 and 512 into 0,
    // while 255 and 511 would still look right.
    Row const rows[] = {{1, 1}, {255, 255}, {256, 255}, {300, 255}, {511, 255}, {512, 255}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.len);
        std::string bytes(r.len, 'q');
        string s(bytes.data(), r.len);
        EXPECT_TRUE(StringIs(s, bytes, kEncodingUnknown));
        EXPECT_EQ(s.PString()[0], r.pascal);
        // The two extra bytes are the Pascal byte in front and the zero behind, so 255 characters
        // need 257.
        EXPECT_EQ(s.Storage()->bufferSize, r.len + 2);
    }
}

TEST(StringConstruct, NullSourceLeavesBytesForTheCaller) {
    string s;
    // A null source with a nonzero count still allocates. The length and closing zero are set, and
    // the four data bytes are left for the caller to fill.
    s.ConstructFromBuffer(nullptr, 4);
    ASSERT_EQ(s.Length(), 4u);
    EXPECT_EQ(s.CString()[4], 0);
    memcpy(s.MutableChar(0), "wxyz", 4);
    EXPECT_TRUE(StringIs(s, "wxyz", kEncodingUnknown));
}

TEST(StringConstruct, SourceInsideItsOwnData) {
    string s("hello world");
    // The source points into the block this call replaces, so the bytes must be copied before the
    // old storage is released. Offset 6 is the 'w'.
    s.ConstructFromBuffer(s.CString() + 6, 5);
    EXPECT_TRUE(StringIs(s, "world", kEncodingUnknown));
    s.ConstructFromBuffer(s.Storage());
    EXPECT_TRUE(StringIs(s, "world", kEncodingUnknown));
}

TEST(StringConstruct, WideAndUTF16) {
    // 0x1F600 needs a wchar_t wider than 16 bits. It is cut to 0xF600 and stored as 00 F6.
    wchar_t const wide[] = {0x41, 0x20AC, 0x1F600};
    string w;
    w.ConstructFromWString(wide, 3);
    // Low 16 bits of each wide character, little-endian units, no surrogate pair.
    EXPECT_TRUE(StringIs(w, std::string("\x41\x00\xAC\x20\x00\xF6", 6), kEncodingUTF16));
    // With the UTF-16 label, WString() returns the data itself rather than a converted copy.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(w.WString()), w.Storage()->Data());

    unsigned short const units[] = {0x00E9, 0x0041};
    string u;
    u.ConstructFromUTF16String(units, 2);
    EXPECT_TRUE(StringIs(u, std::string("\xE9\x00\x41\x00", 4), kEncodingUTF16));

    // The count is in units but the length is in bytes: 200 units make 400 bytes, so the Pascal
    // byte saturates although 200 would have fitted.
    std::string many(400, '\0');
    string big;
    big.ConstructFromUTF16String(reinterpret_cast<unsigned short const*>(many.data()), 200);
    EXPECT_EQ(big.Length(), 400u);
    EXPECT_EQ(big.PString()[0], 255);
}

TEST(StringViews, WideViewsOfNonUTF16) {
    string utf8("abc");
    utf8.SetEncoding(kEncodingUTF8);
    string raw("abc", 3);
    for (string* s : {&utf8, &raw}) {
        // WString() looks at the label and gives the shared null string for anything but UTF-16,
        // while the cast operator returns the raw data of a non-empty string whatever its label.
        EXPECT_EQ(s->WString(), kNullWString);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(static_cast<wchar_t*>(*s)), s->Storage()->Data());
    }
}

TEST(StringViews, EmbeddedZeroByte) {
    string s("ab\0cd", 5);
    EXPECT_EQ(s.Length(), 5u);
    EXPECT_STREQ(s.CString(), "ab");
    EXPECT_EQ(s[3], 'c');
    EXPECT_EQ(s.PString()[0], 5);
    // Both views address the same bytes, with the C string starting one past the Pascal byte.
    EXPECT_EQ(reinterpret_cast<char*>(s.PString() + 1), s.CString());
}

TEST(StringShare, CopiesShareOneStorage) {
    string a("shared");
    stringStorage* st = a.Storage();
    EXPECT_EQ(st->refCount, 1);
    {
        string b(a);
        string c;
        c = b;
        EXPECT_EQ(b.Storage(), st);
        EXPECT_EQ(c.Storage(), st);
        EXPECT_EQ(st->refCount, 3);
        c = c;  // self-assignment changes nothing
        EXPECT_EQ(st->refCount, 3);
        // Assigning an empty string drops c's reference, 3 to 2; the end of the scope then drops
        // b's.
        c = string();
        EXPECT_EQ(st->refCount, 2);
    }
    EXPECT_EQ(st->refCount, 1);
}

TEST(StringShare, StorageIsFreedWithTheLastReference) {
    // The counter is global, so the checks compare against this baseline rather than against zero.
    uint32_t const before = gTotalAllocLen;
    {
        string a("twelve bytes");
        EXPECT_EQ(gTotalAllocLen, before + sizeof(stringStorage) + 12 + 2);
        string b = a;
        // The copy only adds a reference, so the allocated total must not move.
        EXPECT_EQ(gTotalAllocLen, before + sizeof(stringStorage) + 12 + 2);
    }
    EXPECT_EQ(gTotalAllocLen, before);
}

TEST(StringCopyOnWrite, WriteToSharedCopyLeavesOtherUntouched) {
    string a("abc");
    a.SetEncoding(kEncodingUTF8);
    string b = a;
    stringStorage* old = a.Storage();
    *b.MutableChar(0) = 'X';
    EXPECT_TRUE(StringIs(a, "abc", kEncodingUTF8));
    EXPECT_EQ(a.Storage(), old);
    // The writer gave up its reference when it moved to its own block, which takes the count from
    // 2 back to 1.
    EXPECT_EQ(old->refCount, 1);
    // The private copy keeps the label: a write does not relabel text.
    EXPECT_TRUE(StringIs(b, "Xbc", kEncodingUTF8));
    EXPECT_NE(b.Storage(), old);
}

TEST(StringCopyOnWrite, SoleOwnerWritesInPlace) {
    string a("abc");
    stringStorage* st = a.Storage();
    char* p = a.MutableChar(0);
    // With a single reference no copy is made, so pointers obtained earlier stay valid across the
    // write.
    EXPECT_EQ(p, a.CString());
    *p = 'z';
    *a.MutableChar(2) = 'y';
    EXPECT_EQ(a.Storage(), st);
    EXPECT_TRUE(StringIs(a, "zby", kEncodingASCII));
}

TEST(StringCopyOnWrite, EmptyStringWritesGoNowhere) {
    string e;
    // An empty string has no bytes to change but still returns a writable pointer. What is written
    // there must not leak into the text that this or another empty string shows.
    char* scratch = e.MutableChar(0);
    ASSERT_NE(scratch, nullptr);
    *scratch = 'x';
    EXPECT_EQ(e.Storage(), nullptr);
    EXPECT_STREQ(e.CString(), "");
    string other;
    EXPECT_STREQ(other.CString(), "");
}

TEST(StringCopyOnWrite, SetEncodingOfSharedStorageCopiesFirst) {
    string a("text");
    string b = a;
    // The label lives in the shared block, so changing it in place would relabel a too.
    b.SetEncoding(kEncodingUTF8);
    EXPECT_TRUE(StringIs(a, "text", kEncodingASCII));
    EXPECT_TRUE(StringIs(b, "text", kEncodingUTF8));
    string e;
    e.SetEncoding(kEncodingUTF8);
    EXPECT_EQ(e.Storage(), nullptr);
}

TEST(StringAllocate, ReplacesContentAndSizes) {
    string s("old");
    s.AllocateBuffer(5);
    ASSERT_EQ(s.Length(), 5u);
    EXPECT_EQ(s.GetEncoding(), kEncodingUnknown);
    EXPECT_EQ(s.PString()[0], 5);
    EXPECT_EQ(s.Storage()->bufferSize, 7u);
    // Header and bytes are one allocation, with buffer pointing just behind the header.
    EXPECT_EQ(s.Storage()->buffer, reinterpret_cast<unsigned char*>(s.Storage() + 1));
    EXPECT_EQ(s.CString()[5], 0);
    s.AllocateBuffer(0);
    EXPECT_EQ(s.Storage(), nullptr);
}

// Sizes whose block size would wrap give the empty string instead of a short block.
TEST(StringAllocate, ImpossibleSizesLeaveTheStringEmpty) {
    string s("old");
    // Adding the two extra bytes to UINT_MAX would wrap to 1.
    s.AllocateBuffer(UINT_MAX);
    EXPECT_EQ(s.Storage(), nullptr);
    s = string("old");
    // UINT_MAX - 3 plus 2 still fits in 32 bits; it is adding the header size that would wrap.
    s.ConstructFromBuffer(nullptr, UINT_MAX - 3);
    EXPECT_EQ(s.Storage(), nullptr);
    // Doubling 2^31 units to bytes gives 2^32, which wraps to 0 in 32 bits.
    s.ConstructFromWString(L"x", UINT_MAX / 2 + 1);
    EXPECT_EQ(s.Storage(), nullptr);
}

TEST(StringExtract, StorageOutlivesTheHandle) {
    stringStorage* st;
    {
        string s("kept");
        // Extraction adds a reference for the caller and leaves s holding its own, hence the count
        // of 2.
        st = s.ExtractStringStorage();
        EXPECT_EQ(st, s.Storage());
        EXPECT_EQ(st->refCount, 2);
    }
    EXPECT_EQ(st->refCount, 1);
    EXPECT_STREQ(stringStorage::CString(st), "kept");
    EXPECT_EQ(stringStorage::Length(st), 4u);
    string adopted;
    adopted.TakeStorage(st);  // takes over the extracted reference
    EXPECT_TRUE(StringIs(adopted, "kept", kEncodingASCII));
    // Still 1: TakeStorage adopts the caller's reference without adding another, so st must not be
    // released separately.
    EXPECT_EQ(st->refCount, 1);
}

TEST(StringExtract, TakingAnEmptyStorageGivesTheEmptyString) {
    string s("abc");
    s.Storage()->length = 0;  // as a conversion to zero bytes leaves it
    stringStorage* st = s.ExtractStringStorage();
    string t;
    t.TakeStorage(st);
    EXPECT_EQ(t.Storage(), nullptr);
    // The extracted reference must not be left over when t ends up empty, so s is the sole holder
    // again.
    EXPECT_EQ(s.Storage()->refCount, 1);
    // Restores the real length before s is destroyed.
    s.Storage()->length = 3;
}

TEST(StringASCII, ContainsOnlyASCIIByLabel) {
    struct Row {
        char const* label;
        std::string bytes;
        unsigned long encoding;
        bool ascii;
    };
    // The 16-bit Unicode rows hold only bytes below 0x80 and still expect false, so there the
    // label decides. 0x1FF and 0x200 carry the same bytes and mark the upper edge of that label
    // range.
    Row const rows[] = {
        {"plain", "abc", kEncodingMacRoman, true},
        {"high byte", "ab\xE9", kEncodingMacRoman, false},
        {"unknown label", "abc", kEncodingUnknown, true},
        {"UTF-16", std::string("a\0", 2), kEncodingUTF16, false},
        {"other 16-bit Unicode id", "abc", 0x1FF, false},
        {"first id past 16-bit Unicode", "abc", 0x200, true},
        {"UTF-32", std::string("a\0\0\0", 4), kEncodingUTF32, false},
        {"UTF-8", "abc", kEncodingUTF8, true},
        // Deliberate departure: the steps take every byte below 0x80 for ASCII in any byte
        // encoding.
        {"deliberate departure: EBCDIC 0x40 is its space, not ASCII", "@@", 3073, false},
        {"ISO-2022-JP without shifts", "abc", 2080, true},
        {"deliberate departure: ISO-2022-JP with a shift is no ASCII", "\x1B$BF|\x1B(B", 2080, false},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.label);
        // The explicit size keeps the zero bytes of the UTF-16 and UTF-32 rows. This constructor
        // labels the text unknown, so the row's label is set afterwards.
        string s(r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
        s.SetEncoding(r.encoding);
        EXPECT_EQ(s.ContainsOnlyASCII(), r.ascii);
    }
}

TEST(StringHooks, CriticalSectionHooksDoNothing) {
    InitializeStringCriticalSection();
    deleteStringCriticalSection();
    // Built after the delete hook has run, so string construction may not depend on anything that
    // hook would tear down.
    string s("still fine");
    EXPECT_EQ(s.Length(), 10u);
}
