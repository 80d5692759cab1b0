#!/usr/bin/env bash
# Builds the fuzz targets with clang (installed by the project's own set-up) in build-fuzz, writes a
# starting corpus for each and runs them. Findings go to build-fuzz/findings/<target>/.
#   fuzz/run.sh [SECONDS per target, default 600] [TARGET ...]
# Targets: picture_reader jpeg_density settings_reader parameter_file script_reader small_file (all
# when none is named). Exits non-zero when a target fails to build, finds a fault or cannot run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
ensure_packages "${ARTEMOR_FUZZ_PACKAGES[@]}"
all=(picture_reader jpeg_density settings_reader parameter_file script_reader small_file)
seconds="${1:-600}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
# Runs started side by side (one per target) build one after the other, the first for all of them.
mkdir -p build-fuzz
exec 9>build-fuzz/.build-lock
flock 9
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The embedded pictures are drawn by an instrumented program during the build: Qt's own allocations
# at its exit are no finding.
ASAN_OPTIONS=detect_leaks=0 cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_seeds \
  $(printf 'fuzz_%s ' "${targets[@]}")
flock -u 9
export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  build-fuzz/fuzz_seeds "$t" "$corpus"
  echo "== $t for $seconds s"
  build-fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=30 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" || status=1
done
exit $status
