#!/usr/bin/env bash
# Installs the dependencies and builds the VST3 bundle (Release) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

source scripts/compiler-launcher.sh

echo "build: configuring build/ (Release)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
echo "build: building"
cmake --build build
echo "build: bundle at build/Plimvare_artefacts/Release/VST3/Plimvare.vst3"
