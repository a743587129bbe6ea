// A module that carries the plug-in's X error handler code and nothing else,
// built without GNU-unique symbols so that glibc unmaps it when the last
// reference goes, unless the code has pinned it. The plug-in's bundle cannot
// show that: g++ gives it such symbols, and glibc then never unmaps it.
#include "ui/JuceCompatXErrors.h"

namespace x = vanalume::compat::xerrors;

extern "C" __attribute__((visibility("default"))) int vanalume_module_shield(Display* own) {
    return x::shield(own, x::systemXlib()) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void vanalume_module_release() { x::release(x::systemXlib()); }
