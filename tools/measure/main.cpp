// vanalume_measure: plays the built-in test programme (or a WAV file) through
// the plug-in's processor with every tool shown, prints the readings its
// analysis engine published, one per line as "name: value unit", and writes a
// picture of the editor at 100 % as it looks at the programme's end.
//
//   vanalume_measure [file.wav] [--picture FILE.png]
//
// Exit status 0 on success, 2 for a usage or input error (a file that cannot
// be read, a layout or rate the plug-in refuses), 1 when the picture could
// not be written.
#include "Programme.h"

#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace {

using namespace vanalume;
using namespace vanalume::programme;

const char* utf8(const juce::String& s) { return s.toRawUTF8(); }

// "-23.0", or "--.-" for no value (minus infinity, NaN, at or below -199 dB).
juce::String level(double db) {
    if (!std::isfinite(db) || db <= -199.0) return "--.-";
    const double rounded = std::round(db * 10.0) / 10.0;
    return juce::String(rounded == 0.0 ? 0.0 : rounded, 1);
}

// "+0.52", "-0.98", "0.00".
juce::String signedTwoPlaces(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return r == 0.0 ? juce::String("0.00") : (r > 0.0 ? "+" : "") + juce::String(r, 2);
}

double linearToDb(double v) { return v > 0.0 ? std::max(20.0 * std::log10(v), -200.0) : -200.0; }

// The editor's picture at scale 1.
bool writePicture(juce::Component& editor, const juce::File& file, juce::String& error) {
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out)) {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

// The editor, open during the last second of the programme. Its refresh
// timer is driven from here (this program runs no message loop) while the
// audio goes on in real time.
struct OpenEditor {
    explicit OpenEditor(VanaLumeProcessor& p) : processor(p), editor(p.createEditor()) {}
    ~OpenEditor() {
        if (editor != nullptr) processor.editorBeingDeleted(editor.get());
    }
    void tick() {
        if (auto* timer = dynamic_cast<juce::Timer*>(editor.get())) timer->timerCallback();
    }
    VanaLumeProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

}  // namespace

int main(int argc, char** argv) {
    juce::String wavPath, picturePath = "vanalume-editor.png";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--picture") == 0 && i + 1 < argc) {
            picturePath = juce::String::fromUTF8(argv[++i]);
        } else if (argv[i][0] != '-' && wavPath.isEmpty()) {
            wavPath = juce::String::fromUTF8(argv[i]);
        } else {
            std::fprintf(stderr, "usage: vanalume_measure [file.wav] [--picture FILE.png]\n");
            return 2;
        }
    }
    juce::ScopedJuceInitialiser_GUI gui;

    Source source;
    if (wavPath.isNotEmpty()) {
        juce::String error;
        if (!wavSource(juce::File::getCurrentWorkingDirectory().getChildFile(wavPath), source, error)) {
            std::fprintf(stderr, "vanalume_measure: %s\n", utf8(error));
            return 2;
        }
    } else {
        source = builtInSource(false);
    }

    auto processor = std::make_unique<VanaLumeProcessor>();
    auto& p = *processor;
    const auto set = layoutFor(source.channels);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(set);
    buses.outputBuses.add(set);
    if (!p.setBusesLayout(buses)) {
        std::fprintf(stderr, "vanalume_measure: the plug-in refuses the %s layout\n", utf8(set.getDescription()));
        return 2;
    }
    for (auto& shown : p.viewState.show) shown = true;  // every analyser runs
    p.viewState.setSetting(rowWindowSize, 1);            // 100 %
    p.viewState.spectrumConfigCounter.fetch_add(1);
    p.viewState.meterConfigCounter.fetch_add(1);
    p.setRateAndBufferSizeDetails(source.rate, kBlockSize);
    p.prepareToPlay(source.rate, kBlockSize);

    std::printf("programme: %s\n", utf8(source.description));
    std::printf("           %d channel%s, %g Hz, %.2f s\n", source.channels, source.channels == 1 ? "" : "s",
                source.rate, static_cast<double>(source.length) / source.rate);

    // The PPM's peak per channel over the whole programme: the published
    // peaks since the editor's last read, looked at (not cleared) after every
    // piece and before every editor tick.
    double peaks[6] = {};
    MeterSnapshot meters;
    auto takeMeters = [&] {
        {
            SpinLock::Scoped guard(p.engine.publishLock);
            meters = p.engine.publishedMeters;
        }
        for (int c = 0; c < 6; ++c) peaks[c] = std::max(peaks[c], meters.peakSinceRead[c]);
    };

    const std::int64_t lastSecondFrom = std::max<std::int64_t>(0, source.length - static_cast<std::int64_t>(source.rate));
    std::unique_ptr<OpenEditor> open;
    juce::AudioBuffer<float> piece, block(source.channels, kBlockSize);
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    double sinceTick = 0.0;
    while (source.next(piece)) {
        for (int start = 0; start < piece.getNumSamples(); start += kBlockSize) {
            const int n = std::min(kBlockSize, piece.getNumSamples() - start);
            if (open == nullptr && position >= lastSecondFrom) open = std::make_unique<OpenEditor>(p);
            block.setSize(source.channels, n, false, false, true);
            for (int c = 0; c < source.channels; ++c) block.copyFrom(c, 0, piece, c, start, n);
            p.processBlock(block, midi);
            position += n;
            if (open != nullptr) {
                const double ms = 1000.0 * n / source.rate;
                std::this_thread::sleep_for(std::chrono::microseconds(juce::roundToInt(ms * 1000.0)));
                sinceTick += ms;
                if (sinceTick >= 33.0) {
                    sinceTick -= 33.0;
                    takeMeters();
                    open->tick();
                }
            }
        }
        takeMeters();
    }
    // Let the worker publish what the last blocks measured.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        takeMeters();
        if (open != nullptr) open->tick();
    }
    takeMeters();

    std::printf("integrated: %s LUFS\n", utf8(level(meters.integrated)));
    std::printf("range: %s LU\n", utf8(juce::String(meters.loudnessRange, 1)));
    std::printf("true peak: %s dBTP\n", utf8(level(meters.truePeakMax)));
    std::printf("max momentary: %s LUFS\n", utf8(level(meters.maxMomentary)));
    std::printf("short-term: %s LUFS\n", utf8(level(meters.shortTerm)));
    const char* names51[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int c = 0; c < source.channels; ++c) {
        const char* name = source.channels == 1 ? "M" : names51[c];
        std::printf("PPM peak %s: %s dBFS (%s)\n", name, utf8(level(linearToDb(peaks[c]))),
                    meters.ppmTruePeak ? "true peak" : "sample peak");
    }
    if (meters.correlationValid)
        std::printf("correlation: %s\n", utf8(signedTwoPlaces(meters.correlation)));
    else
        std::printf("correlation: -- (%s)\n", source.channels == 1      ? "mono input"
                                               : p.dualMonoDetected.load() ? "dual mono: both channels carry the same signal"
                                                                           : "no reading at the end");

    const auto pictureFile = juce::File::getCurrentWorkingDirectory().getChildFile(picturePath);
    juce::String error = "the plug-in has no editor";
    const bool pictured = open != nullptr && open->editor != nullptr && writePicture(*open->editor, pictureFile, error);
    open.reset();
    p.releaseResources();
    processor.reset();
    if (!pictured) {
        std::fprintf(stderr, "vanalume_measure: %s\n", utf8(error));
        return 1;
    }
    std::printf("editor picture: %s\n", utf8(pictureFile.getFullPathName()));
    return 0;
}
