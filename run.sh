#!/usr/bin/env bash
# Installs what is missing, builds, and starts Artemor (with no argument, on its built-in picture).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
ensure_packages
build_project build
exec build/app/artemor "$@"
