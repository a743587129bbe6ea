// Processor levels of the core's vector kernels. The loudness, true-peak,
// PPM and resampler modules each compile their inner loops for several
// levels and run the one core_isa_level names.
//
// The level is chosen once, on first use (during static initialisation, as
// the modules pick their kernels then): the highest the processor supports,
// or the one the environment variable VANALUME_CORE_ISA names ("baseline",
// "avx2" or "avx512") when the processor supports it. Any other value, and a
// level the processor lacks, is ignored. Forcing a lower level lets every
// kernel be tested on one machine.
#pragma once

enum : int {
    CORE_ISA_BASELINE = 0,  // x86-64 (SSE2), or any other processor
    CORE_ISA_AVX2 = 1,      // AVX2 and FMA
    CORE_ISA_AVX512 = 2,    // AVX2, FMA, AVX-512 F and VL
    CORE_ISA_LEVELS = 3
};

// True when the processor runs the kernels of the level (0..2); false for
// any other number.
bool core_isa_supported(int level);

// The level the core's kernels run at.
int core_isa_level();

// The level that a value of VANALUME_CORE_ISA (null when unset) selects on a
// processor whose highest supported level is best.
int core_isa_choose(const char* request, int best);

// "baseline", "avx2" or "avx512"; null for any other number.
const char* core_isa_name(int level);
