#include "testhost/sockets.h"

namespace testhost {
void InstallSocketRoutines(std::map<std::string, void*>&) {}
}  // namespace testhost
