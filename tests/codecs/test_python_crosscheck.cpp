// Our encodings against an independent implementation (Python's base64, binascii, quopri
// and urllib.parse, run as a subprocess): Python's decoders must read ours back to the
// data, and ours must read Python's.
//
// Where the rules legitimately differ, the cases stay within what both sides define:
// - Python's URL quoting leaves "~" unescaped; ours writes "%7E" (both decode either).
// - Python's Base64 lines end in LF and always end the output; ours end in CR LF and
//   only after a full line.
// - Python's quoted-printable soft breaks are "=" LF and its text mode rewrites line
//   endings, so only its binary mode is compared, and only by decoding.
// - On malformed input the decoders part ways (Python keeps a bad "%" or "=" escape as
//   it is and rejects Base64 without padding); no such input is fed to both.
#include "tests/codecs/codec_harness.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using codectest::BytesEqual;
using codectest::Op;
using codectest::RunCodec;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << "cannot write " << path;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

class PythonCrossCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
    std::string Path(size_t i, const std::string& kind) const {
        return dir_.Join("case." + std::to_string(i) + "." + kind);
    }
    testsupport::TempDir dir_{"codec-crosscheck"};
};

TEST_F(PythonCrossCheck, BothSidesReadEachOther) {
    std::mt19937 rng(99);
    std::vector<std::string> cases;
    for (size_t n : {0, 1, 2, 3, 4, 56, 57, 58, 75, 76, 77, 114, 1000, 4095})
        cases.push_back(codectest::RandomBytes(rng, n));
    for (size_t n : {1, 75, 76, 300, 2048})
        cases.push_back(codectest::RandomTexty(rng, n));
    cases.push_back(codectest::RandomBytes(rng, 1 << 20));

    for (size_t i = 0; i < cases.size(); ++i) {
        std::string b64, b64flat, qp, url;
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, cases[i], &b64, 76));
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, cases[i], &b64flat, 0));
        ASSERT_TRUE(RunCodec(Op::EncodeQP, cases[i], &qp));
        ASSERT_TRUE(RunCodec(Op::EncodeURL, cases[i], &url));
        WriteFile(Path(i, "bin"), cases[i]);
        WriteFile(Path(i, "ours.b64"), b64);
        WriteFile(Path(i, "ours.b64flat"), b64flat);
        WriteFile(Path(i, "ours.qp"), qp);
        WriteFile(Path(i, "ours.url"), url);
    }

    const std::string command = std::string("'" PYTHON3_EXECUTABLE "' '" CROSSCHECK_SCRIPT "' '") + dir_.Path() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the Python cross-check did not run: " << command << " (status " << status << ")";

    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string& data = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i << ", " << data.size() << " bytes");
        for (const char* kind : {"dec.b64", "dec.b64strict", "dec.qp", "dec.quopri", "dec.url"}) {
            SCOPED_TRACE(kind);
            EXPECT_TRUE(BytesEqual(data, ReadFile(Path(i, kind))));
        }
        const struct {
            const char* kind;
            Op op;
        } theirs[] = {
            {"py.b64lines", Op::DecodeBase64}, {"py.b64flat", Op::DecodeBase64},
            {"py.qpbinary", Op::DecodeQP},     {"py.qptabs", Op::DecodeQP},
            {"py.url", Op::DecodeURL},
        };
        for (const auto& t : theirs) {
            SCOPED_TRACE(t.kind);
            std::string dec;
            ASSERT_TRUE(RunCodec(t.op, ReadFile(Path(i, t.kind)), &dec));
            EXPECT_TRUE(BytesEqual(data, dec));
        }

        // Where the forms are the same by definition, the bytes must be too.
        std::string ourFlat, ourLines, ourURL;
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, data, &ourFlat, 0));
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, data, &ourLines, 76));
        ASSERT_TRUE(RunCodec(Op::EncodeURL, data, &ourURL));
        EXPECT_TRUE(BytesEqual(ReadFile(Path(i, "py.b64flat")), ourFlat));
        std::string pyLines = Replace(ReadFile(Path(i, "py.b64lines")), "\n", "\r\n");
        if (!ourLines.empty() && ourLines.back() != '\n')
            ourLines += "\r\n";
        EXPECT_TRUE(BytesEqual(pyLines, ourLines));
        EXPECT_TRUE(BytesEqual(Replace(ReadFile(Path(i, "py.url")), "~", "%7E"), ourURL));
    }
}

}  // namespace
