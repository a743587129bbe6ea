// The plug-in's place in Xlib's one process-wide error handler chain, driven
// through a stand-in for Xlib's handler slot with plain function handlers:
// the host's, libraries that pass errors on to the handler they replaced
// (one remembered handler, or one per install) or not, installed and put
// back in order or out of order, from this thread or another, among editor
// openings and JUCE shutdowns and restarts. A model of the chain, in which
// every install of ours is a link of its own that passes on to the handler
// it replaced, says where each error must end up; the real handler must
// call the same handlers in the same order.
#include <gtest/gtest.h>  // before the X headers, whose macros clash with its names

#include "ui/JuceCompatXErrors.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vanalume::compat::xerrors {
namespace {

// Handlers of other parties. A terminal one ends the error there (a GTK
// host's); a remembering one keeps the handler it replaced at its latest
// install and passes errors on to it; a trap keeps one per install and puts
// it back when popped, and may or may not pass errors on to the latest.
enum class Kind { terminal, remembering, trap, chainingTrap };
constexpr int host = 0, xlibDefault = 6;
constexpr Kind kinds[] = {Kind::terminal, Kind::remembering,  Kind::remembering, Kind::trap,
                          Kind::trap,     Kind::chainingTrap, Kind::terminal};
constexpr int modelled = 7;  // the handlers above; more exist for the count of entry points
constexpr int handlerCount = entryPoints + 8;

Kind kindOf(int k) { return k < modelled ? kinds[k] : Kind::terminal; }

std::vector<int> trace;  // the handlers an error reached, in order
std::array<std::vector<ErrorHandler>, handlerCount> saved;

ErrorHandler handlerOf(int k);

int behave(int k, Display* display, XErrorEvent* event) {
    trace.push_back(k);
    if (trace.size() > 1000) return 0;  // a loop nobody ends: the trace shows it
    const auto& mine = saved[static_cast<std::size_t>(k)];
    switch (kindOf(k)) {
        case Kind::terminal:
        case Kind::trap:
            return 0;
        case Kind::remembering:
        case Kind::chainingTrap:
            if (mine.empty() || mine.back() == handlerOf(k)) return 0;
            return mine.back()(display, event);
    }
    return 0;
}

template <int K>
int fake(Display* display, XErrorEvent* event) {
    return behave(K, display, event);
}
template <std::size_t... K>
constexpr std::array<ErrorHandler, sizeof...(K)> makeFakes(std::index_sequence<K...>) {
    return {&fake<static_cast<int>(K)>...};
}
constexpr auto fakes = makeFakes(std::make_index_sequence<handlerCount>{});
ErrorHandler handlerOf(int k) { return fakes[static_cast<std::size_t>(k)]; }

// Xlib's handler slot, stood in for.
ErrorHandler slot = nullptr;  // null until the first install: Xlib's default then
ErrorHandler setHandler(ErrorHandler handler) {
    const auto old = slot != nullptr ? slot : handlerOf(xlibDefault);
    slot = handler != nullptr ? handler : handlerOf(xlibDefault);
    return old;
}
Xlib standIn() {
    Xlib xlib;
    xlib.set = &setHandler;
    xlib.current = &slot;
    xlib.fallback = handlerOf(xlibDefault);
    return xlib;
}
ErrorHandler current() { return slot != nullptr ? slot : handlerOf(xlibDefault); }

// Another thread of the process, which runs one task at a time and is done
// with it when `run` returns.
class OtherThread {
public:
    OtherThread() : thread([this] { serve(); }) {}
    ~OtherThread() {
        run(nullptr);
        thread.join();
    }
    void run(std::function<void()> work) {
        std::unique_lock<std::mutex> lock(mutex);
        task = std::move(work);
        pending = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !pending; });
    }

private:
    void serve() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return pending; });
            const bool last = !task;
            if (task) task();
            pending = false;
            changed.notify_all();
            if (last) return;
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> task;
    bool pending = false;
    std::thread thread;
};

void onThread(OtherThread* other, const std::function<void()>& work) {
    if (other != nullptr)
        other->run(work);
    else
        work();
}

std::vector<int> deliver(Display* display, OtherThread* other = nullptr) {
    trace.clear();
    XErrorEvent event{};
    event.display = display;
    const auto handler = current();
    onThread(other, [&] { handler(display, &event); });
    return trace;
}

Display* displayAt(std::uintptr_t address) { return reinterpret_cast<Display*>(address); }
Display* const hostDisplay = displayAt(0x7000);

// The model. A reference is another party's handler (0 and up) or one
// install of ours (a link: -1 and down).
struct Model {
    struct Link {
        int passOnTo;
    };
    int current = xlibDefault;
    std::vector<Link> links;
    std::array<std::vector<int>, modelled> saved;
    bool running = false;

    static int linkRef(std::size_t i) { return -1 - static_cast<int>(i); }
    static std::size_t linkIndex(int ref) { return static_cast<std::size_t>(-1 - ref); }

    // The handlers of other parties an error reaches, in order; false when
    // it never ends. Ours drops the errors of the plug-in's open connection,
    // and ends an error that comes back to it to be passed on to a handler
    // it has already passed it on to: that would only go round again.
    bool walk(bool pluginsError, std::vector<int>& out) const {
        out.clear();
        std::vector<int> passedTo;
        int ref = current;
        for (int steps = 0; steps < 200; ++steps) {
            if (ref < 0) {
                if (pluginsError && running) return true;
                const int next = links[linkIndex(ref)].passOnTo;
                for (int p : passedTo)
                    if (p == next) return true;
                passedTo.push_back(next);
                ref = next;
                continue;
            }
            out.push_back(ref);
            const auto& mine = saved[static_cast<std::size_t>(ref)];
            if (kindOf(ref) == Kind::terminal || kindOf(ref) == Kind::trap || mine.empty() || mine.back() == ref)
                return true;
            ref = mine.back();
        }
        return false;
    }

