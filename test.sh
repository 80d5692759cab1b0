#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. --asan builds with the sanitizers in build-asan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
dir=build
extra=()
if [ "${1:-}" = "--asan" ]; then
  dir=build-asan
  extra=(-DARTEMOR_SANITIZE=ON)
  ARTEMOR_BUILD_TYPE=RelWithDebInfo
  shift
fi
build_project "$dir" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
