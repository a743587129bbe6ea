// vanalume_host: loads the built VanaLume.vst3 as a DAW would, plays a test
// programme (or a WAV file) through it block by block and prints what it saw:
// the plug-in's identity and class ids, the bus layouts it accepts, whether
// the audio came out bit for bit as it went in, and its saved state.
//
//   vanalume_host [file.wav]
//
// The bundle is the one the build produced, or the one VANALUME_VST3 names.
// Exit status 0 when everything checked out, 1 when something did not, 2 for
// a usage or input error.
#include "host/Host.h"
#include "host/Vst3Inspector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace vanalume::host;
using Set = juce::AudioChannelSet;

constexpr int kBlockSize = 512;
constexpr int kPieceSamples = 94 * kBlockSize;  // about a second at 48 kHz, whole blocks

const char* utf8(const juce::String& s) { return s.toRawUTF8(); }

// The built-in programme: six seconds of stereo at 48 kHz that exercise what an
// analyser looks at: a mono tone (identical channels), two different tones, a
// logarithmic sweep with the right channel inverted, uncorrelated noise,
// silence, and a last few milliseconds of the awkward values a host may pass
// on (NaN, infinities, denormals).
juce::AudioBuffer<float> builtInProgramme(double rate, int& awkwardSamples) {
    const int second = static_cast<int>(rate);
    juce::AudioBuffer<float> buffer(2, 6 * second);
    buffer.clear();
    float* l = buffer.getWritePointer(0);
    float* r = buffer.getWritePointer(1);
    const double twoPi = juce::MathConstants<double>::twoPi;
    auto dbfs = [](double db) { return std::pow(10.0, db / 20.0); };

    for (int i = 0; i < second; ++i) {  // 1 kHz at -20 dBFS on both channels
        l[i] = r[i] = static_cast<float>(dbfs(-20.0) * std::sin(twoPi * 1000.0 * i / rate));
    }
    for (int i = 0; i < second; ++i) {  // 440 Hz left, 660 Hz right, -12 dBFS
        l[second + i] = static_cast<float>(dbfs(-12.0) * std::sin(twoPi * 440.0 * i / rate));
        r[second + i] = static_cast<float>(dbfs(-12.0) * std::sin(twoPi * 660.0 * i / rate));
    }
    const double f0 = 20.0, f1 = 20000.0, span = 2.0 * rate, k = std::log(f1 / f0);
    for (int i = 0; i < 2 * second; ++i) {  // 20 Hz to 20 kHz sweep, right inverted
        const double phase = twoPi * f0 * span / rate / k * (std::exp(k * i / span) - 1.0);
        const auto v = static_cast<float>(dbfs(-12.0) * std::sin(phase));
        l[2 * second + i] = v;
        r[2 * second + i] = -v;
    }
    std::mt19937 rng(2024);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(dbfs(-20.0)));
    for (int i = 0; i < second; ++i) {  // uncorrelated white noise, -20 dBFS RMS
        l[4 * second + i] = noise(rng);
        r[4 * second + i] = noise(rng);
    }
    // 5 s to the end: silence, then the awkward values in the last 10 ms.
    const std::uint32_t awkward[] = {0x7FC00000u, 0x7F800001u, 0xFFC00123u, 0x7F800000u, 0xFF800000u,
                                     0x00000001u, 0x807FFFFFu, 0x00400000u, 0x80000000u, 0x7F7FFFFFu};
    const int tail = 6 * second - second / 100;
    awkwardSamples = 0;
    for (int i = tail; i < 6 * second; i += 7) {
        for (int ch = 0; ch < 2; ++ch) {
            const std::uint32_t bits = awkward[static_cast<std::size_t>(i / 7 + ch) % std::size(awkward)];
            std::memcpy(buffer.getWritePointer(ch, i), &bits, sizeof bits);
            ++awkwardSamples;
        }
    }
    return buffer;
}

struct Source {
    juce::String description;
    double rate = 0.0;
    int channels = 0;
    std::int64_t length = 0;
    // Fills the next piece (resized to at most kPieceSamples); false at the end.
    std::function<bool(juce::AudioBuffer<float>&)> next;
};

Source builtInSource() {
    auto programme = std::make_shared<juce::AudioBuffer<float>>();
    int awkward = 0;
    *programme = builtInProgramme(48000.0, awkward);
    Source source;
    source.description = "built-in test programme: 1 kHz tone, two tones, 20 Hz-20 kHz sweep, noise, silence, " +
                         juce::String(awkward) + " NaN/infinite/denormal samples";
    source.rate = 48000.0;
    source.channels = 2;
    source.length = programme->getNumSamples();
    auto position = std::make_shared<int>(0);
    source.next = [programme, position](juce::AudioBuffer<float>& piece) {
        const int n = std::min(kPieceSamples, programme->getNumSamples() - *position);
        if (n <= 0) return false;
        piece.setSize(programme->getNumChannels(), n, false, false, true);
        for (int ch = 0; ch < programme->getNumChannels(); ++ch) piece.copyFrom(ch, 0, *programme, ch, *position, n);
        *position += n;
        return true;
    };
    return source;
}

