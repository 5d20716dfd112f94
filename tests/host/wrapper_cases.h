// The wrapper list as test cases: each row calls its wrapper with arguments made from its
// parameter types and reports the argument words the host side should see.
#pragma once

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "host/plugin.h"

namespace wrappertest {

enum Kind { kVALUE, kBOOLEAN, kNONE };

struct CallResult {
    std::vector<uint32_t> words;   // what the host routine must receive, as stack words
    uint64_t value = 0;            // the wrapper's result (0 for none), as raw bits
};

struct Case {
    const char* name;
    const char* signature;
    const char* hostName;
    Kind kind;
    bool departure;
    std::function<CallResult()> call;
};

// Distinct, recognisable argument values per position. Narrow integers are negative or have
// their top bit set so that wrong widening shows.
template <class T>
T MakeArg(int position, std::vector<uint32_t>& words) {
    if constexpr (std::is_pointer_v<T>) {
        uint32_t v = 0x10A0B000u + 0x10u * static_cast<uint32_t>(position);
        words.push_back(v);
        return reinterpret_cast<T>(static_cast<uintptr_t>(v));
    } else if constexpr (std::is_same_v<T, double>) {
        double v = 1.5 + position;
        uint32_t w[2];
        memcpy(w, &v, 8);
        words.push_back(w[0]);
        words.push_back(w[1]);
        return v;
    } else if constexpr (std::is_same_v<T, float>) {
        float v = 2.25f + static_cast<float>(position);
        uint32_t w;
        memcpy(&w, &v, 4);
        words.push_back(w);
        return v;
    } else if constexpr (std::is_enum_v<T>) {
        words.push_back(7u + static_cast<uint32_t>(position));
        return static_cast<T>(7 + position);
    } else if constexpr (sizeof(T) == 8) {
        uint64_t v = 0x8877665544332211ull + static_cast<uint64_t>(position);
        words.push_back(static_cast<uint32_t>(v));
        words.push_back(static_cast<uint32_t>(v >> 32));
        return static_cast<T>(v);
    } else if constexpr (sizeof(T) == 4) {
        uint32_t v = 0xC0DE0000u + static_cast<uint32_t>(position);
        words.push_back(v);
        return static_cast<T>(v);
    } else {
        // char, short and their unsigned forms: widened with the sign or with zeros
        T v = static_cast<T>(static_cast<T>(-3) - position);
        words.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
        return v;
    }
}

template <class R, class... A, size_t... I>
CallResult ExerciseImpl(R (*fn)(A...), std::index_sequence<I...>) {
    CallResult r;
    std::tuple<A...> args{MakeArg<A>(static_cast<int>(I), r.words)...};
    if constexpr (std::is_void_v<R>) {
        std::apply(fn, args);
    } else if constexpr (std::is_pointer_v<R>) {
        r.value = reinterpret_cast<uintptr_t>(std::apply(fn, args));
    } else if constexpr (std::is_same_v<R, bool>) {
        r.value = std::apply(fn, args) ? 1 : 0;
    } else if constexpr (std::is_same_v<R, double>) {
        double d = std::apply(fn, args);
        memcpy(&r.value, &d, 8);
    } else {
        r.value = static_cast<uint32_t>(std::apply(fn, args));
    }
    return r;
}

template <class R, class... A>
CallResult Exercise(R (*fn)(A...)) {
    return ExerciseImpl(fn, std::index_sequence_for<A...>{});
}

inline const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = {
#define VORN_WRAPPER(kind, Ret, name, params, args, host) \
    {#name, #params, host, k##kind, false, [] { return Exercise(static_cast<Ret(*) params>(&name)); }},
#define VORN_DEPARTURE(kind, Ret, name, params, args, host) \
    {#name, #params, host, k##kind, true, [] { return Exercise(static_cast<Ret(*) params>(&name)); }},
#include "host/wrappers.def"
    };
    return cases;
}

}  // namespace wrappertest
