#!/usr/bin/env bash
# Configures and builds the till in build/ (or $PRODEJ_BUILD_DIR). Extra arguments
# go to CMake (e.g. -DPRODEJ_SANITIZE=ON), except `--target NAME`, which builds
# only that target (repeatable; the demo builds the program and its data tool).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
configure=()
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
    esac
done
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
