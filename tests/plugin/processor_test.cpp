// The processor: identity, bus layouts, transport-driven reset requests,
// dual-mono detection and an audio callback that leaves the audio untouched
// without allocating.
#include <gtest/gtest.h>

#include "plugin/Processor.h"
#include "support/TemporaryHome.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// Allocation counting (the replacements pair malloc with free on purpose)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// for the calling thread only, armed around the audio callback.
namespace {
// Tests the processor's fixed identity, the bus layouts it accepts, when it asks its engine for a
// transport reset, when it flags dual mono, and that its audio callback leaves every buffer
// bit-identical without touching the heap. Each test builds a processor, optionally attaches a
// FakePlayHead, calls prepareToPlay before any processBlock, and then reads the engine's atomics
// to see what the callback decided. The replaced global operator new counts an allocation only
// while the calling thread's countAllocations is set, so allocations by other threads, or made
// outside the armed window, are never counted.
thread_local bool countAllocations = false;
// Shared by every thread and reset to 0 just before the armed loop; only the replaced operator new
// increments it.
std::atomic<int> allocationsSeen{0};
}  // namespace

// The counter is bumped before malloc is tried, so an allocation that then fails still counts. A
// zero size becomes 1 so that each call returns a distinct non-null pointer, and failure throws
// std::bad_alloc as the standard form requires. The default array operator new forwards to this
// function, so array allocations are counted too.
void* operator new(std::size_t size) {
    if (countAllocations) allocationsSeen.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes hand the block back to free, because every block from the replaced new came from
// malloc; the sized form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace vanalume;
using Set = juce::AudioChannelSet;

namespace {

// A host's transport at 120 bpm in 4/4. `musical` false leaves out tempo,
// time signature and musical position; `countIn` reports a count-in as the
// VST3 wrapper does: the position clamped to 0, the musical position negative.
struct FakePlayHead : juce::AudioPlayHead {
    // False makes getPosition return an empty Optional, as a play head with nothing to report
    // would.
    bool answers = true;
    // False leaves time in samples unset while the rest of the position is still reported.
    bool hasSamples = true;
    bool playing = false;
    bool looping = false;
    // False omits bpm, time signature and ppq position; the tests combine this with a stopped
    // transport at 0 to model a zero-filled context.
    bool musical = true;
    // When set, the sample position reads 0 and the ppq position reads -2.5, whatever position
    // holds.
    bool countIn = false;
    // Sample position of the current block; the tests move it by hand between blocks.
    juce::int64 position = 0;

    // Builds a fresh PositionInfo on every call, so nothing carries over from one block to the
    // next. The ppq position is position / 24000, a quarter note every 24000 samples: position
    // 48000 gives ppq 2.0, and 480 gives 0.02.
    juce::Optional<PositionInfo> getPosition() const override {
        if (!answers) return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setIsLooping(looping);
        if (hasSamples) info.setTimeInSamples(countIn ? 0 : position);
        if (musical) {
            info.setBpm(120.0);
            info.setTimeSignature(juce::AudioPlayHead::TimeSignature{});
            info.setPpqPosition(countIn ? -2.5 : double(position) / 24000.0);
        }
        return info;
    }
};

// Puts the same set on the single input and output bus; callers assert the result, because a
// rejected layout would leave the processor in its default stereo layout.
bool useLayout(VanaLumeProcessor& p, const Set& set) {
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return p.setBusesLayout(layout);
}

// Channels of noise with a few values that must pass through bit for bit.
juce::AudioBuffer<float> noise(int channels, int n, juce::Random& random) {
    // Each sample is uniform in [-1, 1) from the caller's Random, so a fixed seed gives the same
    // blocks on every run.
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) b.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
    // NaN, both infinities, two subnormals (denorm_min and -1.0e-40) and both signed zeros: a path
    // that flushed subnormals, canonicalised NaN or normalised -0.0 would change the bytes even
    // where it left the value equal.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                              -1.0e-40f, 0.0f, -0.0f};
    // Special k goes to sample (k * 37 + c) % n, so each channel holds it at a different index;
    // the k < n limit means a block of 1 sample gets only the NaN, and an empty block gets none.
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < 7 && k < n; ++k) b.setSample(c, (k * 37 + c) % n, specials[k]);
    return b;
}

// Compares raw bytes rather than floats, because NaN never equals itself and -0.0 equals 0.0, so a
// float comparison would fail on untouched NaNs and miss a changed zero sign.
bool sameBytes(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
    // A shape mismatch counts as different before any bytes are read; two empty buffers of equal
    // shape compare equal.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples()) return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

}  // namespace

