// SplitString against a plain model of its walk: the text (as UTF-8) is read one
// character at a time by its lead byte, a complete character equal to the delimiter
// ends a field, a sequence cut off by the end is no delimiter and stays in the last
// field, and a delimiter at the very end adds no empty field. The vector's previous
// elements are replaced whatever its growth step.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "foundation/stringops.h"
#include "fuzz_check.h"
#include "labels.h"

namespace {

using Bytes = std::string;

// Code point of the complete sequence at i, with its length in *n; false when the text
// ends inside it.
bool DecodeAt(Bytes const& t, size_t i, size_t* n, unsigned long* cp) {
    unsigned char l = t[i];
    *n = l < 0x80 ? 1 : (l & 0xE0) == 0xC0 ? 2 : (l & 0xF0) == 0xE0 ? 3 : 4;
    if (t.size() - i < *n) return false;
    static const unsigned char kLeadMask[5] = {0, 0xFF, 0x1F, 0x0F, 0x07};
    unsigned long v = l & kLeadMask[*n];
    for (size_t k = 1; k < *n; ++k) v = (v << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    *cp = v;
    return true;
}

std::vector<Bytes> SplitModel(Bytes const& t, long delimiter) {
    std::vector<Bytes> fields;
    size_t start = 0, i = 0;
    while (i < t.size()) {
        size_t n;
        unsigned long cp;
        if (!DecodeAt(t, i, &n, &cp)) break;  // cut off: the rest belongs to the last field
        if (cp == static_cast<unsigned long>(delimiter)) {
            fields.push_back(t.substr(start, i - start));
            start = i + n;
        }
        i += n;
    }
    if (start < t.size()) fields.push_back(t.substr(start));
    return fields;
}

long PickDelimiter(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: return '\n';
        case 1: return input.ConsumeIntegralInRange<long>(0, 0x7F);
        case 2: return input.ConsumeIntegralInRange<long>(0x80, 0xFFFF);
        default: return static_cast<long>(input.ConsumeIntegral<int32_t>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    unsigned long label = fuzz::kLabels[input.ConsumeIntegralInRange<unsigned>(0, fuzz::kLabelCount - 1)];
    long delimiter = PickDelimiter(input);
    int32_t growBy = input.ConsumeIntegralInRange<int32_t>(-4, 40);
    unsigned stale = input.ConsumeIntegralInRange<unsigned>(0, 40);
    Bytes bytes = input.ConsumeRemainingBytesAsString();

    string s = fuzz::Labelled(bytes, label);
    Bytes utf8 = fuzz::BytesOf(s.GetUTF8String());
    SimpleVector<string> out(growBy);
    for (unsigned i = 0; i < stale; ++i) out.Append(string("stale"));

    SplitString(s, delimiter, out);
    // The caller's string is not touched.
    FUZZ_CHECK(fuzz::BytesOf(s) == bytes && (bytes.empty() || s.GetEncoding() == label));
    std::vector<Bytes> expected = SplitModel(utf8, delimiter);
    FUZZ_CHECK(out.count == expected.size());
    FUZZ_CHECK(out.count <= out.capacity);
    size_t total = 0;
    for (uint32_t i = 0; i < out.count; ++i) {
        FUZZ_CHECK(fuzz::BytesOf(out.items[i]) == expected[i]);
        FUZZ_CHECK(out.items[i].Length() == 0 || out.items[i].GetEncoding() == kEncodingUTF8);
        total += out.items[i].Length();
    }
    FUZZ_CHECK(total <= utf8.size());

    // A second split into the same vector replaces the first.
    SplitString(s, delimiter, out);
    FUZZ_CHECK(out.count == expected.size());
    return 0;
}
