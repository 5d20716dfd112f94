// The six methods through the loaded inetstandards.so in the stand-in host.
#include "tests/inetstandards/inet_fixture.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cstring>
#include <iterator>
#include <random>

using inettest::BytesEqual;
using inettest::Call;
using inettest::CallLog;
using inettest::kMethods;
using inettest::Method;
using inettest::Outcome;
using testhost::Host;
using testhost::StringPool;

namespace {

// The label the encoders put on their results, seen in the host's log as "SetStringEncoding ...
// 0x600". Decoder results carry the host's default label or the one asked for instead.
const uint32_t kASCII = 0x600;

// The plug-in is loaded by the first test's SetUp, not in a suite set-up: gtest skips the
// tests of a suite whose set-up failed, and a plug-in that does not load must fail them.
class InetStandards : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = false;
        if (!loaded) {
            inettest::LoadPlugin(true);
            if (HasFatalFailure()) return;
            loaded = true;
        }
        ASSERT_NE(nullptr, inettest::Routine(Method::EncodeBase64)) << "the plug-in did not load";
        CallLog().clear();
    }
};

// The explicit length keeps zero bytes: Bytes("ab\0", 3) has three bytes, while a string made from
// the bare pointer would end at "ab".
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

// Zero or a negative count gives "". Repeat("eHh4", 19) is 76 characters, one full Base64 line.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The string named after "-> " in a log line.
std::string ResultOf(const std::string& line) {
    // The line must hold the marker; the 3 skips its characters, so "BuildString(null, 3) -> #7"
    // gives "#7".
    return line.substr(line.find("-> ") + 3);
}

TEST_F(InetStandards, RegistersSixMethodsInOrderAfterTheVersion) {
    std::vector<std::string> expected = {"RegisterPluginVersion(9)"};
    for (const inettest::MethodRow& row : kMethods)
        expected.push_back(std::string("register method ") + row.declaration);
    EXPECT_EQ(expected, inettest::LoadLog());

    void* handle = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto* table = static_cast<const VORNmethodDefinition*>(dlsym(handle, "InternetStandardsMethods"));
    auto* module = static_cast<const VORNmoduleDefinition*>(dlsym(handle, "InternetStandardsModule"));
    ASSERT_NE(nullptr, table);
    ASSERT_NE(nullptr, module);
    for (size_t i = 0; i < std::size(kMethods); ++i) {
        const std::string recordName = std::string(kMethods[i].name) + "Method";
        SCOPED_TRACE(recordName);
        auto* record = static_cast<const VORNmethodDefinition*>(dlsym(handle, recordName.c_str()));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(4u, record->flags);
        EXPECT_EQ(0u, record->reserved4);
        EXPECT_STREQ(kMethods[i].declaration, record->declaration);
        EXPECT_EQ(inettest::Routine(kMethods[i].method), record->routine);
        // The registered record is the exported one, and the table holds a copy of it.
        EXPECT_EQ(record, Host::Get().Plugins().registrations[i].record);
        EXPECT_EQ("method", Host::Get().Plugins().registrations[i].kind);
        EXPECT_EQ(0, std::memcmp(record, &table[i], sizeof *record));
        EXPECT_NE(record, &table[i]);
    }
    EXPECT_EQ(9u, module->version);
    EXPECT_STREQ("InternetStandards", module->name);
    EXPECT_EQ(table, module->methods);
    EXPECT_EQ(static_cast<int>(std::size(kMethods)), module->methodCount);
    for (uint32_t word : module->reserved16)
        EXPECT_EQ(0u, word);
    dlclose(handle);
}

struct Case {
    const char* label;
    Method method;
    std::string in;
    std::string out;
    // Cases other than Base64 encoding leave this at its default.
    int32_t wrap = 76;
};