TEST(Processor, IdentityAndDefaults) {
    VanaLumeProcessor p;
    EXPECT_EQ(p.getName(), "VanaLume");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_TRUE(p.getParameters().isEmpty());

    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getChannelLayoutOfBus(true, 0), Set::stereo());
    EXPECT_EQ(p.getChannelLayoutOfBus(false, 0), Set::stereo());

    // A new processor starts with hold, dual mono and engine preparation all false, before any
    // prepareToPlay.
    EXPECT_FALSE(p.hold.load());
    EXPECT_FALSE(p.dualMonoDetected.load());
    EXPECT_FALSE(p.engine.prepared.load());
    // Every settings row except rowPpmBottom must start at its row's defaultIndex; that one row is
    // not checked here.
    for (int i = 0; i < numRows; ++i)
        if (i != rowPpmBottom) {
            EXPECT_EQ(p.viewState.settings[i].load(), settingsRows()[(size_t) i].defaultIndex);
        }

    // The editor is destroyed before p because locals are destroyed in reverse order of
    // declaration, so the editor never outlives its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_GT(editor->getWidth(), 0);
}

// The presets folder must be a fixed path under home.folder's .config folder, and building the
// processor must create neither that folder nor .config itself.
TEST(Processor, PresetsFolderIsUnderTheUsersApplicationData) {
    const test::TemporaryHome home;
    ASSERT_TRUE(home.folder.isDirectory());
    VanaLumeProcessor p;
    EXPECT_EQ(p.presetsFolder.getFullPathName(),
              home.folder.getFullPathName() + "/.config/Quennel Audio/VanaLume/Presets");
    EXPECT_FALSE(p.presetsFolder.exists());
    EXPECT_FALSE(home.folder.getChildFile(".config").exists());
}

