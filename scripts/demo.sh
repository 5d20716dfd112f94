#!/usr/bin/env bash
# The main job: installs what is missing, builds, then
#   1. loads both plug-ins into the stand-in host and lists what they registered,
#   2. shows the bundled sample site in the viewer control (headless under Xvfb when there is
#      no display) and saves a screenshot of the window,
#   3. runs the codecs of inetstandards.so on the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake >/dev/null
cmake --build build/i386 -j"$(nproc)"
plughost=build/i386/tools/plughost

echo "== what the plug-ins register"
$plughost list

echo "== the sample site in the viewer control"
mkdir -p build/demo
for backend in gtkhtml gecko; do
    $plughost view examples/site/index.html --backend "$backend" --screenshot "build/demo/site-$backend.png"
done

echo "== the codecs"
printf 'Gr\xc3\xbc\xc3\x9fe aus dem Plug-in\n' | $plughost inet EncodeBase64 --wrap 76 -; echo
printf 'R3LDvMOfZSBhdXMgZGVtIFBsdWctaW4K' | $plughost inet DecodeBase64 -
printf 'caf\xc3\xa9 = 3\xe2\x82\xac\r\n' | $plughost inet EncodeQuotedPrintable -; echo
$plughost inet EncodeURLComponent "a b&c=d/caf$(printf '\xc3\xa9')"; echo
$plughost inet DecodeURLComponent "caf%C3%A9%20au%20lait"; echo
echo
echo "Screenshots: build/demo/site-gtkhtml.png, build/demo/site-gecko.png"
