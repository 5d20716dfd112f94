#pragma once

#include <string>

namespace plughost {
// Where a plug-in is loaded from: the build tree next to this program, else the installed one.
std::string PluginPath(const std::string& name);
}  // namespace plughost