// Each map has six slots, one per 5.1 channel position in the order the 5.1 row shows, holding
// that channel's index within the given set or -1 when the set lacks it. The single mono channel
// lands in slot 2, and 5.0's surrounds land in slots 4 and 5 as indices 3 and 4 because there is
// no LFE. The 7.1 row leaves slots 4 and 5 empty: its surrounds are of other channel types.
TEST(ProcessorBuses, ChannelIndexMap) {
    struct Case {
        const char* name;
        Set set;
        std::array<int, 6> map;
    };
    const Case cases[] = {
        {"mono", Set::mono(), {-1, -1, 0, -1, -1, -1}},
        {"stereo", Set::stereo(), {0, 1, -1, -1, -1, -1}},
        {"5.1", Set::create5point1(), {0, 1, 2, 3, 4, 5}},
        {"5.0", Set::create5point0(), {0, 1, 2, -1, 3, 4}},
        {"quad", Set::quadraphonic(), {0, 1, -1, -1, 2, 3}},
        {"LCR", Set::createLCR(), {0, 1, 2, -1, -1, -1}},
        {"7.1 (side and rear surrounds)", Set::create7point1(), {0, 1, 2, 3, -1, -1}},
        {"disabled", Set::disabled(), {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(channelIndexMap(c.set), c.map) << c.name;
}

// The set is judged by which channel types it holds, not their order, so a shuffled 5.1 still
// qualifies, while a set with rear surrounds in place of the plain ones, or with extra channels,
// does not.
TEST(ProcessorBuses, IsFivePointOne) {
    using T = Set::ChannelType;
    struct Case {
        const char* name;
        Set set;
        bool expected;
    };
    const Case cases[] = {
        {"5.1", Set::create5point1(), true},
        {"5.1 listed out of order",
         Set::channelSetWithChannels({T::LFE, T::rightSurround, T::left, T::centre, T::leftSurround, T::right}), true},
        {"5.0", Set::create5point0(), false},
        {"6.0", Set::create6point0(), false},
        {"6.1", Set::create6point1(), false},
        {"7.1", Set::create7point1(), false},
        {"5.1 with rear surrounds",
         Set::channelSetWithChannels({T::left, T::right, T::centre, T::LFE, T::leftSurroundRear, T::rightSurroundRear}),
         false},
        {"stereo", Set::stereo(), false},
        {"disabled", Set::disabled(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFivePointOne(c.set), c.expected) << c.name;
}

// Only mono, stereo or 5.1 with the same set on input and output is accepted; a disabled bus fails
// even when paired with itself.
TEST(ProcessorBuses, AcceptsEqualMonoStereoOrFivePointOneOnly) {
    struct Case {
        const char* name;
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {"mono", Set::mono(), Set::mono(), true},
        {"stereo", Set::stereo(), Set::stereo(), true},
        {"5.1", Set::create5point1(), Set::create5point1(), true},
        {"mono to stereo", Set::mono(), Set::stereo(), false},
        {"stereo to mono", Set::stereo(), Set::mono(), false},
        {"stereo to 5.1", Set::stereo(), Set::create5point1(), false},
        {"5.0", Set::create5point0(), Set::create5point0(), false},
        {"quad", Set::quadraphonic(), Set::quadraphonic(), false},
        {"7.1", Set::create7point1(), Set::create7point1(), false},
        {"LCR", Set::createLCR(), Set::createLCR(), false},
        {"disabled", Set::disabled(), Set::disabled(), false},
        {"disabled input", Set::disabled(), Set::stereo(), false},
    };
    for (const auto& c : cases) {
        // A fresh processor per case, so no layout accepted by an earlier case can affect this
        // one.
        VanaLumeProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

TEST(ProcessorBuses, PrepareHandsTheEngineTheChannelCount) {
    struct Case {
        const char* name;
        Set set;
        int channels;
    };
    const Case cases[] = {{"mono", Set::mono(), 1}, {"stereo", Set::stereo(), 2}, {"5.1", Set::create5point1(), 6}};
    // Layouts are switched between release and prepare, so each prepareToPlay must publish the
    // current channel count and rate rather than the first ones it saw.
    VanaLumeProcessor p;  // one processor through every layout, as a host may do
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(useLayout(p, c.set));
        p.prepareToPlay(96000.0, 512);
        EXPECT_EQ(p.engine.channelLayout.load(), c.channels);
        EXPECT_EQ(p.engine.sampleRate.load(), 96000.0);
        EXPECT_TRUE(p.engine.prepared.load());
        // releaseResources must clear prepared, or the next layout's check would pass on the
        // previous value.
        p.releaseResources();
        EXPECT_FALSE(p.engine.prepared.load());
    }
}

namespace {

// Each step either shapes what FakePlayHead reports for one processed block or, for prepare, calls
// prepareToPlay without processing audio.
enum class Step {
    play,          // playing at a position
    loop,          // playing with looping reported
    stop,          // stopped at a position
    noSamples,     // the host answers, playing, without a position in samples
    noAnswer,      // the play head gives no position at all
    noPlayHead,    // no play head
    countIn,       // playing during a count-in: position 0, negative musical position
    zeroContext,   // a zero-filled process context: stopped at 0, no tempo, no musical position
    prepare        // prepareToPlay again
};

struct Block {
    // Chooses both the play head's flags and whether a block is processed at all.
    Step step;
    // Sample position the play head reports for this block; ignored for prepare and for steps that
    // give no samples.
    juce::int64 position;
    // Cumulative, so a step that should raise no request expects the same count as the step before
    // it.
    int requests;  // transport reset requests so far
};

struct TransportCase {
    const char* name;
    // Passed to every prepareToPlay of the case, so it sets both the jump tolerance and the
    // half-second restart window.
    double rate;
    // Written to the settings rows before the first prepareToPlay.
    bool resetOnMove, resetOnLoop;
    std::vector<Block> blocks;
};

// Every processed block is 480 samples, so a continuous transport advances 480 per block: 10 ms at
// 48 kHz.
constexpr int blockSize = 480;

}  // namespace

// The expected counts pin down the rules. A block is continuous when its position is within 96
// samples of the previous position plus 480 at 48 kHz (2 ms), and within 88 at 44.1 kHz: 577 after
// 0 is 97 past 480 and counts as a jump; 960 after 577 is 97 short of 1057, a jump backwards. On
// the first playing block after a stop, moving up to half a second from the stop position in
// either direction is not a jump: 24000 samples at 48 kHz, 22050 at 44.1 kHz. A backward step to 0
// while looping is a wrap, governed by reset on loop; forward jumps, and any jump after a stop,
// are governed by reset on move. The first block after prepare, or after a block without samples,
// an answer or a play head, is never compared. A count-in, or a zero-filled context, is not a
// position. Positions at the int64 limits must be compared without overflow.
TEST(ProcessorTransport, ResetRequests) {
    using S = Step;
    const TransportCase cases[] = {
        {"continuous play", 48000, true, true, {{S::play, 0, 0}, {S::play, 480, 0}, {S::play, 960, 0}}},
        {"96 samples off is still continuous", 48000, true, true,
         {{S::play, 0, 0}, {S::play, 576, 0}, {S::play, 960, 0}, {S::play, 1536, 0}}},
        {"97 samples off is a jump, forwards or backwards", 48000, true, true,
         {{S::play, 0, 0}, {S::play, 577, 1}, {S::play, 960, 2}, {S::play, 1440, 2}}},
        {"a jump without reset on move", 48000, false, true, {{S::play, 0, 0}, {S::play, 100000, 0}}},
        {"restart within half a second of the stop", 48000, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::stop, 480, 0}, {S::play, 24480, 0}, {S::play, 24960, 0}}},
        {"restart half a second before the stop", 48000, true, true,
         {{S::play, 48000, 0}, {S::stop, 48480, 0}, {S::play, 24480, 0}}},
        {"restart beyond half a second", 48000, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::play, 24481, 1}}},
        {"restart beyond half a second without reset on move", 48000, false, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::play, 24481, 0}}},
        {"restart tolerance applies to the first block only", 48000, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::play, 10000, 0}, {S::play, 10000 + 480 + 97, 1}}},
        {"loop wrap", 48000, true, true, {{S::loop, 0, 0}, {S::loop, 480, 0}, {S::loop, 0, 1}, {S::loop, 480, 1}}},
        {"loop wrap with only reset on loop", 48000, false, true, {{S::loop, 0, 0}, {S::loop, 480, 0}, {S::loop, 0, 1}}},
        {"loop wrap without reset on loop", 48000, true, false, {{S::loop, 0, 0}, {S::loop, 480, 0}, {S::loop, 0, 0}}},
        {"small backward step in a loop is continuous", 48000, true, true, {{S::loop, 1000, 0}, {S::loop, 1384, 0}}},
        {"forward jump in a loop is a jump", 48000, true, false, {{S::loop, 0, 0}, {S::loop, 50000, 1}}},
        {"forward jump in a loop without reset on move", 48000, false, true, {{S::loop, 0, 0}, {S::loop, 50000, 0}}},
        {"backwards after a stop is a jump, not a wrap", 48000, false, true,
         {{S::loop, 48000, 0}, {S::stop, 48480, 0}, {S::loop, 0, 0}}},
        {"backwards after a stop with reset on move", 48000, true, false,
         {{S::loop, 48000, 0}, {S::stop, 48480, 0}, {S::loop, 0, 1}}},
        {"first block after prepare", 48000, true, true,
         {{S::play, 0, 0}, {S::prepare, 0, 0}, {S::play, 90000, 0}, {S::play, 90480, 0}, {S::play, 0, 1}}},
        {"stopped position survives prepare, wasPlaying too", 48000, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::prepare, 0, 0}, {S::play, 70000, 0}}},
        {"after a block without samples", 48000, true, true,
         {{S::play, 0, 0}, {S::noSamples, 0, 0}, {S::play, 9999, 0}, {S::play, 480, 1}}},
        {"after a play head that gives nothing", 48000, true, true,
         {{S::play, 0, 0}, {S::noAnswer, 0, 0}, {S::play, 9999, 0}}},
        {"after a block without play head", 48000, true, true,
         {{S::play, 0, 0}, {S::noPlayHead, 0, 0}, {S::play, 9999, 0}}},
        {"44.1 kHz: 88 samples continuous, 89 a jump", 44100, true, true,
         {{S::play, 0, 0}, {S::play, 568, 0}, {S::play, 568 + 480 + 89, 1}}},
        {"44.1 kHz: restart within 22050", 44100, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::play, 480 + 22050, 0}}},
        {"44.1 kHz: restart beyond 22050", 44100, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::play, 480 + 22051, 1}}},
        {"a count-in is no jump", 48000, true, true,
         {{S::play, 0, 0}, {S::stop, 480, 0}, {S::countIn, 0, 0}, {S::countIn, 0, 0}, {S::countIn, 0, 0},
          {S::play, 0, 0}, {S::play, 480, 0}}},
        {"a count-in after the play head moved: one reset as it ends", 48000, true, true,
         {{S::play, 480000, 0}, {S::stop, 480480, 0}, {S::countIn, 0, 0}, {S::countIn, 0, 0}, {S::play, 0, 1},
          {S::play, 480, 1}}},
        {"a zero-filled context is no transport information", 48000, true, true,
         {{S::play, 0, 0}, {S::zeroContext, 0, 0}, {S::play, 100000, 0}, {S::play, 100480, 0}}},
        {"wild positions do not overflow", 48000, true, true,
         {{S::play, std::numeric_limits<juce::int64>::max(), 0},
          {S::play, std::numeric_limits<juce::int64>::min(), 1},
          {S::play, std::numeric_limits<juce::int64>::max() - 100, 2}}},
    };

    // One buffer serves every case; it is cleared before each block so no earlier content reaches
    // the processor.
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VanaLumeProcessor p;
        FakePlayHead head;
        // Set before prepareToPlay, so the options are already in place when the first block is
        // compared.
        p.viewState.setSetting(rowResetOnMove, c.resetOnMove ? 1 : 0);
        p.viewState.setSetting(rowResetOnLoop, c.resetOnLoop ? 1 : 0);
        p.prepareToPlay(c.rate, blockSize);
        juce::MidiBuffer midi;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const Block& b = c.blocks[i];
            SCOPED_TRACE(testing::Message() << "block " << i);
            if (b.step == Step::prepare) {
                p.prepareToPlay(c.rate, blockSize);
            } else {
                head.answers = b.step != Step::noAnswer;
                head.hasSamples = b.step != Step::noSamples;
                // Only stop and zeroContext report a stopped transport; noSamples, noAnswer and
                // countIn all report playing.
                head.playing = b.step != Step::stop && b.step != Step::zeroContext;
                head.looping = b.step == Step::loop;
                head.musical = b.step != Step::zeroContext;
                head.countIn = b.step == Step::countIn;
                head.position = b.position;
                // A null play head for noPlayHead, so processBlock must handle having no transport
                // source at all.
                p.setPlayHead(b.step == Step::noPlayHead ? nullptr : &head);
                buffer.clear();
                p.processBlock(buffer, midi);
            }
            // Checked after every step, prepare included, so prepareToPlay itself must never add a
            // request.
            EXPECT_EQ(p.engine.transportResetRequests.load(), b.requests);
        }
    }
}

