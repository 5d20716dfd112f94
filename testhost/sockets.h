#pragma once

#include <map>
#include <string>

namespace testhost {
// Adds the host's "socket" class routines to the resolver's name table.
void InstallSocketRoutines(std::map<std::string, void*>& names);
}  // namespace testhost
