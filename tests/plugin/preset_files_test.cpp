// Preset files: names, the exact file format, list/save/load/delete in a
// temporary folder, and what hostile names, malformed files and failed writes
// must not do.
#include "plugin/Presets.h"
#include "plugin/ViewState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vanalume {
namespace {

// A folder of the test's own. Its name is unique, not merely unused when
// asked: ctest runs the tests in processes side by side, and two that chose
// the same unused name would share the folder and delete it under each other.
class TempFolder {
public:
    // The folder lives under the system temp folder with a fresh UUID in its name, is created on
    // construction and deleted with all it holds on destruction, so every test starts empty and
    // leaves nothing behind.
    TempFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("vanalume-presets-test-" + juce::Uuid().toString())) {
        root.createDirectory();
    }
    ~TempFolder() { root.deleteRecursively(); }
    juce::File root;
};

// Plants a file with exactly the given text, creating parent folders as needed.
void writeText(const juce::File& f, const juce::String& text) {
    ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
    // JUCE's FileOutputStream writes at the end of an existing file, so the old file is removed
    // first to replace rather than append.
    f.deleteFile();
    juce::FileOutputStream out(f);
    ASSERT_TRUE(out.openedOk());
    // No UTF-16 and no line-ending conversion, so the text goes out as UTF-8 just as given. A
    // failing assertion here ends only this helper, not the calling test.
    ASSERT_TRUE(out.writeText(text, false, false, nullptr));
}