// hostInfoPresent is false with no play head, with an empty answer, and for a stopped transport at
// 0 that reports no tempo or musical position. The same stopped transport at 480000 still counts
// as present, so only that whole combination is taken as a zero-filled context. A playing host
// without a sample position is present and playing.
TEST(ProcessorTransport, HostFlags) {
    struct Case {
        const char* name;
        bool hasHead, answers, hasSamples, playing, musical;
        bool infoPresent, hostPlaying;
        // Left at 0 by every case but the last, so the cases differ only in their flags.
        juce::int64 position = 0;
    };
    const Case cases[] = {
        {"no play head", false, false, false, false, true, false, false},
        {"no answer", true, false, false, true, true, false, false},
        {"stopped", true, true, true, false, true, true, false},
        {"playing", true, true, true, true, true, true, true},
        {"playing without samples", true, true, false, true, true, true, true},
        {"zero-filled context", true, true, true, false, false, false, false},
        {"playing without tempo or musical position", true, true, true, true, false, true, true},
        {"stopped away from 0 without tempo or musical position", true, true, true, false, false, true, false,
         480000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VanaLumeProcessor p;
        p.prepareToPlay(48000.0, 64);
        FakePlayHead head;
        head.answers = c.answers;
        head.hasSamples = c.hasSamples;
        head.playing = c.playing;
        head.musical = c.musical;
        head.position = c.position;
        p.setPlayHead(c.hasHead ? &head : nullptr);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        EXPECT_EQ(p.engine.hostInfoPresent.load(), c.infoPresent);
        EXPECT_EQ(p.engine.hostPlaying.load(), c.hostPlaying);
    }
}

namespace {

// How the two channels of one dual-mono block relate; quiet and at-threshold variants are judged
// against the test's threshold by peak level.
enum class Content {
    same,        // identical loud channels
    samePointer, // both channels are one buffer
    sameQuiet,   // identical, below the threshold
    // Identical channels whose peak is exactly the threshold.
    sameAtThreshold,
    differ,      // loud, one sample differs
    differQuiet, // differ, both below the threshold
    // A stereo buffer of 0 samples, still handed to processBlock.
    empty,       // a block of no samples
    prepare      // prepareToPlay again
};

// Each entry pairs a block with the value both the processor's and the engine's dual-mono flags
// must hold after it.
struct DualMonoCase {
    const char* name;
    std::vector<std::pair<Content, bool>> blocks;  // content, dual mono detected after it
};

// Yields times copies of one entry; a count of 0 gives an empty run.
std::vector<std::pair<Content, bool>> repeat(Content c, int times, bool detected) {
    return std::vector<std::pair<Content, bool>>((size_t) times, {c, detected});
}

// Concatenates the runs in order, so a case reads as a timeline of blocks.
std::vector<std::pair<Content, bool>> join(std::initializer_list<std::vector<std::pair<Content, bool>>> parts) {
    std::vector<std::pair<Content, bool>> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// At 48 kHz with blocks of 4800 samples: ten identical loud blocks are one second.
TEST(ProcessorDualMono, Detection) {
    using C = Content;
    // Peak level that separates quiet blocks from loud ones; quiet blocks peak at 99 percent of
    // it, at-threshold blocks at exactly it.
    const float threshold = 3.0517578125e-05f;
    // Ten loud identical blocks of 0.1 s each set the flag, so the tenth block is the first to
    // expect true. Identical quiet blocks neither count towards the ten nor reset the count, and
    // neither do empty blocks. One loud differing block clears the flag and restarts the count,
    // quiet differences do neither, and prepareToPlay clears both the flag and the count.
    const DualMonoCase cases[] = {
        {"one second of identical blocks", join({repeat(C::same, 9, false), repeat(C::same, 3, true)})},
        {"the same buffer twice", join({repeat(C::samePointer, 9, false), repeat(C::samePointer, 1, true)})},
        {"exactly at the threshold counts",
         join({repeat(C::sameAtThreshold, 9, false), repeat(C::sameAtThreshold, 1, true)})},
        {"identical silence neither advances nor clears",
         join({repeat(C::same, 5, false), repeat(C::sameQuiet, 20, false), repeat(C::same, 4, false),
               repeat(C::same, 1, true), repeat(C::sameQuiet, 5, true)})},
        {"one loud different block clears at once",
         join({repeat(C::same, 9, false), repeat(C::same, 1, true), repeat(C::differ, 1, false),
               repeat(C::same, 9, false), repeat(C::same, 1, true)})},
        {"a loud different block restarts the count",
         join({repeat(C::same, 9, false), repeat(C::differ, 1, false), repeat(C::same, 9, false),
               repeat(C::same, 1, true)})},
        {"quiet differences leave it set",
         join({repeat(C::same, 9, false), repeat(C::same, 1, true), repeat(C::differQuiet, 5, true),
               repeat(C::same, 1, true)})},
        {"empty blocks change nothing",
         join({repeat(C::same, 9, false), repeat(C::empty, 3, false), repeat(C::same, 1, true),
               repeat(C::empty, 2, true)})},
        {"prepare starts over",
         join({repeat(C::same, 9, false), repeat(C::same, 1, true), repeat(C::prepare, 1, false),
               repeat(C::same, 9, false),
               repeat(C::same, 1, true)})},
    };
    constexpr int n = 4800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VanaLumeProcessor p;
        p.prepareToPlay(48000.0, n);
        juce::MidiBuffer midi;
        std::vector<float> shared((size_t) n);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "block " << i);
            const Content content = c.blocks[i].first;
            if (content == C::prepare) {
                p.prepareToPlay(48000.0, n);
            } else if (content == C::samePointer) {
                // Both channel pointers refer to the one vector, so processBlock sees two channels
                // at one address; the buffer refers to this data rather than copying it.
                for (int s = 0; s < n; ++s) shared[(size_t) s] = 0.5f * std::sin(0.01f * (float) s);
                float* both[2] = {shared.data(), shared.data()};
                juce::AudioBuffer<float> buffer(both, 2, n);
                p.processBlock(buffer, midi);
            } else {
                juce::AudioBuffer<float> buffer(2, content == C::empty ? 0 : n);
                const float amplitude = content == C::sameQuiet || content == C::differQuiet ? threshold * 0.99f
                                        : content == C::sameAtThreshold                    ? threshold
                                                                                           : 0.5f;
                for (int s = 0; s < buffer.getNumSamples(); ++s) {
                    // The half-amplitude sine stays within half the amplitude, and sample n / 2 is
                    // set to -amplitude, so each block's peak magnitude is exactly the amplitude:
                    // 0.5 for loud blocks.
                    const float v = amplitude * (s == n / 2 ? -1.0f : std::sin(0.01f * (float) s) * 0.5f);
                    buffer.setSample(0, s, v);
                    buffer.setSample(1, s, v);
                }
                // A single sample on channel 1 becomes a quarter of the amplitude, so one of the
                // 4800 samples decides that the channels differ.
                if (content == C::differ || content == C::differQuiet) buffer.setSample(1, 17, amplitude * 0.25f);
                p.processBlock(buffer, midi);
            }
            EXPECT_EQ(p.dualMonoDetected.load(), c.blocks[i].second);
            // The engine's flag is not checked after a prepare step, since no block has been
            // processed since then.
            if (content != C::prepare) {
                EXPECT_EQ(p.engine.dualMono.load(), c.blocks[i].second);
            }
        }
    }
}

