// An operator new for the whole test program (the engines it links take it too) that fails,
// as it does when memory runs out, for allocations of a given size or more.
#pragma once

#include <cstddef>

namespace enginetest {

// From now on allocations of `bytes` or more throw std::bad_alloc; 0 ends that.
void FailAllocationsFrom(std::size_t bytes);

}  // namespace enginetest
