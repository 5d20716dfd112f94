#include "foundation/stringops.h"

#include <string.h>

#include "foundation/bmsearch.h"
#include "foundation/bytestring.h"
#include "foundation/encoding.h"
#include "foundation/unicode.h"

namespace {

unsigned char const* Bytes(string const& s) { return reinterpret_cast<unsigned char const*>(s.CString()); }

// A new storage of len bytes from p labelled enc; empty for len 0.
string Labelled(void const* p, unsigned long len, unsigned long enc) { return string::FromBytes(p, len, enc); }

// count bytes of s from 'from'; the caller keeps both within s. The whole of s is shared.
string Slice(string const& s, unsigned long from, unsigned long count) {
    if (count == 0) return string();
    if (from == 0 && count == s.Length()) return s;
    return Labelled(Bytes(s) + from, count, s.GetEncoding());
}

// a's bytes then b's, labelled enc; built in a fresh storage so that no existing one changes.
string Joined(void const* a, unsigned long alen, void const* b, unsigned long blen, unsigned long enc) {
    string r;
    r.ConstructFromBuffer(nullptr, static_cast<unsigned>(alen + blen));
    if (stringStorage* s = r.Storage()) {
        umemcpy(s->Data(), a, static_cast<unsigned>(alen));
        umemcpy(s->Data() + alen, b, static_cast<unsigned>(blen));
        s->encoding = static_cast<uint32_t>(enc);  // sole owner of a fresh storage
    }
    return r;
}

bool IsSpaceOrTab(unsigned char c) { return c == ' ' || c == '\t'; }

enum CaseRule { kWithCase, kIgnoringCase };

int CompareStrings(string const& a, string const& b, CaseRule rule) {
    if (a.Storage() == b.Storage()) return 0;
    unsigned long la = a.Length() ? a.GetEncoding() : kEncodingASCII;
    unsigned long lb = b.Length() ? b.GetEncoding() : kEncodingASCII;
    string ca = a, cb = b;
    // Without a common encoding the bytes are compared as they stand: comparing one side
    // converted, which side depending on the order, would make the result depend on it too.
    if (la != lb && la != kEncodingUnknown && lb != kEncodingUnknown &&
        ConvertToSameEncoding(&ca, &cb) == kEncodingUnknown)
        ca = a, cb = b;
    unsigned alen = static_cast<unsigned>(ca.Length());
    unsigned blen = static_cast<unsigned>(cb.Length());
    return rule == kWithCase ? ustrcmp(ca.CString(), alen, cb.CString(), blen)
                             : ustrcmpi(ca.CString(), alen, cb.CString(), blen);
}

// Bytes that the lead byte of a UTF-8 sequence announces (as the decoder reads them).
unsigned long SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// How common a byte is in text: lower-case letters and spaces most, then the rest of
// printable ASCII and line ends, then everything else.
int Commonness(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || c == ' ') return 2;
    if ((c >= 0x21 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n') return 1;
    return 0;
}

// Position of the first needle byte of the lowest commonness.
unsigned long RarestInText(unsigned char const* n, unsigned long len) {
    unsigned long best = 0;
    for (unsigned long i = 1; i < len; ++i) {
        if (Commonness(n[i]) < Commonness(n[best])) best = i;
    }
    return best;
}

}  // namespace

// ---- substrings

string left(string s, int n) {
    if (n <= 0) return string();
    return static_cast<unsigned long>(n) >= s.Length() ? s : Slice(s, 0, n);
}

string right(string const& s, int n) {
    if (n <= 0) return string();
    unsigned long len = s.Length();
    return static_cast<unsigned long>(n) >= len ? s : Slice(s, len - n, n);
}

string mid(string const& s, int p) {
    unsigned long from = p < 0 ? 0 : static_cast<unsigned long>(p);
    unsigned long len = s.Length();
    return from >= len ? string() : Slice(s, from, len - from);
}

string mid(string const& s, int p, int n) {
    if (n <= 0) return string();
    if (p < 0) {
        n += p;  // n > 0 and p < 0: no overflow
        p = 0;
        if (n <= 0) return string();
    }
    unsigned long const len = s.Length();
    unsigned long const from = static_cast<unsigned long>(p);
    if (from >= len) return string();
    unsigned long const count = static_cast<unsigned long>(n) < len - from ? static_cast<unsigned long>(n) : len - from;
    return Slice(s, from, count);
}

// ---- concatenation

string operator+(string const& a, string const& b) {
    if (b.Length() == 0) return a;
    if (a.Length() == 0) return b;
    if (a.GetEncoding() == b.GetEncoding())
        return Joined(Bytes(a), a.Length(), Bytes(b), b.Length(),
                      CommonEncoding(a.GetEncoding(), b.GetEncoding(), false));
    string ca = a, cb = b;
    unsigned long enc = ConvertToSameEncoding(&ca, &cb);
    // No common encoding: the bytes as they stand, not one side converted and the other not.
    if (enc == kEncodingUnknown) ca = a, cb = b;
    return Joined(Bytes(ca), ca.Length(), Bytes(cb), cb.Length(), enc);
}

string operator+(string const& a, char ch) {
    unsigned long enc;
    if (static_cast<unsigned char>(ch) >= 0x80)
        enc = kEncodingUnknown;
    else if (a.Length() == 0)
        enc = kEncodingASCII;
    else
        enc = CommonEncoding(a.GetEncoding(), kEncodingASCII, false);
    return Joined(Bytes(a), a.Length(), &ch, 1, enc);
}

string& string::operator+=(char const* s) {
    unsigned long n = s ? ustrlen(s) : 0;  // a null text is taken as empty
    if (n == 0) return *this;
    if (Length() == 0)
        ConstructFromBuffer(s, static_cast<unsigned>(n));
    else
        *this = Joined(Bytes(*this), Length(), s, n, GetEncoding());
    return *this;
}

string& string::operator+=(string const& t) {
    if (t.Length() == 0) return *this;
    if (Length() == 0)
        *this = Labelled(Bytes(t), t.Length(), t.GetEncoding());
    else if (GetEncoding() == t.GetEncoding())
        *this = Joined(Bytes(*this), Length(), Bytes(t), t.Length(), GetEncoding());
    else
        *this = *this + t;
    return *this;
}

// ---- comparison

int string::CompareWithCase(char const* p) const { return ustrcmp(CString(), p); }
int string::CompareWithCase(string const& t) const { return CompareStrings(*this, t, kWithCase); }
int string::Compare(string const& t) const { return CompareStrings(*this, t, kIgnoringCase); }

// ---- trimming

string ltrim(string s) {
    unsigned long len = s.Length(), i = 0;
    unsigned char const* p = Bytes(s);
    while (i < len && IsSpaceOrTab(p[i])) ++i;
    return i == 0 ? s : Slice(s, i, len - i);
}

string rtrim(string s) {
    unsigned long len = s.Length(), end = len;
    unsigned char const* p = Bytes(s);
    while (end > 0 && IsSpaceOrTab(p[end - 1])) --end;
    return Slice(s, 0, end);
}

string trim(string s) { return ltrim(rtrim(s)); }

// ---- characters, splitting, searching

string UnicodeChar(unsigned long cp, unsigned long enc) {
    if (enc == kEncodingUTF8) {
        unsigned char bytes[5];
        int n = UTF8Encode(cp, bytes);
        return Labelled(bytes, static_cast<unsigned long>(n), kEncodingUTF8);
    }
    if (enc == kEncodingUTF16) {
        unsigned short unit = static_cast<unsigned short>(cp & 0xFFFF);
        string r;
        r.ConstructFromUTF16String(&unit, 1);
        return r;
    }
    return ConvertEncoding(UnicodeChar(cp, kEncodingUTF8), enc);
}

void SplitString(string s, long delimiter, SimpleVector<string>& out) {
    s = s.GetUTF8String();
    out.RemoveAll();
    unsigned char* const begin = reinterpret_cast<unsigned char*>(s.CString());
    unsigned char* const end = begin + s.Length();
    unsigned char* fieldStart = begin;
    unsigned char* cursor = begin;
    while (cursor < end) {
        unsigned char* charStart = cursor;
        // A sequence cut off by the end is no delimiter, whatever it decodes to.
        bool complete = SequenceLength(*charStart) <= static_cast<unsigned long>(end - charStart);
        unsigned long cp = UTF8DecodeAndAdvance(&cursor, end);
        if (complete && cp == static_cast<unsigned long>(delimiter)) {
            out.Append(Labelled(fieldStart, charStart - fieldStart, kEncodingUTF8));
            fieldStart = cursor;
        }
    }
    if (fieldStart < end) out.Append(Labelled(fieldStart, end - fieldStart, kEncodingUTF8));
}

int InternalInStrB(int start, string hay, string needle) {
    long long hlen = static_cast<long long>(hay.Length());
    long long nlen = static_cast<long long>(needle.Length());
    if (hlen == 0) return -1;
    if (nlen == 0) return start;
    long long from = start < 0 ? 0 : start;
    if (from >= hlen) return -1;
    long long spare = hlen - from - nlen;
    if (spare < 0) return -1;
    unsigned char* h = reinterpret_cast<unsigned char*>(hay.CString());
    unsigned char* n = reinterpret_cast<unsigned char*>(needle.CString());
    // The skip table pays off only for longer needles with room to skip.
    if (nlen > 4 && spare > 80) {
        long long found = from + bmsearch(n, static_cast<int>(nlen), h + from, static_cast<int>(hlen - from));
        return found < hlen ? static_cast<int>(found) : -1;
    }
    // Candidates in order; memchr finds the next one whose byte at `key` matches, `key`
    // being the needle byte least likely in text, so that memchr runs long.
    unsigned long const len = static_cast<unsigned long>(nlen);
    unsigned long const key = RarestInText(n, len);
    unsigned char const* const last = h + (hlen - nlen);  // the last candidate position
    unsigned char const* const first = h + from;
    unsigned long candidates = 0;
    for (unsigned char const* p = first; p <= last; ++p) {
        // When even the rarest needle byte turns up every few dozen bytes, the calls cost
        // more than they skip: the C library's search takes the rest from here.
        if (++candidates > 32 && static_cast<unsigned long>(p - first) < candidates * 48) {
            void const* found = memmem(p, static_cast<size_t>(last - p) + len, n, len);
            return found ? static_cast<int>(static_cast<unsigned char const*>(found) - h) : -1;
        }
        unsigned char const* hit =
            static_cast<unsigned char const*>(memchr(p + key, n[key], static_cast<size_t>(last - p) + 1));
        if (!hit) return -1;
        p = hit - key;
        unsigned long k = 0;
        while (k < len && (k == key || p[k] == n[k])) ++k;
        if (k == len) return static_cast<int>(p - h);
    }
    return -1;
}
