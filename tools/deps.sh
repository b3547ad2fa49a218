#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing: `deps.sh run` what building and running the
# program need, `deps.sh test` (the default) those and what the tests, the fuzzers, the package
# check and CI need besides.
set -euo pipefail
run_packages=(
    build-essential cmake pkg-config
    qt6-base-dev libgl-dev qt6-translations-l10n qt6-qpa-plugins
    qt6-wayland libfluidsynth-dev libpulse-dev timgm6mb-soundfont
    fonts-liberation fonts-dejavu-core fonts-terminus
    adwaita-icon-theme xdg-utils file libglib2.0-bin shared-mime-info
)
test_packages=(
    clang libclang-rt-14-dev clang-format
    qt6-tools-dev libqt6opengl6-dev
    libgtest-dev libbenchmark-dev
    xvfb openbox xdotool x11-utils weston
    util-linux appstream desktop-file-utils lintian gvfs
    pulseaudio pulseaudio-utils fluidsynth
    dbus at-spi2-core python3-pyatspi
)
case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*) echo "usage: deps.sh [run|test]" >&2; exit 2 ;;
esac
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
