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
#include "Programme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace vanalume::host;
using Set = juce::AudioChannelSet;
using namespace vanalume::programme;

const char* utf8(const juce::String& s) { return s.toRawUTF8(); }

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
        source = builtInSource(true);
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
