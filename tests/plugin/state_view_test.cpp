// The plug-in state: the default state's exact bytes, a round trip of every
// setting, the zoom and the window size, and a table of crafted states (older
// versions, missing children, out-of-range and non-numeric values, host probes).
#include "plugin/State.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

namespace vanalume {
namespace {

const char* const defaultStateXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
    "<VanaLumeView version=\"2\" style=\"2\" bands=\"3\" decay=\"3\" channelView=\"0\" width=\"1120\" height=\"680\" "
    "sizeChosen=\"0\" windowSize=\"100\" meters=\"0\" openGroups=\"5\" preset=\"\" showSpectrum=\"1\" "
    "showSpectrograph=\"1\" showVu=\"1\" showPpm=\"1\" showLufs=\"1\" showPhase=\"0\">"
    "<Settings fftSize=\"3\" plotWeighting=\"0\" peakTracking=\"0\" levelRange=\"1\" snapZoom=\"1\" lfeTrace=\"1\" "
    "spectroSpeed=\"1\" spectroDirection=\"0\" colourRange=\"0\" phaseGain=\"0\" phasePair=\"0\" vuReference=\"3\" "
    "vuMaxMarker=\"2\" vuSource=\"0\" ppmType=\"0\" ppmMarker=\"2\" ppmTruePeak=\"1\" ppmAlignment=\"2\" "
    "ppmNordicTop=\"1\" ppmNordicRed=\"0\" surroundView=\"1\" surroundOrder=\"0\" lufsTarget=\"0\" monoRule=\"0\" "
    "truePeakCeiling=\"1\" resetOnMove=\"1\" resetOnLoop=\"1\" followTransport=\"1\" theme=\"0\" accent=\"0\" "
    "meterFaces=\"0\" ppmBottomDigital=\"0\" ppmBottomDin=\"0\" ppmBottomNordic=\"0\"/>"
    "<Zoom loHz=\"20.0\" hiHz=\"20000.0\" levelZoomed=\"0\" loDb=\"-90.0\" hiDb=\"0.0\" split=\"0.6000000238418579\"/>"
    "</VanaLumeView>";

// A state block around any text, framed as the framework frames XML.
juce::MemoryBlock blockOf(const std::string& text) {
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(static_cast<int>(stateBlockMagic));
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    return b;
}

void restore(ViewState& vs, const juce::MemoryBlock& b) {
    restoreViewState(vs, b.getData(), static_cast<int>(b.getSize()));
}

juce::MemoryBlock save(const ViewState& vs) {
    juce::MemoryBlock b;
    saveViewState(vs, b);
    return b;
}

struct Counters {
    explicit Counters(const ViewState& vs)
        : spectrum(vs.spectrumConfigCounter), meter(vs.meterConfigCounter), change(vs.changeCounter),
          restore(vs.restoreCounter) {}
    int spectrum, meter, change, restore;
};

// Every saved field of two view states, compared one by one.
void expectSameState(const ViewState& a, const ViewState& b) {
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.bands, b.bands);
    EXPECT_EQ(a.decay, b.decay);
    EXPECT_EQ(a.channelView, b.channelView);
    for (int t = 0; t < numTools; ++t) EXPECT_EQ(a.show[t], b.show[t]) << "tool " << t;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.sizeChosen, b.sizeChosen);
    EXPECT_EQ(a.openGroups, b.openGroups);
    for (int r = 0; r < numRows; ++r) EXPECT_EQ(a.settings[r], b.settings[r]) << "row " << r;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a.ppmBottom[k], b.ppmBottom[k]) << "type " << k;
    EXPECT_EQ(a.loHz, b.loHz);
    EXPECT_EQ(a.hiHz, b.hiHz);
    EXPECT_EQ(a.loDb, b.loDb);
    EXPECT_EQ(a.hiDb, b.hiDb);
    EXPECT_EQ(a.levelZoomed, b.levelZoomed);
    EXPECT_EQ(a.split, b.split);
    EXPECT_EQ(a.getPresetName(), b.getPresetName());
}

TEST(StateView, DefaultStateBytes) {
    ViewState vs;
    const auto b = save(vs);
    const std::string text(defaultStateXml);
    ASSERT_EQ(b.getSize(), text.size() + 9);
    const auto* bytes = static_cast<const unsigned char*>(b.getData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, static_cast<int>(b.getSize() - 9));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 8), text.size()), text);
    EXPECT_EQ(bytes[b.getSize() - 1], 0);
}

