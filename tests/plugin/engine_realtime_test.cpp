// Real-time safety of the audio callback: after prepareToPlay, processBlock
// with every tool shown neither allocates nor takes a lock that can block nor
// sleeps, at every layout and at resampled and meters-only rates, while the
// worker reconfigures the analysers under its feet.
//
// The global operator new of this test program is already replaced (by the
// processor's tests) with one that takes its memory from malloc, so the
// counting happens one level lower: malloc, calloc, realloc and the aligned
// allocators, and the blocking primitives of the threads library, are
// interposed here and count calls made on the thread that is armed. Every
// call is passed on to the C library. Sanitizer builds bring their own
// allocator and interceptors, so the interposition is left out there.
#include "engine_support.h"

#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VANALUME_INTERPOSE 1
#endif

#ifdef VANALUME_INTERPOSE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>

namespace {
thread_local bool armed = false;
std::atomic<int> allocations{0};
std::atomic<int> waits{0};

inline void countAllocation() {
    if (armed) allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void countWait() {
    if (armed) waits.fetch_add(1, std::memory_order_relaxed);
}

template <typename Fn>
Fn nextSymbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    countAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    countAllocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    countAllocation();
    return __libc_memalign(alignment, n);
}
void* memalign(size_t alignment, size_t n) {
    countAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    countAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    static auto real = nextSymbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    countWait();
    return real(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    static auto real = nextSymbol<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
    countWait();
    return real(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    static auto real = nextSymbol<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    countWait();
    return real(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    static auto real = nextSymbol<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    countWait();
    return real(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    static auto real = nextSymbol<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    countWait();
    return real(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    static auto real =
        nextSymbol<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>("pthread_cond_timedwait");
    countWait();
    return real(c, m, t);
}
int sem_wait(sem_t* s) {
    static auto real = nextSymbol<int (*)(sem_t*)>("sem_wait");
    countWait();
    return real(s);
}
int sched_yield() {
    static auto real = nextSymbol<int (*)()>("sched_yield");
    countWait();
    return real();
}
int nanosleep(const struct timespec* a, struct timespec* b) {
    static auto real = nextSymbol<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    countWait();
    return real(a, b);
}
int clock_nanosleep(clockid_t c, int f, const struct timespec* a, struct timespec* b) {
    static auto real = nextSymbol<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
    countWait();
    return real(c, f, a, b);
}
}  // extern "C"
#endif

using namespace vanalume;
using Set = juce::AudioChannelSet;

namespace {

#ifdef VANALUME_INTERPOSE

struct MovingPlayHead : juce::AudioPlayHead {
    bool playing = true;
    juce::int64 position = 0;
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(120.0);  // a host's transport carries a tempo
        info.setIsLooping(true);
        info.setTimeInSamples(position);
        return info;
    }
};

// The counters see what they must: an allocation and a lock on the armed
// thread, nothing on another thread.
TEST(EngineRealtime, CountersSeeAllocationsAndLocks) {
    allocations = 0;
    waits = 0;
    std::mutex m;
    juce::CriticalSection cs;
    armed = true;
    auto* volatile p = new int(3);
    void* volatile q = std::malloc(10);
    m.lock();
    m.unlock();
    cs.enter();
    cs.exit();
    std::this_thread::yield();
    armed = false;
    delete p;
    std::free(q);
    EXPECT_EQ(allocations.load(), 2);
    EXPECT_EQ(waits.load(), 3);
    std::thread other([&] { auto* volatile x = new int(1); delete x; m.lock(); m.unlock(); });
    other.join();
    EXPECT_EQ(allocations.load(), 2);
    EXPECT_EQ(waits.load(), 3);
}

TEST(EngineRealtime, ProcessBlockNeitherAllocatesNorWaits) {
    struct Case {
        Set set;
        double rate;
    };
    const Case cases[] = {{Set::stereo(), 48000.0},        {Set::stereo(), 44100.0},  {Set::mono(), 96000.0},
                          {Set::create5point1(), 192000.0}, {Set::create5point1(), 48000.0},
                          {Set::stereo(), 32000.0},        {Set::stereo(), 768000.0}};
    const int sizes[] = {1, 17, 480, 1024, 1025, 4096, 3000, 64};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.getDescription() << " at " << c.rate);
        VanaLumeProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.set);
        layout.outputBuses.add(c.set);
        ASSERT_TRUE(p.setBusesLayout(layout));
        for (auto& s : p.viewState.show) s.store(true);
        p.viewState.setSetting(rowSurroundView, 4);  // per-channel loudness in 5.1
        MovingPlayHead head;
        p.setPlayHead(&head);
        p.prepareToPlay(c.rate, 4096);

        const int channels = c.set.size();
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int n : sizes) {
            juce::AudioBuffer<float> b(channels, n);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample(ch, i, 0.3f * std::sin(0.02f * float(i) * float(ch + 1)) + (i % 97 == 0 ? 0.9f : 0.0f));
            blocks.push_back(std::move(b));
        }
        juce::MidiBuffer midi;
        allocations = 0;
        waits = 0;
        long long fed = 0;
        bool measured = false;  // the armed blocks reached the analysers
        for (int round = 0; round < 60; ++round) {
            // Outside the armed callback, as an editor would: settings that
            // make the worker reconfigure, resets, a transport jump.
            switch (round % 6) {
                case 0: p.viewState.setSetting(rowFftSize, round % 5); break;
                case 1: p.viewState.setSetting(rowPpmType, round % 5); break;
                case 2: p.viewState.setSetting(rowVuSource, round % 3); break;
                case 3: p.viewState.setSetting(rowMonoRule, round % 2); break;
                case 4: p.engine.displayResetRequests++; p.engine.loudnessPaused = !p.engine.loudnessPaused; break;
                default: p.viewState.setSetting(rowLfeTrace, round % 2); head.position += 100000; break;
            }
            for (auto& b : blocks) {
                armed = true;
                p.processBlock(b, midi);
                armed = false;
                head.position += b.getNumSamples();
                fed += b.getNumSamples();
            }
            ppm_snapshot ppm{};
            ppm_read(p.engine.ppmMeter, &ppm);
            measured = measured || ppm.level_db[0] > -100.0;
            std::this_thread::yield();  // let the worker in between rounds
        }
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(waits.load(), 0);
        EXPECT_GT(fed, 0);
        EXPECT_TRUE(measured);
    }
}

#endif

}  // namespace
