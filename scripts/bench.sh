#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (i386, Release: -m32 -O3 -DNDEBUG, the
# plug-ins' own flags) and runs them all, each beside its peer in the same program. Every
# program ends with its table of medians; all the tables are gathered in
# $BUILD_DIR/bench-summary.md. Arguments go to every program, e.g.
#   bash scripts/bench.sh --benchmark_repetitions=9
# BUILD_DIR (default build/bench) chooses the build directory; NO_INSTALL=1 skips the
# package check; BENCH_CPU=N pins every program but the Gecko stand-in's to CPU N (page_bench
# then puts the loopback server's threads on the next CPU and leaves the Gecko stand-in's
# processes unpinned; it prints where each runs in its network rows). Each
# program runs its cases five times in random order and reports the median with the min-max
# beside it; "met" is decided on the medians, and a case whose spread reaches across its
# target is marked noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/bench}
[ "${NO_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target benchmarks

summary=$(cd "$BUILD_DIR" && pwd)/bench-summary.md
{
    echo "| case (medians, min-max) | ours | peer | ratio | ratio spread | target | met | bounded by (where not met) |"
    echo "|---|---|---|---|---|---|---|---|"
} >"$summary"
export BENCH_SUMMARY=$summary
status=0
pin=()
[ -z "${BENCH_CPU:-}" ] || pin=(taskset -c "$BENCH_CPU")
for program in sort codecs search alloc convert string page gecko; do
    echo "== $program"
    # The Gecko stand-in and its peer are several processes each (the web helper or the native
    # program, the engine's web and network processes): pinned to one CPU they would queue
    # behind each other, so that program runs unpinned.
    run=("${pin[@]}")
    [ "$program" != gecko ] || run=()
    if [[ "$program" =~ ^(page|gecko)$ ]] && [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}" "$BUILD_DIR/bench/${program}_bench" "$@" || status=1
    else
        "${run[@]}" "$BUILD_DIR/bench/${program}_bench" "$@" || status=1
    fi
done
echo
echo "== all comparisons ($summary)"
cat "$summary"
exit $status
