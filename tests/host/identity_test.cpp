// What a DAW sees when it scans and loads the bundle: the factory's classes
// and ids, the description JUCE's scanner derives from them, and the instance.
#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <algorithm>
#include <set>

namespace vanalume::host::test {
namespace {

constexpr char kComponentCategory[] = "Audio Module Class";
constexpr char kControllerCategory[] = "Component Controller Class";

// The last eight bytes of every class id: manufacturer code, then plug-in code.
bool endsInCodes(const ClassId& cid) {
    static const unsigned char codes[] = {'Q', '4', 'N', 'A', 'V', 'n', 'l', 'm'};
    return std::equal(std::begin(codes), std::end(codes), cid.begin() + 8);
}

std::uint32_t bigEndianLong(const ClassId& cid, int index) {
    const auto* b = cid.data() + 4 * index;
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

const Vst3ClassInfo* findClass(const Vst3FactoryInfo& factory, const std::string& category) {
    for (const auto& cls : factory.classes)
        if (cls.category == category) return &cls;
    return nullptr;
}

TEST(HostIdentity, FactoryDeclaresOneEffectAndItsControllerWithOurCodes) {
    const auto factory = readVst3Factory(defaultBundlePath());
    ASSERT_TRUE(factory.error.isEmpty()) << factory.error;
    EXPECT_EQ(factory.vendor, "Quennel Audio");
    ASSERT_EQ(factory.classes.size(), 2u);

    const auto* component = findClass(factory, kComponentCategory);
    const auto* controller = findClass(factory, kControllerCategory);
    ASSERT_NE(component, nullptr);
    ASSERT_NE(controller, nullptr);

    std::set<ClassId> distinct;
    for (const auto& cls : factory.classes) {
        SCOPED_TRACE(cls.category + " " + classIdHex(cls.cid));
        EXPECT_TRUE(endsInCodes(cls.cid));
        EXPECT_EQ(bigEndianLong(cls.cid, 2), 0x51344E41u);  // 'Q4NA'
        EXPECT_EQ(bigEndianLong(cls.cid, 3), 0x566E6C6Du);  // 'Vnlm'
        distinct.insert(cls.cid);
        EXPECT_EQ(cls.name, "VanaLume");
        ASSERT_TRUE(cls.hasInfo2);
        EXPECT_EQ(cls.vendor, "Quennel Audio");
        EXPECT_EQ(cls.version, "0.0.6");
        ASSERT_TRUE(cls.hasInfoW);
        EXPECT_EQ(cls.nameW, "VanaLume");
        EXPECT_EQ(cls.vendorW, "Quennel Audio");
        EXPECT_EQ(cls.versionW, "0.0.6");
    }
    EXPECT_EQ(distinct.size(), factory.classes.size());

    EXPECT_EQ(component->subCategories, "Fx|Analyzer");
    EXPECT_EQ(component->subCategoriesW, "Fx|Analyzer");
    EXPECT_EQ(component->cardinality, 0x7FFFFFFF);  // many instances

    // The component names the controller class the factory declares.
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    ClassId named{};
    ASSERT_TRUE(vst3ControllerClassId(*loaded.instance, named));
    EXPECT_EQ(classIdHex(named), classIdHex(controller->cid));
}

TEST(HostIdentity, DescriptionTheHostBuildsFromTheScan) {
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    const auto& d = loaded.description;
    EXPECT_EQ(d.name, "VanaLume");
    EXPECT_EQ(d.descriptiveName, "VanaLume");
    EXPECT_EQ(d.manufacturerName, "Quennel Audio");
    EXPECT_EQ(d.version, "0.0.6");
    EXPECT_EQ(d.category, "Fx|Analyzer");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);

    // The host keys the plug-in by a hash of the effect class id read as four
    // 32-bit words; the last two words are the manufacturer and plug-in codes.
    const auto factory = readVst3Factory(defaultBundlePath());
    const auto* component = findClass(factory, kComponentCategory);
    ASSERT_NE(component, nullptr);
    std::uint32_t hash = 0;
    for (int i = 0; i < 4; ++i) hash = hash * 31 + bigEndianLong(component->cid, i);
    EXPECT_EQ(static_cast<std::uint32_t>(d.uniqueId), hash);
    EXPECT_EQ(loaded.instance->getPluginDescription().uniqueId, d.uniqueId);
}

TEST(HostIdentity, InstanceAsTheHostSeesIt) {
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    EXPECT_EQ(p.getName(), "VanaLume");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    // A single program, published by the VST3 wrapper as a program list of
    // one entry; it must carry a name, an empty one is an invalid entry.
    EXPECT_LE(p.getNumPrograms(), 1);
    for (int i = 0; i < p.getNumPrograms(); ++i) EXPECT_EQ(p.getProgramName(i), "Default");

    // No parameters of its own: the only one the host sees is the bypass the
    // VST3 wrapper adds for hosts that bypass through a parameter.
    const auto& params = p.getParameters();
    EXPECT_LE(params.size(), 1);
    for (auto* param : params) EXPECT_EQ(param, p.getBypassParameter()) << param->getName(64);

    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(true, 0)->isEnabled());
    EXPECT_TRUE(p.getBus(false, 0)->isEnabled());
}

}  // namespace
}  // namespace vanalume::host::test
