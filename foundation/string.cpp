#include "foundation/string.h"

#include <limits.h>
#include <string.h>

#include "foundation/bytestring.h"
#include "foundation/encoding.h"
#include "foundation/memory.h"

const unsigned char kNullPString[256] = {0};
const wchar_t kNullWString[1] = {0};

namespace {

char const kEmptyCString[1] = {0};
char gScratchByte = 0;  // MutableChar's target when there is no storage to write

// The encoding ids are exported as globals; taking their addresses here makes this
// object define them.
__attribute__((used)) unsigned long const* const kExportedEncodings[] = {
    &kEncodingMacRoman, &kEncodingUTF16, &kEncodingASCII,
    &kEncodingUnknown,  &kEncodingUTF8,  &kEncodingUTF32,
};

unsigned const kHeaderSize = sizeof(stringStorage);

// A fresh storage of len data bytes (unset), one reference, labelled unknown;
// null when len is 0, too large or no memory can be had. Positions and lengths are used as
// signed 32-bit values throughout, so a string stays below 2 GiB.
stringStorage* MakeStorage(unsigned long len) {
    if (len == 0 || len > static_cast<unsigned long>(INT_MAX) - kHeaderSize - 2) return nullptr;
    char* block = OSalloclenInline(kHeaderSize + static_cast<unsigned>(len) + 2, kMemFullDefault);
    if (!block) return nullptr;
    stringStorage* s = reinterpret_cast<stringStorage*>(block);
    s->refCount = 1;
    s->buffer = reinterpret_cast<unsigned char*>(block + kHeaderSize);
    s->bufferSize = static_cast<uint32_t>(len + 2);
    s->length = static_cast<uint32_t>(len);
    s->encoding = static_cast<uint32_t>(kEncodingUnknown);
    s->buffer[0] = len > 255 ? 255 : static_cast<unsigned char>(len);  // saturates, no wrap
    s->buffer[len] = 0;
    s->buffer[len + 1] = 0;
    return s;
}

void FreeStorage(stringStorage* s) { OSfreelenInline(reinterpret_cast<char*>(s), kHeaderSize + s->bufferSize); }

stringStorage* CopyStorage(unsigned char const* data, unsigned long len) {
    stringStorage* s = MakeStorage(len);
    if (s && data) umemcpy(s->Data(), data, static_cast<unsigned>(len));
    return s;
}

}  // namespace

// ---- stringStorage

void stringStorage::AddReference(stringStorage* s) {
    if (s) s->refCount++;
}

void stringStorage::RemoveReference(stringStorage* s) {
    if (s && --s->refCount == 0) FreeStorage(s);
}

unsigned long stringStorage::Length(stringStorage const* s) { return s ? s->length : 0; }

char* stringStorage::CString(stringStorage const* s) {
    return s ? reinterpret_cast<char*>(s->buffer + 1) : const_cast<char*>(kEmptyCString);
}

unsigned char* stringStorage::PString(stringStorage const* s) {
    return s ? s->buffer : const_cast<unsigned char*>(kNullPString);
}

// ---- construction

string::string(string const& other) : storage(other.storage) { stringStorage::AddReference(storage); }

string::string(char const* s) : storage(nullptr) {
    if (!s) return;  // a null pointer is taken as the empty text
    ConstructFromBuffer(s, static_cast<unsigned>(ustrlen(s)));
    if (storage) storage->encoding = static_cast<uint32_t>(kEncodingASCII);
}

string::string(char const* bytes, unsigned len) : storage(nullptr) { ConstructFromBuffer(bytes, len); }

void string::Release(stringStorage* s) { FreeStorage(s); }

string string::FromBytes(void const* data, unsigned long len, unsigned long encoding) {
    string r;
    r.storage = MakeStorage(len);
    if (r.storage) {
        unsigned char* to = r.storage->Data();
        unsigned char const* from = static_cast<unsigned char const*>(data);
        // Short texts are the common case: words copied here cost less than a call.
        if (len <= 64) {
            unsigned long k = 0;
            for (; len - k >= 4; k += 4)
                memcpy(to + k, from + k, 4);
            for (; k < len; ++k)
                to[k] = from[k];
        } else {
            memcpy(to, from, len);
        }
        r.storage->encoding = static_cast<uint32_t>(encoding);
    }
    return r;
}

