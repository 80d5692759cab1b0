#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. --asan builds with the sanitizers in build-asan.
# --clang builds the toolkit, embedded-picture and style tests with clang in build-clang and runs those:
# the same pins as GCC's build. Further arguments go to ctest (for example -L toolkit, or -R '^PictureIo\.').
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
dir=build
extra=()
tests=()
if [ "${1:-}" = "--clang" ]; then
  ensure_packages "${ARTEMOR_CLANG_PACKAGES[@]}"
  dir=build-clang
  extra=(-DCMAKE_CXX_COMPILER=clang++)
  ARTEMOR_TARGET="toolkit_tests assets_tests styles_tests"
  tests=(-L '^(toolkit|assets|styles)$')
  shift
elif [ "${1:-}" = "--asan" ]; then
  ensure_packages
  dir=build-asan
  extra=(-DARTEMOR_SANITIZE=ON)
  ARTEMOR_BUILD_TYPE=RelWithDebInfo
  # Every report fails its test: undefined behaviour stops the program, leaks are checked at exit.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  shift
else
  ensure_packages
fi
build_project "$dir" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=error "${tests[@]}" "$@"
