#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the sample database, which it
# finds in the folder it is started from.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRANARIUM_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"
cd sample
exec ../build/app/src/app/Странарий
