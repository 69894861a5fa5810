#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to cmake.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j"$(nproc)"
