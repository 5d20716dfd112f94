#include "host/plugin.h"

// The viewer control and its exception class are registered here once they exist.
void PluginEntry() {}
