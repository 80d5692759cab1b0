#!/usr/bin/env bash
# Looks for each style's slowest slider setting on a 1 MP photo: the panel's defaults, every slider at
# its lowest and at its highest, and each slider alone at either end with the others at their
# defaults (13 settings a style). Prints per style the slowest setting and its wall seconds; a run
# is stopped after LIMIT seconds and shown as ">LIMIT". Run by hand (an hour or more):
#   bench/worst_settings.sh [PROGRAM] [PHOTO] [STYLES...]   (STYLES: command-line numbers, default 1..31)
# Environment: LIMIT (default 60), JOBS (runs at a time, default 1; more skews the times).
set -u
cd "$(dirname "$0")/.."
prog=${1:-build/app/artemor}
photo=${2:-}
shift $(( $# > 2 ? 2 : $# ))
styles=("$@")
[ ${#styles[@]} -eq 0 ] && styles=($(seq 1 31))
limit=${LIMIT:-60}
jobs=${JOBS:-1}
work=$(mktemp -d -t artemor-worst.XXXXXX)
trap 'rm -rf "$work"' EXIT
in="$work/in.jpg"
command -v convert >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q imagemagick >/dev/null 2>&1
if [ -n "$photo" ]; then
  convert "$photo" -resize '1155x866!' -quality 92 "$in"
else
  convert -size 1155x866 plasma:fractal -blur 0x2 -quality 92 "$in"
fi
# number: the panel's defaults of that style (as in style_times.sh)
defaults=(x '20 100 80 160 25' '7 127 30 127 0' '10 200 20 50 50' '0 200 20 100 200' '20 100 25 10 140'
  '180 180 40 50 0' '50 50 90 110 0' '40 160 40 0 0' '90 110 25 140 50' '135 80 25 135 135' '35 5 30 140 0'
  '20 80 25 0 30' '200 10 60 160 70' '200 10 60 140 50' '10 200 50 30 190' '50 25 70 85 215' '7 170 90 127 10'
  '50 50 50 130 130' '10 100 20 0 127' '65 100 55 15 180' '65 100 55 15 180' '225 70 55 220 127' '30 30 10 127 0'
  '100 80 30 25 130' '130 100 10 15 180' '12 45 100 0 0' '150 15 55 127 127' '35 100 55 128 20'
  '255 127 50 220 140' '127 0 50 0 0' '200 10 60 160 70')
# The sliders' ends; number 11 (StyleIndex 6) has P2 in 1..10 and number 26 (StyleIndex 26) P2 in 0..360.
ends() {  # number slider -> "low high"
  case "$1:$2" in
    11:2) echo "1 10" ;;
    26:2) echo "0 360" ;;
    *) echo "0 255" ;;
  esac
}
settings() {  # number -> one setting per line
  local k=$1 d=(${defaults[$1]}) lows=() highs=() s e
  echo "${d[*]}"
  for s in 1 2 3 4 5; do e=($(ends "$k" "$s")); lows+=("${e[0]}"); highs+=("${e[1]}"); done
  echo "${lows[*]}"
  echo "${highs[*]}"
  for s in 0 1 2 3 4; do
    for e in "${lows[$s]}" "${highs[$s]}"; do
      local v=("${d[@]}"); v[$s]=$e; echo "${v[*]}"
    done
  done
}
run_one() {  # number "P1 .. P5" -> "number seconds P1 .. P5"
  local k=$1 p=$2 t0 t1 rc
  t0=$(date +%s.%N)
  timeout "$limit" env -u DISPLAY QT_QPA_PLATFORM=offscreen "$prog" -silent "$in" "$work/out-$k-${p// /_}.jpg" "$k" $p n n n 1 \
    >/dev/null 2>&1
  rc=$?
  t1=$(date +%s.%N)
  if [ $rc -eq 124 ]; then echo "$k >$limit $p"; else echo "$k $(echo "$t1 - $t0" | bc -l | xargs printf '%.1f') $p"; fi
}
export -f run_one
export prog in work limit
command -v bc >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q bc >/dev/null 2>&1
for k in "${styles[@]}"; do settings "$k" | sed "s/^/$k|/"; done |
  xargs -P "$jobs" -I{} bash -c 'line="{}"; run_one "${line%%|*}" "${line#*|}"' > "$work/all"
printf '%-3s %-9s %s\n' "no" "worst s" "setting (P1 P2 P3 P4 P5)"
for k in "${styles[@]}"; do
  awk -v k="$k" '$1 == k { t = $2; v = (t ~ /^>/) ? 1e9 : t + 0; if (v > best) { best = v; line = $0 } } END { print line }' \
    "$work/all" | awk '{ printf "%-3s %-9s %s %s %s %s %s\n", $1, $2, $3, $4, $5, $6, $7 }'
done
