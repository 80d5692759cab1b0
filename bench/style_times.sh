#!/usr/bin/env bash
# Times every style's silent run on a 12 MP photo, whole process, JPEG in and JPEG out: the best of
# several runs on all of the machine's cores, on two and on one, each with its processor seconds
# (user + system) beside its wall seconds, and the peak memory. Where the tools are installed, the
# nearest peer's time on the same photo follows, run right after ours. With a load asked for, each
# style is then run again on all cores and on one while that many busy processes compete for the
# processors, and the table shows how much longer each took than on the quiet machine.
# Run by hand (minutes to hours):
#   bench/style_times.sh [PROGRAM] [PHOTO] [STYLES...]
#   PROGRAM  the built program (default build/app/artemor)
#   PHOTO    any photo; it is resized to 4000 x 3000 first (default: a photo-like picture made here)
#   STYLES   command-line numbers to time (default 1..31)
# Environment:
#   ARTEMOR_BENCH_RUNS     runs of each figure, the best kept (default 3)
#   ARTEMOR_BENCH_SETTING  the style's settings after its number: empty for its panel defaults (the
#                          default), or e.g. "128 128 50 128 128 n n n 1", the command line's example
#   ARTEMOR_BENCH_LOAD     busy processes to compete with in the loaded runs: a number, "2x" for twice
#                          the cores, or 0 for no loaded runs (the default)
#   ARTEMOR_BENCH_TIMEOUT  seconds one run may take before it is stopped (default 600)
#   ARTEMOR_BENCH_PEERS=0  leaves the peers out
# The peers (ImageMagick, G'MIC, OpenCV for Python) are only measured, never needed: a missing one
# leaves its cell empty.
set -u
cd "$(dirname "$0")/.."
prog=${1:-build/app/artemor}
photo=${2:-}
shift $(( $# > 2 ? 2 : $# ))
styles=("$@")
[ ${#styles[@]} -eq 0 ] && styles=($(seq 1 31))
runs=${ARTEMOR_BENCH_RUNS:-3}
setting=${ARTEMOR_BENCH_SETTING:-}
limit=${ARTEMOR_BENCH_TIMEOUT:-600}
peers=${ARTEMOR_BENCH_PEERS:-1}
cores=$(nproc)
load=${ARTEMOR_BENCH_LOAD:-0}
[ "$load" = 2x ] && load=$((2 * cores))
[[ "$load" =~ ^[0-9]+$ ]] || { echo "ARTEMOR_BENCH_LOAD must be a number or 2x, not $load" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "ARTEMOR_BENCH_RUNS must be a positive number, not $runs" >&2; exit 2; }
[ -x "$prog" ] || { echo "no program at $prog" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "needs taskset (package util-linux)" >&2; exit 2; }
[ "$cores" -ge 2 ] || { echo "needs at least two cores" >&2; exit 2; }
# A convert that is not ImageMagick's (a stand-in, or GraphicsMagick's) cannot make the photo nor be the peer.
convert -version 2>/dev/null | grep -q '^Version: ImageMagick' ||
  { echo "needs ImageMagick's convert to make the 12 MP photo (package imagemagick)" >&2; exit 2; }
work=$(mktemp -d -t artemor-times.XXXXXX)
loaders=()
stop_load() {
  [ ${#loaders[@]} -gt 0 ] && kill "${loaders[@]}" 2>/dev/null && wait "${loaders[@]}" 2>/dev/null
  loaders=()
}
trap 'stop_load; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
big="$work/in.jpg"
if [ -n "$photo" ]; then
  convert "$photo" -resize '4000x3000!' -quality 92 "$big"
else
  convert -size 4000x3000 plasma:fractal -blur 0x2 -quality 92 "$big"
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
# The styles in command-line order: the style list's rows without its group headers.
names=(x "Pencil sketch 1" "Pencil sketch 2 (b&w)" "Pencil sketch 3 (color)" "Oil pastel sketch (color)"
  "Pencil sketch 4" "Pencil sketch 5" "Pen & Ink sketch 1" "Pen & Ink sketch 2" "Painting 1 (watercolor)"
  "Painting 2 (brushstrokes)" "Painting 3 (median + bilateral)" "Painting 4 (brushstrokes)"
  "Painting 5 (watercolor)" "Painting 6 (oil painting)" "Painting 7 (brushstrokes)" "Painting 8 (expressive)"
  "Painting 9 (watercolor)" "Painting 10 (brushstrokes)" "Painting 11 (brushstrokes)" "Pixelation"
  "Colored dots" "Cartoon 1" "Cartoon 2" "Emergence" "Emergence 2" "Linear halftoning" "Abstract"
  "Vivify photo" "Vintage photo" "Merge source and result images" "Frame, texture and text only")
py=/usr/bin/python3
cv() { "$py" -c "import cv2,sys; i=cv2.imread(sys.argv[1]); $1; cv2.imwrite(sys.argv[2], o)" "$big" "$work/peer.jpg"; }
have_cv() { [ -x "$py" ] && "$py" -c 'import cv2' 2>/dev/null; }
# A peer doing the nearest kind of work, where one is installed: "name|command".
peer() {
  case $1 in
    6) command -v gmic >/dev/null && echo "G'MIC hardsketchbw|gmic $big hardsketchbw , o $work/peer.jpg" ;;
    9|17) have_cv && echo "OpenCV stylization|cv 'o=cv2.stylization(i)'" ;;
    10|12) command -v convert >/dev/null && echo "ImageMagick -paint|convert $big -paint 4 $work/peer.jpg" ;;
    11|23) have_cv && echo "OpenCV cartoon recipe|cv 'g=cv2.medianBlur(cv2.cvtColor(i,cv2.COLOR_BGR2GRAY),5); e=cv2.adaptiveThreshold(g,255,cv2.ADAPTIVE_THRESH_MEAN_C,cv2.THRESH_BINARY,9,9); c=cv2.bilateralFilter(i,9,250,250); o=cv2.bitwise_and(c,c,mask=e)'" ;;
    14) have_cv && echo "OpenCV oilPainting|cv 'o=cv2.xphoto.oilPainting(i,7,1)'" ;;
    16|18) command -v gmic >/dev/null && echo "G'MIC painting|gmic $big fx_painting 3,1.5,2,0,0,0.5,0,0 o $work/peer.jpg" ;;
    24|25) command -v gmic >/dev/null && echo "G'MIC polygonize|gmic $big polygonize , o $work/peer.jpg" ;;
    31) command -v convert >/dev/null && echo "decode + encode|convert $big -quality 95 $work/peer.jpg" ;;
  esac
}
# Runs a command once under the time limit; prints "wall processor peakMB", with "!" after the wall
# seconds of a failed run, or "> limit" when it was stopped.
once() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/t" timeout "$limit" env -u DISPLAY QT_QPA_PLATFORM=offscreen "$@" \
    >/dev/null 2>"$work/err"
  local rc=$?
  if [ $rc -eq 124 ]; then echo ">$limit - -"; return; fi
  tail -n 1 "$work/t" | awk -v rc=$rc '{ printf "%.2f%s %.2f %d\n", $1, rc ? "!" : "", $2 + $3, $4 / 1024 }'
}
# The best of `runs` runs: the least wall and the least processor time, and the most memory. A
# failed or stopped run is shown as it came.
best() {
  local n=$1; shift
  local i w c m bw="" bc="" bm=0
  for ((i = 0; i < n; ++i)); do
    read -r w c m < <(once "$@")
    case $w in *'!'*|'>'*) echo "$w $c $m"; return ;; esac
    if [ -z "$bw" ] || awk -v a="$w" -v b="$bw" 'BEGIN { exit !(a < b) }'; then bw=$w; fi
    if [ -z "$bc" ] || awk -v a="$c" -v b="$bc" 'BEGIN { exit !(a < b) }'; then bc=$c; fi
    [ "$m" -gt "$bm" ] && bm=$m
  done
  echo "$bw $bc $bm"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-" }'; }
