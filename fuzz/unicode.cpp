// UTF-8 walks, single code point coding and Unicode case mapping. Walks never leave the
// text and Advance / Backup retrace each other; encoded code points decode to
// themselves; case mapping of well-formed text maps each character on its own and never
// lengthens it; malformed text is mapped inside the result array.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "foundation/unicode.h"
#include "fuzz_check.h"
#include "utf8_model.h"

namespace {

using Bytes = std::string;

unsigned char* U(char* p) { return reinterpret_cast<unsigned char*>(p); }

bool IsSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           cp == 0x180E || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

void CheckWalks(Bytes const& text) {
    auto buf = fuzz::ExactBuffer(text.size());
    memcpy(buf.get(), text.data(), text.size());
    unsigned char* const begin = U(buf.get());
    unsigned char* const end = begin + text.size();

    // Character boundaries by single steps; each step moves at least one byte.
    std::vector<unsigned char*> bounds{begin};
    while (bounds.back() < end) {
        unsigned char* p = bounds.back();
        AdvanceUTF8(&p, end, 1);
        FUZZ_CHECK(p > bounds.back() && p <= end);
        bounds.push_back(p);
    }
    // A walk of n steps lands where n single steps do, and stops at the end.
    for (size_t n : {size_t(0), size_t(2), bounds.size() / 2, bounds.size() + 3}) {
        unsigned char* p = begin;
        AdvanceUTF8(&p, end, static_cast<int>(n));
        FUZZ_CHECK(p == bounds[n < bounds.size() ? n : bounds.size() - 1]);
    }
    // Backing up one character from a boundary gives the one before.
    for (size_t i = 1; i < bounds.size(); ++i) {
        unsigned char* p = bounds[i];
        BackupUTF8(&p, begin, 1);
        FUZZ_CHECK(p == bounds[i - 1]);
    }
    unsigned char* p = end;
    BackupUTF8(&p, begin, static_cast<int>(bounds.size() + 2));
    FUZZ_CHECK(p == begin);

    // The bounded decoder moves forward, never past the end, and agrees with itself.
    unsigned char* cursor = begin;
    while (cursor < end) {
        unsigned char* before = cursor;
        unsigned long peek = UTF8Decode(before, end);
        unsigned long cp = UTF8DecodeAndAdvance(&cursor, end);
        FUZZ_CHECK(cp == peek);
        FUZZ_CHECK(cursor > before && cursor <= end);
        int n = UTF8SequenceLength(*before);
        if (end - before >= n) {
            FUZZ_CHECK(cursor == before + n);
        } else {
            FUZZ_CHECK(cursor == end && cp == kReplacementChar);
        }
    }
    FUZZ_CHECK(UTF8DecodeAndAdvance(&cursor, end) == 0 && cursor == end);
}

void CheckCodePoint(uint32_t cp) {
    unsigned char out[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    int n = UTF8Encode(cp, out);
    FUZZ_CHECK(out[n] == 0);
    if (cp > 0x1FFFFF) {
        FUZZ_CHECK(n == 0);
        return;
    }
    FUZZ_CHECK(n == (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4));
    FUZZ_CHECK(UTF8SequenceLength(out[0]) == n);
    FUZZ_CHECK(UTF8Decode(out) == cp);
    FUZZ_CHECK(UTF8Decode(out, out + n) == cp);
    unsigned char* c = out;
    FUZZ_CHECK(UTF8DecodeAndAdvance(&c) == cp && c == out + n);

    unsigned long up = UnicodeCharToUpper(cp), low = UnicodeCharToLower(cp);
    if (cp > 0xFFFF) FUZZ_CHECK(up == cp && low == cp);
    // Simple foldings are stable, and a character folds like its capital.
    FUZZ_CHECK(UnicodeCharToUpper(up) == up);
    FUZZ_CHECK(UnicodeCharToLower(low) == low);
    FUZZ_CHECK(UnicodeCharToLower(up) == low);
    FUZZ_CHECK(UnicodeCharCompare(cp, cp, 0) == 0 && UnicodeCharCompare(cp, up, 1) == 0);
}

enum class Mode { kUpper, kLower, kCapitalize };

Bytes MapText(Bytes const& text, Mode mode) {
    auto src = fuzz::ExactBuffer(text.size());
    memcpy(src.get(), text.data(), text.size());
    unsigned char* out = nullptr;
    unsigned long outLen = 12345;
    auto fn = mode == Mode::kUpper ? UTF8ToUpper : mode == Mode::kLower ? UTF8ToLower : UTF8Capitalize;
    fn(U(src.get()), text.size(), &out, &outLen);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(outLen <= text.size() + 4);
    FUZZ_CHECK(out[outLen] == 0);
    Bytes result(reinterpret_cast<char*>(out), outLen);
    delete[] out;
    // Only the length asked for: the same count, the array freed inside.
    unsigned long lenOnly = 0;
    fn(U(src.get()), text.size(), nullptr, &lenOnly);
    FUZZ_CHECK(lenOnly == outLen);
    fn(U(src.get()), text.size(), nullptr, nullptr);
    return result;
}

void CheckCaseMapping(Bytes const& text) {
    Bytes upper = MapText(text, Mode::kUpper);
    Bytes lower = MapText(text, Mode::kLower);
    Bytes capital = MapText(text, Mode::kCapitalize);

    std::vector<uint32_t> cps;
    if (!fuzz::StrictUTF8(text, &cps)) return;
    Bytes upperModel, lowerModel, capitalModel;
    bool upperNext = true;
    for (uint32_t cp : cps) {
        fuzz::AppendUTF8(upperModel, static_cast<uint32_t>(UnicodeCharToUpper(cp)));
        fuzz::AppendUTF8(lowerModel, static_cast<uint32_t>(UnicodeCharToLower(cp)));
        fuzz::AppendUTF8(capitalModel,
                         static_cast<uint32_t>(upperNext ? UnicodeCharToUpper(cp) : UnicodeCharToLower(cp)));
        upperNext = IsSpace(cp);
    }
    // With the Unicode 3.2 foldings no character grows, so nothing is cut.
    FUZZ_CHECK(upperModel.size() <= text.size() && lowerModel.size() <= text.size());
    FUZZ_CHECK(upper == upperModel);
    FUZZ_CHECK(lower == lowerModel);
    FUZZ_CHECK(capital == capitalModel);
    if (UTF8IsCaseless(U(const_cast<char*>(text.data())), text.size()))
        FUZZ_CHECK(upper == text && lower == text);
}

int Compare(Bytes const& a, Bytes const& b, unsigned char ignoreCase) {
    auto x = fuzz::ExactBuffer(a.size());
    auto y = fuzz::ExactBuffer(b.size());
    memcpy(x.get(), a.data(), a.size());
    memcpy(y.get(), b.data(), b.size());
    int r = UTF8StringCompare(U(x.get()), a.size(), U(y.get()), b.size(), ignoreCase);
    FUZZ_CHECK(r >= -1 && r <= 1);
    return r;
}

void CheckCompare(Bytes const& a, Bytes const& b) {
    for (unsigned char ignoreCase : {0, 1}) {
        FUZZ_CHECK(Compare(a, a, ignoreCase) == 0);
        FUZZ_CHECK(Compare(a, b, ignoreCase) == -Compare(b, a, ignoreCase));
    }
    if (Compare(a, b, 0) == 0) FUZZ_CHECK(Compare(a, b, 1) == 0);
    // Case-blind comparison sees a text and its capitals alike.
    std::vector<uint32_t> cps;
    if (fuzz::StrictUTF8(a, &cps)) {
        Bytes upper = MapText(a, Mode::kUpper);
        if (upper.size() == a.size()) FUZZ_CHECK(Compare(a, upper, 1) == 0);
    }
}

void CheckUCS2(Bytes const& bytes) {
    size_t units = bytes.size() / 2;
    std::vector<unsigned short> src(units);
    if (units) memcpy(src.data(), bytes.data(), units * 2);
    unsigned long len = bytes.size();  // an odd byte is no unit
    unsigned short* upper = UCS2ToUpper(src.data(), len);
    unsigned short* lower = UCS2ToLower(src.data(), len);
    unsigned short* capital = UCS2Capitalize(src.data(), len);
    FUZZ_CHECK((units == 0) == (upper == nullptr));
    bool upperNext = true;
    for (size_t i = 0; i < units; ++i) {
        FUZZ_CHECK(upper[i] == UnicodeCharToUpper(src[i]));
        FUZZ_CHECK(lower[i] == UnicodeCharToLower(src[i]));
        FUZZ_CHECK(capital[i] == (upperNext ? UnicodeCharToUpper(src[i]) : UnicodeCharToLower(src[i])));
        upperNext = IsSpace(src[i]);
    }
    if (units) {
        FUZZ_CHECK(UCS2StringCompare(src.data(), len, upper, units * 2, 1) == (len == units * 2 ? 0 : 1));
        FUZZ_CHECK(UCS2StringCompare(upper, units * 2, lower, units * 2, 0) ==
                   -UCS2StringCompare(lower, units * 2, upper, units * 2, 0));
    }
    delete[] upper;
    delete[] lower;
    delete[] capital;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes text(reinterpret_cast<const char*>(data), size);
    CheckWalks(text);
    CheckCaseMapping(text);
    CheckUCS2(text);
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        uint32_t cp;
        memcpy(&cp, data + i, 4);
        // Mostly code points the coder handles, now and then one above 0x1FFFFF.
        CheckCodePoint((cp & 0x80000000u) ? cp : cp & 0x1FFFFF);
    }
    size_t half = size / 2;
    CheckCompare(text.substr(0, half), text.substr(half));
    return 0;
}
