// The measuring run of the README (vanalume_measure): WAV files played through
// the plug-in print plausible readings and a picture of the editor; files it
// cannot measure end with a message and a non-zero exit, without readings.
// Expected loudness values follow from BS.1770: a 1 kHz sine of mean square
// m on one channel reads 10 log10(m) dB (the K filter's gain at 1 kHz and the
// -0.691 dB offset cancel), surround channels weigh 1.41.
#include "HostTestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vanalume::host::test {
namespace {

using Run = ProgramRun;

Run measure(const juce::StringArray& args) {
    juce::StringArray command{VANALUME_MEASURE_PATH};
    command.addArray(args);
    return runProgram(command, 120000);
}

void put16(juce::MemoryOutputStream& out, int v) { out.writeShort(static_cast<short>(v)); }
void put32(juce::MemoryOutputStream& out, int v) { out.writeInt(v); }

// A 16-bit PCM WAV file: a 1 kHz sine of the given peak on each channel (sign
// -1 inverts a channel). declaredFrames > frames gives a header that
// announces more audio than the file holds.
juce::File writeWav(const juce::File& file, double rate, const std::vector<double>& peaks, double seconds,
                    std::int64_t declaredFrames = -1) {
    const int channels = static_cast<int>(peaks.size());
    const auto frames = static_cast<std::int64_t>(rate * seconds);
    if (declaredFrames < 0) declaredFrames = frames;
    const int dataBytes = static_cast<int>(declaredFrames * channels * 2);
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, static_cast<int>(rate));
    put32(out, static_cast<int>(rate) * channels * 2);
    put16(out, channels * 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double s = std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * static_cast<double>(i) / rate);
        for (double peak : peaks) put16(out, static_cast<int>(std::lround(peak * s * 32767.0)));
    }
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

class MeasuringRun : public ::testing::Test {
protected:
    juce::File dir = juce::File::createTempFile("vanalume-measure");
    void SetUp() override { ASSERT_TRUE(dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }
    juce::File file(const char* name) const { return dir.getChildFile(name); }
};

TEST_F(MeasuringRun, ReadingsOfMonoStereoAnd51Files) {
    struct Case {
        const char* name;
        double rate;
        std::vector<double> peaks;
        std::vector<const char*> lines;
    } cases[] = {
        {"mono 44.1 kHz, -20 dBFS",
         44100.0,
         {0.1},
         {"integrated: -23.0 LUFS", "true peak: -20.0 dBTP", "max momentary: -23.0 LUFS",
          "PPM peak M: -20.0 dBFS", "correlation: -- (mono input)"}},
        {"stereo 48 kHz, right inverted",
         48000.0,
         {0.1, -0.1},
         {"integrated: -20.0 LUFS", "range: 0.0 LU", "true peak: -20.0 dBTP", "PPM peak L: -20.0 dBFS",
          "PPM peak R: -20.0 dBFS", "correlation: -1.00"}},
        {"stereo 48 kHz, the same signal on both channels",
         48000.0,
         {0.1, 0.1},
         {"integrated: -20.0 LUFS", "correlation: -- (dual mono"}},
        {"5.1 96 kHz, L -6 dBFS, the others -20 dBFS",
         96000.0,
         {0.5, 0.1, 0.1, 0.1, 0.1, 0.1},
         // 10 log10(0.125 + 0.005 + 0.005 + 2 x 1.41 x 0.005) = -8.27
         {"integrated: -8.3 LUFS", "true peak: -6.0 dBTP", "PPM peak L: -6.0 dBFS", "PPM peak LFE: -20.0 dBFS",
          "PPM peak Rs: -20.0 dBFS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wav = writeWav(file("in.wav"), c.rate, c.peaks, 4.0);
        const auto picture = file("editor.png");
        const auto run = measure({wav.getFullPathName(), "--picture", picture.getFullPathName()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const char* line : c.lines) EXPECT_TRUE(run.output.contains(line)) << line << "\n" << run.output;
        EXPECT_TRUE(run.output.contains("editor picture: " + picture.getFullPathName())) << run.output;
        juce::MemoryBlock png;
        ASSERT_TRUE(picture.loadFileAsData(png));
        ASSERT_GT(png.getSize(), 24u);
        const auto* bytes = static_cast<const unsigned char*>(png.getData());
        // The PNG header's width and height: the default editor at 100 %.
        EXPECT_EQ((bytes[18] << 8) | bytes[19], 1120);
        EXPECT_EQ((bytes[22] << 8) | bytes[23], 680);
        picture.deleteFile();
    }
}

TEST_F(MeasuringRun, FilesItCannotMeasureEndWithAMessage) {
    struct Case {
        const char* name;
        juce::File wav;
        const char* message;
    } cases[] = {
        {"missing", file("missing.wav"), "no such file"},
        {"not a WAV file", file("noise.wav"), "not a WAV file"},
        {"three channels", writeWav(file("three.wav"), 48000.0, {0.1, 0.1, 0.1}, 0.5), "3 channels"},
        {"4 kHz", writeWav(file("slow.wav"), 4000.0, {0.1}, 0.5), "8 kHz to 768 kHz"},
        {"no samples", writeWav(file("empty.wav"), 48000.0, {0.1, 0.1}, 0.0), "no samples"},
        {"cut short", writeWav(file("cut.wav"), 48000.0, {0.1, 0.1}, 1.0, 3 * 48000), "cut short"},
    };
    file("noise.wav").replaceWithText("RIFF? no, just some text that is not audio at all");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = measure({c.wav.getFullPathName(), "--picture", file("editor.png").getFullPathName()});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
        EXPECT_FALSE(run.output.contains("integrated:")) << run.output;
        EXPECT_FALSE(file("editor.png").exists());
    }
}

}  // namespace
}  // namespace vanalume::host::test