start_load() {
  local i
  for ((i = 0; i < load; ++i)); do bash -c 'while :; do :; done' & loaders+=($!); done
  sleep 2  # for them all to be running before the timed run starts
}
# Threads running or ready to run other than this script's, the mean of a few readings: the 1-minute
# load average still shows a loaded run of the style before long after its load has gone.
loadnow() {
  local i n=0
  for i in 1 2 3 4 5; do
    n=$((n + $(awk '/^procs_running/ { print $2 - 1 }' /proc/stat)))
    sleep 0.1
  done
  awk -v n=$n 'BEGIN { printf "%.1f", n / 5 }'
}
export -f cv have_cv
export py big work
all_cpus=0-$((cores - 1))
echo "# $(date -u '+%F %T') $cores cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# program: $prog; photo: ${photo:-made here}, 4000 x 3000 JPEG; settings: ${setting:-each style at its panel defaults}"
echo "# best of $runs runs: wall s, processor s (user + system), peak MB; ! = failed run"
echo "# load = threads running besides this script just before the style's quiet runs"
echo "# all = every core ($cores threads), 2 cores = run on processors 0-1, 1 = run on processor 0"
head='| no | style                           | load  | all: wall | cpu    | MB    | 2 cores: wall | cpu    | 1: wall | cpu    | cpu all / 2 |'
rule='|----|---------------------------------|-------|-----------|--------|-------|---------------|--------|---------|--------|-------------|'
if [ "$load" -gt 0 ]; then
  head+=" loaded ($load busy): all | grew | 1: wall | grew | all grew / 1 grew |"
  rule+='----------------------|------|---------|------|-------------------|'
fi
head+=' nearest peer |'
rule+='------|'
echo "$head"
echo "$rule"
for k in "${styles[@]}"; do
  # Only the style number, unless a setting was asked for: the sliders keep the style's defaults.
  # shellcheck disable=SC2206
  run=("$prog" -silent "$big" "$work/out.jpg" "$k" $setting)
  l=$(loadnow)
  read -r aw ac am < <(best "$runs" taskset -c "$all_cpus" "${run[@]}")
  read -r tw tc _ < <(best "$runs" taskset -c 0,1 "${run[@]}")
  read -r ow oc _ < <(best "$runs" taskset -c 0 "${run[@]}")
  row=$(printf '| %-2s | %-31s | %-5s | %-9s | %-6s | %-5s | %-13s | %-6s | %-7s | %-6s | %-11s |' \
    "$k" "${names[$k]}" "$l" "$aw" "$ac" "$am" "$tw" "$tc" "$ow" "$oc" "$(ratio "$ac" "$tc")")
  if [ "$load" -gt 0 ]; then
    start_load
    read -r law _ _ < <(once taskset -c "$all_cpus" "${run[@]}")
    read -r low _ _ < <(once taskset -c 0 "${run[@]}")
    stop_load
    ga=$(ratio "$law" "$aw") go=$(ratio "$low" "$ow")
    row+=$(printf ' %-20s | %-4s | %-7s | %-4s | %-17s |' "$law" "$ga" "$low" "$go" "$(ratio "$ga" "$go")")
  fi
  pt=""
  if [ "$peers" != 0 ]; then
    p=$(peer "$k")
    if [ -n "$p" ]; then
      read -r ps _ < <(once bash -c "${p#*|}")
      pt="$ps s (${p%%|*})"
    fi
  fi
  echo "$row $pt |"
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
