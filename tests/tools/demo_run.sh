#!/usr/bin/env bash
# scripts/demo.sh as a newcomer's first run, on a new build directory: it builds plughost, the
# plug-ins and the engines and nothing else (no test, no benchmark, no engine variant), saves
# both screenshots, and a second, warm run draws no CMake warning.
set -uo pipefail
source_dir=$1
work=$(mktemp -d /tmp/demo-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
export NO_INSTALL=1 BUILD_DIR=$work/build DEMO_DIR=$work/demo JOBS=4
fail() { echo "FAIL: $*"; exit 1; }

bash "$source_dir/scripts/demo.sh" >"$work/first.log" 2>&1 || { cat "$work/first.log"; fail "the first run failed"; }
for shot in site-gtkhtml.png site-gecko.png; do
    [ -s "$work/demo/$shot" ] || fail "no $shot"
done
grep -q "plughost is $work/build/tools/plughost" "$work/first.log" || fail "the demo does not say where plughost is"
extra=$(find "$work/build" -type f \( -name '*_tests' -o -name '*_bench' \) | head -5)
[ -z "$extra" ] || fail "the demo built more than it needs: $extra"
[ ! -e "$work/build/engines/variants/gecko-no-render-data/libgtkembedmoz.so" ] || fail "the demo built engine variants"

bash "$source_dir/scripts/demo.sh" >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "the warm run failed"; }
if grep -n -i "CMake Warning" "$work/second.log"; then fail "the warm run drew a CMake warning"; fi
echo "demo: built only what it needs, both screenshots saved, a quiet warm run"