// Identical loud channels for 20 blocks of 0.1 s, twice the span that flags stereo, must still
// leave both flags false for mono and 5.1.
TEST(ProcessorDualMono, OnlyStereoCanBeDualMono) {
    for (const Set& set : {Set::mono(), Set::create5point1()}) {
        SCOPED_TRACE(set.getDescription());
        VanaLumeProcessor p;
        ASSERT_TRUE(useLayout(p, set));
        p.prepareToPlay(48000.0, 4800);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(set.size(), 4800);
        for (int c = 0; c < set.size(); ++c)
            for (int s = 0; s < 4800; ++s) buffer.setSample(c, s, 0.5f * std::sin(0.01f * (float) s));
        for (int i = 0; i < 20; ++i) p.processBlock(buffer, midi);
        EXPECT_FALSE(p.dualMonoDetected.load());
        EXPECT_FALSE(p.engine.dualMono.load());
    }
}

TEST(ProcessorAudio, PassesEveryLayoutThroughUntouched) {
    // A fixed seed, so the noise, and with it any failure, repeats on every run.
    juce::Random random(7);
    // Block sizes include 0, 1, 2 and 4096, the largest size passed to prepareToPlay, in an order
    // that mixes small and large blocks.
    const int sizes[] = {1, 7, 4096, 0, 333, 2, 1024};
    for (const Set& set : {Set::mono(), Set::stereo(), Set::create5point1()}) {
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 8000.0, 22050.0}) {
            SCOPED_TRACE(testing::Message() << set.getDescription() << " at " << rate);
            VanaLumeProcessor p;
            ASSERT_TRUE(useLayout(p, set));
            FakePlayHead head;
            head.playing = true;
            p.setPlayHead(&head);
            p.prepareToPlay(rate, 4096);
            juce::MidiBuffer midi;
            for (int n : sizes) {
                auto buffer = noise(set.size(), n, random);
                // The copy is taken before processing, so the comparison is against the exact
                // input bytes.
                juce::AudioBuffer<float> copy(buffer);
                p.processBlock(buffer, midi);
                EXPECT_TRUE(sameBytes(buffer, copy)) << n;
                // Advancing by the block size keeps the transport continuous, so no block sees a
                // jump.
                head.position += n;
            }
        }
    }
}

