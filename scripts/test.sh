#!/usr/bin/env bash
# Installs what is missing, builds the i386 plug-ins and the native portable parts,
# and runs every test (display tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
JOBS=$(nproc)

cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake
cmake --build build/i386 -j"$JOBS"
cmake -S . -B build/native -DPORTABLE_ONLY=ON
cmake --build build/native -j"$JOBS"

status=0
echo "== native x86_64 (portable parts)"
ctest --test-dir build/native --output-on-failure -j"$JOBS" || status=1
echo "== i386"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/i386 --output-on-failure -j"$JOBS" || status=1
exit $status
