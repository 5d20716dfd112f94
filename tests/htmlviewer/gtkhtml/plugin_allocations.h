// Allocations of the loaded plug-in that can be made to fail. The program's operator new is
// replaced (and exported, so the plug-in's calls come here too); while armed, the n-th
// allocation whose first caller outside the C++ runtime lies in htmlviewer.so throws
// std::bad_alloc, or gives null in its nothrow form. The host, the engines and GLib are
// left alone. Link exactly one program with plugin_allocations.cpp.
#pragma once

namespace pluginalloc {

// Counts the plug-in's allocations from now on and fails the n-th (0: none fails).
void FailNth(unsigned n);
// Stops counting; true when an allocation was failed since FailNth.
bool Stop();

}  // namespace pluginalloc