// Sample rates a host should never send: nothing crashes, the audio passes,
// and identical loud channels are never taken for dual mono.
TEST(ProcessorAudio, UnusableSampleRates) {
    // Zero, negative and signed-zero rates, rates below 1, NaN, both infinities, huge finite
    // values and a subnormal: each must leave audio untouched and nothing may crash.
    const double rates[] = {0.0,
                            -48000.0,
                            -0.0,
                            0.5,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1.0e300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min()};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        VanaLumeProcessor p;
        FakePlayHead head;
        head.playing = true;
        head.looping = true;
        p.setPlayHead(&head);
        p.prepareToPlay(rate, 512);
        juce::MidiBuffer midi;
        // 400 blocks of identical loud channels; the phase carries on across blocks through s +
        // 512 * i.
        for (int i = 0; i < 400; ++i) {
            juce::AudioBuffer<float> buffer(2, 512);
            for (int s = 0; s < 512; ++s) {
                const float v = 0.5f * std::sin(0.01f * (float) (s + 512 * i));
                buffer.setSample(0, s, v);
                buffer.setSample(1, s, v);
            }
            juce::AudioBuffer<float> copy(buffer);
            // Every third block jumps back to 0 while looping, so the wrap path runs at each
            // unusable rate as well.
            head.position = (i % 3 == 0) ? 0 : head.position + 512;
            p.processBlock(buffer, midi);
            // ASSERT ends this rate at the first altered block rather than reporting up to 400
            // failures.
            ASSERT_TRUE(sameBytes(buffer, copy));
        }
        // Even after 400 blocks of identical loud channels, an unusable rate must never lead to
        // dual mono being flagged.
        EXPECT_FALSE(p.dualMonoDetected.load());
        EXPECT_FALSE(p.engine.dualMono.load());
    }
}

