#!/usr/bin/env bash
# Installs dependencies, builds the Release VST3, installs it into ~/.vst3 and
# plays a test programme (or the WAV file given) through it in the test host,
# then through the plug-in's processor again to print what its meters read
# and draw the editor at the programme's end.
set -euo pipefail
if [ $# -gt 1 ]; then
  echo "usage: $0 [file.wav]" >&2
  exit 2
fi
# The WAV file is named relative to where the command was given.
args=()
if [ $# -eq 1 ]; then
  if [ ! -f "$1" ]; then
    echo "$0: no such file: $1" >&2
    exit 2
  fi
  args=("$(realpath -- "$1")")
fi
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target VanaLume_VST3 vanalume_host vanalume_measure

bundle=build/VanaLume_artefacts/Release/VST3/VanaLume.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/VanaLume.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/VanaLume.vst3"

VANALUME_VST3="$HOME/.vst3/VanaLume.vst3" ./build/vanalume_host "${args[@]}"
echo
echo "readings of the plug-in's meters:"
./build/vanalume_measure "${args[@]}" --picture build/vanalume-editor.png
