// vanalume_xerrors: a host process that keeps Xlib's error handler as a GTK
// host does (one handler for the whole process, installed at start), loads
// the built VanaLume.vst3 through JUCE's VST3 hosting and runs one scenario
// with the plug-in's editor. It prints what reached the host's handler, as
// "name: value" lines, for the host tests to check.
//
//   vanalume_xerrors open|close|buried|restored|host|racing|frame|two [rounds]
//
//   open      an editor open, the plug-in's window destroyed under it; then
//             the editor closed and the instance released, as a host that
//             destroys its own window first does; an error on the host's
//             connection
//   close     an editor opened and closed, the instance released, then the
//             module released by the host (ModuleExit, dlclose); the host's
//             handler after each
//   buried    another library's handler, which passes errors on to the one
//             it replaced, installed over the plug-in's while the editor is
//             open; the editor closed, opened again and closed again, the
//             instance and the module released; then that library puts back
//             the handler it replaced. An error on the host's connection
//             after each step
//   restored  another library's handler installed before the editor opens,
//             and the one it replaced (the host's) put back while the editor
//             is open, which takes the plug-in's out; the editor closed and
//             opened again; then every instance released (JUCE shuts down in
//             the plug-in) and a new one's editor opened
//   host      the host installs its handler again while the editor is open;
//             the editor closed and opened again
//   racing    another thread brackets requests of its own with a handler of
//             its own, over and over, while the editor opens (installs it,
//             then puts back the one it replaced); the editor closed and
//             opened again
//   frame     the editor in a window manager's frame, the focus inside it;
//             the frame destroyed as the window is closed, `rounds` times
//   two       two instances' editors, closed in the order they opened, the
//             second's window destroyed while the first is closed
//
// After each reopening in restored, host and racing, the plug-in's window is
// destroyed under the editor, whose requests about it then fail for a while
// on the plug-in's connection.
//
// Exit status 0 when the scenario ran, 1 when it could not, 2 for a usage
// error.
#include "X11Host.h"
#include "host/Host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace vanalume::xerrors {
void* hostJuceConnection();
}