TEST(ProcessorAudio, CallbackDoesNotAllocate) {
    for (const Set& set : {Set::mono(), Set::stereo(), Set::create5point1()}) {
        SCOPED_TRACE(set.getDescription());
        VanaLumeProcessor p;
        ASSERT_TRUE(useLayout(p, set));
        FakePlayHead head;
        head.playing = true;
        head.looping = true;
        p.setPlayHead(&head);
        p.prepareToPlay(48000.0, 2048);
        juce::Random random(3);
        juce::MidiBuffer midi;
        std::vector<juce::AudioBuffer<float>> blocks;
        // Blocks, including a 0-sample one, are built before counting is armed, so making the
        // noise and the vector never counts.
        for (int n : {2048, 1, 0, 777, 2048}) blocks.push_back(noise(set.size(), n, random));

        allocationsSeen.store(0);
        for (int round = 0; round < 4; ++round) {
            for (auto& b : blocks) {
                // Round 2 reports position 0 for every block, forcing jumps and wraps so the reset
                // path also runs while counting is armed.
                head.position = round == 2 ? 0 : head.position + b.getNumSamples();
                // Armed only around processBlock, so the test's own loop and GoogleTest's
                // bookkeeping are never counted.
                countAllocations = true;
                p.processBlock(b, midi);
                countAllocations = false;
            }
        }
        EXPECT_EQ(allocationsSeen.load(), 0);
    }

    // The counter itself sees an allocation made while it is armed.
    countAllocations = true;
    // The volatile pointer keeps the compiler from dropping the new expression; the expected count
    // of exactly 1 also shows the armed loops above counted nothing.
    int* volatile probe = new int(1);
    countAllocations = false;
    delete probe;
    EXPECT_EQ(allocationsSeen.load(), 1);
}

