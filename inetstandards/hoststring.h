// The steps every codec routine shares around its byte core: make the result once at the
// counted size and let the core fill it in place.
#pragma once

#include <assert.h>

#include "host/plugin.h"

// A host string of exactly `size` bytes written by fill(char* text), which returns the
// number of bytes it wrote. Null when the size did not fit a count (negative) or the host
// made no string: nothing is then written.
template <class Fill>
VORNstringStruct* BuildFilledString(int32_t size, Fill fill) {
    if (size < 0)
        return nullptr;
    VORNstringStruct* result = VORNBuildString(nullptr, size);
    if (!result || size == 0)
        return result;
    // Ours to write: the string was just made and is not handed on yet.
    char* text = const_cast<char*>(result->CString());
    int32_t written = fill(text);
    assert(written == size);
    (void)written;
    text[size] = '\0';
    return result;
}
