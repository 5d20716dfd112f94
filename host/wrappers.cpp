// The rule-following wrappers, expanded from wrappers.def. Each has its own cache word: null
// until the resolver first answers with an address, never changed after that.
#include "host/plugin.h"
#include "host/resolve.h"

#define VORN_HOST_RESULT_VALUE(Ret) Ret
#define VORN_HOST_RESULT_NONE(Ret) void
#define VORN_HOST_RESULT_BOOLEAN(Ret) unsigned char   // only the low 8 bits are defined

#define VORN_MISSING_VALUE 0
#define VORN_MISSING_NONE
#define VORN_MISSING_BOOLEAN false

#define VORN_FORWARD_VALUE(call) call
#define VORN_FORWARD_NONE(call) call
#define VORN_FORWARD_BOOLEAN(call) (call) != 0

#define VORN_WRAPPER(kind, Ret, name, params, args, host)                          \
    Ret name params {                                                             \
        static void* cache;                                                       \
        typedef VORN_HOST_RESULT_##kind(Ret)(*HostRoutine) params;                \
        void* routine = vorn::Resolve(cache, host);                               \
        if (!routine) return VORN_MISSING_##kind;                                 \
        return VORN_FORWARD_##kind(reinterpret_cast<HostRoutine>(routine) args);  \
    }
#define VORN_DEPARTURE(kind, Ret, name, params, args, host)
#include "host/wrappers.def"
