#include "host/Vst3Inspector.h"

#include <sys/utsname.h>

#include <cstring>
#include <memory>

// The SDK interfaces only: their ids and the memory stream are compiled into
// JUCE's own VST3 hosting code, which this library links.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace vanalume::host {

namespace {

using namespace Steinberg;

template <std::size_t N>
std::string fixedString(const char8 (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

template <std::size_t N>
juce::String fixedString16(const char16 (&text)[N]) {
    std::u16string s;
    for (std::size_t i = 0; i < N && text[i] != 0; ++i) s.push_back(static_cast<char16_t>(text[i]));
    s.push_back(0);
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(s.data())));
}

ClassId toClassId(const TUID tuid) {
    ClassId cid{};
    std::memcpy(cid.data(), tuid, cid.size());
    return cid;
}

// Opens the module the way JUCE's scanner and other Linux hosts do, and
// closes it in the reverse order on destruction.
class Module {
public:
    explicit Module(const juce::File& file) {
        if (!library.open(file.getFullPathName())) {
            error = "cannot open " + file.getFullPathName();
            return;
        }
        using EntryFn = bool (*)(void*);
        auto* entry = reinterpret_cast<EntryFn>(library.getFunction("ModuleEntry"));
        if (entry == nullptr) {
            error = "no ModuleEntry in " + file.getFullPathName();
            return;
        }
        if (!entry(library.getNativeHandle())) {
            error = "ModuleEntry failed";
            return;
        }
        entered = true;
        using FactoryFn = IPluginFactory* (*)();
        auto* getFactory = reinterpret_cast<FactoryFn>(library.getFunction("GetPluginFactory"));
        if (getFactory == nullptr) {
            error = "no GetPluginFactory in " + file.getFullPathName();
            return;
        }
        factory = getFactory();
        if (factory == nullptr) error = "GetPluginFactory returned no factory";
    }

    ~Module() {
        if (factory != nullptr) factory->release();
        if (entered) {
            using ExitFn = bool (*)();
            if (auto* exitFn = reinterpret_cast<ExitFn>(library.getFunction("ModuleExit"))) exitFn();
        }
        library.close();
    }

    juce::DynamicLibrary library;
    IPluginFactory* factory = nullptr;
    bool entered = false;
    juce::String error;
};

// Queries an interface of a COM-style object and releases it when done.
template <typename Interface>
struct Queried {
    Queried(FUnknown* object) {
        if (object != nullptr && object->queryInterface(Interface::iid, reinterpret_cast<void**>(&ptr)) != kResultOk)
            ptr = nullptr;
    }
    ~Queried() {
        if (ptr != nullptr) ptr->release();
    }
    Queried(const Queried&) = delete;
    Queried& operator=(const Queried&) = delete;
    Interface* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    Interface* ptr = nullptr;
};

// A memory stream held by its single reference.
struct StreamRelease {
    void operator()(MemoryStream* stream) const { stream->release(); }
};
using Stream = std::unique_ptr<MemoryStream, StreamRelease>;

Vst::IComponent* componentOf(juce::AudioPluginInstance& instance) {
    struct Visitor : juce::ExtensionsVisitor {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions(visitor);
    return visitor.component;
}

}  // namespace

juce::File vst3ModuleFile(const juce::String& bundlePath) {
    struct utsname names {};
    const juce::String machine = uname(&names) == 0 ? juce::String(names.machine) : juce::String("x86_64");
    const juce::File bundle(bundlePath);
    return bundle.getChildFile("Contents")
        .getChildFile(machine + "-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

Vst3FactoryInfo readVst3Factory(const juce::String& bundlePath) {
    Vst3FactoryInfo result;
    Module module(vst3ModuleFile(bundlePath));
    if (module.factory == nullptr) {
        result.error = module.error;
        return result;
    }

    PFactoryInfo factoryInfo;
    if (module.factory->getFactoryInfo(&factoryInfo) != kResultOk) {
        result.error = "getFactoryInfo failed";
        return result;
    }
    result.vendor = fixedString(factoryInfo.vendor);
    result.url = fixedString(factoryInfo.url);
    result.email = fixedString(factoryInfo.email);
    result.flags = factoryInfo.flags;

    Queried<IPluginFactory2> factory2(module.factory);
    Queried<IPluginFactory3> factory3(module.factory);

    const int32 count = module.factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info;
        if (module.factory->getClassInfo(i, &info) != kResultOk) {
            result.error = "getClassInfo failed for class " + juce::String(i);
            return result;
        }
        Vst3ClassInfo cls;
        cls.cid = toClassId(info.cid);
        cls.cardinality = info.cardinality;
        cls.category = fixedString(info.category);
        cls.name = fixedString(info.name);

        PClassInfo2 info2;
        if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
            cls.hasInfo2 = true;
            cls.classFlags = info2.classFlags;
            cls.subCategories = fixedString(info2.subCategories);
            cls.vendor = fixedString(info2.vendor);
            cls.version = fixedString(info2.version);
            cls.sdkVersion = fixedString(info2.sdkVersion);
            if (toClassId(info2.cid) != cls.cid) result.error = "class ids differ between class infos";
        }

        PClassInfoW infoW;
        if (factory3 && factory3->getClassInfoUnicode(i, &infoW) == kResultOk) {
            cls.hasInfoW = true;
            cls.nameW = fixedString16(infoW.name);
            cls.subCategoriesW = juce::String(fixedString(infoW.subCategories));
            cls.vendorW = fixedString16(infoW.vendor);
            cls.versionW = fixedString16(infoW.version);
            if (toClassId(infoW.cid) != cls.cid) result.error = "class ids differ between class infos";
        }
        result.classes.push_back(std::move(cls));
    }
    return result;
}

std::string classIdHex(const ClassId& cid) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto byte : cid) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

bool vst3ComponentState(juce::AudioPluginInstance& instance, juce::MemoryBlock& state) {
    auto* component = componentOf(instance);
    if (component == nullptr) return false;
    Stream stream(new MemoryStream());
    if (component->getState(stream.get()) != kResultOk) return false;
    state.replaceAll(stream->getData(), static_cast<size_t>(stream->getSize()));
    return true;
}

int vst3SetComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state) {
    auto* component = componentOf(instance);
    if (component == nullptr) return -1;
    Stream stream(new MemoryStream());
    int32 written = 0;
    if (state.getSize() > 0 &&
        stream->write(const_cast<void*>(state.getData()), static_cast<int32>(state.getSize()), &written) != kResultOk)
        return -1;
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return static_cast<int>(component->setState(stream.get()));
}

bool vst3ControllerClassId(juce::AudioPluginInstance& instance, ClassId& cid) {
    auto* component = componentOf(instance);
    if (component == nullptr) return false;
    TUID tuid{};
    if (component->getControllerClassId(tuid) != kResultOk) return false;
    cid = toClassId(tuid);
    return true;
}

}  // namespace vanalume::host
