// Preset files: the analysis settings kept under a name the user chooses, as
// XML files in one folder per user that every instance shares. Each file holds
// the root "VanaLumePreset" (attributes name and version 1) with the settings
// tree as its only child. All functions take the presets folder first, keep no
// state, never throw and run on the message thread.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vanalume {

// The file name extension of a preset.
extern const char* const presetExtension;  // ".vanalumepreset"

// The presets folder below a per-user application-data folder: "Quennel
// Audio", "VanaLume", "Presets". An empty File when the base is empty, so that
// an unknown base never turns into a folder at the filesystem root.
juce::File presetsFolderIn(const juce::File& userApplicationData);

// The presets folder of this user, or an empty File when the per-user
// application-data folder cannot be determined (for instance HOME set to an
// empty or relative path); every preset operation then fails cleanly.
juce::File defaultPresetsFolder();

// The preset name as it is stored: trimmed, the characters that are illegal
// in file names removed ("#@,;:<>*^|?\/ and the double quote), at most 48
// characters, trimmed again.
juce::String sanitisePresetName(const juce::String& name);

// The folder's child named after the sanitised name plus the extension (a dot
// inside the name stays part of it). An empty File when the folder is empty.
juce::File presetFile(const juce::File& folder, const juce::String& name);

// True when the sanitised name is not empty and its file exists (not a folder).
bool presetExists(const juce::File& folder, const juce::String& name);

// The names of the presets in the folder (not its subfolders), each file
// listed under its name attribute when it has one, else under its file name;
// exact duplicates once; in natural order.
juce::StringArray listPresets(const juce::File& folder);

// Writes the tree as the named preset, creating the folder and its parents
// when needed. The text goes to a temporary file in the same folder, which
// then replaces the preset in one step, so a failed save leaves an existing
// preset of that name as it was. False when the sanitised name is empty, the
// tree is invalid, or the folder or the file cannot be written; an existing
// preset the user has no write access to is left as it is (false).
bool savePreset(const juce::File& folder, const juce::String& name, const juce::ValueTree& tree);

// The first child of the named preset's root, of whatever type; an invalid
// tree when the name is empty, the file is missing or is not a preset.
juce::ValueTree loadPreset(const juce::File& folder, const juce::String& name);

// Deletes the named preset's file. False when the sanitised name is empty, the
// file does not exist or cannot be deleted.
bool deletePreset(const juce::File& folder, const juce::String& name);

}  // namespace vanalume
