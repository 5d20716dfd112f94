#include "foundation/urlcomponent.h"

#include <assert.h>

#include "foundation/urlcomponent_core.h"

namespace {

// Count, make the result once at the exact size, fill it in place. A size that does
// not fit, or no memory, gives the empty string rather than a short result.
template <typename Count, typename Fill>
string Transcode(string const& s, unsigned long encoding, Count count, Fill fill) {
    string result;
    int32_t const size = count(s.CString(), s.Length());
    if (size <= 0) return result;
    result.ConstructFromBuffer(nullptr, static_cast<unsigned>(size));
    if (result.Length() == 0) return result;
    [[maybe_unused]] int32_t const written =
        fill(s.CString(), s.Length(), reinterpret_cast<char*>(result.Storage()->Data()), size);
    assert(written == size);
    result.SetEncoding(encoding);
    return result;
}

}  // namespace

string EncodeURLComponent(string s) {
    return Transcode(s, kEncodingASCII, urlcomponent::EncodedLength, urlcomponent::Encode);
}

string DecodeURLComponent(string s, unsigned long encoding) {
    return Transcode(s, encoding, urlcomponent::DecodedLength, urlcomponent::Decode);
}
