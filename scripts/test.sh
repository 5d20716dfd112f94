#!/usr/bin/env bash
# Installs what is missing, builds the i386 plug-ins and the native portable parts, and runs
# every test: the i386 suite (display tests under Xvfb), the portable suite natively, both
# again built with AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run),
# and a short run of every fuzz target. NO_INSTALL=1 skips the package check; JOBS sets the
# parallelism of builds and test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${NO_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
I386=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake)

build() {   # build DIR ARGS...
    local dir=$1; shift
    # A configured directory keeps its toolchain; giving it again draws a warning.
    if [ -f "$dir/CMakeCache.txt" ] && [ "${1:-}" = "${I386[0]}" ]; then shift; fi
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$JOBS"
}
build build/i386 "${I386[@]}"
build build/native -DPORTABLE_ONLY=ON
build build/i386-sanitize "${I386[@]}" -DSANITIZE=ON
build build/native-sanitize -DPORTABLE_ONLY=ON -DSANITIZE=ON

# -noreset: the server would reset whenever its last client left, and a test connecting in
# that moment would find no display.
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
status=0
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

# The tests CTest lists as skipped or disabled that tests/deliberate_skips.txt does not name.
unexpected_skips() {   # unexpected_skips CTEST-LOG
    grep -E '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$1" |
        sed -E 's/^[[:space:]]*[0-9]+ - (.*) \((Skipped|Disabled)\)$/\1/' |
        grep -vxF -f <(grep -v '^#' tests/deliberate_skips.txt | grep -v '^$') || true
}

run() {   # run LABEL CTEST-ARGS...
    local label=$1; shift
    echo "== $label"
    "$@" --output-on-failure --no-tests=error -j"$JOBS" 2>&1 | tee "$LOG" || status=1
    local skipped
    skipped=$(unexpected_skips "$LOG")
    if [ -n "$skipped" ]; then
        echo "== $label: skipped without being named in tests/deliberate_skips.txt:"
        echo "$skipped"
        status=1
    fi
}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run "native x86_64, portable parts" ctest --test-dir build/native
run "native x86_64, portable parts, sanitizers" ctest --test-dir build/native-sanitize
run "i386" "${XVFB[@]}" ctest --test-dir build/i386
# Leaks are checked by the native sanitizer run and by scripts/valgrind.sh; GTK's one-time
# allocations would drown them here.
ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 run "i386, sanitizers" "${XVFB[@]}" ctest --test-dir build/i386-sanitize

echo "== fuzz targets, a short run each (scripts/fuzz.sh SECONDS for longer)"
bash scripts/fuzz.sh 20 || status=1
exit $status