namespace {

using namespace vanalume;
namespace x = vanalume::xerrors;

void pumpFor(double ms) {
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end) juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

bool pumpUntil(const std::function<bool()>& condition, double limitMs = 30000.0) {
    const double end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (!condition()) {
        if (juce::Time::getMillisecondCounterHiRes() > end) return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

void print(const char* name, long value) { std::printf("%s: %ld\n", name, value); }
void print(const char* name, bool value) { std::printf("%s: %s\n", name, yesNo(value)); }

juce::String bundlePath;

// One instance, prepared, with its editor open in a window of the host's.
struct Instance {
    host::LoadResult loaded;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    x::WindowId hostWindow = 0, pluginWindow = 0;

    bool load() {
        loaded = host::loadVst3(bundlePath, 48000.0, 512);
        if (loaded.instance == nullptr) {
            std::fprintf(stderr, "cannot load the plug-in: %s\n", loaded.error.toRawUTF8());
            return false;
        }
        const auto stereo = juce::AudioChannelSet::stereo();
        loaded.instance->setBusesLayout(host::mainBuses(stereo, stereo));
        loaded.instance->prepareToPlay(48000.0, 512);
        return true;
    }

    bool open() {
        editor.reset(loaded.instance->createEditorIfNeeded());
        if (editor == nullptr) return false;
        editor->setVisible(true);
        editor->addToDesktop(0);
        const bool shown = pumpUntil([this] {
            if (auto* peer = editor->getPeer()) {
                hostWindow = reinterpret_cast<x::WindowId>(peer->getNativeHandle());
                pluginWindow = x::largestViewableBelow(hostWindow);
            }
            return pluginWindow != 0;
        });
        pumpFor(300.0);  // a few ticks of the editor
        if (!shown) std::fprintf(stderr, "the plug-in's window did not show\n");
        return shown;
    }

    void close() {
        if (editor == nullptr) return;
        loaded.instance->editorBeingDeleted(editor.get());
        editor.reset();
        pumpFor(300.0);  // the host's pending calls on the embedded window
    }

    void release() {
        close();
        if (loaded.instance != nullptr) loaded.instance->releaseResources();
        loaded.instance.reset();
    }
};

long pluginErrors() { return x::errorCounts().other; }

// Provokes an error on the host's own connection and prints how many times it
// reached the host's handler.
void printHostErrors(const char* name) {
    const long before = x::errorCounts().host;
    x::provokeHostError();
    print(name, x::errorCounts().host - before);
}

void printModuleState() {
    print("host handler current after unload", x::recorderIsCurrent());
    printHostErrors("host errors reaching the host after unload");
}

// The plug-in's window destroyed under an open editor: the errors of the
// editor's requests that reached the host's handler in the second after.
void printPluginErrorsWithoutItsWindow(Instance& instance, const char* name) {
    const long before = pluginErrors();
    x::destroyWindow(instance.pluginWindow);
    pumpFor(1000.0);
    print(name, pluginErrors() - before);
}

// The editor closed and opened again; then an error on the host's connection
// and the plug-in's errors without its window.
bool reopenAndCount(Instance& instance) {
    instance.close();
    if (!instance.open()) return false;
    printHostErrors("host errors reaching the host after reopening");
    printPluginErrorsWithoutItsWindow(instance, "plug-in errors reaching the host after reopening");
    return true;
}

// Each scenario runs inside the host's JUCE runtime; `after` runs once the
// runtime has ended and the host has released the plug-in's module.
int run(const std::string& scenario, int rounds) {
    std::function<void()> after;
    {
        host::HostRuntime runtime;
        x::addHostConnection(x::hostJuceConnection());
        Instance a;
        if (!a.load()) return 1;

        if (scenario == "open") {
            if (!a.open()) return 1;
            x::destroyWindow(a.pluginWindow);
            pumpFor(1000.0);  // the editor keeps asking about its window
            print("plug-in errors reaching the host", pluginErrors());
            printHostErrors("host errors reaching the host");
            a.close();  // the editor goes first, then its window
            print("plug-in errors reaching the host at the close", pluginErrors());
            a.release();
            print("plug-in errors reaching the host at the release", pluginErrors());
        } else if (scenario == "close") {
            if (!a.open()) return 1;
            a.close();
            printHostErrors("host errors reaching the host after close");
            a.release();
            print("host handler current after release", x::recorderIsCurrent());
            printHostErrors("host errors reaching the host after release");
            after = printModuleState;
        } else if (scenario == "buried") {
            if (!a.open()) return 1;
            x::installOtherHandler();
            print("other handler replaced the host's", x::otherHandlerReplacedRecorder());
            a.close();
            printHostErrors("host errors reaching the host after close");
            if (!a.open()) return 1;
            printHostErrors("host errors reaching the host after reopening");
            a.close();
            printHostErrors("host errors reaching the host after closing again");
            a.release();
            printHostErrors("host errors reaching the host after release");
            after = [] {
                x::restoreBeforeOtherHandler();
                printHostErrors("host errors reaching the host after restore");
            };
        } else if (scenario == "restored") {
            x::installOtherHandler();
            if (!a.open()) return 1;
            x::restoreBeforeOtherHandler();
            print("other handler replaced the host's", x::otherHandlerReplacedRecorder());
            if (!reopenAndCount(a)) return 1;
            a.release();
            print("host handler current after release", x::recorderIsCurrent());
            Instance b;
            if (!b.load() || !b.open()) return 1;
            printHostErrors("host errors reaching the host after JUCE restarted");
            printPluginErrorsWithoutItsWindow(b, "plug-in errors reaching the host after JUCE restarted");
            b.release();
        } else if (scenario == "host") {
            if (!a.open()) return 1;
            x::installRecorder();
            if (!reopenAndCount(a)) return 1;
            a.release();
        } else if (scenario == "racing") {
            x::startTraps();
            const bool opened = a.open();
            print("traps while opening", x::stopTraps());
            if (!opened) return 1;
            if (!reopenAndCount(a)) return 1;
            a.release();
        } else if (scenario == "frame") {
            if (!a.open()) return 1;
            std::mt19937 random(7);
            std::uniform_int_distribution<int> delay(0, 3000);
            long shownRounds = 0;
            for (int round = 0; round < rounds; ++round) {
                // The window manager puts the host's window into a new frame.
                const auto frame = x::makeFrame(1120, 680, 40);
                x::reparentAndMap(a.hostWindow, frame.inner);
                if (!pumpUntil([&] { return x::viewable(a.pluginWindow); }, 5000.0)) {
                    std::fprintf(stderr, "round %d: the plug-in's window did not show again\n", round);
                    break;
                }
                x::focus(a.pluginWindow);
                pumpFor(20.0);
                ++shownRounds;
                // The plug-in takes the focus-out on this thread while the
                // frame goes on the closer's.
                std::thread closer(x::closeLikeAWindowManager, a.hostWindow, a.pluginWindow, frame, delay(random));
                pumpFor(40.0);
                closer.join();
                pumpFor(10.0);
            }
            x::reparentAndMap(a.hostWindow, 0);
            pumpFor(200.0);
            print("rounds", shownRounds);
            print("plug-in errors reaching the host", pluginErrors());
            print("plug-in tree-walk errors reaching the host", x::errorCounts().otherTree);
            a.release();
        } else if (scenario == "two") {
            Instance b;
            if (!b.load() || !a.open() || !b.open()) return 1;
            a.close();
            x::destroyWindow(b.pluginWindow);
            pumpFor(1000.0);
            print("plug-in errors reaching the host", pluginErrors());
            b.close();
            print("plug-in errors reaching the host after both closed", pluginErrors());
            printHostErrors("host errors reaching the host after both closed");
            b.release();
            print("host handler current with one instance left", x::recorderIsCurrent());
            a.release();
            print("host handler current after both released", x::recorderIsCurrent());
        } else {
            return 2;
        }
    }
    if (after) after();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto usage = [] {
        std::fprintf(stderr, "usage: vanalume_xerrors open|close|buried|restored|host|racing|frame|two [rounds]\n");
        return 2;
    };
    const int first = 1;
    bundlePath = host::defaultBundlePath();
    if (argc <= first) return usage();
    if (!x::openHostConnection()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    x::installRecorder();
    const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 200;
    const int status = run(argv[first], rounds);
    std::fflush(stdout);
    return status;
}
