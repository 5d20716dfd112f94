// The steps every codec routine shares around its byte core: make the result once at the
// counted size and let the core fill it in place.
#pragma once

#include <assert.h>

#include "inetstandards/inetstandards.h"

// A host string of exactly `size` bytes written by fill(char* text), which returns the
// number of bytes it wrote, then its zero byte. Null when the size did not fit a count
// (negative) or the host made no string: nothing is then written.
template <class Fill>
VORNstringStruct* BuildFilledString(int32_t size, Fill fill) {
    if (size < 0)
        return nullptr;
    // The bytes of a string made without text, its zero byte's place included, are the
    // caller's to write: an empty one is made from text, so that the host terminates it.
    if (size == 0)
        return VORNBuildString("", 0);
    VORNstringStruct* result = VORNBuildString(nullptr, size);
    if (!result)
        return result;
    // Ours to write: the string was just made and is not handed on yet.
    char* text = const_cast<char*>(result->CString());
    int32_t written = fill(text);
    assert(written == size);
    (void)written;
    text[size] = '\0';
    return result;
}

// The whole of a codec routine around its core: lock the data, make the result at the size
// that count(text, length, options...) gives, let fill(text, length, out, size,
// options...) write it, unlock, then label an encoder's result ASCII or give a decoder's the
// encoding asked for. Null data, or no result, gives null.
template <class Count, class Fill, class... Options>
VORNstringStruct* CodecRoutine(VORNstringStruct* data, bool decoder, VORNtextEncodingStruct* encoding, Count count,
                               Fill fill, Options... options) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    const int32_t size = count(text, length, options...);
    VORNstringStruct* result =
        BuildFilledString(size, [&](char* out) { return fill(text, length, out, size, options...); });
    VORNUnlockString(data);
    if (!result)
        return nullptr;
    if (!decoder) {
        VORNSetStringEncoding(result, kEncodingASCII);
        return result;
    }
    return DefineResultEncoding(result, encoding);
}

template <class Count, class Fill, class... Options>
VORNstringStruct* EncoderRoutine(VORNstringStruct* data, Count count, Fill fill, Options... options) {
    return CodecRoutine(data, false, nullptr, count, fill, options...);
}

template <class Count, class Fill>
VORNstringStruct* DecoderRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding, Count count, Fill fill) {
    return CodecRoutine(data, true, encoding, count, fill);
}
