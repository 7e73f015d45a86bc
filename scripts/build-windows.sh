#!/usr/bin/env bash
# Cross-builds the Windows x86-64 VST3 module (Release) with MinGW-w64 into build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/windows-deps.sh

source scripts/compiler-launcher.sh

# The cross root hides the host's JUCE package; juceaide still runs natively.
juceDir=$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' | sort | tail -n 1)")

echo "build-windows: configuring build-windows/ (Release, MinGW-w64)"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64-toolchain.cmake" \
      -DJUCE_DIR="$juceDir" \
      -DPLIMVARE_TESTS=OFF -DPLIMVARE_BENCH=OFF -DPLIMVARE_EXTRA_SUITES=OFF \
      "${launcher[@]}" "$@"
echo "build-windows: building"
cmake --build build-windows --target Plimvare_VST3
echo "build-windows: module at build-windows/Plimvare_artefacts/Release/VST3/Plimvare.vst3/Contents/x86_64-win/Plimvare.vst3"
