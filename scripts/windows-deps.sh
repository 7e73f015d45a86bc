#!/usr/bin/env bash
# Cross-builds static libpng and libjpeg-turbo for MinGW-w64 from Debian's own
# source packages into build-windows-deps/ (Debian's JUCE expects system image
# libraries and there are no MinGW packages of them).
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
prefix=$root/build-windows-deps/prefix
if [ -f "$prefix/.complete" ]; then
    echo "windows-deps: static libpng and libjpeg-turbo already in $prefix"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A deb-src list made from this machine's own apt sources, used only here.
echo "windows-deps: fetching the source packages of libpng1.6 and libjpeg-turbo"
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/src"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
done > "$work/apt/sources.list"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$work/apt/parts/$(basename "$f")"
done
apt_opts=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
          -o Dir::State::Lists="$work/apt/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq
(cd "$work/src" && apt-get "${apt_opts[@]}" source -qq -t bookworm libpng1.6 libjpeg-turbo >/dev/null)

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x86_64-toolchain.cmake"
       -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
       -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

echo "windows-deps: building libjpeg-turbo (static)"
jpeg=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*')
cmake -S "$jpeg" -B "$work/jpeg" "${cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null
cmake --build "$work/jpeg" --target install >/dev/null
# JUCE's loader asks for libjpeg's internals, which libjpeg-turbo does not install.
cp "$jpeg/jpegint.h" "$prefix/include/"
# libjpeg-turbo's jconfig.h leaves out its boolean typedef once windows.h has one
# globally; JUCE wraps jpeglib.h in a namespace and needs the name there too.
sed -i "s/^#ifndef __RPCNDR_H__.*/#if 1 \/* declared in any namespace that includes it *\//" "$prefix/include/jconfig.h"

echo "windows-deps: building libpng (static)"
png=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*')
cmake -S "$png" -B "$work/png" "${cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
      -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >/dev/null
cmake --build "$work/png" --target install >/dev/null

touch "$prefix/.complete"
echo "windows-deps: done, in $prefix"
