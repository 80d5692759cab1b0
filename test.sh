#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. --asan builds with the sanitizers in build-asan.
# Further arguments go to ctest (for example -L toolkit, or -R '^PictureIo\.').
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
  # Every report fails its test: undefined behaviour stops the program, leaks are checked at exit.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  shift
fi
build_project "$dir" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error "$@"
