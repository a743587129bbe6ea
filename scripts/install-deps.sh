#!/usr/bin/env bash
# Installs every Debian package needed to build, test and host-test VanaLume.
# Idempotent: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  juce-modules-source
  gemmi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libebur128-dev
  fonts-open-sans fonts-noto-mono
  xvfb xauth libxtst-dev
  util-linux  # setpriv (the test run as an unprivileged user), setsid
  libasound2 libfontconfig1 libfreetype6 libpng16-16 libbrotli1
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
