#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the program need.
set -euo pipefail
packages=(
    build-essential cmake pkg-config clang libclang-rt-14-dev
    qt6-base-dev qt6-tools-dev libqt6opengl6-dev qt6-translations-l10n qt6-qpa-plugins libgl-dev
    libfluidsynth-dev timgm6mb-soundfont
    libgtest-dev libbenchmark-dev
    fonts-liberation fonts-dejavu-core fonts-terminus
    adwaita-icon-theme xdg-utils file libglib2.0-bin gvfs
    xvfb openbox xdotool x11-utils
    util-linux appstream desktop-file-utils
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
