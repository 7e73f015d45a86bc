#!/usr/bin/env bash
# Builds everything and runs all tests; the last lines are ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

echo "test: running ctest under Xvfb"
xvfb-run -a ctest --test-dir build --output-on-failure -j "$(nproc)"
