// The plug-in's own state through a VST3 host: a state with settings other
// than the defaults, handed to one instance, comes back from it and restores
// in a new instance with every value, byte for byte.
#include "HostTestSupport.h"
#include "host/Vst3Inspector.h"

#include <string>

namespace vanalume::host::test {
namespace {

// Our state block (magic "VC2!", length, XML text, zero) around the text.
juce::MemoryBlock stateBlock(const std::string& xml) {
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return b;
}

// The root element of the state block at the start of a component state (the
// framework's wrapper may append its own data after it).
std::unique_ptr<juce::XmlElement> stateXml(const juce::MemoryBlock& component) {
    if (component.getSize() < 9) return {};
    const auto* bytes = static_cast<const char*>(component.getData());
    if (std::string(bytes, 4) != "VC2!") return {};
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length + 9 > component.getSize()) return {};
    return juce::parseXML(juce::String::fromUTF8(bytes + 8, static_cast<int>(length)));
}

const std::string chosenState =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
    "<VanaLumeView version=\"2\" style=\"0\" bands=\"6\" decay=\"7\" channelView=\"3\" width=\"1500\" height=\"900\" "
    "sizeChosen=\"1\" windowSize=\"125\" meters=\"1\" openGroups=\"129\" preset=\"Host &amp; Co\" showSpectrum=\"0\" "
    "showSpectrograph=\"1\" showVu=\"0\" showPpm=\"1\" showLufs=\"0\" showPhase=\"1\">"
    "<Settings fftSize=\"4\" plotWeighting=\"2\" ppmType=\"1\" theme=\"1\" accent=\"3\" ppmBottomDin=\"2\"/>"
    "<Zoom loHz=\"100.0\" hiHz=\"5000.0\" levelZoomed=\"1\" loDb=\"-60.0\" hiDb=\"-6.0\" split=\"0.75\"/>"
    "</VanaLumeView>";

void expectChosenValues(const juce::XmlElement& root) {
    EXPECT_EQ(root.getTagName(), "VanaLumeView");
    const std::pair<const char*, const char*> top[] = {
        {"style", "0"},        {"bands", "6"},        {"decay", "7"},    {"channelView", "3"}, {"width", "1500"},
        {"height", "900"},     {"sizeChosen", "1"},   {"windowSize", "125"}, {"meters", "1"}, {"openGroups", "129"},
        {"preset", "Host & Co"}, {"showSpectrum", "0"}, {"showVu", "0"}, {"showPhase", "1"}};
    for (const auto& [key, value] : top) EXPECT_EQ(root.getStringAttribute(key), value) << key;

    const auto* settings = root.getChildByName("Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getNumAttributes(), 34);
    const std::pair<const char*, const char*> chosen[] = {
        {"fftSize", "4"}, {"plotWeighting", "2"}, {"ppmType", "1"}, {"theme", "1"}, {"accent", "3"},
        {"ppmBottomDin", "2"}, {"surroundView", "0"}};
    for (const auto& [key, value] : chosen) EXPECT_EQ(settings->getStringAttribute(key), value) << key;

    const auto* zoom = root.getChildByName("Zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->getDoubleAttribute("loHz"), 100.0);
    EXPECT_EQ(zoom->getDoubleAttribute("hiHz"), 5000.0);
    EXPECT_EQ(zoom->getStringAttribute("levelZoomed"), "1");
    EXPECT_EQ(zoom->getDoubleAttribute("loDb"), -60.0);
    EXPECT_EQ(zoom->getDoubleAttribute("split"), 0.75);
}

TEST(HostPluginState, StateOfOneInstanceRestoresInANewOne) {
    auto first = loadPlugin();
    ASSERT_NE(first.instance, nullptr);
    ASSERT_EQ(vst3SetComponentState(*first.instance, stateBlock(chosenState)), 0);
    juce::MemoryBlock fromFirst;
    ASSERT_TRUE(vst3ComponentState(*first.instance, fromFirst));
    const auto firstXml = stateXml(fromFirst);
    ASSERT_NE(firstXml, nullptr);
    expectChosenValues(*firstXml);

    // A new instance, as when the project is opened again.
    auto second = loadPlugin();
    ASSERT_NE(second.instance, nullptr);
    ASSERT_EQ(vst3SetComponentState(*second.instance, fromFirst), 0);
    juce::MemoryBlock fromSecond;
    ASSERT_TRUE(vst3ComponentState(*second.instance, fromSecond));
    EXPECT_EQ(fromSecond, fromFirst);

    // The host's own state path (the framework's wrapper of component and
    // controller states) carries the same state.
    juce::MemoryBlock hostState;
    first.instance->getStateInformation(hostState);
    auto third = loadPlugin();
    ASSERT_NE(third.instance, nullptr);
    third.instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    juce::MemoryBlock fromThird;
    ASSERT_TRUE(vst3ComponentState(*third.instance, fromThird));
    EXPECT_EQ(fromThird, fromFirst);

    // A host's probe leaves the instance's state alone.
    ASSERT_EQ(vst3SetComponentState(*second.instance, stateBlock("<VanaLumeHostProbe style=\"2\"/>")), 0);
    juce::MemoryBlock afterProbe;
    ASSERT_TRUE(vst3ComponentState(*second.instance, afterProbe));
    EXPECT_EQ(afterProbe, fromFirst);
}

TEST(HostPluginState, FreshInstanceSavesTheDefaultState) {
    auto loaded = loadPlugin();
    ASSERT_NE(loaded.instance, nullptr);
    juce::MemoryBlock state;
    ASSERT_TRUE(vst3ComponentState(*loaded.instance, state));
    const auto xml = stateXml(state);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("version"), "2");
    EXPECT_EQ(xml->getStringAttribute("style"), "2");
    EXPECT_EQ(xml->getStringAttribute("showPhase"), "0");
    EXPECT_EQ(xml->getChildByName("Settings")->getNumAttributes(), 34);
    EXPECT_EQ(xml->getChildByName("Zoom")->getNumAttributes(), 6);
}

}  // namespace
}  // namespace vanalume::host::test