// Whatever a host sends (rates, layouts, positions, flags, block sizes,
// contents), the callback neither crashes nor touches the audio.
TEST(ProcessorFuzz, RandomHostBehaviour) {
    // A fixed seed makes every run draw the same host behaviour, so a failure can be replayed.
    juce::Random random(20240607);
    const double rates[] = {44100.0, 48000.0, 8000.0, 768000.0, 0.0, -1.0, 1.0e300,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    const Set sets[] = {Set::mono(), Set::stereo(), Set::create5point1()};
    // Positions at, and one step inside, both int64 limits, as well as 0 and -1.
    const juce::int64 extremes[] = {0, -1, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max(),
                                    std::numeric_limits<juce::int64>::max() - 1, std::numeric_limits<juce::int64>::min() + 1};
    juce::MidiBuffer midi;
    for (int run = 0; run < 12; ++run) {
        VanaLumeProcessor p;
        const Set& set = sets[random.nextInt(3)];
        ASSERT_TRUE(useLayout(p, set));
        FakePlayHead head;
        p.setPlayHead(&head);
        p.viewState.setSetting(rowResetOnMove, random.nextInt(2));
        p.viewState.setSetting(rowResetOnLoop, random.nextInt(2));
        p.prepareToPlay(rates[random.nextInt((int) std::size(rates))], 1024);
        for (int block = 0; block < 150; ++block) {
            // Roughly one block in 40 is preceded by a new prepareToPlay at a random rate, usable
            // or not.
            if (random.nextInt(40) == 0) p.prepareToPlay(rates[random.nextInt((int) std::size(rates))], 1024);
            head.answers = random.nextInt(10) != 0;
            head.hasSamples = random.nextInt(10) != 0;
            head.playing = random.nextInt(4) != 0;
            head.looping = random.nextBool();
            head.musical = random.nextInt(8) != 0;
            head.countIn = random.nextInt(8) == 0;
            const int pick = random.nextInt(4);
            // A quarter of blocks take an extreme, a quarter a random int64, and the rest drift
            // from the previous position by -500 to 2499 samples. The drift is added in unsigned
            // arithmetic, so passing the int64 limit wraps with defined behaviour instead of
            // overflowing a signed value.
            head.position = pick == 0 ? extremes[random.nextInt((int) std::size(extremes))]
                          : pick == 1 ? random.nextInt64()
                                      : (juce::int64) ((juce::uint64) head.position + (juce::uint64) (random.nextInt(3000) - 500));
            // Block sizes from 0 to 1024, never above the 1024 passed to prepareToPlay.
            auto buffer = noise(set.size(), random.nextInt(1025), random);
            // For two or more channels, half the blocks copy channel 0 onto channel 1, so the
            // dual-mono path also runs on fuzzed input.
            if (set.size() >= 2 && random.nextBool()) buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
            juce::AudioBuffer<float> copy(buffer);
            p.processBlock(buffer, midi);
            ASSERT_TRUE(sameBytes(buffer, copy));
        }
    }
}