    bool endless() const {
        std::vector<int> ignored;
        return !walk(false, ignored) || !walk(true, ignored);
    }
};

std::string describe(const std::vector<int>& handlers) {
    std::ostringstream out;
    for (int k : handlers) out << k << ' ';
    return out.str();
}

TEST(XErrorChain, EveryErrorEndsWhereTheChainLeadsInRandomSequencesOfEvents) {
    const auto xlib = standIn();
    OtherThread otherThread;
    std::uintptr_t nextDisplay = 0x10000;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        slot = nullptr;
        for (auto& s : saved) s.clear();
        Model model;
        Display* plugin = nullptr;      // JUCE's connection while it runs
        Display* lastPlugin = nullptr;  // its address, free again after a shutdown
        std::ostringstream events;

        for (int step = 0; step < 40; ++step) {
            const int what = pick(10);
            OtherThread* thread = pick(4) == 0 ? &otherThread : nullptr;
            if (what <= 2) {  // an editor opens, JUCE starting where it is not running
                events << "open ";
                if (!model.running) {
                    plugin = displayAt(nextDisplay += 0x100);
                    if (lastPlugin != nullptr && pick(3) == 0) plugin = lastPlugin;  // the address comes back
                    model.running = true;
                }
                if (model.current >= 0) {
                    model.links.push_back({model.current});
                    model.current = Model::linkRef(model.links.size() - 1);
                }
                ASSERT_TRUE(shield(plugin, xlib)) << "seed " << seed << ": " << events.str();
                ASSERT_TRUE(isOurs(current())) << "seed " << seed << ": " << events.str();
            } else if (what == 3) {  // JUCE shuts down
                if (!model.running) continue;
                events << "shutdown ";
                release(xlib);
                if (model.current < 0) model.current = model.links[Model::linkIndex(model.current)].passOnTo;
                model.running = false;
                lastPlugin = plugin;
                plugin = nullptr;
            } else if (what <= 6) {  // another party installs its handler
                const int k = pick(xlibDefault);
                auto next = model;
                auto& mine = next.saved[static_cast<std::size_t>(k)];
                const bool remembers = kindOf(k) == Kind::remembering;
                if (remembers) mine.clear();
                mine.push_back(next.current);
                next.current = k;
                if (next.endless()) continue;  // a loop of others' making, which nothing of ours could end
                events << "install" << k << (thread != nullptr ? "' " : " ");
                model = next;
                auto install = [k, remembers] {
                    auto& real = saved[static_cast<std::size_t>(k)];
                    if (remembers) real.clear();
                    real.push_back(setHandler(handlerOf(k)));
                };
                onThread(thread, install);
            } else {  // another party puts back the handler it replaced, in order or not
                const int k = pick(xlibDefault);
                auto& mine = model.saved[static_cast<std::size_t>(k)];
                if (k == host || mine.empty()) continue;
                auto next = model;
                next.current = mine.back();
                const bool pops = kindOf(k) != Kind::remembering;
                if (pops) next.saved[static_cast<std::size_t>(k)].pop_back();
                if (next.endless()) continue;
                events << "restore" << k << (thread != nullptr ? "' " : " ");
                model = next;
                auto restore = [k, pops] {
                    auto& real = saved[static_cast<std::size_t>(k)];
                    setHandler(real.back());
                    if (pops) real.pop_back();
                };
                onThread(thread, restore);
            }

            std::vector<int> expected;
            if (model.running) {
                ASSERT_TRUE(model.walk(true, expected));
                const auto reached = deliver(plugin, pick(4) == 0 ? &otherThread : nullptr);
                ASSERT_EQ(describe(reached), describe(expected))
                    << "an error of the plug-in's connection; seed " << seed << ": " << events.str();
            }
            Display* other = hostDisplay;
            if (!model.running && lastPlugin != nullptr && pick(2) == 0) other = lastPlugin;
            ASSERT_TRUE(model.walk(false, expected));
            const auto reached = deliver(other, pick(4) == 0 ? &otherThread : nullptr);
            ASSERT_EQ(describe(reached), describe(expected))
                << "an error of another connection; seed " << seed << ": " << events.str();
        }
        if (model.running) release(xlib);
    }
}

// Each entry point of ours serves one handler to pass on to. Where all are
// taken, the opening leaves the chain as it is rather than pass errors on to
// the wrong handler, and says so; entry points made for other handlers go
// on serving them.
TEST(XErrorChain, AnOpeningWithEveryEntryPointTakenLeavesTheChainAlone) {
    const auto xlib = standIn();
    for (auto& s : saved) s.clear();
    Display* plugin = displayAt(0x9000);
    for (int k = 0; k < handlerCount; ++k) {
        SCOPED_TRACE("handler " + std::to_string(k));
        slot = handlerOf(k);
        const bool fits = k < entryPoints;
        EXPECT_EQ(shield(plugin, xlib), fits);
        EXPECT_EQ(isOurs(current()), fits);
        EXPECT_EQ(describe(deliver(plugin)), fits ? "" : std::to_string(k) + " ");
        EXPECT_EQ(describe(deliver(hostDisplay)), std::to_string(k) + " ");
    }
    release(xlib);
    slot = nullptr;
}

}  // namespace
}  // namespace vanalume::compat::xerrors
