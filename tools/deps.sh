#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing: `deps.sh run` what building and running the
# program need, `deps.sh test` (the default) those and what the tests, the fuzzers, the package
# check and CI need besides; `deps.sh sample` what tools/sampledb/generate.sh needs to remake the
# sample database (run on demand, never in CI).
set -euo pipefail
run_packages=(
    build-essential cmake pkg-config
    qt6-base-dev libgl-dev zlib1g-dev qt6-translations-l10n qt6-qpa-plugins
    qt6-wayland libfluidsynth-dev libpulse-dev timgm6mb-soundfont
    fonts-liberation fonts-dejavu-core fonts-terminus xfonts-base
    adwaita-icon-theme xdg-utils file libglib2.0-bin shared-mime-info
    libqt6svg6 abcmidi libxapian-dev libpoppler-cpp-dev libxml2-dev qt6-tools-dev qt6-l10n-tools
)
test_packages=(
    clang libclang-rt-14-dev clang-format
    qt6-base-dev-tools libqt6opengl6-dev
    libgtest-dev libbenchmark-dev
    xvfb openbox xdotool x11-utils weston
    util-linux appstream desktop-file-utils lintian gvfs
    pulseaudio pulseaudio-utils fluidsynth
    dbus at-spi2-core python3-pyatspi orca
    exfatprogs exfat-fuse dbus-daemon poppler-utils strace
    python3 unicode-cldr-core
)
sample_packages=(
    abcmidi librsvg2-bin imagemagick nodejs npm python3 lilypond unicode-cldr-core fonts-dejavu-core
)
case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
sample) packages=("${sample_packages[@]}") ;;
*) echo "usage: deps.sh [run|test|sample]" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
    # The generator's tools serve as well when installed outside the package manager.
    case $p in nodejs) tool=node ;; npm | python3) tool=$p ;; *) tool="" ;; esac
    [ -n "$tool" ] && command -v "$tool" >/dev/null && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
