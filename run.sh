#!/usr/bin/env bash
# Installs what is missing, builds, and starts Artemor (with no argument, on its built-in picture).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
# The program alone: the tests and benchmarks are test.sh's.
ARTEMOR_TARGET=artemor build_project build
exec build/app/artemor "$@"