bool wavSource(const juce::File& file, Source& source, juce::String& error) {
    if (!file.existsAsFile()) {
        error = "no such file: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::shared_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr) {
        error = "not a WAV file this host can read: " + file.getFullPathName();
        return false;
    }
    const int channels = static_cast<int>(reader->numChannels);
    if (channels != 1 && channels != 2 && channels != 6) {
        error = "VanaLume takes mono, stereo or 5.1; the file has " + juce::String(channels) + " channels";
        return false;
    }
    if (!(reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6) || reader->lengthInSamples <= 0) {
        error = "the file has no usable sample rate or no samples";
        return false;
    }
    source.description = file.getFileName() + " (" + juce::String(reader->bitsPerSample) + "-bit" +
                         (reader->usesFloatingPointData ? " float" : "") + ")";
    source.rate = reader->sampleRate;
    source.channels = channels;
    source.length = reader->lengthInSamples;
    auto position = std::make_shared<std::int64_t>(0);
    source.next = [reader, position, channels](juce::AudioBuffer<float>& piece) {
        const auto n = static_cast<int>(std::min<std::int64_t>(kPieceSamples, reader->lengthInSamples - *position));
        if (n <= 0) return false;
        piece.setSize(channels, n, false, false, true);
        if (!reader->read(&piece, 0, n, *position, true, true)) return false;
        *position += n;
        return true;
    };
    return true;
}

Set layoutFor(int channels) {
    return channels == 1 ? Set::mono() : channels == 6 ? Set::create5point1() : Set::stereo();
}

juce::String setName(const Set& set) {
    if (set == Set::mono()) return "mono";
    if (set == Set::stereo()) return "stereo";
    if (set == Set::create5point1()) return "5.1";
    if (set == Set::create5point0()) return "5.0";
    if (set == Set::quadraphonic()) return "quad";
    if (set == Set::create7point1()) return "7.1";
    return set.getDescription();
}

void printFactory(const juce::String& bundle) {
    const auto factory = readVst3Factory(bundle);
    std::printf("module:       %s\n", utf8(vst3ModuleFile(bundle).getFullPathName()));
    if (factory.error.isNotEmpty()) {
        std::printf("factory:      could not be read: %s\n", utf8(factory.error));
        return;
    }
    std::printf("factory:      vendor \"%s\", %d classes\n", factory.vendor.c_str(),
                static_cast<int>(factory.classes.size()));
    for (const auto& cls : factory.classes) {
        const auto hex = classIdHex(cls.cid);
        std::printf("  %-27s \"%s\" id %s (ends in \"%.4s\" \"%.4s\")\n", cls.category.c_str(), cls.name.c_str(),
                    hex.c_str(), reinterpret_cast<const char*>(cls.cid.data() + 8),
                    reinterpret_cast<const char*>(cls.cid.data() + 12));
        if (cls.hasInfo2)
            std::printf("  %-27s version %s, %s%s%s\n", "", cls.version.c_str(), cls.sdkVersion.c_str(),
                        cls.subCategories.empty() ? "" : ", categories ", cls.subCategories.c_str());
    }
}

void printLayouts(juce::AudioPluginInstance& p) {
    const std::pair<Set, Set> asked[] = {
        {Set::mono(), Set::mono()},     {Set::stereo(), Set::stereo()},
        {Set::create5point1(), Set::create5point1()},
        {Set::mono(), Set::stereo()},   {Set::stereo(), Set::mono()},
        {Set::quadraphonic(), Set::quadraphonic()},
        {Set::create5point0(), Set::create5point0()},
        {Set::create7point1(), Set::create7point1()},
    };
    juce::StringArray accepted, refused;
    for (const auto& [in, out] : asked) {
        const auto name = in == out ? setName(in) : setName(in) + " in/" + setName(out) + " out";
        (p.checkBusesLayoutSupported(mainBuses(in, out)) ? accepted : refused).add(name);
    }
    std::printf("layouts:      accepted %s; refused %s\n", utf8(accepted.joinIntoString(", ")),
                utf8(refused.joinIntoString(", ")));
}