// The documented examples, with the labels the results must carry.
TEST_F(InetStandards, DocumentedExamples) {
    const std::string letters100(100, 'q');
    // 57 bytes are 19 groups of three, which fill a line of 76 characters, and the break follows
    // although no text does; byte 58 becomes "eA==" on a new line. A wrap of 10 is cut to 8, the
    // next lower multiple of four, and one below four means no breaks. A character that is no hex
    // digit counts as zero: "=G1" is 0x01 and "=1G" is 0x10. An escape cut off by the end differs
    // by format: quoted-printable still decodes it, URL decoding keeps its characters.
    const Case cases[] = {
        {"b64 abc", Method::EncodeBase64, "abc", "YWJj"},
        {"b64 ab", Method::EncodeBase64, "ab", "YWI="},
        {"b64 a", Method::EncodeBase64, "a", "YQ=="},
        {"b64 57 bytes", Method::EncodeBase64, std::string(57, 'x'), Repeat("eHh4", 19) + "\r\n"},
        {"b64 58 bytes", Method::EncodeBase64, std::string(58, 'x'), Repeat("eHh4", 19) + "\r\neA=="},
        {"b64 wrap 0", Method::EncodeBase64, "abcabcabc", "YWJjYWJjYWJj", 0},
        {"b64 wrap 2", Method::EncodeBase64, "abcabcabc", "YWJjYWJjYWJj", 2},
        {"b64 wrap -5", Method::EncodeBase64, "abcabcabc", "YWJjYWJjYWJj", -5},
        {"b64 wrap 10 as 8", Method::EncodeBase64, "abcabcabc", "YWJjYWJj\r\nYWJj", 10},
        {"b64 decode spaced", Method::DecodeBase64, "YW Jj", "abc"},
        {"b64 decode CR LF", Method::DecodeBase64, "YW\r\nJj", "abc"},
        {"b64 decode unpadded", Method::DecodeBase64, "YWJ", "ab"},
        {"b64 decode after padding", Method::DecodeBase64, "YQ==YWJj", "a"},
        {"b64 decode single", Method::DecodeBase64, "Y", ""},
        {"qp a=b", Method::EncodeQP, "a=b", "a=3Db"},
        {"qp a b", Method::EncodeQP, "a b", "a b"},
        {"qp trailing space", Method::EncodeQP, "a ", "a=20"},
        {"qp space before CR LF", Method::EncodeQP, "a \r\n", "a=20\r\n"},
        {"qp LF", Method::EncodeQP, "\n", "=0A"},
        {"qp CR", Method::EncodeQP, "\r", "=0D"},
        {"qp E9", Method::EncodeQP, "\xe9", "=E9"},
        {"qp =", Method::EncodeQP, "=", "=3D"},
        {"qp 100 letters", Method::EncodeQP, letters100, std::string(75, 'q') + "=\r\n" + std::string(25, 'q')},
        {"qp 75 letters", Method::EncodeQP, std::string(75, 'q'), std::string(75, 'q')},
        {"qp decode a=3Db", Method::DecodeQP, "a=3Db", "a=b"},
        {"qp decode =3d", Method::DecodeQP, "=3d", "="},
        {"qp decode soft CR LF", Method::DecodeQP, "ab=\r\ncd", "abcd"},
        {"qp decode soft LF", Method::DecodeQP, "ab=\ncd", "abcd"},
        {"qp decode hard break", Method::DecodeQP, "a  \r\nb", "a\r\nb"},
        {"qp decode soft break keeps blanks", Method::DecodeQP, "a  =\r\nb", "a  b"},
        {"qp decode LF", Method::DecodeQP, "a  \nb", "a\nb"},
        {"qp decode trailing blanks", Method::DecodeQP, "a  ", "a"},
        {"qp decode =G1", Method::DecodeQP, "=G1", "\x01"},
        {"qp decode =1G", Method::DecodeQP, "=1G", "\x10"},
        {"qp decode cut off =", Method::DecodeQP, "ab=", Bytes("ab\0", 3)},
        {"qp decode cut off =4", Method::DecodeQP, "ab=4", "ab\x40"},
        {"url a b&c", Method::EncodeURL, "a b&c", "a%20b%26c"},
        {"url unreserved", Method::EncodeURL, "A-z_0.9", "A-z_0.9"},
        {"url C3", Method::EncodeURL, "\xc3", "%C3"},
        {"url tilde", Method::EncodeURL, "~", "%7E"},
        {"url decode a%20b", Method::DecodeURL, "a%20b", "a b"},
        {"url decode %3a", Method::DecodeURL, "%3a", ":"},
        {"url decode %3A", Method::DecodeURL, "%3A", ":"},
        {"url decode %e9", Method::DecodeURL, "%e9", "\xe9"},
        {"url decode plus", Method::DecodeURL, "a+b", "a+b"},
        {"url decode %G1", Method::DecodeURL, "%G1", "\x01"},
        {"url decode %1G", Method::DecodeURL, "%1G", "\x10"},
        {"url decode cut off %", Method::DecodeURL, "ab%", "ab%"},
        {"url decode cut off %4", Method::DecodeURL, "ab%4", "ab%4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome r;
        ASSERT_TRUE(Call(c.method, &c.in, &r, c.wrap));
        // Stops here on null, since the remaining checks are about the text of a result.
        ASSERT_FALSE(r.null);
        const std::string& expected = c.out;
        EXPECT_TRUE(BytesEqual(expected, r.bytes));
        // The length byte stops at 255: the 100-letter result, 103 characters with its soft break,
        // is stored as it is, and a longer text would show 255.
        EXPECT_EQ(expected.size() > 255 ? 255u : expected.size(), r.lengthByte);
        EXPECT_TRUE(r.zeroAfter);
        // Decoders went through DefineEncoding with nil: the host's default label.
        EXPECT_EQ(inettest::IsDecoder(c.method) ? testhost::kDefaultEncoding : kASCII, r.encoding);
    }
}

// Totals include the line breaks. 58 bytes make 20 groups, 80 characters, plus one break: 82. 100
// bytes make 34 groups: 136 without breaks. 12 bytes at wrap 10 make two full lines of 8, each
// followed by a break: 20.
TEST_F(InetStandards, Base64LineLengths) {
    const struct {
        size_t length;
        int32_t wrap;
        size_t total;
    } cases[] = {{57, 76, 78}, {58, 76, 82}, {100, 0, 136}, {100, 2, 136}, {100, -5, 136}, {12, 10, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes, wrap " << c.wrap);
        std::string in(c.length, 'x');
        Outcome r;
        ASSERT_TRUE(Call(Method::EncodeBase64, &in, &r, c.wrap));
        EXPECT_EQ(c.total, r.bytes.size());
    }
}

TEST_F(InetStandards, NullDataGivesNullWithoutAHostCall) {
    for (const inettest::MethodRow& row : kMethods) {
        const Method m = row.method;
        SCOPED_TRACE(row.name);
        CallLog().clear();
        Outcome r;
        ASSERT_TRUE(Call(m, nullptr, &r));
        EXPECT_TRUE(r.null);
        EXPECT_TRUE(CallLog().empty()) << CallLog().front();
    }
}

TEST_F(InetStandards, EmptyDataGivesAnEmptyResult) {
    const std::string empty;
    for (const inettest::MethodRow& row : kMethods) {
        const Method m = row.method;
        SCOPED_TRACE(row.name);
        Outcome r;
        ASSERT_TRUE(Call(m, &empty, &r));
        ASSERT_FALSE(r.null);
        EXPECT_EQ("", r.bytes);
    }
}

// Lock, one exact-size build, unlock, then the label; decoders hand their string to
// DefineEncoding (nil passed through) and give their reference up afterwards. The host's
// DefineEncoding is looked up once, on the first decoder call of the process.
TEST_F(InetStandards, HostCallSequence) {
    Host& host = Host::Get();
    // One input serves both halves of the test: it decodes to the three bytes "abc", and URL
    // encoding leaves its four unreserved characters as they are. Hence the sizes 3 and 4 in the
    // expected builds.
    VORNstringStruct* data = host.Strings().New("YWJj");
    const std::string d = "#" + std::to_string(testhost::Str(data)->serial);
    const std::string lookup = std::string("LoadGlobalMethod(null, ") + inettest::kDefineEncoding + ")";
    Outcome r;
    // The second round shows that the address was kept: the lookup may appear in round 0 but not
    // in round 1.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        CallLog().clear();
        ASSERT_TRUE(inettest::CallOn(Method::DecodeBase64, data, &r));
        std::vector<std::string> log = CallLog();
        // Whether round 0 has the lookup depends on whether an earlier test already called a
        // decoder, so it is accepted and taken out. Its place is fixed: after the source is
        // unlocked and before DefineEncoding is called.
        if (log.size() > 3 && log[3] == lookup) {
            EXPECT_EQ(0, call) << "DefineEncoding looked up again";
            log.erase(log.begin() + 3);
        }
        // Must be fatal, as the lines below index into the log.
        ASSERT_EQ(5u, log.size()) << ::testing::PrintToString(CallLog());
        const std::string built = ResultOf(log[1]);
        const std::string labelled = ResultOf(log[3]);
        EXPECT_EQ((std::vector<std::string>{"Lock " + d, "BuildString(null, 3) -> " + built, "Unlock " + d,
                                            "DefineEncoding " + built + " enc=nil -> " + labelled,
                                            "Unlock " + built}),
                  log);
        // The labelled string is a new one, so the final Unlock in the log gives up the built
        // string and leaves the result alone.
        EXPECT_NE(built, labelled);
    }

    CallLog().clear();
    ASSERT_TRUE(inettest::CallOn(Method::EncodeURL, data, &r));
    ASSERT_EQ(4u, CallLog().size()) << ::testing::PrintToString(CallLog());
    const std::string built = ResultOf(CallLog()[1]);
    // An encoder labels the string it built in place, so there is no second string and nothing
    // further to unlock.
    EXPECT_EQ((std::vector<std::string>{"Lock " + d, "BuildString(null, 4) -> " + built, "Unlock " + d,
                                        "SetStringEncoding " + built + " 0x600"}),
              CallLog());
    host.Strings().Unlock(data);
}

TEST_F(InetStandards, DecodersLabelWithTheEncodingAsked) {
    Host& host = Host::Get();
    VORNobjectStruct* latin1 = host.Objects().NewTextEncoding(0x0201);
    const struct {
        Method m;
        std::string in;
        std::string out;
    } cases[] = {
        {Method::DecodeBase64, "6Q==", "\xe9"},
        {Method::DecodeQP, "=E9", "\xe9"},
        {Method::DecodeURL, "%E9", "\xe9"},
    };
    // The same input is decoded with an encoding object and then with nil. The second call shows
    // that the first label does not stick, and the unchanged byte E9 shows that labelling converts
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(inettest::MethodName(c.m));
        Outcome r;
        ASSERT_TRUE(Call(c.m, &c.in, &r, 76, latin1));
        EXPECT_TRUE(BytesEqual(c.out, r.bytes));
        EXPECT_EQ(0x0201u, r.encoding);
        ASSERT_TRUE(Call(c.m, &c.in, &r, 76, nullptr));
        EXPECT_EQ(testhost::kDefaultEncoding, r.encoding);
    }
    host.Objects().Unlock(latin1);
}

