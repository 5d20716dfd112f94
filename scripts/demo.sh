#!/usr/bin/env bash
# The main job: installs what is missing, builds, loads both plug-ins into the stand-in host
# and shows what they registered.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake >/dev/null
cmake --build build/i386 -j"$(nproc)"
build/i386/tools/plughost list
