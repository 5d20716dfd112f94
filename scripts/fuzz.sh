#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with ASan + UBSan) and runs each for a
# bounded time over its seed corpus.
#   scripts/fuzz.sh                 every target for 20 s (the CI smoke run)
#   scripts/fuzz.sh 600             every target for 10 minutes
#   scripts/fuzz.sh 3600 convert    one target for an hour
# New inputs are kept in build/fuzz/corpus/<target>/ (the seeds in fuzz/corpus/ are only
# read); a failing input is written to build/fuzz/artifacts/<target>/ and the script exits
# non-zero. Reproduce one with: build/fuzz/fuzz_<target> <artifact file> (the engine target
# under xvfb-run without a display). KEEP_GOING=1 fuzzes on past findings (libFuzzer's fork
# mode), keeps each one and lists them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-20}
shift || true
BUILD=build/fuzz
ALL_TARGETS=(codecs unicode splitstring instrb convert parseurl httpget pagebytes sort engine)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

cmake -S fuzz -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

# Targets that show windows.
needs_display() { [ "$1" = engine ]; }
KEEP_GOING_OPTIONS=()
[ "${KEEP_GOING:-0}" = 1 ] && KEEP_GOING_OPTIONS=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

status=0
summary=()
for t in "${TARGETS[@]}"; do
    corpus="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    log="$BUILD/$t.log"
    echo "== fuzz_$t for ${SECONDS_EACH}s"
    # -timeout: one input running this long is a hang; -rss_limit_mb: a leak or blow-up.
    before=$(find "$artifacts" -type f | wc -l)
    run=("$BUILD/fuzz_$t")
    if needs_display "$t" && [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"); fi
    if "${run[@]}" "${KEEP_GOING_OPTIONS[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
        result="no findings"
        found=$(($(find "$artifacts" -type f | wc -l) - before))
        if [ "${KEEP_GOING:-0}" = 1 ] && [ "$found" -gt 0 ]; then
            result="$found findings in $artifacts/"
            status=1
        fi
    else
        result="FAILED (see $log and $artifacts/)"
        status=1
        grep -E "ERROR|property failed|SUMMARY" "$log" | head -5 || true
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    # Fork mode prints no final stats, only its progress lines ("#3330: cov: ...").
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$log" | tail -1)
    summary+=("$(printf '%-12s %12s executions  %s' "$t" "${runs:-?}" "$result")")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