TEST_F(InetStandards, HostRelabelsWithoutCopyingAndLeavesTheSourceAsItWas) {
    // The stand-in host's DefineEncoding, as the decoders reach it: the labelled string
    // shares the text, and the string it came from keeps its own label.
    Host& host = Host::Get();
    auto load = reinterpret_cast<void* (*)(const char*, const char*)>(Host::Resolve("VORNLoadGlobalMethod"));
    auto define = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, VORNobjectStruct*)>(
        load(nullptr, inettest::kDefineEncoding));
    ASSERT_NE(nullptr, define);
    VORNobjectStruct* latin1 = host.Objects().NewTextEncoding(0x0201);
    // The zero byte in the middle would cut the text short if a length were lost on the way.
    VORNstringStruct* source = host.Strings().New(std::string("a\0\xe9", 3));
    VORNstringStruct* labelled = define(source, latin1);
    EXPECT_EQ(std::string("a\0\xe9", 3), StringPool::Bytes(labelled));
    EXPECT_EQ(0x0201u, StringPool::Encoding(labelled));
    EXPECT_EQ(testhost::kDefaultEncoding, StringPool::Encoding(source));
    // Equal buffer addresses prove the sharing; equal text alone would also pass with a copy.
    EXPECT_EQ(testhost::Str(source)->buffer, testhost::Str(labelled)->buffer);
    EXPECT_EQ(1, StringPool::Refs(labelled));
    // A null source gives an empty string that still carries the label asked for.
    VORNstringStruct* fromNull = define(nullptr, latin1);
    EXPECT_EQ("", StringPool::Bytes(fromNull));
    EXPECT_EQ(0x0201u, StringPool::Encoding(fromNull));
    host.Strings().Unlock(fromNull);
    host.Strings().Unlock(labelled);
    host.Strings().Unlock(source);
    host.Objects().Unlock(latin1);
}