string& string::operator=(string const& other) {
    if (this == &other) return *this;
    stringStorage::AddReference(other.storage);
    stringStorage::RemoveReference(storage);
    storage = other.storage;
    return *this;
}

void string::TakeStorage(stringStorage* owned) {
    if (owned && owned->length == 0) {  // zero bytes are always the null storage
        stringStorage::RemoveReference(owned);
        owned = nullptr;
    }
    stringStorage::RemoveReference(storage);
    storage = owned;
}

void string::AllocateBuffer(unsigned len) { TakeStorage(MakeStorage(len)); }

// The copies below are made before the old storage goes, so a source inside this
// string's own data stays valid while it is read.
void string::ConstructFromBuffer(char const* src, unsigned len) {
    TakeStorage(CopyStorage(reinterpret_cast<unsigned char const*>(src), len));
}

void string::ConstructFromBuffer(stringStorage* other) {
    if (!other) {
        TakeStorage(nullptr);
        return;
    }
    TakeStorage(CopyStorage(other->Data(), other->length));
}

void string::ConstructFromWString(wchar_t const* w, unsigned n) {
    if (n == 0 || n > UINT_MAX / 2) {
        TakeStorage(nullptr);
        return;
    }
    stringStorage* s = MakeStorage(2ul * n);
    if (s) {
        for (unsigned i = 0; i < n; i++) {
            unsigned const unit = static_cast<unsigned>(w[i]) & 0xFFFF;  // no surrogate pairs
            s->Data()[2 * i] = static_cast<unsigned char>(unit & 0xFF);
            s->Data()[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
        }
        s->encoding = static_cast<uint32_t>(kEncodingUTF16);
    }
    TakeStorage(s);
}

void string::ConstructFromUTF16String(unsigned short const* u, long n) {
    if (n < 1 || static_cast<unsigned long>(n) > UINT_MAX / 2) {
        TakeStorage(nullptr);
        return;
    }
    stringStorage* s = CopyStorage(reinterpret_cast<unsigned char const*>(u), 2ul * n);
    if (s) s->encoding = static_cast<uint32_t>(kEncodingUTF16);
    TakeStorage(s);
}

// ---- views

char* string::CString() const { return stringStorage::CString(storage); }

unsigned char* string::PString() const { return stringStorage::PString(storage); }

string::operator wchar_t*() const {
    return storage ? reinterpret_cast<wchar_t*>(storage->Data()) : const_cast<wchar_t*>(kNullWString);
}

wchar_t* string::WString() const {
    if (storage && storage->encoding == kEncodingUTF16) return reinterpret_cast<wchar_t*>(storage->Data());
    return const_cast<wchar_t*>(kNullWString);
}

char const& string::operator[](int i) const {
    static char const blank = 0;
    return storage ? reinterpret_cast<char const*>(storage->Data())[i] : blank;
}

char const& string::operator[](long i) const {
    static char const blank = 0;
    return storage ? reinterpret_cast<char const*>(storage->Data())[i] : blank;
}

// ---- writing

bool string::Unshare() {
    if (storage->refCount == 1) return true;
    stringStorage* copy = CopyStorage(storage->Data(), storage->length);
    if (!copy) return false;
    copy->encoding = storage->encoding;  // the copy keeps the text's label
    TakeStorage(copy);
    return true;
}

char* string::MutableChar(int i) {
    if (!storage)
        return &gScratchByte;
    if (!Unshare()) {
        // No memory for the private copy: this handle lets go of the shared text (the other
        // owners keep it) and becomes empty, which its length shows the caller; a run of
        // writes into the scratch byte would overrun it.
        TakeStorage(nullptr);
        return &gScratchByte;
    }
    return reinterpret_cast<char*>(storage->Data()) + i;
}

void string::SetEncoding(unsigned long encoding) {
    if (storage && Unshare()) storage->encoding = static_cast<uint32_t>(encoding);
}

bool string::ContainsOnlyASCII() const {
    if (!storage) return true;
    return BytesAreASCIIText(storage->Data(), storage->length, storage->encoding);
}

stringStorage* string::ExtractStringStorage() const {
    stringStorage::AddReference(storage);
    return storage;
}

void InitializeStringCriticalSection() {}
void deleteStringCriticalSection() {}
