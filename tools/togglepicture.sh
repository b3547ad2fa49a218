#!/usr/bin/env bash
# Draws the toggle button's picture anew into resources/browser/BITBTN1.bmp.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O1 -fPIC -Wall -Wextra tools/togglepicture.cpp -o "$out/togglepicture" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$out/togglepicture" resources/browser/BITBTN1.bmp
