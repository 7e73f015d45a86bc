#!/usr/bin/env bash
# Renders the plug-in window to docs/editor.png (or the given file) from the built code:
# a real processor plays twelve seconds of a varying tone while the window takes its meter values.
set -euo pipefail
cd "$(dirname "$0")/.."

output="${1:-docs/editor.png}"

if [ -f build/build.ninja ]; then
    echo "render-editor: building the renderer in build/"
    cmake --build build --target plimvare_render_editor
else
    bash scripts/build.sh
fi

runner=()
if [ -z "${DISPLAY:-}" ]; then
    runner=(xvfb-run -a)
fi

mkdir -p "$(dirname "$output")"
echo "render-editor: rendering to $output"
"${runner[@]}" build/tests/paint/plimvare_render_editor "$output"