TEST_F(InetStandards, RoundTripsOnRandomData) {
    // A fixed seed gives the same data in each run, so a failure can be repeated.
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> byte(0, 255);
    auto random = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(byte(rng));
        return s;
    };
    std::vector<size_t> lengths;
    // Runs through the remainders of a division by three, and through lengths on both sides of the
    // first line breaks of the Base64 and quoted-printable encoders.
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (size_t n = 201; n <= 4096; n += 131) lengths.push_back(n);
    // 3 MiB divides by three, so the extra byte makes a large input that ends in a padded group.
    lengths.push_back(3 * 1024 * 1024 + 1);
    for (size_t n : lengths) {
        const std::string data = random(n);
        SCOPED_TRACE(::testing::Message() << n << " bytes");
        Outcome enc, dec;
        // Full lines, no breaks, short lines, and 77, which is no multiple of four.
        for (int32_t wrap : {76, 0, 8, 77}) {
            SCOPED_TRACE(wrap);
            ASSERT_TRUE(Call(Method::EncodeBase64, &data, &enc, wrap));
            ASSERT_TRUE(Call(Method::DecodeBase64, &enc.bytes, &dec));
            ASSERT_TRUE(BytesEqual(data, dec.bytes));
        }
        // Random data contain blanks before a line break or at the end. The decoder drops such
        // blanks when they are bare, so this passes only if the encoder escapes them.
        ASSERT_TRUE(Call(Method::EncodeQP, &data, &enc));
        ASSERT_TRUE(Call(Method::DecodeQP, &enc.bytes, &dec));
        ASSERT_TRUE(BytesEqual(data, dec.bytes));
        ASSERT_TRUE(Call(Method::EncodeURL, &data, &enc));
        ASSERT_TRUE(Call(Method::DecodeURL, &enc.bytes, &dec));
        ASSERT_TRUE(BytesEqual(data, dec.bytes));
    }
}

