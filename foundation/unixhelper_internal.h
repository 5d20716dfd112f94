// The steps of UnixHelper::LoadLibrary, separated so that each can be driven on its own.
#pragma once

#include "foundation/string.h"

// The output of "/sbin/ldconfig -p" (standard output and error together), and whether
// the one attempt to read it was made (also when it failed to start).
extern string gLdconfigListing;
extern bool gLdconfigRead;

// The kernel's own limit on symbolic links in one path resolution; a cycle of links
// that never opens ends the walk here.
enum { kMaxLinksFollowed = 40 };

// The link walk: while path (with ".so" appended once it does not exist) is a symbolic
// link, dlopen its target text exactly as stored and continue from that target.
void* OpenThroughLinks(string path);

// The scan of a listing for lines that mention name, opening the path after each "=>".
void* OpenFromListing(string const& listing, string const& name);

// Reads the listing into gLdconfigListing unless that was tried before.
void ReadLdconfigListingOnce();
