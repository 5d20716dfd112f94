#pragma once

// Percent-encoding of URL components on foundation strings, with the rules of
// foundation/urlcomponent_core.h. The input is only read.

#include "foundation/string.h"

// The encoded bytes labelled kEncodingASCII; empty gives empty.
string EncodeURLComponent(string s);
// The decoded bytes labelled `encoding` (no conversion: the id only names what the
// bytes are); empty gives empty.
string DecodeURLComponent(string s, unsigned long encoding);