// The settings tree with every catalogue default, as the settings panel hands it.
juce::ValueTree defaultSettingsTree() {
    // Keys and values pair by index, and the order here is the order the attributes are saved in,
    // which the exact-text check depends on.
    static const char* const keys[] = {
        "fftSize",      "plotWeighting",   "peakTracking", "levelRange",   "snapZoom",        "lfeTrace",
        "spectroSpeed", "spectroDirection", "colourRange", "phaseGain",    "phasePair",       "vuReference",
        "vuMaxMarker",  "vuSource",        "ppmType",      "ppmMarker",    "ppmTruePeak",     "ppmAlignment",
        "ppmNordicTop", "ppmNordicRed",    "surroundView", "surroundOrder", "lufsTarget",     "monoRule",
        "truePeakCeiling", "resetOnMove",  "resetOnLoop",  "followTransport", "theme",        "accent",
        "meterFaces",   "ppmBottomDigital", "ppmBottomDin", "ppmBottomNordic"};
    static const int values[] = {3, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 3, 2, 0, 0, 2, 1,
                                 2, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    // Both arrays must keep 34 entries, so a key added without a value does not compile.
    static_assert(std::size(keys) == 34 && std::size(values) == 34);
    juce::ValueTree t("Settings");
    for (std::size_t i = 0; i < std::size(keys); ++i) t.setProperty(keys[i], values[i], nullptr);
    return t;
}

// A small hand-written preset with LF line ends and a single Settings attribute, for planting
// files that did not come from savePreset.
juce::String presetText(const juce::String& name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VanaLumePreset name=\"" + name +
           "\" version=\"1\">\n  <Settings fftSize=\"3\"/>\n</VanaLumePreset>\n";
}

// Cleaning drops characters from a forbidden set, trims surrounding whitespace including tabs and
// line breaks, keeps dots and caps the name at 48 characters, trimming again after the cut.
TEST(PresetNames, Sanitise) {
    // 47 A's, a space and 12 B's make 60 characters; the cap keeps 48, ending in the space, which
    // the final trim removes, leaving the 47 A's.
    const juce::String fortySeven = juce::String::repeatedString("A", 47);
    const struct {
        juce::String in, out;
    } cases[] = {
        {"  My: Mix?  ", "My Mix"},
        {fortySeven + " " + juce::String::repeatedString("B", 12), fortySeven},  // 60 characters
        {juce::String::repeatedString("x", 300), juce::String::repeatedString("x", 48)},
        {"a/b\\c", "abc"},
        {"\"#@,;:<>*^|?\\/", ""},
        {"   ", ""},
        {"", ""},
        {"..", ".."},
        {"Mix.v2", "Mix.v2"},
        {" \t Bass & Drums'\r\n", "Bass & Drums'"},
        {"C:\\Windows\\x", "CWindowsx"},
    };
    // Streaming the input into the failure message shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(sanitisePresetName(c.in), c.out) << c.in;
}

// Whatever the name, the file sits directly in the folder under the cleaned name plus the
// extension: slashes and backslashes are removed, so ../evil becomes ..evil.
TEST(PresetNames, FileStaysInsideFolderAndKeepsDots) {
    TempFolder tmp;
    const juce::String hostile[] = {"../evil", "..", ".", "a/../../b", "\\..\\x", "/etc/passwd", "~/x", "~root", "~",
                                    juce::String::charToString(1) + "ctl" + juce::String::charToString(0x1f),
                                    juce::String::repeatedString("../", 100), "Mix.v2", "x.vanalumepreset"};
    for (const auto& name : hostile) {
        const auto f = presetFile(tmp.root, name);
        EXPECT_EQ(f.getParentDirectory(), tmp.root) << name;
        EXPECT_EQ(f.getFileName(), sanitisePresetName(name) + ".vanalumepreset") << name;
    }
    // Dots inside the name stay, an empty name gives a bare extension, and an invalid folder gives
    // an invalid file.
    EXPECT_EQ(presetFile(tmp.root, "Mix.v2").getFileName(), "Mix.v2.vanalumepreset");
    EXPECT_EQ(presetFile(tmp.root, "").getFileName(), ".vanalumepreset");
    EXPECT_EQ(presetFile(juce::File(), "Mix"), juce::File());
}

// The saved bytes are pinned exactly: CRLF line ends, wrapped attributes in the order the tree was
// built, and the cleaned name in the name attribute.
TEST(PresetFiles, SaveWritesExactText) {
    TempFolder tmp;
    ASSERT_TRUE(savePreset(tmp.root, "  My: Mix?  ", defaultSettingsTree()));
    const auto file = tmp.root.getChildFile("My Mix.vanalumepreset");
    ASSERT_TRUE(file.existsAsFile());

    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<VanaLumePreset name=\"My Mix\" version=\"1\">\r\n"
        "  <Settings fftSize=\"3\" plotWeighting=\"0\" peakTracking=\"0\" levelRange=\"1\"\r\n"
        "            snapZoom=\"1\" lfeTrace=\"1\" spectroSpeed=\"1\" spectroDirection=\"0\"\r\n"
        "            colourRange=\"0\" phaseGain=\"0\" phasePair=\"0\" vuReference=\"3\" vuMaxMarker=\"2\"\r\n"
        "            vuSource=\"0\" ppmType=\"0\" ppmMarker=\"2\" ppmTruePeak=\"1\" ppmAlignment=\"2\"\r\n"
        "            ppmNordicTop=\"1\" ppmNordicRed=\"0\" surroundView=\"1\" surroundOrder=\"0\"\r\n"
        "            lufsTarget=\"0\" monoRule=\"0\" truePeakCeiling=\"1\" resetOnMove=\"1\"\r\n"
        "            resetOnLoop=\"1\" followTransport=\"1\" theme=\"0\" accent=\"0\" meterFaces=\"0\"\r\n"
        "            ppmBottomDigital=\"0\" ppmBottomDin=\"0\" ppmBottomNordic=\"0\"/>\r\n"
        "</VanaLumePreset>\r\n";
    // Read as raw bytes so the carriage returns are compared too.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), juce::String(expected));

    // Nothing but the preset is left in the folder (no temporary file).
    EXPECT_EQ(tmp.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(PresetFiles, SaveListLoadDelete) {
    TempFolder tmp;
    // fftSize 1 differs from the default 3, so the later overwrite can be seen.
    const auto settings = defaultSettingsTree().setProperty("fftSize", 1, nullptr);
    ASSERT_TRUE(savePreset(tmp.root, "Mix.v2", settings));
    EXPECT_TRUE(presetExists(tmp.root, "Mix.v2"));
    // Lookups clean the name too, so padding finds the same file.
    EXPECT_TRUE(presetExists(tmp.root, " Mix.v2 "));
    EXPECT_EQ(listPresets(tmp.root), juce::StringArray("Mix.v2"));

    const auto loaded = loadPreset(tmp.root, "Mix.v2");
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(loaded.getType().toString(), "Settings");
    // Loading must return the same properties in the same order with the same values.
    ASSERT_EQ(loaded.getNumProperties(), settings.getNumProperties());
    for (int i = 0; i < settings.getNumProperties(); ++i) {
        const auto key = settings.getPropertyName(i);
        EXPECT_EQ(loaded.getPropertyName(i), key);
        EXPECT_EQ(loaded[key].toString(), settings[key].toString()) << key.toString();
    }

    // Saving again under the same cleaned name overwrites.
    ASSERT_TRUE(savePreset(tmp.root, "Mix.v2?", defaultSettingsTree()));
    // Mix.v2? cleans to Mix.v2, so that save replaced the first and fftSize is back to 3.
    EXPECT_EQ(loadPreset(tmp.root, "Mix.v2")["fftSize"].toString(), "3");
    EXPECT_EQ(listPresets(tmp.root).size(), 1);

    EXPECT_TRUE(deletePreset(tmp.root, "Mix.v2"));
    EXPECT_FALSE(presetExists(tmp.root, "Mix.v2"));
    // Deleting a preset that is gone reports false.
    EXPECT_FALSE(deletePreset(tmp.root, "Mix.v2"));
    EXPECT_FALSE(loadPreset(tmp.root, "Mix.v2").isValid());
    EXPECT_TRUE(listPresets(tmp.root).isEmpty());
}

// Names that clean to nothing are refused by save, exists, load and delete alike, even though a
// file named as the bare extension is present.
TEST(PresetFiles, EmptyCleanedNameFailsEverywhere) {
    TempFolder tmp;
    // A file that an empty name would map to must still not be read or deleted.
    writeText(tmp.root.getChildFile(".vanalumepreset"), presetText("x"));
    for (const juce::String name : {"", "   ", "?\?//", "\"#@,;:<>*^|?\\/"}) {
        EXPECT_FALSE(savePreset(tmp.root, name, defaultSettingsTree())) << name;
        EXPECT_FALSE(presetExists(tmp.root, name)) << name;
        EXPECT_FALSE(loadPreset(tmp.root, name).isValid()) << name;
        EXPECT_FALSE(deletePreset(tmp.root, name)) << name;
    }
    // The planted file survives every delete attempt.
    EXPECT_TRUE(tmp.root.getChildFile(".vanalumepreset").existsAsFile());
    // An invalid settings tree is refused even under a good name.
    EXPECT_FALSE(savePreset(tmp.root, "Valid", juce::ValueTree()));
}

// The Presets subfolder does not exist yet; a preset beside it and one named x are what a name
// climbing out of the folder would reach.
TEST(PresetFiles, HostileNamesNeverLeaveTheFolder) {
    TempFolder tmp;
    const auto folder = tmp.root.getChildFile("Presets");
    const auto outside = tmp.root.getChildFile("evil.vanalumepreset");
    writeText(outside, presetText("evil"));
    writeText(tmp.root.getChildFile("x.vanalumepreset"), presetText("x"));

    const juce::String names[] = {"../evil", "..", "../x", "../../evil", "\\..\\evil", "/evil", "..\\evil",
                                  juce::String::repeatedString("../", 100) + "evil",
                                  "evil" + juce::String::charToString(1), juce::String::repeatedString("z", 300), "~evil", "~/evil"};
    // Before any save, nothing loads or deletes: the folder is missing and no name leaves it.
    for (const auto& name : names) {
        EXPECT_FALSE(loadPreset(folder, name).isValid()) << name;
        EXPECT_FALSE(deletePreset(folder, name)) << name;
    }
    // Each name then saves, is found and loads back; several clean to the same file, such as
    // ../evil, \..\evil and ..\evil, which all become ..evil.
    for (const auto& name : names) {
        ASSERT_TRUE(savePreset(folder, name, defaultSettingsTree())) << name;
        EXPECT_TRUE(presetExists(folder, name)) << name;
        EXPECT_TRUE(loadPreset(folder, name).isValid()) << name;
    }
    // Every file created sits in the folder itself; nothing outside changed.
    for (const auto& f : tmp.root.findChildFiles(juce::File::findFiles, true, "*"))
        EXPECT_TRUE(f.getParentDirectory() == folder || f == outside ||
                    f == tmp.root.getChildFile("x.vanalumepreset"))
            << f.getFullPathName();
    // The file beside the folder keeps its original text.
    EXPECT_EQ(outside.loadFileAsString(), presetText("evil"));
    // A name starting with ~ is taken literally, never expanded or resolved against the working
    // directory.
    EXPECT_FALSE(juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~evil.vanalumepreset").exists());
    // Results are not checked, since names sharing a file leave nothing for the later deletes.
    for (const auto& name : names) deletePreset(folder, name);
    // Deleting by the same names empties the folder, so every saved file was found again by its
    // name.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_TRUE(tmp.root.getChildFile("x.vanalumepreset").existsAsFile());
}

// Listing reads the name attribute of a root named VanaLumePreset in any letter case and falls
// back to the file name otherwise; only files with the extension directly in the folder count, and
// the list is sorted ignoring case with numbers in order.
TEST(PresetFiles, ListingRules) {
    TempFolder tmp;
    const auto& d = tmp.root;
    writeText(d.getChildFile("a.vanalumepreset"), presetText("Drums"));
    writeText(d.getChildFile("b.vanalumepreset"), presetText("Drums"));
    writeText(d.getChildFile("c.vanalumepreset"), presetText("drums"));
    for (const char* n : {"Mix 10", "Mix 2", "mix 3"})
        writeText(d.getChildFile(juce::String(n) + ".vanalumepreset"), "not xml at all");
    // A root of another type is listed by its file name, Old, not by its name attribute.
    writeText(d.getChildFile("Old.vanalumepreset"), "<OldRoot name=\"Other\"><Settings/></OldRoot>");
    writeText(d.getChildFile("Foo.vanalumepreset"), presetText("Bar"));
    writeText(d.getChildFile("Case.vanalumepreset"), "<vanalumepreset name=\"Lower root\"/>");
    // An empty name attribute is listed as the empty name, which sorts first.
    writeText(d.getChildFile("Empty.vanalumepreset"), "<VanaLumePreset name=\"\"/>");
    writeText(d.getChildFile("NoName.vanalumepreset"), "<VanaLumePreset version=\"1\"/>");
    writeText(d.getChildFile("notes.txt"), presetText("Text"));
    ASSERT_TRUE(d.getChildFile("X.vanalumepreset").createDirectory().wasOk());
    writeText(d.getChildFile("sub").getChildFile("Deep.vanalumepreset"), presetText("Deep"));

    // Eleven files qualify, but a and b both carry Drums, so ten names means an exact duplicate is
    // listed once, while drums, differing in case, stays separate.
    auto names = listPresets(d);
    EXPECT_EQ(names.size(), 10) << names.joinIntoString("|");
    for (const char* n : {"Drums", "drums", "Mix 2", "mix 3", "Mix 10", "Old", "Bar", "Lower root", "", "NoName"})
        EXPECT_TRUE(names.contains(n, false)) << n;
    // Mix 2, mix 3, Mix 10: numbers compare by value and letter case is ignored.
    EXPECT_LT(names.indexOf("Mix 2"), names.indexOf("mix 3"));
    EXPECT_LT(names.indexOf("mix 3"), names.indexOf("Mix 10"));
    EXPECT_EQ(names.indexOf(""), 0);

    // Loading goes by file name and needs the right root and a child.
    EXPECT_FALSE(loadPreset(d, "Old").isValid());
    EXPECT_FALSE(loadPreset(d, "Bar").isValid());  // looks for Bar.vanalumepreset
    EXPECT_TRUE(loadPreset(d, "Foo").isValid());
    EXPECT_FALSE(loadPreset(d, "NoName").isValid());  // no child
    // A folder named like a preset is neither found, loaded nor deleted.
    EXPECT_FALSE(presetExists(d, "X"));
    EXPECT_FALSE(loadPreset(d, "X").isValid());
    EXPECT_FALSE(deletePreset(d, "X"));
    EXPECT_TRUE(d.getChildFile("X.vanalumepreset").isDirectory());

    // A missing or invalid folder lists nothing.
    EXPECT_TRUE(listPresets(d.getChildFile("missing")).isEmpty());
    EXPECT_TRUE(listPresets(juce::File()).isEmpty());
}

// presetsFolderIn appends the vendor, product and Presets folders, none of which exist yet; saving
// creates them.
TEST(PresetFiles, SaveCreatesMissingFolders) {
    TempFolder tmp;
    const auto folder = presetsFolderIn(tmp.root.getChildFile("appdata"));
    EXPECT_EQ(folder.getFullPathName(),
              tmp.root.getFullPathName() + "/appdata/Quennel Audio/VanaLume/Presets");
    EXPECT_FALSE(folder.exists());
    ASSERT_TRUE(savePreset(folder, "First", defaultSettingsTree()));
    EXPECT_TRUE(folder.getChildFile("First.vanalumepreset").existsAsFile());
}

// A failed save leaves an existing preset as it was and no temporary file beside it.
TEST(PresetFiles, FailedSaveKeepsThePreviousFile) {
    TempFolder tmp;
    ASSERT_TRUE(savePreset(tmp.root, "Keep", defaultSettingsTree()));
    const auto target = tmp.root.getChildFile("Keep.vanalumepreset");
    const auto before = target.loadFileAsString();

    // A disk that fills up while writing: the file size limit makes the write
    // fail part way, as a full disk would.
    struct rlimit old {};
    // The current limits are saved so they can be restored.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the file size limit raises SIGXFSZ, which ends the process by default; with it
    // ignored, the write fails instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops to 100 bytes, far below a saved preset, so the write fails part
    // way; the hard limit stays, so the old soft limit can be put back.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = savePreset(tmp.root, "Keep", defaultSettingsTree().setProperty("fftSize", 0, nullptr));
    // Limit and handler are restored before any check, so a failing check cannot leave them in
    // force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The old text is intact and the folder still holds just one entry.
    EXPECT_EQ(target.loadFileAsString(), before);
    EXPECT_EQ(tmp.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "temporary file left";

    // A folder that cannot be created (a file stands where a parent should be).
    writeText(tmp.root.getChildFile("blocker"), "x");
    // A file named blocker stands where a parent folder would have to be created.
    EXPECT_FALSE(savePreset(tmp.root.getChildFile("blocker").getChildFile("Presets"), "A", defaultSettingsTree()));

    // A folder in the way of the file.
    ASSERT_TRUE(tmp.root.getChildFile("Dir.vanalumepreset").createDirectory().wasOk());
    // A folder with the preset's file name is refused and left in place.
    EXPECT_FALSE(savePreset(tmp.root, "Dir", defaultSettingsTree()));
    EXPECT_TRUE(tmp.root.getChildFile("Dir.vanalumepreset").isDirectory());
    // findFiles counts files only, so the Dir folder is not among the two.
    EXPECT_EQ(tmp.root.getNumberOfChildFiles(juce::File::findFiles), 2);  // Keep and blocker only
}

TEST(PresetFiles, ReadOnlyPresetIsNotReplaced) {
    // The superuser may write any file, so the mode protects nothing there.
    if (geteuid() == 0) GTEST_SKIP() << "runs as root, where a read-only file mode is not enforced";

    TempFolder tmp;
    ASSERT_TRUE(savePreset(tmp.root, "Locked", defaultSettingsTree()));
    const auto target = tmp.root.getChildFile("Locked.vanalumepreset");
    const auto before = target.loadFileAsString();
    // Owner, group and others may only read.
    ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), 0444), 0);

    // The folder stays writable, so only the file's own mode can make this save fail.
    EXPECT_FALSE(savePreset(tmp.root, "Locked", defaultSettingsTree().setProperty("fftSize", 0, nullptr)));
    EXPECT_EQ(target.loadFileAsString(), before);
    struct stat st {};
    ASSERT_EQ(stat(target.getFullPathName().toRawUTF8(), &st), 0);
    // The mode is left at read-only.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(tmp.root.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "temporary file left";

    // Another preset in the same folder still saves.
    EXPECT_TRUE(savePreset(tmp.root, "Open", defaultSettingsTree()));
    // Writable again before the folder is removed.
    chmod(target.getFullPathName().toRawUTF8(), 0644);
}

// Each malformed file loads as an invalid tree yet is still listed by file name; a byte-order
// mark, comments, any case of the root, other children and huge numbers are accepted.
TEST(PresetFiles, MalformedFilesAreRefused) {
    TempFolder tmp;
    const auto& d = tmp.root;
    // Among them a self-referencing entity, a cut-off character reference and 20000 unclosed
    // nested roots.
    const juce::String bad[] = {
        "not xml",
        "",
        "<VanaLumePreset name=\"a\"><Settings fftSize=\"3\"",  // truncated
        "<Other><Settings/></Other>",
        // the parser would loop forever on a processing instruction in text
        "<VanaLumePreset name=\"pi\"><Settings/>x<?p?>y</VanaLumePreset>",
        "<!DOCTYPE d [<!ENTITY e \"&e;&e;\">]><VanaLumePreset><Settings a=\"&e;\"/></VanaLumePreset>",
        "<VanaLumePreset><Settings a=\"&#x\"/></VanaLumePreset>",
        juce::String::repeatedString("<VanaLumePreset>", 20000),
    };
    int i = 0;
    for (const auto& text : bad) {
        const juce::String name = "bad" + juce::String(i++);
        writeText(d.getChildFile(name + ".vanalumepreset"), text);
        // Only the first 80 characters go into a failure message, as some inputs are very long.
        EXPECT_FALSE(loadPreset(d, name).isValid()) << text.substring(0, 80);
    }
    // Bigger than any preset can be.
    writeText(d.getChildFile("huge.vanalumepreset"),
              "<VanaLumePreset><Settings fftSize=\"" + juce::String::repeatedString("9", 2 << 20) + "\"/></VanaLumePreset>");
    // 2 << 20 is 2097152 nines, over 2 MiB for a single value.
    EXPECT_FALSE(loadPreset(d, "huge").isValid());
    // A named pipe must not block the reader.
    ASSERT_EQ(mkfifo(d.getChildFile("pipe.vanalumepreset").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(loadPreset(d, "pipe").isValid());

    // Every malformed file is still listed under its file name.
    const auto names = listPresets(d);
    // i ends at the number of bad files written, eight.
    for (int k = 0; k < i; ++k) EXPECT_TRUE(names.contains("bad" + juce::String(k))) << k;
    EXPECT_TRUE(names.contains("huge"));

    // Accepted: a byte-order mark, comments, any letter case of the root, a
    // preset whose child is not "Settings" (the caller ignores it), and huge
    // numbers (read later with clamping).
    writeText(d.getChildFile("bom.vanalumepreset"),
              juce::String::fromUTF8("\xef\xbb\xbf") + "<!-- hand edited --><vanalumepreset><Settings fftSize=\"99999999999999999999\"/></vanalumepreset>");
    // The three bytes are the UTF-8 byte-order mark.
    const auto bom = loadPreset(d, "bom");
    ASSERT_TRUE(bom.isValid());
    // The huge number stays as text; loading does not parse it.
    EXPECT_EQ(bom["fftSize"].toString(), "99999999999999999999");
    writeText(d.getChildFile("other.vanalumepreset"), "<VanaLumePreset><Zoom/></VanaLumePreset>");
    // The child comes back whatever its type.
    EXPECT_EQ(loadPreset(d, "other").getType().toString(), "Zoom");
}

// Mutated preset files: loading and listing never crash (this suite also runs
// under AddressSanitizer and UndefinedBehaviorSanitizer), and whatever loads
// applies with every setting in range.
TEST(PresetFuzz, MutatedPresetFiles) {
    // A saved default preset is the base that every round mutates.
    TempFolder tmp;
    ASSERT_TRUE(savePreset(tmp.root, "Base", defaultSettingsTree()));
    const auto base = tmp.root.getChildFile("Base.vanalumepreset").loadFileAsString().toStdString();
    static const char* const inserts[] = {
        "99999999999999999999", "-2147483648", "nan", "inf", "1e999", "\xff", "<?p?>", "<!DOCTYPE d>", "&e;",
        "&#x", "<Settings>", "</VanaLumePreset>", "<!--", "\"", "<", "\x01", "\xc3"};
    // A fixed seed makes any failing case repeat on every run.
    std::mt19937 rng(17);
    // Returns 0 to n - 1, so n must be above zero; the + 1 on sizes and the empty check see to
    // that.
    const auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    ViewState vs;
    for (int i = 0; i < 3000; ++i) {
        std::string text = base;
        // One to four mutations a round.
        for (int n = 1 + static_cast<int>(below(4)); n > 0; --n) {
            switch (below(4)) {
                case 0: text.insert(below(text.size() + 1), inserts[below(std::size(inserts))]); break;
                // Truncation at any length, from empty to the whole text.
                case 1: text.resize(below(text.size() + 1)); break;
                case 2:
                    if (!text.empty()) text[below(text.size())] = static_cast<char>(rng());
                    break;
                default: {  // a value replaced by a huge or odd one
                    // Searches for an attribute from a random offset and replaces its value with
                    // one of the first five inserts, the odd numbers.
                    const auto at = text.find("=\"", below(text.size() + 1));
                    if (at == std::string::npos) break;
                    const auto end = text.find('"', at + 2);
                    if (end != std::string::npos) text.replace(at + 2, end - at - 2, inserts[below(5)]);
                    break;
                }
            }
        }
        const auto file = tmp.root.getChildFile("Fuzz.vanalumepreset");
        {
            // Deleted first because the stream appends; the block closes the stream before
            // loading.
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.write(text.data(), text.size()));
        }
        const auto tree = loadPreset(tmp.root, "Fuzz");
        // The loaded tree, valid or not, goes through the same reader as a real preset.
        vs.readSettingsTree(tree);
        const auto& rows = settingsRows();
        for (int r = 0; r < numRows; ++r) {
            // The PPM bottom row itself is held at 0 here; its per-type values live in ppmBottom
            // and are checked below.
            const int hi = r == rowPpmBottom ? 0 : rows[static_cast<std::size_t>(r)].choices.size() - 1;
            ASSERT_GE(vs.settings[r].load(), 0) << r << " " << text;
            ASSERT_LE(vs.settings[r].load(), hi) << r << " " << text;
        }
        for (int k = 0; k < 5; ++k) {
            ASSERT_GE(vs.ppmBottom[k].load(), 0);
            // The first three entries range 0 to 2, the last two only 0.
            ASSERT_LE(vs.ppmBottom[k].load(), k <= 2 ? 2 : 0);
        }
        // Listing every hundredth round keeps the run short; Base is always there, so there is at
        // least one name.
        if (i % 100 == 0) {
            EXPECT_GE(listPresets(tmp.root).size(), 1);
        }
    }
}

// Sets or removes HOME for its lifetime and puts back the earlier value, or its absence, when
// destroyed.
class ScopedHome {
public:
    explicit ScopedHome(const char* value) {
        if (const char* h = std::getenv("HOME")) {
            had = true;
            // Copied, since setenv may overwrite the storage getenv pointed to.
            old = h;
        }
        // A null value removes HOME.
        if (value != nullptr)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~ScopedHome() {
        if (had)
            setenv("HOME", old.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool had = false;
    std::string old;
};

// With HOME set to the temp folder the default folder is its .config subpath, and saving there
// creates it.
TEST(PresetsFolder, FollowsTheUserFolder) {
    TempFolder tmp;
    ScopedHome home(tmp.root.getFullPathName().toRawUTF8());
    const auto folder = defaultPresetsFolder();
    EXPECT_EQ(folder.getFullPathName(), tmp.root.getFullPathName() + "/.config/Quennel Audio/VanaLume/Presets");
    ASSERT_TRUE(savePreset(folder, "Home", defaultSettingsTree()));
    EXPECT_TRUE(folder.getChildFile("Home.vanalumepreset").existsAsFile());
}

// An empty or relative HOME gives an invalid folder, so every call fails or lists nothing, and
// nothing is created at the root or beside the working directory, where such a home would
// otherwise resolve.
TEST(PresetsFolder, UnknownUserFolderFailsCleanly) {
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const char* value : {"", "relative/home"}) {
        ScopedHome home(value);
        const auto folder = defaultPresetsFolder();
        EXPECT_EQ(folder, juce::File()) << value;
        EXPECT_FALSE(savePreset(folder, "Nowhere", defaultSettingsTree())) << value;
        EXPECT_FALSE(presetExists(folder, "Nowhere"));
        EXPECT_FALSE(loadPreset(folder, "Nowhere").isValid());
        EXPECT_FALSE(deletePreset(folder, "Nowhere"));
        EXPECT_TRUE(listPresets(folder).isEmpty());
    }
    EXPECT_FALSE(juce::File("/Quennel Audio").exists());
    EXPECT_FALSE(juce::File("/.config/Quennel Audio").exists());
    EXPECT_FALSE(cwd.getChildFile("relative").exists());
    // An invalid base folder also gives an invalid presets folder.
    EXPECT_EQ(presetsFolderIn(juce::File()), juce::File());
}

}  // namespace
}  // namespace vanalume
