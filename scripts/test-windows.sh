#!/usr/bin/env bash
# Cross-builds the Windows module, loads and drives it under Wine with a small host
# of our own (tests/windows/Vst3Probe.cpp), and compares it with the Linux module.
# Usage: scripts/test-windows.sh [LINUX_MODULE [JUCE_MODULES_DIR]]   (default: build/'s module)
set -euo pipefail
cd "$(dirname "$0")/.."

bundle=Plimvare_artefacts/Release/VST3/Plimvare.vst3/Contents
linuxModule=$(realpath "${1:-build/$bundle/x86_64-linux/Plimvare.so}")
winModule=$PWD/build-windows/$bundle/x86_64-win/Plimvare.vst3
sdk=${2:-/usr/share/juce/modules}/juce_audio_processors/format_types/VST3_SDK

echo "test-windows: cross-building the module (log in build-windows/build.log)"
mkdir -p build-windows
if ! bash scripts/build-windows.sh > build-windows/build.log 2>&1; then
    tail -n 40 build-windows/build.log
    exit 1
fi
echo "test-windows: module is $(stat -c %s "$winModule") bytes"

echo "test-windows: checking exports and imports"
objdump=x86_64-w64-mingw32-objdump
exports=$("$objdump" -p "$winModule" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $NF }' | sort | xargs)
if [ "$exports" != "ExitDll GetPluginFactory InitDll" ]; then
    echo "FAIL: exports are '$exports', not 'ExitDll GetPluginFactory InitDll'"
    exit 1
fi
# Only DLLs that every Windows installation has; the C and C++ runtimes are linked in.
system="advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dcomp dwmapi dwrite dxgi gdi32 imm32 iphlpapi
        kernel32 msvcrt ole32 oleacc oleaut32 opengl32 rpcrt4 setupapi shcore shell32 shlwapi user32 uxtheme
        version winhttp wininet winmm ws2_32 wsock32"
imports=$("$objdump" -p "$winModule" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
for dll in $imports; do
    if ! grep -qwF "${dll%.dll}" <<< "$system"; then
        echo "FAIL: the module imports $dll, which is not a system DLL"
        exit 1
    fi
done
echo "test-windows: imports only system DLLs:" $imports

echo "test-windows: building the probe for Windows and Linux"
probes=build-windows/probe
mkdir -p "$probes"
flags=(-std=c++17 -O1 -Wall -Wextra -isystem "$sdk" -I tests)
x86_64-w64-mingw32-g++-posix "${flags[@]}" tests/windows/Vst3Probe.cpp -static -lversion -o "$probes/probe.exe"
g++ "${flags[@]}" tests/windows/Vst3Probe.cpp -ldl -o "$probes/probe-linux"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY # headless: Wine's null display driver is enough

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
winPath() { local p=${1//\//\\}; echo "Z:$p"; }
# Windows writes CRLF line ends; compare text without them.
onWindows() { "$wine" "$probes/probe.exe" "$(winPath "$winModule")" "$@" | tr -d '\r'; }
onLinux() { "$probes/probe-linux" "$linuxModule" "$@"; }
state() { echo "$work/$1"; }
same() {
    if ! cmp -s "$1" "$2"; then
        echo "FAIL: $3"
        cmp "$1" "$2" || true
        exit 1
    fi
}

echo "test-windows: starting a new Wine prefix"
"$wine" wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }

echo "test-windows: identity, version resource, classes, buses and parameters"
onWindows info > "$work/windows.txt"
onLinux info > "$work/linux.txt"
grep '^win:' "$work/windows.txt"
if ! diff <(grep -v '^win:' "$work/windows.txt") <(grep -v '^linux:' "$work/linux.txt"); then
    echo "FAIL: the Windows module reports other facts than the Linux module (< Windows, > Linux)"
    exit 1
fi

echo "test-windows: saved state, fresh and after host parameter changes"
onWindows run --save "$(winPath "$(state fresh.win)")" > /dev/null
onLinux run --save "$(state fresh.linux)" > /dev/null
same "$(state fresh.win)" "$(state fresh.linux)" "a fresh instance saves other bytes on Windows than on Linux"

changes=(--set 0=0.7 --set 1=0.85 --set 2=0.3 --set 3=0.2 --set 4=0.1 --set 5=0.65)
onWindows run "${changes[@]}" --save "$(winPath "$(state set.win)")" > /dev/null
onLinux run "${changes[@]}" --save "$(state set.linux)" > /dev/null
same "$(state set.win)" "$(state set.linux)" "the same parameter changes save other bytes on Windows than on Linux"

echo "test-windows: each module loads the state the other saved"
onLinux run --load "$(state set.win)" --save "$(state set.win.linux)" > /dev/null
same "$(state set.win.linux)" "$(state set.win)" "the Linux module does not give back the state saved on Windows"
onWindows run --load "$(winPath "$(state set.linux)")" --save "$(winPath "$(state set.linux.win)")" > /dev/null
same "$(state set.linux.win)" "$(state set.linux)" "the Windows module does not give back the state saved on Linux"

echo "test-windows: processing a known stereo signal"
onWindows run --load "$(winPath "$(state set.win)")" --audio "$(winPath "$(state audio.win)")" \
          --save "$(winPath "$(state ridden.win)")" > /dev/null
onLinux run --load "$(state set.win)" --audio "$(state audio.linux)" --reference "$(state audio.win)" \
        --save "$(state ridden.linux)"
# The two runtimes' maths libraries may round differently in the last bit.
gainOf() { grep -ao 'gainDb="[^"]*"' "$1" | cut -d'"' -f2; }
winGain=$(gainOf "$(state ridden.win)")
linuxGain=$(gainOf "$(state ridden.linux)")
echo "test-windows: gain reached: $winGain dB on Windows, $linuxGain dB on Linux"
if ! awk -v a="$winGain" -v b="$linuxGain" 'BEGIN { d = a - b; exit !(a != "" && (d < 0 ? -d : d) <= 1e-9) }'; then
    echo "FAIL: the gains reached differ"
    exit 1
fi

echo "test-windows: all checks passed"
