// Once our handler is installed, others may hold its address (a handler
// installed over ours passes errors on to it; a library may put it back at
// any time), so the code must stay mapped after the host releases the
// plug-in's module. Checked on a module that glibc does unmap when nothing
// keeps it (tests/ui/xerrors/module), with the process's real Xlib handler;
// no display is needed.
#include <gtest/gtest.h>  // before the X headers, whose macros clash with its names

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>

namespace {

Display* const hostDisplay = reinterpret_cast<Display*>(std::uintptr_t{0x7000});
Display* const pluginDisplay = reinterpret_cast<Display*>(std::uintptr_t{0x9000});

int hostErrors = 0, pluginErrorsAtHost = 0;
int hostHandler(Display* display, XErrorEvent*) {
    ++(display == pluginDisplay ? pluginErrorsAtHost : hostErrors);
    return 0;
}

// Another library's handler: it passes errors on to the one it replaced.
XErrorHandler replacedByOther = nullptr;
int otherHandler(Display* display, XErrorEvent* event) { return replacedByOther(display, event); }

bool mapped() {
    void* handle = dlopen(VANALUME_XERROR_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

XErrorHandler currentHandler() {
    const auto current = XSetErrorHandler(nullptr);
    XSetErrorHandler(current);
    return current;
}

// Sends an error through the current handler, as Xlib does.
void provoke(Display* display) {
    const auto current = currentHandler();
    XErrorEvent event{};
    event.display = display;
    current(display, &event);
}

struct Module {
    void* handle = dlopen(VANALUME_XERROR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Module() {
        if (handle != nullptr) dlclose(handle);
    }
    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

// One sequence, in this order: once pinned, a module stays for the life of
// the process.
TEST(XErrorModule, StaysMappedOnceItsHandlerHasBeenInstalled) {
    XSetErrorHandler(&hostHandler);

    // Nothing installed: released, it goes. This is what makes the checks
    // below mean something.
    { const Module module; ASSERT_NE(module.handle, nullptr) << dlerror(); }
    ASSERT_FALSE(mapped());

    {
        const Module module;
        ASSERT_NE(module.handle, nullptr) << dlerror();
        const auto shield = module.function<int (*)(Display*)>("vanalume_module_shield");
        const auto release = module.function<void (*)()>("vanalume_module_release");
        ASSERT_TRUE(shield != nullptr && release != nullptr);
        // An editor opens; JUCE shuts down, and the host's handler is
        // current again.
        ASSERT_EQ(shield(pluginDisplay), 1);
        provoke(pluginDisplay);
        provoke(hostDisplay);
        EXPECT_EQ(pluginErrorsAtHost, 0);
        EXPECT_EQ(hostErrors, 1);
        release();
        EXPECT_EQ(currentHandler(), &hostHandler);
        // JUCE again and an editor; another library goes over ours, and JUCE
        // shuts down, which leaves ours under the other one.
        ASSERT_EQ(shield(pluginDisplay), 1);
        replacedByOther = XSetErrorHandler(&otherHandler);
        release();
    }
    // The host has released the module; the other library still passes
    // errors on to ours.
    EXPECT_TRUE(mapped());
    provoke(hostDisplay);
    EXPECT_EQ(hostErrors, 2);
    // It puts back the handler it replaced: ours.
    XSetErrorHandler(replacedByOther);
    provoke(hostDisplay);
    EXPECT_EQ(hostErrors, 3);
}

}  // namespace