TEST(StateView, DefaultStateRestoresUnchanged) {
    ViewState saved;
    ViewState vs;
    const Counters before(vs);
    restore(vs, save(saved));
    expectSameState(vs, saved);
    const Counters after(vs);
    EXPECT_EQ(after.spectrum - before.spectrum, 1);
    EXPECT_EQ(after.meter - before.meter, 1);
    EXPECT_EQ(after.restore - before.restore, 1);
    EXPECT_EQ(after.change - before.change, 3);  // window size, meters, the final increment
}

// Fills a view state with values other than the defaults; pass picks which.
void fillNonDefault(ViewState& vs, int pass) {
    const auto& rows = settingsRows();
    for (int r = 0; r < numRows; ++r) {
        if (r == rowPpmBottom) continue;
        const int n = rows[static_cast<std::size_t>(r)].choices.size();
        vs.setSetting(r, (rows[static_cast<std::size_t>(r)].defaultIndex + 1 + pass) % n);
    }
    for (int t = 0; t < 3; ++t) vs.ppmBottom[t] = (t + pass + 1) % 3;
    vs.style = pass % 3;
    vs.bands = 2 + pass % 6;
    vs.decay = pass % 9;
    vs.channelView = pass % 4;
    for (int t = 0; t < numTools; ++t) vs.show[t] = ((t + pass) % 2) == 0;
    vs.width = 100 + 811 * pass;
    vs.height = 4000 - 513 * pass;
    vs.sizeChosen = pass % 2 == 0;
    vs.openGroups = (37 * (pass + 1)) % 256;
    vs.setPresetName(pass == 0 ? juce::String("Mix & Live 'a' (1) + [B]")
                               : juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x88\x92 3"));
    vs.loHz = 20.0 + 31.25 * (pass + 1);
    vs.hiHz = 19999.875 - 1000.0 * pass;
    vs.levelZoomed = true;
    vs.loDb = -149.5f + static_cast<float>(pass);
    vs.hiDb = 19.75f - 7.1f * static_cast<float>(pass);
    vs.split = 0.2f + 0.1f * static_cast<float>(pass);
}

TEST(StateView, EverySettingZoomAndSizeRoundTrip) {
    // Seven passes (the most options a row has) put every option of every row
    // through a save and restore.
    for (int pass = 0; pass < 7; ++pass) {
        ViewState saved;
        fillNonDefault(saved, pass);
        ViewState vs;
        restore(vs, save(saved));
        SCOPED_TRACE(pass);
        expectSameState(vs, saved);
    }
    for (int size = 0; size < 4; ++size) {
        ViewState saved;
        saved.setSetting(rowWindowSize, size);
        ViewState vs;
        restore(vs, save(saved));
        EXPECT_EQ(vs.settings[rowWindowSize], size);
        EXPECT_TRUE(vs.sizeChosen);
    }
}

TEST(StateView, SettingsTreeAlone) {
    ViewState saved;
    fillNonDefault(saved, 2);
    const auto tree = saved.writeSettingsTree();
    EXPECT_EQ(tree.getType().toString(), "Settings");
    EXPECT_EQ(tree.getNumProperties(), 34);
    EXPECT_FALSE(tree.hasProperty("ppmBottomRow"));
    EXPECT_FALSE(tree.hasProperty("windowSize"));
    EXPECT_FALSE(tree.hasProperty("meters"));
    EXPECT_EQ(tree.getPropertyName(33).toString(), "ppmBottomNordic");

    ViewState vs;
    vs.readSettingsTree(tree);
    for (int r = 0; r < numRows; ++r)
        if (r != rowWindowSize && r != rowMeters) { EXPECT_EQ(vs.settings[r], saved.settings[r]) << r; }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(vs.ppmBottom[k], saved.ppmBottom[k]);

    // Equal values call nothing; another tree type is ignored.
    const int change = vs.changeCounter;
    vs.readSettingsTree(tree);
    vs.readSettingsTree(juce::ValueTree("Zoom"));
    vs.readSettingsTree(juce::ValueTree());
    EXPECT_EQ(vs.changeCounter, change);
    EXPECT_EQ(ppmBottomKey(-4).toString(), "ppmBottomDigital");
    EXPECT_EQ(ppmBottomKey(9).toString(), "ppmBottomNordic");
}

std::string view(const std::string& attributes, const std::string& children = "") {
    return "<VanaLumeView version=\"2\" " + attributes + ">" + children + "</VanaLumeView>";
}

struct Crafted {
    const char* what;
    std::string text;
    std::function<void(ViewState&)> prepare;
    std::function<void(const ViewState&, const Counters& before)> check;
};

TEST(StateView, CraftedStates) {
    const Crafted cases[] = {
        {"no showPhase hides the phase tool; no showVu keeps it", view("showSpectrum=\"0\""),
         [](ViewState& vs) {
             vs.show[toolPhase] = true;
             vs.show[toolVu] = false;
         },
         [](const ViewState& vs, const Counters&) {
             EXPECT_FALSE(vs.show[toolPhase]);
             EXPECT_FALSE(vs.show[toolVu]);
             EXPECT_FALSE(vs.show[toolSpectrum]);
             EXPECT_TRUE(vs.show[toolPpm]);
         }},
        {"windowSize 110 selects 100 %", view("windowSize=\"110\""),
         [](ViewState& vs) { vs.setSetting(rowWindowSize, 3); },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.settings[rowWindowSize], 1);
             EXPECT_TRUE(vs.sizeChosen);
         }},
        {"windowSize 150 selects 150 %, sizeChosen 0 wins", view("windowSize=\"150\" sizeChosen=\"0\""), nullptr,
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.settings[rowWindowSize], 3);
             EXPECT_FALSE(vs.sizeChosen);
         }},
        {"no windowSize selects 100 %; width alone counts as chosen", view("width=\"800\""),
         [](ViewState& vs) { vs.setSetting(rowWindowSize, 0); },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.settings[rowWindowSize], 1);
             EXPECT_TRUE(vs.sizeChosen);
             EXPECT_EQ(vs.width, 800);
             EXPECT_EQ(vs.height, 680);
         }},
        {"no size properties at all is not chosen", view("style=\"1\""),
         [](ViewState& vs) { vs.sizeChosen = true; },
         [](const ViewState& vs, const Counters&) {
             EXPECT_FALSE(vs.sizeChosen);
             EXPECT_EQ(vs.style, 1);
         }},
        {"older state: top-level theme without Settings", view("theme=\"1\""), nullptr,
         [](const ViewState& vs, const Counters&) { EXPECT_EQ(vs.settings[rowTheme], 1); }},
        {"older state: top-level theme, Settings without theme", view("theme=\"1\"", "<Settings/>"), nullptr,
         [](const ViewState& vs, const Counters&) { EXPECT_EQ(vs.settings[rowTheme], 0); }},
        {"Settings lacking surroundView gives Bars, others their defaults", view("", "<Settings fftSize=\"1\"/>"),
         [](ViewState& vs) {
             vs.setSetting(rowAccent, 3);
             vs.ppmBottom[1] = 2;
         },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.settings[rowSurroundView], 0);
             EXPECT_EQ(vs.settings[rowFftSize], 1);
             EXPECT_EQ(vs.settings[rowAccent], 0);
             EXPECT_EQ(vs.ppmBottom[1], 0);
         }},
        {"zoom: low frequency below 20 Hz keeps the range, level zoom out of limits is off, split clamped",
         view("", "<Zoom loHz=\"10\" hiHz=\"5000\" levelZoomed=\"1\" loDb=\"-160\" hiDb=\"0\" split=\"0.95\"/>"),
         [](ViewState& vs) {
             vs.loHz = 40.0;
             vs.hiHz = 12000.0;
             vs.levelZoomed = true;
             vs.loDb = -70.0f;
             vs.hiDb = -10.0f;
         },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.loHz, 40.0);
             EXPECT_EQ(vs.hiHz, 12000.0);
             EXPECT_FALSE(vs.levelZoomed);
             EXPECT_EQ(vs.loDb, -70.0f);
             EXPECT_EQ(vs.hiDb, -10.0f);
             EXPECT_EQ(vs.split, 0.85f);
         }},
        {"zoom accepted at its limits",
         view("", "<Zoom loHz=\"20\" hiHz=\"20000\" levelZoomed=\"1\" loDb=\"-150\" hiDb=\"20\" split=\"0.1\"/>"),
         nullptr,
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.loHz, 20.0);
             EXPECT_EQ(vs.hiHz, 20000.0);
             EXPECT_TRUE(vs.levelZoomed);
             EXPECT_EQ(vs.loDb, -150.0f);
             EXPECT_EQ(vs.hiDb, 20.0f);
             EXPECT_EQ(vs.split, 0.2f);
         }},
        {"zoom: non-finite values keep the current ones",
         view("", "<Zoom loHz=\"nan\" hiHz=\"inf\" levelZoomed=\"1\" loDb=\"-inf\" hiDb=\"nan\" split=\"nan\"/>"),
         [](ViewState& vs) {
             vs.loHz = 50.0;
             vs.split = 0.5f;
         },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.loHz, 50.0);
             EXPECT_EQ(vs.hiHz, 20000.0);
             EXPECT_FALSE(vs.levelZoomed);
             EXPECT_EQ(vs.loDb, -90.0f);
             EXPECT_EQ(vs.hiDb, 0.0f);
             EXPECT_EQ(vs.split, 0.5f);
         }},
        {"zoom: infinite split and huge levels",
         view("", "<Zoom levelZoomed=\"1\" loDb=\"-1e300\" hiDb=\"1e300\" split=\"-inf\"/>"),
         [](ViewState& vs) { vs.split = 0.3f; },
         [](const ViewState& vs, const Counters&) {
             EXPECT_FALSE(vs.levelZoomed);
             EXPECT_EQ(vs.split, 0.3f);
         }},
        {"out-of-range values are clamped",
         view("style=\"9\" bands=\"0\" decay=\"-5\" channelView=\"4\" width=\"50\" height=\"999999\" meters=\"5\" "
              "openGroups=\"999\"",
              "<Settings fftSize=\"17\" ppmType=\"-3\" accent=\"99999999999999999999\" "
              "theme=\"-2147483648\" ppmBottomDigital=\"7\" ppmBottomDin=\"-1\" ppmBottomNordic=\"2\"/>"),
         nullptr,
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.style, 2);
             EXPECT_EQ(vs.bands, 2);
             EXPECT_EQ(vs.decay, 0);
             EXPECT_EQ(vs.channelView, 3);
             EXPECT_EQ(vs.width, 100);
             EXPECT_EQ(vs.height, 4000);
             EXPECT_EQ(vs.settings[rowMeters], 2);
             EXPECT_EQ(vs.openGroups, 255);
             EXPECT_EQ(vs.settings[rowFftSize], 4);
             EXPECT_EQ(vs.settings[rowPpmType], 0);
             EXPECT_EQ(vs.settings[rowAccent], 3);
             EXPECT_EQ(vs.settings[rowTheme], 0);
             EXPECT_EQ(vs.ppmBottom[0], 2);
             EXPECT_EQ(vs.ppmBottom[1], 0);
             EXPECT_EQ(vs.ppmBottom[2], 2);
         }},
        {"non-numeric values read as the framework reads them",
         view("style=\"abc\" width=\"wide\" decay=\" 5 \" bands=\"4.9\" showPpm=\"no\" showLufs=\"Yes\" "
              "sizeChosen=\"true\""),
         [](ViewState& vs) { vs.show[toolLufs] = false; },
         [](const ViewState& vs, const Counters&) {
             EXPECT_EQ(vs.style, 0);
             EXPECT_EQ(vs.width, 100);
             EXPECT_EQ(vs.decay, 5);
             EXPECT_EQ(vs.bands, 4);
             EXPECT_FALSE(vs.show[toolPpm]);
             EXPECT_TRUE(vs.show[toolLufs]);
             EXPECT_TRUE(vs.sizeChosen);
         }},
        {"other versions are read the same way", "<VanaLumeView version=\"7\" style=\"0\"/>", nullptr,
         [](const ViewState& vs, const Counters&) { EXPECT_EQ(vs.style, 0); }},
        {"a preset name is taken; an empty one too", view("preset=\"\""),
         [](ViewState& vs) { vs.setPresetName("Old"); },
         [](const ViewState& vs, const Counters&) { EXPECT_EQ(vs.getPresetName(), ""); }},
        {"no preset property keeps the name", view(""), [](ViewState& vs) { vs.setPresetName("Old"); },
         [](const ViewState& vs, const Counters&) { EXPECT_EQ(vs.getPresetName(), "Old"); }},
        {"host probe reports inside the state are dropped",
         view("style=\"1\"", "<hostProbeReport/><HOSTPROBEREPORT><Settings fftSize=\"0\"/></HOSTPROBEREPORT>"
                             "<Settings fftSize=\"2\"/>"),
         nullptr,
         [](const ViewState& vs, const Counters& before) {
             EXPECT_EQ(vs.style, 1);
             EXPECT_EQ(vs.settings[rowFftSize], 2);
             EXPECT_EQ(vs.restoreCounter, before.restore + 1);
         }},
        {"another root changes nothing but the restore counter", "<SomethingElse style=\"0\"/>", nullptr,
         [](const ViewState& vs, const Counters& before) {
             EXPECT_EQ(vs.style, 2);
             EXPECT_EQ(vs.changeCounter, before.change);
             EXPECT_EQ(vs.spectrumConfigCounter, before.spectrum);
             EXPECT_EQ(vs.restoreCounter, before.restore + 1);
         }},
        {"a host probe in any letter case changes nothing at all", "<vanaLUMEhostPROBE style=\"0\"/>", nullptr,
         [](const ViewState& vs, const Counters& before) {
             EXPECT_EQ(vs.style, 2);
             EXPECT_EQ(vs.restoreCounter, before.restore);
             EXPECT_EQ(vs.changeCounter, before.change);
         }},
        {"text that is not well-formed changes nothing but the restore counter", "<VanaLumeView style=\"0\"><",
         nullptr,
         [](const ViewState& vs, const Counters& before) {
             EXPECT_EQ(vs.style, 2);
             EXPECT_EQ(vs.changeCounter, before.change);
             EXPECT_EQ(vs.restoreCounter, before.restore + 1);
         }},
        {"a processing instruction inside the state is refused, not parsed forever",
         view("style=\"0\"", "x<?p?>y"), nullptr,
         [](const ViewState& vs, const Counters& before) {
             EXPECT_EQ(vs.style, 2);
             EXPECT_EQ(vs.restoreCounter, before.restore + 1);
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewState vs;
        if (c.prepare) c.prepare(vs);
        const Counters before(vs);
        restore(vs, blockOf(c.text));
        c.check(vs, before);
    }
}

