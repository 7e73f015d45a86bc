# Sourced by the build scripts: `launcher` holds the CMake arguments that put ccache in front
# of the compilers when it is installed; objects are shared between checkouts of the tree.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
