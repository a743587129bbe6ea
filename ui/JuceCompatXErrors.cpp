#include "ui/JuceCompatXErrors.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace vanalume::compat::xerrors {
namespace {

// Read by our handler on whatever thread meets an error; plain values, so
// that the handler works for as long as the process runs.
std::atomic<Display*> ownDisplay{nullptr};
// Each entry point's handler to pass errors on to: set once, before the
// entry point is first installed, and never changed.
std::array<std::atomic<ErrorHandler>, entryPoints> passOnTo{};

// The entry points handed out so far: the message thread's.
int entryPointsUsed = 0;

// The entry points that have passed the error in hand on, on this thread:
// the handlers are called one inside the other, so these are the ones whose
// call has not returned yet.
thread_local std::uint32_t passingOn = 0;
static_assert(entryPoints <= 32, "one bit per entry point");

int route(int entry, Display* display, XErrorEvent* event) {
    if (display != nullptr && display == ownDisplay.load(std::memory_order_acquire)) return 0;
    const auto bit = std::uint32_t{1} << entry;
    // Back at an entry point that has already passed this error on: the
    // handler it passes to would bring it back here again, without end.
    if ((passingOn & bit) != 0) return 0;
    const auto next = passOnTo[static_cast<std::size_t>(entry)].load(std::memory_order_acquire);
    if (next == nullptr) return 0;  // never installed: nobody can hold it
    passingOn |= bit;
    const int result = next(display, event);
    passingOn &= ~bit;
    return result;
}

template <int Entry>
int entryPoint(Display* display, XErrorEvent* event) {
    return route(Entry, display, event);
}

template <std::size_t... Entry>
constexpr std::array<ErrorHandler, sizeof...(Entry)> makeEntryPoints(std::index_sequence<Entry...>) {
    return {&entryPoint<static_cast<int>(Entry)>...};
}
constexpr auto entries = makeEntryPoints(std::make_index_sequence<entryPoints>{});

int entryOf(ErrorHandler handler) {
    for (int i = 0; i < entryPoints; ++i)
        if (entries[static_cast<std::size_t>(i)] == handler) return i;
    return -1;
}

// The entry point that passes on to `handler`, made where there is none yet;
// -1 when all are taken.
int entryFor(ErrorHandler handler) {
    for (int i = 0; i < entryPointsUsed; ++i)
        if (passOnTo[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) == handler) return i;
    if (entryPointsUsed == entryPoints) return -1;
    passOnTo[static_cast<std::size_t>(entryPointsUsed)].store(handler, std::memory_order_release);
    return entryPointsUsed++;
}

ErrorHandler currentHandler(const Xlib& xlib) {
    // Xlib sets it under its own lock; a pointer-sized load sees the old
    // handler or the new one.
    const auto handler = __atomic_load_n(xlib.current, __ATOMIC_ACQUIRE);
    return handler != nullptr ? handler : xlib.fallback;
}

// Keeps the module mapped until the process ends. A program that has the
// code linked in is never unloaded.
bool pinModule() {
    static bool pinned = false;
    if (pinned) return true;
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(entries[0]), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return false;
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        pinned = true;  // the program itself
    else
        pinned = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    return pinned;
}

}  // namespace

Xlib systemXlib() {
    static const Xlib xlib = [] {
        Xlib found;
        if (void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
            found.set = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));
            found.current = static_cast<ErrorHandler*>(dlsym(library, "_XErrorFunction"));
            found.fallback = reinterpret_cast<ErrorHandler>(dlsym(library, "_XDefaultError"));
        }
        return found;
    }();
    return xlib;
}

bool isOurs(ErrorHandler handler) { return handler != nullptr && entryOf(handler) >= 0; }

bool shield(Display* own, const Xlib& xlib) {
    ownDisplay.store(own, std::memory_order_release);
    if (!xlib.usable()) return false;
    auto current = currentHandler(xlib);
    if (isOurs(current)) return true;
    if (!pinModule()) return false;
    // Another thread may install a handler between the read and the install:
    // then the one ours replaced is not the one read, and ours goes in once
    // more, in front of it (the entry point installed first was current for
    // that instant only).
    ErrorHandler installed = nullptr;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int entry = entryFor(current);
        if (entry < 0) return false;
        auto replaced = xlib.set(entries[static_cast<std::size_t>(entry)]);
        if (replaced == nullptr) replaced = xlib.fallback;
        if (replaced == current || replaced == installed) return true;
        // One of ours was put back in the meantime: it was in front already.
        if (isOurs(replaced)) {
            xlib.set(replaced);
            return true;
        }
        installed = entries[static_cast<std::size_t>(entry)];
        current = replaced;
    }
    return false;
}

void release(const Xlib& xlib) {
    if (xlib.usable()) {
        const auto current = currentHandler(xlib);
        if (const int entry = entryOf(current); entry >= 0) {
            const auto next = passOnTo[static_cast<std::size_t>(entry)].load(std::memory_order_acquire);
            const auto replaced = xlib.set(next);
            // Another thread installed a handler in the meantime: it stays.
            if (replaced != current) xlib.set(replaced);
        }
    }
    ownDisplay.store(nullptr, std::memory_order_release);
}

}  // namespace vanalume::compat::xerrors
