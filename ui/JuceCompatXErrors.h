// Xlib's one process-wide error handler, shared with the host and with any
// other library in its process: our place in front of it, so that errors on
// JUCE's own X connection stay in the plug-in. No JUCE here, so that the
// chain can be driven through a stand-in for Xlib. (ui/JuceCompatX11.cpp
// calls it when an editor opens and when JUCE shuts down.)
//
// Xlib keeps a single handler; whoever installs one gets the one it replaced
// and may pass errors on to it, or not, and may put it back later, in order
// or not. Ours is installed afresh at every opening where it is not the
// current handler. Each install of ours passes on to the handler it
// replaced, and an install over the same handler reuses the entry point made
// for it: every entry point of ours has one handler to pass on to, fixed for
// the life of the process, so whoever holds one (a handler installed over
// ours, or a library that puts ours back later) reaches the handler that was
// current when that entry point went in, however many times ours has been
// installed since. An error that comes round to an entry point of ours that
// has already passed it on is in a loop, and ends there.
#pragma once

#include <X11/Xlib.h>

namespace vanalume::compat::xerrors {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// Where the process's error handler lives and how it is set.
struct Xlib {
    ErrorHandler (*set)(ErrorHandler) = nullptr;  // XSetErrorHandler: installs one, returns the one it replaced
    ErrorHandler* current = nullptr;              // the handler in force, read without changing it
    ErrorHandler fallback = nullptr;              // what runs where `*current` is null (none ever installed)
    bool usable() const { return set != nullptr && current != nullptr && fallback != nullptr; }
};

// The process's Xlib (libX11.so.6, by a reference of our own that is never
// dropped); not usable where it cannot be found.
Xlib systemXlib();

// An editor's opening, on the message thread: `own` is JUCE's connection,
// whose errors are dropped from now on; our handler is put in front where it
// is not the current handler. False where it could not be: no usable Xlib,
// the module could not be pinned (whoever holds our handler may call it at
// any time, so the code must stay mapped until the process ends), or every
// entry point is taken (each serves one handler to pass on to; there are
// `entryPoints`).
bool shield(Display* own, const Xlib& xlib);

// JUCE's shutdown, on the message thread, after its last requests have been
// answered and before it closes its connection: our handler goes out where
// it is the current one (the handler it passed on to is current again);
// where it is under another, it stays there and passes every error on. The
// connection is forgotten: its address may later belong to another one.
void release(const Xlib& xlib);

// Whether a handler is an entry point of ours.
bool isOurs(ErrorHandler handler);

inline constexpr int entryPoints = 32;

}  // namespace vanalume::compat::xerrors
