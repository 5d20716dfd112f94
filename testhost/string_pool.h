// Host strings: the records plug-ins read, with reference counts. Needs only the C library
// and the host's record layout (no GTK, no dlopen): the fuzz targets' host uses it as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "host/types.h"
#include "testhost/refcount.h"

namespace testhost {

// The label a host string gets when nobody says otherwise: UTF-8.
constexpr uint32_t kDefaultEncoding = 0x08000100;
constexpr uint32_t kMagicString = 0x53545247;  // "STRG"

// A host string. The first four words are the layout plug-ins read.
struct HostString {
    uint32_t magic;         // @0
    unsigned char* buffer;  // @4 length byte, text, zero byte
    uint32_t encoding;      // @8 the encoding label
    uint32_t length;        // @12
    int refs;
    uint64_t serial;  // creation order, for reports
};
static_assert(sizeof(VORNstringStruct) == 16 && __builtin_offsetof(HostString, length) == 12, "layout");

// A host string as this host keeps it.
inline HostString* Str(const VORNstringStruct* s) {
    return reinterpret_cast<HostString*>(const_cast<VORNstringStruct*>(s));
}

class StringPool {
public:
    // One reference; null when no memory can be had.
    VORNstringStruct* New(std::string_view bytes, uint32_t encoding = kDefaultEncoding);
    // What VORNBuildString with null text puts in the bytes and in the place of the zero byte
    // after them, which are the caller's to write.
    static constexpr unsigned char kUnfilledByte = 0xA5;
    // VORNBuildString: `length` bytes of `text` and a zero byte (for null text, kUnfilledByte
    // in all of them); null for a negative length.
    VORNstringStruct* Build(const char* text, int length);
    // DefineEncoding: a new string with the label `encoding` on the bytes of `s` ("" for null).
    // Host strings never change their text once made, and while released strings are kept
    // their text is never freed, so the new string shares it instead of copying, as a real
    // host's strings would; a pool that frees released strings copies.
    VORNstringStruct* Relabel(const VORNstringStruct* s, uint32_t encoding);
    // A string around `buffer` (from malloc, with room for the length byte, `length` bytes of
    // text and the zero byte), which the pool owns from then on; the length byte is set here.
    // Null, and the buffer still the caller's, when no memory can be had.
    VORNstringStruct* Adopt(unsigned char* buffer, uint32_t length, uint32_t encoding = kDefaultEncoding);

    static std::string Bytes(const VORNstringStruct* s);  // "" for null
    static uint32_t Encoding(const VORNstringStruct* s);  // kDefaultEncoding for null
    static int Refs(const VORNstringStruct* s);

    void Lock(VORNstringStruct* s) { table_.Lock(Str(s)); }
    void Unlock(VORNstringStruct* s);

    size_t Live() const { return table_.Live(); }
    std::string LiveReport() const;  // one line per live string
    RefErrors& Errors() { return table_.errors; }
    const RefErrors& Errors() const { return table_.errors; }

    // Released strings are kept (text intact) so that a late release is counted instead of
    // touching freed memory: right for tests. A long-running host frees them.
    void SetKeepReleased(bool keep) { keepReleased_ = keep; }

    // Forgets every string, live or not, without a report, and the counted mistakes.
    void Reset() { table_ = RefTable<HostString>(); }

private:
    // A new string of `length` bytes of `text`, as Build.
    VORNstringStruct* Make(const char* text, size_t length, uint32_t encoding);

    RefTable<HostString> table_;
    bool keepReleased_ = true;
    uint64_t serial_ = 0;
};

}  // namespace testhost
