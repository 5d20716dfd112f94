// Decoding what the encoder made gives back the data, for seeded random data of many
// lengths; the encodings also keep the form their receivers rely on.
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using codectest::BytesEqual;
using codectest::Op;
using codectest::RunCodec;

namespace {

// Whole widths, a width that rounds down (77 to 76), one longer than many samples, and two that
// mean no breaks (0 and -5).
const int32_t kWrapWidths[] = {76, 0, 4, 8, 64, 77, 1000, -5};

std::vector<std::string> Samples() {
    std::vector<std::string> samples;
    // One generator with a fixed seed feeds all samples in turn, so adding or reordering draws
    // changes the data that comes after.
    std::mt19937 rng(20240611);
    for (size_t n : codectest::RoundTripLengths()) {
        samples.push_back(codectest::RandomBytes(rng, n));
        samples.push_back(codectest::RandomTexty(rng, n));
    }
    return samples;
}

::testing::AssertionResult Base64LinesAreWhole(const std::string& enc, int32_t wrap) {
    // Round down to whole groups here instead of asking the codec, so an error in its rounding
    // shows up. 77 gives 76; -5 & 3 is 3, so -5 gives -8, which counts as no wrapping.
    int32_t w = wrap - (wrap & 3);
    size_t line = 0;
    for (size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '\r') {
            // A break may come only after exactly w characters, and with wrapping off any CR is an
            // error. The final line never reaches this test if it is short.
            if (w <= 0 || line != static_cast<size_t>(w) || i + 1 >= enc.size() || enc[i + 1] != '\n')
                return ::testing::AssertionFailure() << "bad line break at " << i;
            line = 0;
            ++i;
        } else if (++line > static_cast<size_t>(w > 0 ? w : INT32_MAX)) {
            return ::testing::AssertionFailure() << "line too long at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Only printable ASCII, blanks and CR LF pairs; no line over 76 characters; no blank
// before a line break or at the end.
::testing::AssertionResult QuotedPrintableIsWellFormed(const std::string& enc) {
    size_t line = 0;
    for (size_t i = 0; i < enc.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(enc[i]);
        if (c == '\r') {
            if (i + 1 >= enc.size() || enc[i + 1] != '\n')
                return ::testing::AssertionFailure() << "CR without LF at " << i;
            // A blank before a soft break passes, because the byte ahead of the CR is then "=".
            if (i > 0 && (enc[i - 1] == ' ' || enc[i - 1] == '\t'))
                return ::testing::AssertionFailure() << "blank before a line break at " << i;
            line = 0;
            ++i;
            // Neither byte of a CR LF pair counts towards the line. An LF without its CR is not
            // skipped and fails the range check below.
            continue;
        }
        if (!(c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7E)))
            return ::testing::AssertionFailure() << "byte 0x" << std::hex << int(c) << " at " << std::dec << i;
        // The limit includes the "=" of a soft break.
        if (++line > 76)
            return ::testing::AssertionFailure() << "line over 76 characters at " << i;
    }
    // Blanks at the very end have no CR after them, so the check in the loop cannot catch them.
    if (!enc.empty() && (enc.back() == ' ' || enc.back() == '\t'))
        return ::testing::AssertionFailure() << "blank at the end";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult URLIsWellFormed(const std::string& enc) {
    for (size_t i = 0; i < enc.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(enc[i]);
        // "~", "+" and the space are not in this set and must arrive escaped.
        bool unreserved = isalnum(c) || c == '-' || c == '_' || c == '.';
        if (c == '%') {
            // The length test comes first so that both digits can be read. Digits must be upper
            // case: "%7E" passes, "%7e" does not.
            if (i + 2 >= enc.size() || !isxdigit(static_cast<unsigned char>(enc[i + 1])) ||
                !isxdigit(static_cast<unsigned char>(enc[i + 2])) || islower(enc[i + 1]) || islower(enc[i + 2]))
                return ::testing::AssertionFailure() << "bad escape at " << i;
            i += 2;
        } else if (!unreserved || c >= 0x80) {
            // Bytes from 0x80 up are refused even if the locale makes isalnum accept them.
            return ::testing::AssertionFailure() << "unescaped byte 0x" << std::hex << int(c);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(CodecRoundTrip, Base64AtSeveralWidths) {
    for (const std::string& data : Samples()) {
        for (int32_t wrap : kWrapWidths) {
            SCOPED_TRACE(::testing::Message() << data.size() << " bytes, wrap " << wrap);
            std::string enc, dec;
            ASSERT_TRUE(RunCodec(Op::EncodeBase64, data, &enc, wrap));
            // The decoder skips CR and LF wherever they stand, so the round trip alone would not
            // reveal a misplaced break.
            ASSERT_TRUE(Base64LinesAreWhole(enc, wrap));
            ASSERT_TRUE(RunCodec(Op::DecodeBase64, enc, &dec));
            ASSERT_TRUE(BytesEqual(data, dec));
        }
    }
}

TEST(CodecRoundTrip, QuotedPrintable) {
    for (const std::string& data : Samples()) {
        SCOPED_TRACE(::testing::Message() << data.size() << " bytes");
        std::string enc, dec;
        ASSERT_TRUE(RunCodec(Op::EncodeQP, data, &enc));
        // The decoder also takes lower-case digits and bare LF soft breaks, so the strict form has
        // to be checked on the encoded text itself.
        ASSERT_TRUE(QuotedPrintableIsWellFormed(enc));
        ASSERT_TRUE(RunCodec(Op::DecodeQP, enc, &dec));
        ASSERT_TRUE(BytesEqual(data, dec));
    }
}

TEST(CodecRoundTrip, URLComponent) {
    for (const std::string& data : Samples()) {
        SCOPED_TRACE(::testing::Message() << data.size() << " bytes");
        std::string enc, dec;
        ASSERT_TRUE(RunCodec(Op::EncodeURL, data, &enc));
        ASSERT_TRUE(URLIsWellFormed(enc));
        ASSERT_TRUE(RunCodec(Op::DecodeURL, enc, &dec));
        ASSERT_TRUE(BytesEqual(data, dec));
    }
}

TEST(CodecRoundTrip, FewMebibytes) {
    std::mt19937 rng(7);
    // 3 MiB divides evenly by 3, so the extra byte leaves a last group with two padding
    // characters.
    const std::string data = codectest::RandomBytes(rng, 3 * 1024 * 1024 + 1);
    const std::string texty = codectest::RandomTexty(rng, 3 * 1024 * 1024 + 2);
    for (int32_t wrap : {76, 0}) {
        SCOPED_TRACE(wrap);
        std::string enc, dec;
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, data, &enc, wrap));
        ASSERT_TRUE(RunCodec(Op::DecodeBase64, enc, &dec));
        EXPECT_TRUE(BytesEqual(data, dec));
    }
    // Iterating over pointers avoids copying strings of several MiB into the initializer list.
    for (const std::string* d : {&data, &texty}) {
        std::string enc, dec;
        ASSERT_TRUE(RunCodec(Op::EncodeQP, *d, &enc));
        EXPECT_TRUE(QuotedPrintableIsWellFormed(enc));
        ASSERT_TRUE(RunCodec(Op::DecodeQP, enc, &dec));
        EXPECT_TRUE(BytesEqual(*d, dec));
        // enc and dec still hold the quoted-printable results, so this relies on RunCodec
        // replacing their contents, not appending.
        ASSERT_TRUE(RunCodec(Op::EncodeURL, *d, &enc));
        ASSERT_TRUE(RunCodec(Op::DecodeURL, enc, &dec));
        EXPECT_TRUE(BytesEqual(*d, dec));
    }
}

}  // namespace
