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

// The reference with the escapes of its path decoded (DecodeURLComponent, labelled UTF-8),
// but those of "%", "#" and "?", whose bytes would start an escape or end the path; its
// query and fragment stay as written (RFC 3986 2.4: split first, then decode).
string DecodePath(string const& reference);

// The local file that the path of a "file" URL names: the path without query and fragment,
// the escapes DecodePath kept decoded. A host other than none or "localhost" is another
// machine's: empty, as is a path that names no absolute file.
string LocalFileName(string const& path);

// Where a form's data go: the action with its query replaced by the data, before its
// fragment ("find?x#res" with "q=a" gives "find?q=a#res"). No data is still a query: "?".
string FormTarget(string const& action, string const& data);
