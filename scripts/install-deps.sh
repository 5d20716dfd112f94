#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12 (idempotent).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
    SUDO="sudo"
fi

PACKAGES=(
    build-essential g++-multilib gcc-multilib cmake pkg-config python3
    xvfb xauth x11-utils fonts-liberation
    libgtk2.0-dev:i386 liblitehtml-dev:i386 libgumbo-dev:i386 libpng-dev:i386 zlib1g-dev:i386 librsvg2-common:i386
    glib-networking:i386 openssl ca-certificates libx11-dev:i386
    libwebkit2gtk-4.1-dev bubblewrap
    libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
    libgtest-dev libgmock-dev
    libglib2.0-dev:i386 libgmime-3.0-dev:i386
    lib32asan8 lib32ubsan1
    clang libclang-rt-14-dev valgrind libc6-dbg:i386
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    NEED_UPDATE=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    $SUDO apt-get update -q
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
elif [ "${NEED_UPDATE:-0}" = 1 ]; then
    $SUDO apt-get update -q
fi
