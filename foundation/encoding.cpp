#include "foundation/encoding.h"

#include <errno.h>
#include <iconv.h>

#include <initializer_list>

#include "foundation/bytestring.h"
#include "foundation/vectorstuff.h"

void GetEncodingAttributes(unsigned long enc, int& base, int& variant, int& format) {
    if (enc == kEncodingUTF8) {
        base = 0x100;
        variant = 0;
        format = 2;
        return;
    }
    base = static_cast<int>(enc);
    variant = 0;
    format = 0;
}

// UTF-32 counts as wide as well: "A" in UTF-32 is the bytes 41 00 00 00, all below
// 0x80, and must never be relabelled as, or joined with, ASCII text.
bool IsWideEncoding(unsigned long enc) {
    return (enc >= 0x100 && enc <= 0x1FF) || enc == kEncodingUTF32;
}

namespace {
unsigned long const kEncodingISO2022JP = 2080;
unsigned long const kEncodingEBCDICUS = 3073;
unsigned long const kEncodingEBCDICLatin1 = 3074;
}  // namespace

bool IsASCIICompatible(unsigned long enc) {
    return !IsWideEncoding(enc) && enc != kEncodingEBCDICUS && enc != kEncodingEBCDICLatin1;
}

bool BytesAreASCIIText(unsigned char const* p, unsigned long n, unsigned long enc) {
    if (!IsASCIICompatible(enc)) return false;
    if (!VectorStuff()->ContainsOnlyLowBytes(p, static_cast<long>(n))) return false;
    if (enc != kEncodingISO2022JP) return true;
    for (unsigned long i = 0; i < n; i++) {
        if (p[i] == 0x1B) return false;  // a shift into a two-byte set
    }
    return true;
}

namespace {

struct EncodingName {
    unsigned long id;
    char const* name;
};

// clang-format off
EncodingName const kIconvNames[] = {
    {0, "MAC"},          {7, "MACCYRILLIC"},  {29, "MACUK"},        {256, "UTF16LE"},
    {527, "ISO_8859-15:1998"},
    {1024, "CP437"},     {1029, "CP737"},     {1030, "CP775"},      {1040, "CP850"},
    {1041, "CP851"},     {1042, "CP852"},     {1043, "CP855"},      {1044, "CP857"},
    {1045, "CP860"},     {1046, "CP861"},     {1047, "CP862"},      {1048, "CP863"},
    {1049, "CP864"},     {1050, "CP865"},     {1051, "CP866"},      {1052, "CP869"},
    {1053, "CP874"},     {1056, "CP932"},     {1057, "CP936"},      {1058, "CP949"},
    {1059, "CP950"},
    {1280, "CP1252"},    {1281, "CP1250"},    {1282, "CP1251"},     {1283, "CP1253"},
    {1284, "CP1254"},    {1285, "CP1255"},    {1286, "CP1256"},     {1287, "CP1257"},
    {1288, "CP1258"},    {1296, "CP1361"},
    {1536, "US-ASCII"},  {1585, "CP936"},     {2080, "ISO-2022-JP"}, {2336, "EUCJP"},
    {2561, "CP932"},     {3073, "CP037"},     {3074, "CP037"},
    {kEncodingUTF8, "UTF8"}, {kEncodingUTF32, "UTF32"},
};
// clang-format on

char const* const kISO8859Names[] = {
    "ISO_8859-1", "ISO_8859-2", "ISO_8859-3", "ISO_8859-4", "ISO_8859-5",
    "ISO_8859-6", "ISO_8859-7", "ISO_8859-8", "ISO_8859-9",
};

// Whole-storage result of the iconv driver.
enum class ConvertStatus { kDone, kNoDescriptor, kFailed };

// The replacement for one unconvertible input byte, in the target's own form: "?" as a
// byte (0x6F in EBCDIC, where 0x3F is a control character), or for a wide target "?" as
// one little-endian code unit (the order of UTF16LE and of the machine-order UTF-32
// output), so later units stay aligned.
struct Replacement {
    char bytes[4];
    size_t size;
    bool initialState;  // a stateful target must first return to its initial shift state
};

Replacement ReplacementFor(unsigned long to) {
    if (to == kEncodingUTF32) return {{'?', 0, 0, 0}, 4, false};
    if (IsWideEncoding(to)) return {{'?', 0, 0, 0}, 2, false};
    if (to == kEncodingEBCDICUS || to == kEncodingEBCDICLatin1) return {{'\x6F', 0, 0, 0}, 1, false};
    return {{'?', 0, 0, 0}, 1, to == kEncodingISO2022JP};
}

bool Put(char const* bytes, size_t n, char** out, size_t* outLeft) {
    if (*outLeft < n) return false;
    for (size_t i = 0; i < n; i++) (*out)[i] = bytes[i];
    *out += n;
    *outLeft -= n;
    return true;
}

// The one iconv loop: converts len bytes at in into out (outRoom bytes), reporting
// how many bytes were written. `mark` (a byte-order mark, or null) is written first.
ConvertStatus RunIconv(char const* toName, char const* fromName, size_t inUnit, Replacement const& replacement,
                       char const* mark, char* in, size_t len, char* out, size_t outRoom, size_t* written) {
    iconv_t cd = iconv_open(toName, fromName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return ConvertStatus::kNoDescriptor;
    ConvertStatus status = ConvertStatus::kDone;
    char* outStart = out;
    size_t inLeft = len;
    size_t outLeft = outRoom;
    if (mark && !Put(mark, 4, &out, &outLeft)) status = ConvertStatus::kFailed;
    while (inLeft > 0 && status == ConvertStatus::kDone) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) continue;
        switch (errno) {
            case EILSEQ:  // invalid sequence
            case EINVAL: {  // sequence cut off by the end of the input
                // A wide source skips a whole unit: a single byte would misalign the rest.
                size_t const skip = inUnit < inLeft ? inUnit : inLeft;
                in += skip;
                inLeft -= skip;
                // The replacement is text of the initial shift state: in ISO-2022-JP a
                // "?" written after a two-byte character would pair with the next byte.
                // (Only for a stateful target: the reset also forgets the input's state.)
                if ((replacement.initialState &&
                     iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) ||
                    !Put(replacement.bytes, replacement.size, &out, &outLeft))
                    status = ConvertStatus::kFailed;
                break;
            }
            default:  // E2BIG: the room is never grown
                status = ConvertStatus::kFailed;
                break;
        }
    }
    // Return a stateful target (ISO-2022-JP) to its initial shift state.
    if (status == ConvertStatus::kDone && iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
        status = ConvertStatus::kFailed;
    iconv_close(cd);
    *written = static_cast<size_t>(out - outStart);
    return status;
}

}  // namespace

