// Plan-and-run layer over pocketfft's real-input forward transform.
//
// A plan is bound to the caller's input array (n doubles) and output array
// (n/2 + 1 complex values as interleaved real/imaginary doubles). The
// transform runs in place inside the output array, which therefore also
// holds the n + 1 doubles that the transform works in; nothing is allocated
// by the layer per transform.
#pragma once

#include <cstddef>
#include <cstdint>

typedef double fft_complex[2];

enum : std::int32_t { FFT_KIND_R2C = 1 };

struct fft_plan {
    std::int32_t kind;     // FFT_KIND_R2C
    std::int32_t n;        // transform size
    const double* input;   // caller's n doubles
    fft_complex* output;   // caller's n/2 + 1 complex values
    void* engine;          // the pocketfft plan (owned)
};

// Plan for a forward real-to-complex transform of size n. Null for n <= 0,
// a null array or an allocation failure. Writes the trace line on success.
fft_plan* fft_plan_r2c(int n, const double* input, fft_complex* output);

// Runs the transform: output[k] = sum_j input[j] * exp(-2 pi i j k / n) for
// k = 0..n/2, unnormalised. A null plan is ignored; a failed transform gives
// n/2 + 1 zeros.
void fft_execute(fft_plan* plan);

// Destroys the plan; null allowed.
void fft_destroy_plan(fft_plan* plan);

// Zero-filled, 64-byte aligned allocation for the transform arrays, released
// with std::free. Asks for 1 byte when 0 bytes are requested.
void* fft_malloc(std::size_t size);

// When KWX_FFT_SHIM_TRACE names a file, appends "<kind> <n>\n" to it.
// Failures are ignored.
void fft_trace(const char* kind, int n);
