#!/usr/bin/env bash
# The main job: installs what is missing, builds what it needs (plughost, both plug-ins and
# the stand-in engines; scripts/test.sh builds everything), then
#   1. loads both plug-ins into the stand-in host and lists what they registered,
#   2. shows the bundled sample site in the viewer control (headless under Xvfb when there is
#      no display) and saves screenshots of the window: the home page, the page laid out with
#      CSS (two columns, a styled table) and a page of today (grid, flex, a script), with each
#      backend,
#   3. runs the codecs of inetstandards.so on the command line.
# NO_INSTALL=1 skips the package check; BUILD_DIR (default build/i386) and DEMO_DIR (default
# build/demo) choose where the build and the screenshots go; JOBS the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/i386}
DEMO_DIR=${DEMO_DIR:-build/demo}
JOBS=${JOBS:-$(nproc)}
[ "${NO_INSTALL:-0}" = 1 ] || bash scripts/install-deps.sh
# The toolchain is given only to a new build directory: a configured one keeps it, and
# giving it again draws a warning.
TOOLCHAIN=()
[ -f "$BUILD_DIR/CMakeCache.txt" ] || TOOLCHAIN=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake)
cmake -S . -B "$BUILD_DIR" "${TOOLCHAIN[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS" --target plughost htmlviewer inetstandards \
    standin_gtkhtml3 standin_gtkhtml2 standin_gecko mozembed_webhelper
plughost=$BUILD_DIR/tools/plughost

echo "== what the plug-ins register"
$plughost list

echo "== the sample site in the viewer control"
mkdir -p "$DEMO_DIR"
for backend in gtkhtml gecko; do
    $plughost view examples/site/index.html --backend "$backend" --screenshot "$DEMO_DIR/site-$backend.png"
    $plughost view examples/site/pages/layout.html --backend "$backend" --size 900x700 \
        --screenshot "$DEMO_DIR/layout-$backend.png"
    $plughost view examples/site/pages/modern.html --backend "$backend" --size 900x600 \
        --screenshot "$DEMO_DIR/modern-$backend.png"
done

echo "== the codecs"
printf 'Gr\xc3\xbc\xc3\x9fe aus dem Plug-in\n' | $plughost inet EncodeBase64 --wrap 76 -; echo
printf 'R3LDvMOfZSBhdXMgZGVtIFBsdWctaW4K' | $plughost inet DecodeBase64 -
printf 'caf\xc3\xa9 = 3\xe2\x82\xac\r\n' | $plughost inet EncodeQuotedPrintable -; echo
$plughost inet EncodeURLComponent "a b&c=d/caf$(printf '\xc3\xa9')"; echo
$plughost inet DecodeURLComponent "caf%C3%A9%20au%20lait"; echo
echo
echo "Screenshots: $DEMO_DIR/site-gtkhtml.png, $DEMO_DIR/site-gecko.png, $DEMO_DIR/layout-gtkhtml.png,"
echo "             $DEMO_DIR/layout-gecko.png, $DEMO_DIR/modern-gtkhtml.png, $DEMO_DIR/modern-gecko.png"
echo "plughost is $plughost (try $plughost view examples/site/index.html);"
echo "cmake --install $BUILD_DIR puts it on the PATH with the plug-ins and the engines."
