// The only translation unit that sees pocketfft. It is compiled with
// exceptions so that every pocketfft call can be wrapped: nothing thrown
// inside escapes into the exception-free core.
#include "fft.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Plain malloc for pocketfft's work arrays: its aligned path calls
// aligned_alloc with sizes that are not multiples of the alignment, which
// the C standard leaves undefined (the sanitizers refuse it). The SIMD paths
// this switches off serve only multi-dimensional transforms.
#ifndef POCKETFFT_NO_VECTORS
#define POCKETFFT_NO_VECTORS
#endif
#include <pocketfft_hdronly.h>

namespace {

using real_plan = pocketfft::detail::pocketfft_r<double>;

real_plan* make_engine(int n) noexcept {
    try {
        return new real_plan(static_cast<std::size_t>(n));
    } catch (...) {
        return nullptr;
    }
}

// In-place forward transform in fftpack halfcomplex order; false when
// pocketfft failed (its only failure is the scratch allocation).
bool run_engine(const real_plan* engine, double* data) noexcept {
    try {
        engine->exec(data, 1.0, true);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void fft_trace(const char* kind, int n) {
    const char* path = std::getenv("KWX_FFT_SHIM_TRACE");
    if (path == nullptr || path[0] == '\0') return;
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s %d\n", kind != nullptr ? kind : "", n);
    std::fclose(f);
}

void* fft_malloc(std::size_t size) {
    if (size == 0) size = 1;
    void* p = nullptr;
    if (posix_memalign(&p, 64, size) != 0) return nullptr;
    std::memset(p, 0, size);
    return p;
}

fft_plan* fft_plan_r2c(int n, const double* input, fft_complex* output) {
    if (n <= 0 || input == nullptr || output == nullptr) return nullptr;
    fft_plan* plan = static_cast<fft_plan*>(std::calloc(1, sizeof(fft_plan)));
    if (plan == nullptr) return nullptr;
    real_plan* engine = make_engine(n);
    if (engine == nullptr) {
        std::free(plan);
        return nullptr;
    }
    plan->kind = FFT_KIND_R2C;
    plan->n = n;
    plan->input = input;
    plan->output = output;
    plan->engine = engine;
    fft_trace("r2c", n);
    return plan;
}

void fft_execute(fft_plan* plan) {
    if (plan == nullptr || plan->engine == nullptr) return;
    const int n = plan->n;
    const int bins = n / 2 + 1;
    double* out = &plan->output[0][0];

    // The transform works on out[1..n]; the halfcomplex result there is
    // r0, r1, i1, r2, i2, ... so that, once r0 moves to out[0] and a zero
    // imaginary part is put in out[1], the array reads as (re, im) pairs.
    std::memmove(out + 1, plan->input, static_cast<std::size_t>(n) * sizeof(double));
    if (!run_engine(static_cast<const real_plan*>(plan->engine), out + 1)) {
        std::memset(out, 0, static_cast<std::size_t>(bins) * 2 * sizeof(double));
        return;
    }
    out[0] = out[1];
    out[1] = 0.0;
    if ((n & 1) == 0) out[n + 1] = 0.0;  // imaginary part of the Nyquist bin
}

void fft_destroy_plan(fft_plan* plan) {
    if (plan == nullptr) return;
    delete static_cast<real_plan*>(plan->engine);
    std::free(plan);
}