TEST(StateView, PresetNameIsCleanedLikeASavedName) {
    const juce::String fortyEight = "Late night mix for the broadcast version final 2";
    ASSERT_EQ(fortyEight.length(), 48);
    // "Grüße − 3 “A”" as the UTF-8 bytes a state holds. A hex escape takes
    // every hex digit after it, so the literal ends after each escape that a
    // letter follows.
    const auto nonAscii = juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f" "e \xe2\x88\x92 3 \xe2\x80\x9c" "A" "\xe2\x80\x9d");
    juce::String fromCodePoints;
    for (const juce::juce_wchar c :
         std::initializer_list<juce::juce_wchar>{'G', 'r', 0xfc, 0xdf, 'e', ' ', 0x2212, ' ', '3', ' ', 0x201c, 'A', 0x201d})
        fromCodePoints += juce::String::charToString(c);
    ASSERT_TRUE(nonAscii == fromCodePoints) << nonAscii;
    const struct {
        const char* what;
        juce::String inState, restored;
    } cases[] = {
        // Every name the plug-in itself can save comes back unchanged.
        {"plain", "Mix", "Mix"},
        {"punctuation a file name may hold", "Mix & Live 'a' (1) + [B] ~x.y", "Mix & Live 'a' (1) + [B] ~x.y"},
        {"non-ASCII", nonAscii, nonAscii},
        {"the longest name", fortyEight, fortyEight},
        // Anything else is cleaned as a typed name is before saving.
        {"about a megabyte", "Mix" + juce::String::repeatedString("x", (1 << 20) - 4096),
         "Mix" + juce::String::repeatedString("x", 45)},
        {"characters files cannot hold, white space around", "  My: Mix?  \n", "My Mix"},
        {"nothing left: no name", "\"#@,;:<>*^|?\\/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewState saved;
        saved.setPresetName(c.inState);
        ViewState vs;
        vs.setPresetName("Old");
        restore(vs, save(saved));
        EXPECT_TRUE(vs.getPresetName() == c.restored) << vs.getPresetName().substring(0, 80);
    }
}

TEST(StateView, UnreadableBlocksMoveOnlyTheRestoreCounter) {
    const auto good = blockOf(view("style=\"0\""));
    juce::MemoryBlock wrongMagic(good);
    static_cast<char*>(wrongMagic.getData())[3] = 'x';
    const juce::MemoryBlock blocks[] = {juce::MemoryBlock(good.getData(), 8), wrongMagic, juce::MemoryBlock()};
    for (const auto& b : blocks) {
        ViewState vs;
        const Counters before(vs);
        restore(vs, b);
        EXPECT_EQ(vs.style, 2);
        EXPECT_EQ(vs.changeCounter, before.change);
        EXPECT_EQ(vs.spectrumConfigCounter, before.spectrum);
        EXPECT_EQ(vs.restoreCounter, before.restore + 1);
    }
    ViewState vs;
    restoreViewState(vs, nullptr, 100);
    EXPECT_EQ(vs.restoreCounter, 1);
}

}  // namespace
}  // namespace vanalume
