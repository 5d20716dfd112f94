// ConvertEncoding between a set of encodings, and the joins and comparisons built on it.
// A result carries the label asked for or is the source itself; ASCII text is only
// relabelled; the last result is served from the cache; Latin-1 and CP437 survive a trip
// through UTF-8, and UTF-8 through UTF-16 and UTF-32 comes back with one "?" for every
// byte that is not part of a well-formed character.
#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "foundation/encoding.h"
#include "foundation/stringops.h"
#include "fuzz_check.h"
#include "labels.h"
#include "utf8_model.h"

namespace {

using Bytes = std::string;
using fuzz::BytesOf;
using fuzz::Labelled;

// What iconv makes of arbitrary bytes read as UTF-8: each well-formed character (no
// surrogates) kept, every other byte one "?".
Bytes ReplaceMalformed(Bytes const& t) {
    Bytes out;
    size_t i = 0;
    while (i < t.size()) {
        unsigned char l = t[i];
        size_t n = l < 0x80 ? 1 : (l & 0xE0) == 0xC0 ? 2 : (l & 0xF0) == 0xE0 ? 3 : (l & 0xF8) == 0xF0 ? 4 : 0;
        std::vector<uint32_t> cp;
        if (n && i + n <= t.size() && fuzz::StrictUTF8(t.substr(i, n), &cp) &&
            !(cp[0] >= 0xD800 && cp[0] <= 0xDFFF)) {
            out += t.substr(i, n);
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// Whether iconv itself reads the bytes as text of the named encoding without an error:
// converted text must be well-formed in its target.
bool WellFormedIn(Bytes const& bytes, char const* name) {
    iconv_t cd = iconv_open("UTF-8", name);
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    std::vector<char> out(4 * bytes.size() + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t oLeft = out.size();
    bool ok = iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    return ok;
}

// An unconvertible byte comes out as the target's own question mark.
void CheckReplacement(unsigned long to) {
    if (!GetIconvEncodingName(to) || to == kEncodingUTF8 || to == kEncodingUnknown) return;
    string bad = ConvertEncoding(Labelled("\xFF", kEncodingUTF8), to);
    string mark = ConvertEncoding(Labelled("?", kEncodingUTF8), to);
    FUZZ_CHECK(bad.GetEncoding() == to && mark.GetEncoding() == to);
    FUZZ_CHECK(BytesOf(bad) == BytesOf(mark));
}

bool AllBelow80(Bytes const& b) {
    for (unsigned char c : b)
        if (c >= 0x80) return false;
    return true;
}

void CheckConvert(Bytes const& bytes, unsigned long from, unsigned long to) {
    string s = Labelled(bytes, from);
    string r = ConvertEncoding(s, to);
    bool unchanged = r.Storage() == s.Storage();
    if (bytes.empty() || from == to || from == kEncodingUnknown || to == kEncodingUnknown) FUZZ_CHECK(unchanged);
    // Converted text carries the target's label; a failure gives the source back. Text
    // of shift sequences alone converts to nothing.
    FUZZ_CHECK(unchanged || r.GetEncoding() == to || r.Length() == 0);
    FUZZ_CHECK(BytesOf(s) == bytes);
    FUZZ_CHECK(r.Length() <= 4 * bytes.size() + 4);
    bool asciiText = AllBelow80(bytes) && IsASCIICompatible(from) && IsASCIICompatible(to) &&
                     from != fuzz::kEncodingISO2022JP && to != fuzz::kEncodingISO2022JP && !(to >= 0x100 && to <= 0x200);
    if (asciiText && !unchanged) FUZZ_CHECK(BytesOf(r) == bytes);
    // (ASCII-labelled text is relabelled as it stands, high bytes and all; and iconv
    // passes a text's own ESC characters into ISO-2022-JP, where it cannot read them back.)
    bool escapes = to == fuzz::kEncodingISO2022JP && (from != kEncodingUTF8 || bytes.find('\x1B') != Bytes::npos);
    if (!unchanged && r.Length() != 0 && from != kEncodingASCII && !escapes && GetIconvEncodingName(to))
        FUZZ_CHECK(WellFormedIn(BytesOf(r), GetIconvEncodingName(to)));
    // The same storage to the same target again: the cached result.
    if (!unchanged && r.Length() != 0) FUZZ_CHECK(ConvertEncoding(s, to).Storage() == r.Storage());
}

void CheckRoundTrips(Bytes const& bytes) {
    for (unsigned long single : {fuzz::kEncodingLatin1, fuzz::kEncodingCP437}) {
        string s = Labelled(bytes, single);
        string u = ConvertEncoding(s, kEncodingUTF8);
        FUZZ_CHECK(bytes.empty() || u.GetEncoding() == kEncodingUTF8);
        string back = ConvertEncoding(u, single);
        FUZZ_CHECK(BytesOf(back) == bytes);
    }
    Bytes cleaned = ReplaceMalformed(bytes);
    for (unsigned long wide : {kEncodingUTF16, kEncodingUTF32}) {
        string s = Labelled(bytes, kEncodingUTF8);
        string w = ConvertEncoding(s, wide);
        if (bytes.empty()) continue;
        FUZZ_CHECK(w.GetEncoding() == wide);
        FUZZ_CHECK(wide == kEncodingUTF32 || w.Length() % 2 == 0);
        string back = ConvertEncoding(w, kEncodingUTF8);
        FUZZ_CHECK(back.GetEncoding() == kEncodingUTF8);
        FUZZ_CHECK(BytesOf(back) == cleaned);
    }
    // Unlabelled bytes read as system (UTF-8) text, the string itself left unlabelled.
    string raw(bytes.data(), static_cast<unsigned>(bytes.size()));
    string w = raw.GetUTF16String();
    FUZZ_CHECK(raw.GetEncoding() == kEncodingUnknown);
    if (!bytes.empty()) FUZZ_CHECK(w.GetEncoding() == kEncodingUTF16);
}

int Sign(int v) { return (v > 0) - (v < 0); }

void CheckJoinAndCompare(Bytes const& x, unsigned long ex, Bytes const& y, unsigned long ey) {
    string a = Labelled(x, ex), b = Labelled(y, ey);
    string ca = a, cb = b;
    unsigned long common = ConvertToSameEncoding(&ca, &cb);
    if (common != kEncodingUnknown) {
        for (string const* side : {&ca, &cb})
            FUZZ_CHECK(side->Length() == 0 || side->GetEncoding() == common ||
                       (side->GetEncoding() == kEncodingASCII && IsASCIICompatible(common)));
    }
    string joined = a + b;
    FUZZ_CHECK(BytesOf(a) == x && BytesOf(b) == y);  // arguments untouched
    if (ex == ey || x.empty() || y.empty()) FUZZ_CHECK(BytesOf(joined) == x + y);
    FUZZ_CHECK(Sign(a.Compare(b)) == -Sign(b.Compare(a)));
    FUZZ_CHECK(Sign(a.CompareWithCase(b)) == -Sign(b.CompareWithCase(a)));
    FUZZ_CHECK(a.Compare(a) == 0 && a.CompareWithCase(a) == 0);
    string appended = a;
    appended += b;
    FUZZ_CHECK(BytesOf(a) == x);
    if (ex == ey || y.empty()) FUZZ_CHECK(BytesOf(appended) == x + y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    auto pick = [&input] { return fuzz::kLabels[input.ConsumeIntegralInRange<unsigned>(0, fuzz::kLabelCount - 1)]; };
    unsigned long from = pick(), to = pick(), third = pick();
    size_t split = input.ConsumeIntegralInRange<size_t>(0, 4096);
    Bytes bytes = input.ConsumeRemainingBytesAsString();

    CheckReplacement(to);
    CheckConvert(bytes, from, to);
    CheckConvert(bytes, to, third);
    CheckRoundTrips(bytes);
    split = bytes.empty() ? 0 : split % (bytes.size() + 1);
    CheckJoinAndCompare(bytes.substr(0, split), from, bytes.substr(split), to);
    return 0;
}
