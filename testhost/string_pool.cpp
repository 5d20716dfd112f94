#include "testhost/string_pool.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace testhost {

namespace {
// A text area for `length` bytes: the length byte, the text and the zero byte.
unsigned char* NewBuffer(size_t length) { return static_cast<unsigned char*>(malloc(length + 2)); }
}  // namespace

VORNstringStruct* StringPool::Adopt(unsigned char* buffer, uint32_t length, uint32_t encoding) {
    HostString* s = new (std::nothrow) HostString();
    if (!s) return nullptr;
    s->magic = kMagicString;
    buffer[0] = static_cast<unsigned char>(length > 255 ? 255 : length);
    s->buffer = buffer;
    s->length = length;
    s->encoding = encoding;
    s->refs = 1;
    s->serial = ++serial_;
    try {
        table_.Add(s);
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    return reinterpret_cast<VORNstringStruct*>(s);
}

VORNstringStruct* StringPool::Make(const char* text, size_t length, uint32_t encoding) {
    // The text area first, so that a failed allocation leaves no record behind.
    unsigned char* buffer = NewBuffer(length);
    if (!buffer) return nullptr;
    // Bytes the caller is to fill are garbage, as a real host's are, zero byte included: a
    // plug-in that leaves its result unterminated shows.
    if (text) {
        if (length) memcpy(buffer + 1, text, length);
        buffer[length + 1] = 0;
    } else {
        memset(buffer + 1, kUnfilledByte, length + 1);
    }
    VORNstringStruct* s = Adopt(buffer, static_cast<uint32_t>(length), encoding);
    if (!s) free(buffer);
    return s;
}

VORNstringStruct* StringPool::New(std::string_view bytes, uint32_t encoding) {
    if (bytes.size() > UINT32_MAX - 2) return nullptr;  // the length word could not hold it
    return Make(bytes.data(), bytes.size(), encoding);
}

VORNstringStruct* StringPool::Build(const char* text, int length) {
    return length < 0 ? nullptr : Make(text, static_cast<size_t>(length), kDefaultEncoding);
}

VORNstringStruct* StringPool::Relabel(const VORNstringStruct* s, uint32_t encoding) {
    if (!s || !keepReleased_) return New(Bytes(s), encoding);
    return Adopt(Str(s)->buffer, Str(s)->length, encoding);
}

std::string StringPool::Bytes(const VORNstringStruct* s) {
    if (!s) return std::string();
    const HostString* hs = Str(s);
    return std::string(reinterpret_cast<const char*>(hs->buffer + 1), hs->length);
}

uint32_t StringPool::Encoding(const VORNstringStruct* s) { return s ? Str(s)->encoding : kDefaultEncoding; }
int StringPool::Refs(const VORNstringStruct* s) { return s ? Str(s)->refs : 0; }

void StringPool::Unlock(VORNstringStruct* s) {
    HostString* hs = Str(s);
    // A released string is kept (text intact) so that a late release is seen, not a crash;
    // a long-running host frees it instead.
    if (!table_.Unlock(hs) || keepReleased_) return;
    table_.Forget(hs);
    free(hs->buffer);
    delete hs;
}

std::string StringPool::LiveReport() const {
    std::string out;
    for (const HostString* s : table_.All())
        if (s->refs > 0)
            out += "string #" + std::to_string(s->serial) + " refs " + std::to_string(s->refs) + " \"" +
                   Bytes(reinterpret_cast<const VORNstringStruct*>(s)).substr(0, 40) + "\"\n";
    return out;
}

}  // namespace testhost
