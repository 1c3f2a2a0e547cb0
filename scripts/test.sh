#!/usr/bin/env bash
# Fresh machine to test results: installs what is missing, starts the
# Firebird server, builds, and runs every test. Run as root or as a user
# with sudo; tests that need root are skipped, with that reason, for the
# latter. With MOVRANO_SANITIZE=address or thread, the program and the
# tests are built and run under that sanitizer (scripts/build.sh), its
# reports of the libraries' own suppressed (tests/sanitizers/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-folder.sh
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
[ -z "${MOVRANO_SANITIZE:-}" ] || source tests/sanitizers/options.sh
echo "test: running every test in $build_folder/ ($(nproc) at a time)"
ctest --test-dir "$build_folder" --output-on-failure --parallel "$(nproc)" --timeout 600
