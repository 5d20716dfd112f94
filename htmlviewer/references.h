// Relative references resolved as RFC 3986 section 5 says, on the pieces the GtkHTML backend
// keeps of the page it shows. Plain text routines: no host, no GTK.
#pragma once

#include "foundation/string.h"

// True when the text starts with a scheme: a letter, then letters, digits, "+", "-" or ".",
// up to the first ":". Such a reference stays as written.
bool HasScheme(string const& reference);

// True when a ":" comes before the first "/", "?" or "#". With a scheme before it the text is
// absolute; without one it is no reference at all (RFC 3986 4.2: no relative reference
// starts so), though pages write such links and browsers take them as relative paths.
bool ColonInFirstSegment(string const& reference);

// The text before the first "#" (all of it when there is none).
string WithoutFragment(string const& s);
// The text after the first "#", without it; empty when there is none.
string FragmentOf(string const& s);
// The text before the first "?" or "#": a path without its query and fragment.
string PathPart(string const& s);

// "." and ".." segments removed (RFC 3986 5.2.4); ".." at the root stays at the root.
string RemoveDotSegments(string const& path);

// The path, query and fragment that a reference without scheme and authority names on a page
// whose path (query included) is `basePath`: "" is the page itself, "/x" replaces the path,
// "?q" the query, "#f" only adds the fragment, anything else replaces the last segment.
string MergeReference(string const& basePath, string const& reference);

// The directory of a path, query and fragment left out, without its trailing "/": '' for
// '/index.html', '/a/b' for '/a/b/c?x=/y'.
string DirectoryOf(string const& path);
