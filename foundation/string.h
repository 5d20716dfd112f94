#pragma once

// The foundation text type: a one-pointer handle to a shared, reference-counted,
// encoding-labelled byte buffer. Copies share; writes copy first. The empty string
// holds no storage. Positions and lengths are 0-based byte values.

#include <stdint.h>
#include <wchar.h>

// Encoding ids in the classic Mac OS text-encoding numbering: the low 16 bits hold
// the base encoding, bits from 26 the Unicode format (2 = UTF-8, 3 = UTF-32).
// Ids 0x100 to 0x1FF are 16-bit Unicode.
inline constexpr unsigned long kEncodingMacRoman = 0;
inline constexpr unsigned long kEncodingUTF16 = 0x100;
inline constexpr unsigned long kEncodingASCII = 0x600;
inline constexpr unsigned long kEncodingUnknown = 0xFFFF;  // bytes nobody labelled: never converted
inline constexpr unsigned long kEncodingUTF8 = 0x08000100;
inline constexpr unsigned long kEncodingUTF32 = 0x0C000100;

// Header of a string buffer; the character area follows it in the same block:
// byte 0 the Pascal length byte (length saturated at 255), bytes 1..length the data,
// then a zero byte (byte strings only; UTF-16 data has no 16-bit terminator).
// The helpers are static so that they can be given a null storage (the empty string)
// without calling a member through a null pointer.
struct stringStorage {
    int32_t refCount;      // owners; 1 when made
    unsigned char* buffer; // start of the character area, just after this header
    uint32_t bufferSize;   // size of the character area: length + 2 when made
    uint32_t length;       // data bytes (a UTF-16 string of n units has length 2n)
    uint32_t encoding;     // encoding id of the data

    // Null: nothing.
    static void AddReference(stringStorage* s);
    // Null: nothing. Drops one reference and frees the block with the last one.
    static void RemoveReference(stringStorage* s);
    // 0 for null.
    static unsigned long Length(stringStorage const* s);
    // The data, zero-terminated; "" for null.
    static char* CString(stringStorage const* s);
    // The Pascal length byte; a constant zero byte for null.
    static unsigned char* PString(stringStorage const* s);
    // The data bytes (buffer + 1).
    unsigned char* Data() const { return buffer + 1; }
};

// Empty values returned for the empty string.
extern const unsigned char kNullPString[256];  // empty Pascal string with room for 255 bytes
extern const wchar_t kNullWString[1];

class string {
public:
    string() : storage(nullptr) {}
    string(string const& other);
    // A zero-terminated literal; labelled kEncodingASCII unless empty.
    string(char const* s);
    // Raw bytes, labelled kEncodingUnknown.
    string(char const* bytes, unsigned len);
    // Inline: dropping a reference that is not the last is the common case.
    ~string()
    {
        if (storage && --storage->refCount == 0)
            Release(storage);
    }

    // Shares other's storage; assignment to itself does nothing.
    string& operator=(string const& other);

    // Replaces the content by a fresh storage of len unset data bytes labelled
    // kEncodingUnknown; len 0, or no memory to be had, leaves the string empty.
    void AllocateBuffer(unsigned len);
    // A fresh string of len bytes from data (not null when len > 0) labelled encoding, in
    // one step; len 0 or no memory: empty.
    static string FromBytes(void const* data, unsigned long len, unsigned long encoding);
    // A private copy of len bytes labelled kEncodingUnknown; a null src leaves the
    // bytes for the caller to fill (through MutableChar or Storage()->Data()).
    void ConstructFromBuffer(char const* src, unsigned len);
    void ConstructFromBuffer(stringStorage* other);
    // n code units of UTF-16, each the low 16 bits of a wide character (no surrogates).
    void ConstructFromWString(wchar_t const* w, unsigned n);
    // n code units of UTF-16 (n below 1: empty); a null u leaves the units unset.
    void ConstructFromUTF16String(unsigned short const* u, long n);

    // Views; all valid for the empty string.
    operator char*() const { return CString(); }
    char* CString() const;
    operator unsigned char*() const { return PString(); }
    unsigned char* PString() const;
    // The data whatever the encoding.
    operator wchar_t*() const;
    // The data of a UTF-16 string, else kNullWString.
    wchar_t* WString() const;
    // Data byte i, unchecked; a static zero byte when empty. Read-only: writes go
    // through MutableChar so that shared storage is never written.
    char const& operator[](int i) const;
    char const& operator[](long i) const;
    unsigned long Length() const { return storage ? storage->length : 0; }

    // Writable pointer to data byte i, unchecked. A shared storage is first replaced by
    // a private copy that keeps the label (a write must not relabel text). Empty: a
    // scratch byte whose writes change no string. No memory for the copy: the handle
    // becomes empty (Length() 0 tells the caller, the other owners keep the text) and
    // the scratch byte is returned, good for one byte only.
    char* MutableChar(int i);

    // True when empty; false for 16-bit Unicode, UTF-32 and EBCDIC, whose bytes below
    // 0x80 are not ASCII; otherwise every byte below 0x80 (and, for ISO-2022-JP, no
    // escape byte). See BytesAreASCIIText in foundation/encoding.h.
    bool ContainsOnlyASCII() const;

    // One more reference for the caller to give back with stringStorage::RemoveReference;
    // null when empty.
    stringStorage* ExtractStringStorage() const;

    // The storage itself, no reference added; null when empty.
    stringStorage* Storage() const { return storage; }
    // Releases the current storage and takes over one reference the caller owned
    // (a storage of length 0 is released and the string becomes empty).
    void TakeStorage(stringStorage* owned);

    // The label; kEncodingUnknown for the empty string.
    unsigned long GetEncoding() const { return storage ? storage->encoding : kEncodingUnknown; }
    // Sets the label (copying a shared storage first); nothing for the empty string.
    void SetEncoding(unsigned long encoding);

    // Conversions (empty or already there: a copy of the handle; failure: unchanged).
    string GetUTF8String() const;
    string GetUTF16String() const;

    // Appending and comparing: see foundation/stringops.h.
    string& operator+=(char const* s);
    string& operator+=(string const& t);
    int CompareWithCase(char const* p) const;
    int CompareWithCase(string const& t) const;
    int Compare(string const& t) const;

private:
    // Frees a storage whose last reference went.
    static void Release(stringStorage* s);
    // Makes the private copy before letting the shared storage go, so a failed
    // allocation leaves this string as it was.
    bool Unshare();

    stringStorage* storage;
};

// Hooks kept for callers; strings are not locked (single-threaded use).
void InitializeStringCriticalSection();
void deleteStringCriticalSection();
