// Strings when the copies they make cannot be had. ConvertEncoding: the source comes back
// unchanged, and the one-entry cache must not then answer that source with the result of
// another. MutableChar on shared text: the handle becomes empty, which a caller can see.
// The foundation's calls of malloc are routed here (-Wl,--wrap=malloc) so they can fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/encoding.h"
#include "tests/support/failing_malloc.h"

namespace {

// Longer than the small-block allocator's largest class, so the copy goes to malloc.
string Ascii(char fill) {
    std::string text(300, fill);
    string s;
    s.ConstructFromBuffer(text.data(), static_cast<unsigned>(text.size()));
    s.SetEncoding(kEncodingASCII);
    return s;
}

TEST(ConvertEncodingWithoutMemory, AFailedCopyLeavesNoStaleAnswer) {
    string first = Ascii('a');
    string firstResult = ConvertEncoding(first, kEncodingUTF8);
    ASSERT_EQ(std::string(firstResult.CString(), firstResult.Length()), std::string(300, 'a'));

    string second = Ascii('b');
    testsupport::gMallocFails = true;
    string failed = ConvertEncoding(second, kEncodingUTF8);
    testsupport::gMallocFails = false;
    EXPECT_EQ(failed.Storage(), second.Storage()) << "no memory: the source, unchanged";
    EXPECT_EQ(failed.GetEncoding(), kEncodingASCII);

    string again = ConvertEncoding(second, kEncodingUTF8);
    EXPECT_EQ(std::string(again.CString(), again.Length()), std::string(300, 'b'));
    EXPECT_EQ(again.GetEncoding(), kEncodingUTF8);
}

TEST(MutableCharWithoutMemory, SharedTextIsLetGoAndTheHandleShowsIt) {
    string a = Ascii('a');
    string b = a;   // shares a's storage
    testsupport::gMallocFails = true;
    char* p = b.MutableChar(0);
    testsupport::gMallocFails = false;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b.Length(), 0u) << "the caller must be able to see that there is nothing to write into";
    *p = 'x';   // the one byte it is good for changes no string
    EXPECT_EQ(std::string(a.CString(), a.Length()), std::string(300, 'a'));
    EXPECT_EQ(a.GetEncoding(), kEncodingASCII);
}

}  // namespace
