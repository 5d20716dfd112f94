#!/usr/bin/env bash
# The i386 test suite under Valgrind memcheck, from a Debug build in build/i386-valgrind: every
# test process runs under memcheck (the build's test launcher), and a memory error or a
# definite leak fails its test. Reports that belong to GLib, GTK and the other system
# libraries themselves are suppressed by tests/valgrind.supp; ours never are.
# Tests that cannot mean anything under memcheck are left out by name, each with its reason
# (SKIPPED below, printed with every run). Then a leak check of the foundation library
# alone: foundation_tests with every leak kind shown, failing on a definite or indirect leak.
#   scripts/valgrind.sh                  the whole suite, then the foundation leak check
#   scripts/valgrind.sh -R foundation    only the tests ctest -R selects (then the check)
#   scripts/valgrind.sh --run CMD ARGS   one command under memcheck with the suite's options
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# GLib's slice allocator and its caches would hide our blocks and report its own.
export G_SLICE=always-malloc G_DEBUG=gc-friendly
# A test program that replaces an allocation function keeps its own (memcheck would put its
# allocator in its place); those come from malloc, which memcheck watches all the same.
MEMCHECK=(valgrind --tool=memcheck -q --error-exitcode=99 --num-callers=40
          --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite
          --soname-synonyms=somalloc=nouserintercepts
          --suppressions="$ROOT/tests/valgrind.supp")

# Test name (a ctest -E pattern) and why it cannot run under memcheck.
SKIPPED=(
    "ReleasedValues\.AreKeptForTestsAndFreedForALongRunningHost"
    "it counts the bytes the C library's allocator holds (mallinfo2), which memcheck's allocator does not keep"
    "Sockets\.AnEndlessPeerFlowsThroughInBoundedMemory"
    "it bounds the process's resident memory, which under memcheck holds memcheck's shadow of every block too"
)

if [ "${1:-}" = --run ]; then
    shift
    # Test discovery only lists names: run it as it is.
    for arg in "$@"; do
        [ "$arg" != --gtest_list_tests ] || exec "$@"
    done
    exec "${MEMCHECK[@]}" "$@"
fi

BUILD=$ROOT/build/i386-valgrind
JOBS=$(nproc)
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i386-toolchain.cmake" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/valgrind.sh;--run" >/dev/null
cmake --build "$BUILD" -j"$JOBS"

status=0
echo "== i386 suite under memcheck"
exclude=
for ((i = 0; i < ${#SKIPPED[@]}; i += 2)); do
    echo "left out: ${SKIPPED[i]//\\/}: ${SKIPPED[i + 1]}"
    exclude+=${exclude:+|}${SKIPPED[i]}
done
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 1800 -E "$exclude" "$@" || status=1

echo "== foundation leak check"
"${MEMCHECK[@]/--show-leak-kinds=definite/--show-leak-kinds=definite,indirect,possible}" \
    --errors-for-leak-kinds=definite,indirect "$BUILD/tests/foundation/foundation_tests" || status=1
exit $status
