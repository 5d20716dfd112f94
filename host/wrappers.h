// Declarations of the host call layer, expanded from wrappers.def.
#pragma once

#include "host/records.h"
#include "host/types.h"

#define VORN_WRAPPER(kind, Ret, name, params, args, host) VORN_EXPORT Ret name params;
#define VORN_DEPARTURE(kind, Ret, name, params, args, host) VORN_EXPORT Ret name params;
#include "host/wrappers.def"
