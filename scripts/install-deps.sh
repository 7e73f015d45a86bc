#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libgtest-dev libbenchmark-dev
    xvfb xauth
)

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root (or with sudo)" >&2
    exit 1
fi

echo "install-deps: apt-get update"
apt-get update -qq
echo "install-deps: installing ${packages[*]}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