// A result too long for a host string's signed 32-bit count gives null, builds nothing and
// still gives the data's reference back. The data are host strings whose length word
// claims the size: Base64 sizes its result before reading; the byte-reading encoders read a
// mapping of the zero page, which costs address space but no memory.
TEST_F(InetStandards, ResultsTooLongForAHostStringGiveNull) {
    Host& host = Host::Get();
    VORNstringStruct* data = host.Strings().New("abc");
    testhost::HostString* hs = testhost::Str(data);
    const uint32_t savedLength = hs->length;
    // This is 3 * 536870911 + 1 bytes, so 536870912 groups of four characters: one more than a
    // signed 32-bit count holds. One byte less would fit.
    hs->length = 1610612734u;   // encodes to 2147483648 characters without line breaks
    Outcome r;
    CallLog().clear();
    EXPECT_TRUE(inettest::CallOn(Method::EncodeBase64, data, &r, 0));
    EXPECT_TRUE(r.null);
    // 523104992 groups give 2092419968 characters, and 27531841 breaks add 55063682: 2147483650 in
    // all. One byte less gives 2147483646, which fits.
    hs->length = 1569314974u;   // the same with a break after every 76 characters
    EXPECT_TRUE(inettest::CallOn(Method::EncodeBase64, data, &r, 76));
    EXPECT_TRUE(r.null);
    hs->length = 0xFFFFFFFFu;   // would wrap a 32-bit size computation to a tiny one
    EXPECT_TRUE(inettest::CallOn(Method::EncodeBase64, data, &r, 76));
    EXPECT_TRUE(r.null);
    for (const std::string& line : CallLog())
        EXPECT_EQ(std::string::npos, line.find("BuildString")) << line;
    hs->length = savedLength;

    // 754974720 bytes, more than the longest length claimed below, so the encoders stay inside the
    // mapping. A zero byte is escaped as three characters by both.
    const size_t mapped = 720u << 20;
    void* zeros = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, zeros) << "cannot map " << mapped << " bytes of address space";
    unsigned char* savedBuffer = hs->buffer;
    hs->buffer = static_cast<unsigned char*>(zeros);   // text from byte 1 on, all zero
    // For quoted-printable, 686001722 * 3 is 2058005166, and 29826161 soft breaks of three
    // characters bring it to 2147483649.
    const struct {
        Method m;
        uint32_t length;
    } cases[] = {
        {Method::EncodeURL, 715827883u},   // 3 bytes each: 2147483649
        {Method::EncodeQP, 686001722u},    // 3 bytes each and a soft break per 23: 2147483649
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(inettest::MethodName(c.m));
        hs->length = c.length;
        CallLog().clear();
        EXPECT_TRUE(inettest::CallOn(c.m, data, &r));
        EXPECT_TRUE(r.null);
        for (const std::string& line : CallLog())
            EXPECT_EQ(std::string::npos, line.find("BuildString")) << line;
    }
    // The string must have its own buffer and length back before the mapping goes and before the
    // last Unlock, which lets the host release it.
    hs->buffer = savedBuffer;
    hs->length = savedLength;
    munmap(zeros, mapped);
    host.Strings().Unlock(data);
}

}  // namespace
