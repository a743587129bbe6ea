// Counts heap allocations in bench_ui: operator new (replaced program-wide in
// AllocCounter.cpp) and malloc/calloc/realloc called from the code linked
// into the program (the linker wraps them). A benchmark reads the count
// before and after the work it measures.
#pragma once

#include <cstdint>

namespace vanalume::bench {

std::uint64_t allocationCount() noexcept;

}  // namespace vanalume::bench
