// The cores' fast walks take sixteen bytes (SSE2, SSSE3) or four at a time, look a few
// bytes ahead and behind, and carry state from one block to the next. Here the bytes they
// treat specially stand at every offset of inputs a few blocks long, in pairs that straddle
// block edges, every byte value stands at every offset, and seeded random inputs made of
// the pieces that matter run too; each decoder's result is held against a plain model of
// its rules and each encoder's is decoded back. RunCodec runs every walk the CPU has on
// every input, with the input and the output against guard pages, and requires the same
// bytes of all.
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using codectest::BytesEqual;
using codectest::Op;
using codectest::RunCodec;

namespace {

// A byte that is no hex digit counts as 0, so a malformed escape still yields a byte: "4g" is 4 *
// 16 + 0 = 0x40.
int Hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool Blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Walks the input by index, and each branch moves i past all it has consumed. A step may carry i
// beyond n, which the loop condition takes as the end.
std::string QPDecodeModel(const std::string& in) {
    std::string out;
    size_t n = in.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = in[i];
        if (c == '=') {
            // A soft line break yields no output; CR LF, a lone CR and a lone LF all count as one.
            if (i + 1 < n && in[i + 1] == '\r')
                i += (i + 2 < n && in[i + 2] == '\n') ? 3 : 2;
            else if (i + 1 < n && in[i + 1] == '\n')
                i += 2;
            else {
                // Digits past the end count as 0: a final "=4" gives 0x40, and a lone final "="
                // gives a zero byte.
                int high = i + 1 < n ? Hex(in[i + 1]) : 0;
                int low = i + 2 < n ? Hex(in[i + 2]) : 0;
                out += static_cast<char>(high * 16 + low);
                i += 3;
            }
        } else if (Blank(c)) {
            // Blanks are taken as a whole run, since what follows the run decides its fate.
            size_t end = i;
            while (end < n && Blank(in[end]))
                ++end;
            // The run is dropped before CR, LF or the end of input and kept before anything else,
            // so " \t=41" gives both blanks and an "A".
            if (end < n && in[end] != '\r' && in[end] != '\n')
                out += in.substr(i, end - i);
            i = end;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string URLDecodeModel(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        // An escape needs two bytes after the "%", whatever they are; a "%" nearer the end falls
        // to the other branch and is copied.
        if (in[i] == '%' && i + 2 < in.size()) {
            out += static_cast<char>(Hex(in[i + 1]) * 16 + Hex(in[i + 2]));
            i += 3;
        } else {
            out += in[i++];
        }
    }
    return out;
}

// Collects six bits a character and gives out a byte once eight are there. Characters outside the
// alphabet are skipped, "=" ends the input, and bits left over at the end are dropped.
std::string Base64DecodeModel(const std::string& in) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        if (c == '=')
            break;
        // strchr would find the terminator for a zero byte and give it the value 64, so zero is
        // ruled out first.
        const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
        if (!at)
            continue;
        // Old bits may shift out at the top, since at most twelve are still wanted. For "Zm", 25 *
        // 64 + 38 = 1638, and 1638 >> 4 = 102, which is "f"; four bits stay for the next byte.
        acc = (acc << 6) | static_cast<unsigned>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// One decoder with its model. The filler must be a byte the decoder treats as ordinary; "q" and
// "u" are also no hex digits, so a short escape such as "%4" meets a non-digit when filler follows
// it.
struct Walk {
    const char* label;
    Op op;
    std::string (*model)(const std::string&);
    char filler;
    std::vector<std::string> pieces;
};

TEST(CodecWalks, SpecialBytesAtEveryOffsetOfSeveralBlocks) {
    const Walk walks[] = {
        {"quoted-printable", Op::DecodeQP, QPDecodeModel, 'q',
         {"=41", "==41", "=\r\n", "=\r", "=\n", "  \r\n", " \t=41", "= \r", "=4", "=", "\r\n", "\n", " ",
          "\t \t", "=\r=\n", "a  =\r\n"}},
        {"URL component", Op::DecodeURL, URLDecodeModel, 'u', {"%41", "%%41", "%%%", "%4", "%", "%4g", "%%"}},
        {"Base64", Op::DecodeBase64, Base64DecodeModel, 'Q', {"\r\n", "=", "*", "Zm9v", " ", "\xff", "QUJD\r\n"}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.label);
        // With blocks of sixteen, 20 bytes are one block and 4 over, and 100 bytes are six blocks
        // and 4 over.
        for (size_t length : {20u, 100u}) {
            for (const std::string& first : walk.pieces) {
                for (const std::string& second : walk.pieces) {
                    for (size_t at = 0; at + first.size() <= length; ++at) {
                        std::string in(length, walk.filler);
                        in.replace(at, first.size(), first);
                        // A second piece a block on, and one right at the end.
                        size_t later = at + first.size() + 13;
                        // The 13 bytes between put the second piece 16 after the start of a
                        // three-byte first one, so at the same place in the next block. Where it
                        // does not fit, the input keeps the first piece alone.
                        if (later + second.size() <= in.size())
                            in.replace(later, second.size(), second);
                        std::string tail = in + second;
                        for (const std::string* input : {&in, &tail}) {
                            std::string out;
                            ASSERT_TRUE(RunCodec(walk.op, *input, &out)) << at;
                            ASSERT_TRUE(BytesEqual(walk.model(*input), out)) << "offset " << at;
                        }
                    }
                }
            }
        }
    }
}

TEST(CodecWalks, EncodersAtEveryOffsetRoundTrip) {
    // The encoders' walks on the same kind of inputs: both walks agree (RunCodec), and
    // decoding gives the input back.
    const struct {
        const char* label;
        Op encode, decode;
        char filler;
        // Held as std::string so that a piece can be a zero byte, which a plain literal would lose
        // in the conversion.
        std::vector<std::string> pieces;
    } walks[] = {
        {"quoted-printable", Op::EncodeQP, Op::DecodeQP, 'q',
         {" \r\n", "\t\n", " ", "=", "\xe9\xff", "\r", "\n", "\r\n", "~!", "\x7f", "  ", std::string(1, '\0')}},
        {"URL component", Op::EncodeURL, Op::DecodeURL, 'u', {"%", " ", "-_.", "\x80", "Zz09", "+/"}},
        {"Base64", Op::EncodeBase64, Op::DecodeBase64, 'Q', {"\xff", std::string(1, '\0'), "ab"}},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.label);
        // Divided by three these lengths leave 2, 1 and 2 bytes, so Base64 input ends in both
        // kinds of incomplete group.
        for (size_t length : {20u, 100u, 170u}) {
            for (const std::string& piece : walk.pieces) {
                for (size_t at = 0; at + piece.size() <= length; ++at) {
                    std::string in(length, walk.filler);
                    in.replace(at, piece.size(), piece);
                    std::string encoded, decoded;
                    ASSERT_TRUE(RunCodec(walk.encode, in, &encoded)) << at;
                    ASSERT_TRUE(RunCodec(walk.decode, encoded, &decoded)) << at;
                    ASSERT_TRUE(BytesEqual(in, decoded)) << "offset " << at;
                }
            }
        }
    }
}

// Each codec with two surroundings: one plain filler byte, and a repeated pattern of the
// bytes its walks treat specially.
struct Surroundings {
    const char* label;
    Op op;
    std::string (*model)(const std::string&);  // decoders; null: decode back instead
    Op inverse;
    std::string fillers[2];
};

const Surroundings kSurroundings[] = {
    {"quoted-printable decoder", Op::DecodeQP, QPDecodeModel, Op::DecodeQP, {"q", "=41 =\r\nab \r\n==\t="}},
    {"quoted-printable encoder", Op::EncodeQP, nullptr, Op::DecodeQP, {"q", "ab \r\n=x\t\r\xff\n "}},
    {"URL-component decoder", Op::DecodeURL, URLDecodeModel, Op::DecodeURL, {"u", "%41a-b%%4"}},
    {"URL-component encoder", Op::EncodeURL, nullptr, Op::DecodeURL, {"u", "a b-_.%\xc3~"}},
    {"Base64 decoder", Op::DecodeBase64, Base64DecodeModel, Op::DecodeBase64, {"Q", "QUJD\r\n+/ \xff"}},
    {"Base64 encoder", Op::EncodeBase64, nullptr, Op::DecodeBase64, {"Q", "\xff\x00ab"}},
};

std::string Repeated(const std::string& pattern, size_t length) {
    std::string s;
    while (s.size() < length)
        s += pattern;
    s.resize(length);
    return s;
}

::testing::AssertionResult Holds(const Surroundings& c, const std::string& in) {
    std::string out;
    ::testing::AssertionResult run = RunCodec(c.op, in, &out);
    if (!run)
        return run;
    if (c.model)
        return BytesEqual(c.model(in), out);
    std::string back;
    ::testing::AssertionResult decoded = RunCodec(c.inverse, out, &back);
    if (!decoded)
        return decoded;
    return BytesEqual(in, back);
}

TEST(CodecWalks, EveryByteValueAtEveryOffset) {
    // 33 and 40 bytes: one or two whole blocks and tails of every walk's shortest and
    // longest kind.
    for (const Surroundings& c : kSurroundings) {
        SCOPED_TRACE(c.label);
        for (const std::string& filler : c.fillers) {
            for (size_t length : {33u, 40u}) {
                const std::string base = Repeated(filler, length);
                for (size_t at = 0; at < length; ++at) {
                    for (int value = 0; value < 256; ++value) {
                        std::string in = base;
                        in[at] = static_cast<char>(value);
                        ASSERT_TRUE(Holds(c, in)) << "byte 0x" << std::hex << value << std::dec << " at " << at
                                                  << " of " << length;
                    }
                }
            }
        }
    }
}

// Seeded inputs strung together from the pieces that decide the walks: escapes whole, cut
// and doubled, soft and hard breaks, blanks before them, long runs of literals that need
// soft breaks, high bytes.
TEST(CodecWalks, RandomInputsOfDecidingPieces) {
    const char* const pieces[] = {"=41", "=\r\n", "=\n", "=\r", "=", "==", "=4", " ", "\t", "  ", "\r\n", "\r",
                                  "\n", "a", "bc", "\xe9", "%", "%4", "%41", "QUJD", "\x00",
                                  "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789ABCDEF"};
    std::mt19937 rng(2718);
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> count(0, 40);
    for (int round = 0; round < 400; ++round) {
        std::string in;
        for (int n = count(rng); n > 0; --n)
            in += pieces[pick(rng)];
        for (const Surroundings& c : kSurroundings) {
            SCOPED_TRACE(c.label);
            ASSERT_TRUE(Holds(c, in)) << "round " << round;
        }
    }
}

}  // namespace
