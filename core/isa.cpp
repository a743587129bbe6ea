#include "isa.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const kNames[CORE_ISA_LEVELS] = {"baseline", "avx2", "avx512"};

int best_supported() {
#if defined(__x86_64__) && defined(__GNUC__)
    // Static initialisers may get here before the processor model is set up.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return CORE_ISA_BASELINE;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl")) return CORE_ISA_AVX2;
    return CORE_ISA_AVX512;
#else
    return CORE_ISA_BASELINE;
#endif
}

}  // namespace

bool core_isa_supported(int level) { return level >= 0 && level <= best_supported(); }

int core_isa_choose(const char* request, int best) {
    if (request != nullptr)
        for (int level = 0; level < CORE_ISA_LEVELS; ++level)
            if (std::strcmp(request, kNames[level]) == 0) return level <= best ? level : best;
    return best;
}

int core_isa_level() {
    // A function-local static: read once, thread-safe, whichever module asks first.
    static const int level = core_isa_choose(std::getenv("VANALUME_CORE_ISA"), best_supported());
    return level;
}

const char* core_isa_name(int level) { return level >= 0 && level < CORE_ISA_LEVELS ? kNames[level] : nullptr; }
