/*
 * Checks the quoted-printable encoder and decoder against tables of examples, each row run through
 * the harness's count and fill passes. The encoder tables cover which bytes are escaped and where
 * long lines break; the decoder tables cover escapes, both kinds of line break, blanks and input
 * that ends inside an escape.
 */
#include "inetstandards/core/qp_core.h"
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>

#include <string>

using codectest::Bytes;
using codectest::BytesEqual;
using codectest::Case;
using codectest::ExpectTable;
using codectest::Op;
using codectest::RunCodec;

namespace {

// Cycling through the alphabet makes a letter lost or doubled at a line break visible. Letters(75)
// is also the start of Letters(100), so expected lines can be cut with substr.
std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(QuotedPrintableCore, EncodesBytes) {
    // What follows a byte decides its form: a blank is escaped before CR, LF or the end, and CR
    // stays only directly before LF. In "\r\r\n" the first CR is therefore escaped and the second
    // begins a hard break.
    const Case cases[] = {
        {"equals sign escaped", "a=b", "a=3Db"},
        {"inner space kept", "a b", "a b"},
        {"inner tab kept", "a\tb", "a\tb"},
        {"trailing space escaped", "a ", "a=20"},
        {"trailing tab escaped", "a\t", "a=09"},
        {"space before CR LF escaped", "a \r\n", "a=20\r\n"},
        {"space before lone LF escaped", "a \nb", "a=20=0Ab"},
        {"space before lone CR escaped", "a \rb", "a=20=0Db"},
        {"CR LF kept as a hard break", "a\r\nb", "a\r\nb"},
        {"lone LF escaped", "\n", "=0A"},
        {"lone CR escaped", "\r", "=0D"},
        {"CR before CR LF", "\r\r\n", "=0D\r\n"},
        {"LF CR is not a break", "\n\r", "=0A=0D"},
        {"high byte", "\xe9", "=E9"},
        {"equals alone", "=", "=3D"},
        {"zero byte", Bytes("\x00"), "=00"},
        {"DEL", "\x7f", "=7F"},
        {"printable edges kept", "!~", "!~"},
        {"empty", "", ""},
    };
    ExpectTable(Op::EncodeQP, cases);
}

TEST(QuotedPrintableCore, BreaksLongLinesSoftly) {
    const std::string soft = "=\r\n";
    std::string escapes23;  // 23 escapes reach column 69: the 24th would end past 71
    for (int i = 0; i < 23; ++i)
        escapes23 += "=3D";
    // A line holds 75 characters plus the "=" of its soft break. An escape is not split: after 67
    // letters it ends at 70 and stays, after 68 it would end at 71 and moves down. After "=E9"
    // there is room for 72 letters, 3 + 72 being 75.
    const Case cases[] = {
        {"100 letters", Letters(100), Letters(75) + soft + Letters(100).substr(75)},
        {"75 letters: no break after the last byte", Letters(75), Letters(75)},
        {"76 letters", Letters(76), Letters(75) + soft + Letters(76).substr(75)},
        {"escape at column 67 fits", Letters(67) + "\xe9", Letters(67) + "=E9"},
        {"escape at column 68 moves to a new line", Letters(68) + "\xe9", Letters(68) + soft + "=E9"},
        {"literal after an escape ending at 71", Letters(68) + "\xe9" + Letters(80),
         Letters(68) + soft + "=E9" + Letters(80).substr(0, 72) + soft + Letters(80).substr(72)},
        {"hard break resets the column", Letters(70) + "\r\n" + Letters(70),
         Letters(70) + "\r\n" + Letters(70)},
        {"escapes only", std::string(24, '='), escapes23 + soft + "=3D"},
    };
    ExpectTable(Op::EncodeQP, cases);
}

TEST(QuotedPrintableCore, DecodesEscapesAndSoftBreaks) {
    // Whether blanks survive depends on what comes next: they are dropped before CR, LF or the
    // end, but kept before "=". A non-digit in an escape counts as 0, so "=G1" gives 0x01.
    const Case cases[] = {
        {"escape", "a=3Db", "a=b"},
        {"lower-case digits", "=3d", "="},
        {"two escapes", "=41=42", "AB"},
        {"soft break CR LF", "ab=\r\ncd", "abcd"},
        {"soft break LF", "ab=\ncd", "abcd"},
        {"soft break lone CR", "ab=\rcd", "abcd"},
        {"blanks before a hard CR LF dropped", "a  \r\nb", "a\r\nb"},
        {"blanks before a soft break kept", "a  =\r\nb", "a  b"},
        {"blanks before a lone LF dropped", "a  \nb", "a\nb"},
        {"blanks before a lone CR dropped", "a \t\rb", "a\rb"},
        {"inner blanks kept", "a \tb", "a \tb"},
        {"trailing blanks dropped", "a \t ", "a"},
        {"blanks before an escape kept", "a =41", "a A"},
        {"non-digit high", "=G1", "\x01"},
        {"non-digit low", "=1G", "\x10"},
        {"other bytes copied", "\xe9\x01", "\xe9\x01"},
        {"empty", "", ""},
    };
    ExpectTable(Op::DecodeQP, cases);
}

// An "=" cut off by the end yields one byte from the digits that are there; a line break
// right after it is still a soft break.
TEST(QuotedPrintableCore, CutOffEscapeAtTheEndYieldsOneByte) {
    // A lone digit is the high half of the byte, so "=4" gives 0x40. Bytes() keeps the expected
    // zero byte, at which a plain C string would end.
    const Case cases[] = {
        {"equals last", "ab=", Bytes("ab\x00")},
        {"equals alone", "=", Bytes("\x00")},
        {"one digit", "ab=4", "ab\x40"},
        {"one lower-case digit", "ab=c", "ab\xc0"},
        {"one non-digit", "ab=G", Bytes("ab\x00")},
        {"held blanks copied first", "a =", Bytes("a \x00")},
        {"equals CR last: soft break", "ab=\r", "ab"},
        {"equals LF last: soft break", "ab=\n", "ab"},
    };
    ExpectTable(Op::DecodeQP, cases);
}

}  // namespace
