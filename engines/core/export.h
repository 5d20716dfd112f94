// Symbol visibility for the stand-in engines: everything is hidden unless it is part of the
// real library's C API or a test hook, so the viewer's dlsym sees exactly that surface.
#pragma once

#define STANDIN_EXPORT __attribute__((visibility("default")))
