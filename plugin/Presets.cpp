#include "plugin/Presets.h"

#include "plugin/State.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD
#include <pwd.h>
#include <unistd.h>
#endif

namespace vanalume {

const char* const presetExtension = ".vanalumepreset";

namespace {

const juce::Identifier presetRootType{"VanaLumePreset"};
const juce::Identifier presetNameKey{"name"};
const juce::Identifier presetVersionKey{"version"};
constexpr int presetNameLength = 48;

std::filesystem::path nativePath(const juce::File& f) {
    return std::filesystem::u8path(f.getFullPathName().toStdString());
}

bool isPresetRoot(const juce::XmlElement& xml) { return xml.getTagName().equalsIgnoreCase(presetRootType.toString()); }

// A preset file's root element: only regular files (a named pipe would block
// the message thread), at most the size any preset can have, through the
// screened parser.
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(nativePath(file), ec)) return {};

    juce::FileInputStream in(file);
    if (!in.openedOk()) return {};
    juce::MemoryBlock data;
    in.readIntoMemoryBlock(data, static_cast<ssize_t>(maxUntrustedXmlBytes) + 4);

    const auto* text = static_cast<const char*>(data.getData());
    auto size = data.getSize();
    if (size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        text += 3;
        size -= 3;
    }
    if (size == 0 || size > maxUntrustedXmlBytes) return {};
    return parseUntrustedXml(text, size);
}

// Writes the bytes to a new temporary file beside the target, checks that all
// of them reached the disk, then renames it over the target, which replaces
// an existing file in one step. The temporary name starts with a dot and does
// not end in the preset extension, so no listing ever shows it.
bool replaceFileWith(const juce::File& target, const void* data, std::size_t size) {
    const auto folder = target.getParentDirectory();
    juce::File temp;
    for (int attempt = 0; attempt < 16 && temp == juce::File(); ++attempt) {
        const auto candidate = folder.getChildFile(
            "." + target.getFileName() + "." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
            ".tmp");
        if (!candidate.exists()) temp = candidate;
    }
    if (temp == juce::File()) return false;

    bool written = false;
    {
        juce::FileOutputStream out(temp);
        if (out.openedOk()) {
            written = out.write(data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    written = written && temp.getSize() == static_cast<juce::int64>(size);

    std::error_code ec;
    if (written) std::filesystem::rename(nativePath(temp), nativePath(target), ec);
    if (!written || ec) {
        temp.deleteFile();
        return false;
    }
    return true;
}

}  // namespace

juce::File presetsFolderIn(const juce::File& userApplicationData) {
    if (userApplicationData.getFullPathName().isEmpty()) return {};
    return userApplicationData.getChildFile("Quennel Audio").getChildFile("VanaLume").getChildFile("Presets");
}

juce::File defaultPresetsFolder() {
#if JUCE_LINUX || JUCE_BSD
    // The per-user folder is derived from the home folder. The framework turns
    // an empty HOME into the filesystem root and a relative one into a folder
    // below the working directory; neither is a per-user folder.
    if (const char* home = std::getenv("HOME")) {
        if (home[0] != '/') return {};
    } else {
        const passwd* pw = getpwuid(getuid());
        if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') return {};
    }
#endif
    return presetsFolderIn(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
}

juce::String sanitisePresetName(const juce::String& name) {
    return juce::File::createLegalFileName(name.trim()).substring(0, presetNameLength).trim();
}

juce::File presetFile(const juce::File& folder, const juce::String& name) {
    // The file name is joined to the folder's path as it is: the framework's
    // child-path lookup would read a name starting with "~" as a home folder
    // path and leave the presets folder.
    auto path = folder.getFullPathName();
    if (path.isEmpty()) return {};
    if (!path.endsWith(juce::File::getSeparatorString())) path += juce::File::getSeparatorString();
    return juce::File(path + sanitisePresetName(name) + presetExtension);
}

bool presetExists(const juce::File& folder, const juce::String& name) {
    if (sanitisePresetName(name).isEmpty()) return false;
    const auto file = presetFile(folder, name);
    return file != juce::File() && file.existsAsFile();
}

juce::StringArray listPresets(const juce::File& folder) {
    juce::StringArray names;
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory()) return names;

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + presetExtension)) {
        auto name = file.getFileNameWithoutExtension();
        if (auto xml = readPresetXml(file))
            if (isPresetRoot(*xml) && xml->hasAttribute(presetNameKey.toString()))
                name = xml->getStringAttribute(presetNameKey.toString());
        names.addIfNotAlreadyThere(name);
    }
    names.sortNatural();
    return names;
}

bool savePreset(const juce::File& folder, const juce::String& name, const juce::ValueTree& tree) {
    const auto cleaned = sanitisePresetName(name);
    if (cleaned.isEmpty() || !tree.isValid()) return false;
    if (folder.getFullPathName().isEmpty()) return false;
    // A preset the user may not write stays as it is: the rename below would
    // replace it whatever its mode, as it needs write access to the folder only.
    const auto target = presetFile(folder, cleaned);
    if (target.exists() && !target.hasWriteAccess()) return false;
    if (!folder.isDirectory() && folder.createDirectory().failed()) return false;

    juce::ValueTree root(presetRootType);
    root.setProperty(presetNameKey, cleaned, nullptr);
    root.setProperty(presetVersionKey, 1, nullptr);
    root.appendChild(tree.createCopy(), nullptr);

    const auto xml = root.createXml();
    if (xml == nullptr) return false;
    juce::MemoryOutputStream text;
    xml->writeTo(text, juce::XmlElement::TextFormat());
    return replaceFileWith(target, text.getData(), text.getDataSize());
}

juce::ValueTree loadPreset(const juce::File& folder, const juce::String& name) {
    if (sanitisePresetName(name).isEmpty()) return {};
    const auto file = presetFile(folder, name);
    if (file == juce::File() || !file.existsAsFile()) return {};

    const auto xml = readPresetXml(file);
    if (xml == nullptr || !isPresetRoot(*xml)) return {};
    const auto root = juce::ValueTree::fromXml(*xml);
    return root.getNumChildren() > 0 ? root.getChild(0) : juce::ValueTree();
}

bool deletePreset(const juce::File& folder, const juce::String& name) {
    if (sanitisePresetName(name).isEmpty()) return false;
    const auto file = presetFile(folder, name);
    return file != juce::File() && file.existsAsFile() && file.deleteFile();
}

}  // namespace vanalume
