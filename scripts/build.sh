#!/usr/bin/env bash
# Configures and builds Movrano into build/ (Ninja): the targets named on
# the command line, or every target (the tests and benchmarks too) when
# none is named.
#   bash scripts/build.sh            everything
#   bash scripts/build.sh movrano    the program alone
# With MOVRANO_SANITIZE=address (AddressSanitizer and
# UndefinedBehaviorSanitizer) or MOVRANO_SANITIZE=thread (ThreadSanitizer)
# the same is built under that sanitizer into build-asan/ or build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-folder.sh
targets=()
for target in "$@"; do targets+=(--target "$target"); done
echo "build: building ${*:-the program, its tests and benchmarks} in $build_folder/ ($(nproc) jobs at a time)"
cmake -S . -B "$build_folder" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DMOVRANO_SANITIZE="${MOVRANO_SANITIZE:-}" >/dev/null
cmake --build "$build_folder" --parallel "$(nproc)" "${targets[@]}"
