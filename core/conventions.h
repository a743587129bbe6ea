// Shared conventions of the analysis core: status codes, zero-filled object
// allocation, validation of real-valued configuration fields and the
// sequence-locked publication of readings.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

typedef int core_status;

enum : int {
    CORE_OK = 0,
    CORE_ERR_ARG = -1,
    CORE_ERR_RATE = -2,
    CORE_ERR_SPACE = -3,
    CORE_ERR_NOMEM = -4,
    CORE_NOTHING = 1
};

// Writes a status through an optional out-pointer.
inline void core_set_status(core_status* out, core_status s) {
    if (out != nullptr) *out = s;
}

// A real configuration value is accepted when it is a finite number.
inline bool core_real_ok(double v) { return std::isfinite(v); }

// The stricter form used by the VU meter, the PPM, their reference setters
// and the scale-mark builders: a number strictly inside (-1e300, 1e300).
inline bool core_real_ok_strict(double v) { return !std::isnan(v) && v > -1e300 && v < 1e300; }

// Objects of the core are allocated zero-filled with std::calloc and
// released by their owner with std::free (single blocks) or by the module's
// destroy function (objects that own further buffers). T must be trivially
// destructible: the owner never runs a destructor.
template <typename T>
T* core_alloc_object() {
    static_assert(std::is_trivially_destructible<T>::value, "core objects are released with std::free");
    void* p = std::calloc(1, sizeof(T));
    if (p == nullptr) return nullptr;
    return ::new (p) T;  // default-initialisation keeps the zero fill
}

// Zero-filled array allocation; released with std::free.
template <typename T>
T* core_alloc_array(std::size_t count) {
    static_assert(std::is_trivially_copyable<T>::value, "plain arrays only");
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// Sequence-locked publication of a plain block T.
//
// One thread (the feeding thread) writes; any thread reads. The writer makes
// the generation odd, stores the block, then makes it even again with a
// release store. A reader copies the block between two loads of the
// generation and accepts the copy only when both loads saw the same even
// value. The block is kept in relaxed atomic words so that concurrent reads
// of a block being written are well defined.
template <typename T>
struct core_published {
    static_assert(std::is_trivially_copyable<T>::value, "published blocks are plain data");
    static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

    std::atomic<std::int32_t> generation;
    std::atomic<std::uint64_t> words[kWords];

    std::int32_t current_generation() const { return generation.load(std::memory_order_acquire); }

    void publish(const T& value) {
        std::uint64_t buf[kWords];
        buf[kWords - 1] = 0;
        std::memcpy(buf, &value, sizeof(T));
        // The counter wraps after 2^32 increments (months of blocks); the
        // arithmetic is done unsigned so the wrap is defined and keeps parity.
        const std::uint32_t g = static_cast<std::uint32_t>(generation.load(std::memory_order_relaxed));
        generation.store(static_cast<std::int32_t>(g + 1u), std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i) words[i].store(buf[i], std::memory_order_relaxed);
        generation.store(static_cast<std::int32_t>(g + 2u), std::memory_order_release);
    }

    // One attempt at a consistent copy; true when out was filled.
    bool try_read(T& out) const {
        const std::int32_t g1 = generation.load(std::memory_order_acquire);
        if ((g1 & 1) != 0) return false;
        std::uint64_t buf[kWords];
        for (std::size_t i = 0; i < kWords; ++i) buf[i] = words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::int32_t g2 = generation.load(std::memory_order_relaxed);
        if (g1 != g2) return false;
        std::memcpy(&out, buf, sizeof(T));
        return true;
    }

    // Retries until a consistent copy is obtained.
    void read(T& out) const {
        while (!try_read(out)) {
        }
    }

    // At most max_attempts tries; false (out untouched) when none succeeded.
    bool read_bounded(T& out, int max_attempts) const {
        for (int i = 0; i < max_attempts; ++i)
            if (try_read(out)) return true;
        return false;
    }
};

// Reset-request counter check for the feeding thread: true (and the counter's
// value recorded as honoured) when one or more requests arrived since the
// last call. Several requests collapse into one reset.
inline bool core_take_request(const std::atomic<std::int32_t>& counter, std::int32_t& honoured) {
    const std::int32_t live = counter.load(std::memory_order_acquire);
    if (live == honoured) return false;
    honoured = live;
    return true;
}