// Saves the state, restores it into a new instance, saves again, and
// reports whether the bytes came back unchanged.
bool checkState(juce::AudioPluginInstance& p, const juce::String& bundle) {
    juce::MemoryBlock hostState, componentState;
    p.getStateInformation(hostState);
    const bool haveComponent = vst3ComponentState(p, componentState);
    auto fresh = loadVst3(bundle, p.getSampleRate(), kBlockSize);
    if (fresh.instance == nullptr) {
        std::printf("state:        %d bytes; no second instance: %s\n", static_cast<int>(hostState.getSize()),
                    utf8(fresh.error));
        return false;
    }
    const int restored = haveComponent ? vst3SetComponentState(*fresh.instance, componentState) : -1;
    fresh.instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    juce::MemoryBlock again, componentAgain;
    fresh.instance->getStateInformation(again);
    vst3ComponentState(*fresh.instance, componentAgain);
    const bool same = again == hostState && componentAgain == componentState;
    std::printf("state:        %d bytes (plug-in component %d bytes); restored in a new instance: %s; "
                "saved again: %s\n",
                static_cast<int>(hostState.getSize()), static_cast<int>(componentState.getSize()),
                restored == 0 ? "ok" : "refused", same ? "identical" : "DIFFERENT");
    return haveComponent && restored == 0 && same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: vanalume_host [file.wav]\n");
        return 2;
    }
    HostRuntime runtime;

    Source source;
    if (argc == 2) {
        juce::String error;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
        if (!wavSource(file, source, error)) {
            std::fprintf(stderr, "vanalume_host: %s\n", utf8(error));
            return 2;
        }
    } else {
        source = builtInSource();
    }

    const juce::String bundle = defaultBundlePath();
    std::printf("bundle:       %s\n", utf8(bundle));
    auto loaded = loadVst3(bundle, source.rate, kBlockSize);
    if (loaded.instance == nullptr) {
        std::fprintf(stderr, "vanalume_host: %s\n", utf8(loaded.error));
        return 1;
    }
    auto& p = *loaded.instance;
    const auto& d = loaded.description;
    printFactory(bundle);
    std::printf("plug-in:      %s by %s, version %s, %s, categories %s, unique id 0x%08X\n", utf8(d.name),
                utf8(d.manufacturerName), utf8(d.version), utf8(d.pluginFormatName), utf8(d.category),
                static_cast<unsigned>(d.uniqueId));
    std::printf("buses:        %s (%s) -> %s (%s); latency %d samples; tail %g s; MIDI %s; editor %s\n",
                utf8(p.getBus(true, 0) ? p.getBus(true, 0)->getName() : "none"), utf8(setName(p.getChannelLayoutOfBus(true, 0))),
                utf8(p.getBus(false, 0) ? p.getBus(false, 0)->getName() : "none"),
                utf8(setName(p.getChannelLayoutOfBus(false, 0))), p.getLatencySamples(), p.getTailLengthSeconds(),
                p.acceptsMidi() || p.producesMidi() ? "yes" : "no", p.hasEditor() ? "yes" : "no");
    juce::StringArray parameters;
    for (auto* parameter : p.getParameters())
        parameters.add(parameter->getName(64) + (parameter == p.getBypassParameter() ? " (host bypass)" : ""));
    std::printf("parameters:   %s\n", parameters.isEmpty() ? "none" : utf8(parameters.joinIntoString(", ")));
    printLayouts(p);

    const Set layout = layoutFor(source.channels);
    std::printf("programme:    %s\n", utf8(source.description));
    std::printf("              %s, %g Hz, %.2f s, blocks of %d samples\n", utf8(setName(layout)), source.rate,
                static_cast<double>(source.length) / source.rate, kBlockSize);
    if (!p.setBusesLayout(mainBuses(layout, layout))) {
        std::printf("playback:     the plug-in refused the %s layout\n", utf8(setName(layout)));
        return 1;
    }

    p.prepareToPlay(source.rate, kBlockSize);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    PassThroughResult result;
    {
        PassThroughRunner runner(p, {kBlockSize});
        juce::AudioBuffer<float> piece;
        while (source.next(piece))
            if (!runner.play(piece)) break;
        result = runner.result();
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    p.releaseResources();

    const double played = static_cast<double>(result.samples) / source.rate;
    std::printf("playback:     %lld samples per channel in %d blocks, %.2f s of audio in %.3f s (%.0fx real time)\n",
                static_cast<long long>(result.samples), result.blocks, played, seconds,
                seconds > 0.0 ? played / seconds : 0.0);
    const bool complete = result.samples == source.length;
    if (!complete) std::printf("              only part of the programme could be played\n");
    if (result.bitExact()) {
        std::printf("pass-through: output equals input bit for bit (%lld samples on %d channel%s)\n",
                    static_cast<long long>(result.samples), source.channels, source.channels == 1 ? "" : "s");
    } else {
        std::printf("pass-through: %lld samples DIFFER; first at channel %d, sample %lld: in 0x%08X, out 0x%08X\n",
                    static_cast<long long>(result.differing), result.firstChannel,
                    static_cast<long long>(result.firstSample), result.firstInputBits, result.firstOutputBits);
    }

    const bool stateOk = checkState(p, bundle);
    const bool ok = complete && result.bitExact() && stateOk;
    std::printf("result:       %s\n", ok ? "all checks passed" : "SOME CHECKS FAILED");
    return ok ? 0 : 1;
}