char const* GetIconvEncodingName(unsigned long enc) {
    if (enc == kEncodingUnknown) enc = GetSystemEncoding();
    if (enc >= 513 && enc <= 521) return kISO8859Names[enc - 513];
    for (EncodingName const& entry : kIconvNames) {
        if (entry.id == enc) return entry.name;
    }
    return nullptr;
}

stringStorage* ConvertTextUnix(stringStorage* src, unsigned long from, unsigned long to) {
    char const* fromName = GetIconvEncodingName(from);
    char const* toName = GetIconvEncodingName(to);
    unsigned long const len = stringStorage::Length(src);
    // Room for 4 output bytes per input byte plus 4, checked against the block size.
    if (!fromName || !toName || len > (0xFFFFFFFFul - 64) / 4) {
        stringStorage::AddReference(src);
        return src;
    }
    string result;
    result.AllocateBuffer(static_cast<unsigned>(4 * len + 4));
    stringStorage* out = result.Storage();
    size_t written = 0;
    auto unitOf = [](unsigned long e) -> size_t { return e == kEncodingUTF32 ? 4 : (IsWideEncoding(e) ? 2 : 1); };
    // iconv writes the byte-order mark of "UTF32" with the first converted character,
    // behind any replacement written before it: convert to the form without a mark and
    // write the mark first (in the machine order that "UTF32" output uses).
    static char const kLittleEndianMark[4] = {'\xFF', '\xFE', 0, 0};
    bool const markFirst = to == kEncodingUTF32;
    if (!out || RunIconv(markFirst ? "UTF-32LE" : toName, fromName, unitOf(from), ReplacementFor(to),
                         markFirst ? kLittleEndianMark : nullptr, stringStorage::CString(src), len,
                         reinterpret_cast<char*>(out->Data()), 4 * len + 4, &written) != ConvertStatus::kDone) {
        stringStorage::AddReference(src);
        return src;
    }
    out->Data()[written] = 0;
    out->length = static_cast<uint32_t>(written);
    out->buffer[0] = written > 255 ? 255 : static_cast<unsigned char>(written);  // keep the Pascal view true
    out->encoding = static_cast<uint32_t>(to);
    return result.ExtractStringStorage();
}

