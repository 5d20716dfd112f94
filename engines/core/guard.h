// The engines' code runs from GTK's and the host's C frames (signal handlers, idle sources,
// stream callbacks, the libraries' C functions), which a C++ exception must not unwind
// through: memory that runs out (std::bad_alloc from the layout engine or our own containers)
// ends where the engine gives a defined result instead, a broken picture or a page cut.
#pragma once

namespace standin {

// What `work` returns, or `failed` when it threw.
template <typename Result, typename Work>
Result Guarded(Result failed, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return failed;
    }
}

// Whether `work` ran to its end without throwing.
template <typename Work>
bool Guarded(Work&& work) noexcept {
    return Guarded(false, [&] {
        work();
        return true;
    });
}

}  // namespace standin
