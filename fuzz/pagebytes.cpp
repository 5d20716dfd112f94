// The stand-in engines' first steps on a page's bytes: the charset chosen and the bytes
// decoded, then nesting and size bounded, then the title, base and resources read. Whatever
// the bytes, the markup handed to the layout engine is valid UTF-8 without control
// characters, no larger than the limits allow, and the limiter only ever removes.
#include <glib.h>
#include <stdint.h>

#include <string>

#include "engines/core/charset.h"
#include "engines/core/nesting.h"
#include "engines/core/page.h"
#include "fuzz_check.h"

namespace {

bool CleanUtf8(const std::string &text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
    return true;
}

// Whether `small` can be made from `big` by deleting bytes.
bool Subsequence(const std::string &small, const std::string &big) {
    size_t at = 0;
    for (char c : big)
        if (at < small.size() && small[at] == c)
            ++at;
    return at == small.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kDeclared[] = {"", "utf-8", "iso-8859-1", "koi8-r", "shift_jis", "utf-16", "bogus"};
    if (size == 0)
        return 0;
    std::string declared = kDeclared[data[0] % (sizeof kDeclared / sizeof kDeclared[0])];
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    std::string decoded = standin::DecodePage(bytes, length, declared);
    FUZZ_CHECK(CleanUtf8(decoded));

    // Small limits, so that short inputs reach them.
    std::string limited = standin::LimitNesting(decoded, 3, 40);
    FUZZ_CHECK(Subsequence(limited, decoded));
    FUZZ_CHECK(CleanUtf8(limited));

    auto page = standin::Page::Parse(bytes, length, declared);
    FUZZ_CHECK(CleanUtf8(page->Markup()));
    FUZZ_CHECK(page->Markup().size() <= standin::kMaxPageBytes);
    FUZZ_CHECK(CleanUtf8(page->Title()));
    for (const auto &ref : page->References(true))
        FUZZ_CHECK(!ref.src.empty());
    FUZZ_CHECK(page->References(false).size() <= page->References(true).size());
    return 0;
}