string ConvertEncoding(string s, unsigned long to) {
    if (to == kEncodingUnknown || s.Length() == 0 || s.GetEncoding() == kEncodingUnknown ||
        s.GetEncoding() == to)
        return s;
    static string cachedSource;
    static string cachedResult;
    if (cachedSource.Storage() == s.Storage() && cachedResult.Length() != 0 && cachedResult.GetEncoding() == to)
        return cachedResult;
    bool const mustConvert = (to >= 0x100 && to <= 0x200) || !IsASCIICompatible(to);
    string result;
    if (!mustConvert && (s.GetEncoding() == kEncodingASCII || s.ContainsOnlyASCII())) {
        result.ConstructFromBuffer(s.CString(), static_cast<unsigned>(s.Length()));
        if (result.Length() == 0) return s;  // no memory for the copy: unchanged
        result.SetEncoding(to);
    } else {
        // Text that converts to zero bytes (shift sequences only) gives the empty string.
        result.TakeStorage(ConvertTextUnix(s.Storage(), s.GetEncoding(), to));
    }
    // Source and result are remembered together, once the result exists: a source kept
    // without its own result would be answered with the one before it.
    cachedSource = s;
    cachedResult = result;
    return cachedResult;
}

unsigned long CommonEncoding(unsigned long a, unsigned long b, unsigned char allowWide) {
    auto asciiOrUTF8 = [](unsigned long e) { return e == kEncodingASCII || e == kEncodingUTF8; };
    if (a == b) return a;
    if (asciiOrUTF8(a) && asciiOrUTF8(b)) return kEncodingUTF8;
    if (a == kEncodingASCII && IsASCIICompatible(b)) return b;
    if (b == kEncodingASCII && IsASCIICompatible(a)) return a;
    if (!allowWide) return kEncodingUnknown;
    if ((a == kEncodingUTF16 || b == kEncodingUTF16) && a != kEncodingUTF8 && b != kEncodingUTF8)
        return kEncodingUTF16;
    return kEncodingUTF8;
}

unsigned long ConvertToSameEncoding(string* a, string* b) {
    if (a->Length() == 0) return b->Length() == 0 ? kEncodingASCII : b->GetEncoding();
    if (b->Length() == 0) return a->GetEncoding();
    unsigned long const ea = a->GetEncoding();
    unsigned long const eb = b->GetEncoding();
    if (ea == eb) return ea;
    if (ea == kEncodingUnknown || eb == kEncodingUnknown) return kEncodingUnknown;
    unsigned long const common = CommonEncoding(ea, eb, false);
    if (common != kEncodingUnknown) return common;
    unsigned long const target = ((ea == kEncodingUTF16 || eb == kEncodingUTF16) && ea != kEncodingUTF8 &&
                                  eb != kEncodingUTF8)
                                     ? kEncodingUTF16
                                     : kEncodingUTF8;
    for (string* side : {a, b}) {
        if (side->GetEncoding() == target) continue;
        string converted = ConvertEncoding(*side, target);
        // Came back empty, or unconverted with its own label: there is no common
        // encoding, and claiming one would mislabel the unconverted bytes.
        if (converted.Length() == 0 || converted.GetEncoding() != target) return kEncodingUnknown;
        *side = converted;
    }
    return target;
}

unsigned long GetEncodingFromFont(string) { return kEncodingUTF8; }

unsigned long GetSystemEncoding() {
    static unsigned long systemEncoding = kEncodingUnknown;
    if (systemEncoding == kEncodingUnknown) systemEncoding = GetEncodingFromFont(string("System"));
    return systemEncoding;
}

string ConvertToSystemEncoding(string s) {
    static unsigned long target = kEncodingUnknown;
    if (target == kEncodingUnknown) target = GetEncodingFromFont(string("System"));
    return ConvertEncoding(s, target);
}

string string::GetUTF8String() const {
    if (!storage || storage->encoding == kEncodingUTF8) return *this;
    return ConvertEncoding(*this, kEncodingUTF8);
}

string string::GetUTF16String() const {
    if (!storage || storage->encoding == kEncodingUTF16) return *this;
    if (storage->encoding != kEncodingUnknown) return ConvertEncoding(*this, kEncodingUTF16);
    // Unlabelled bytes are read as system-encoded text; this string keeps its label.
    string result;
    result.TakeStorage(ConvertTextUnix(storage, GetSystemEncoding(), kEncodingUTF16));
    return result;
}
