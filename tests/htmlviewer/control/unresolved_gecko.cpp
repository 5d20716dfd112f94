// A Gecko embedding library with every entry point the viewer looks up, built so that it
// needs a symbol no library defines: opened with immediate binding, as the viewer opens the
// engine, it does not load, and the viewer is told so at once instead of when a call
// would reach the missing symbol.
extern "C" void standin_symbol_that_no_library_defines();

#define GECKO_ENTRY(need, result, name, parameters) \
    extern "C" __attribute__((visibility("default"))) void name() { standin_symbol_that_no_library_defines(); }
#include "htmlviewer/engine_entries.def"
