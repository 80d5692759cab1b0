#!/usr/bin/env bash
# Times every style's silent run on a 12 MP photo, whole process, JPEG in and JPEG out, at two settings:
# the style's panel defaults and the command line's example (128 128 50 128 128). Prints one row per
# style with wall seconds and peak memory, and, where the tools are installed, the nearest peer's time
# on the same photo. Run by hand (minutes to hours): bench/style_times.sh [PROGRAM] [PHOTO] [STYLES...]
#   PROGRAM  the built program (default build/app/artemor)
#   PHOTO    any photo; it is resized to 4000 x 3000 first (default: a photo-like picture made here)
#   STYLES   command-line numbers to time (default 1..31)
set -u
cd "$(dirname "$0")/.."
prog=${1:-build/app/artemor}
photo=${2:-}
shift $(( $# > 2 ? 2 : $# ))
styles=("$@")
[ ${#styles[@]} -eq 0 ] && styles=($(seq 1 31))
work=$(mktemp -d -t artemor-times.XXXXXX)
trap 'rm -rf "$work"' EXIT
big="$work/in.jpg"
command -v convert >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q imagemagick >/dev/null 2>&1
if [ -n "$photo" ]; then
  convert "$photo" -resize '4000x3000!' -quality 92 "$big"
else
  convert -size 4000x3000 plasma:fractal -blur 0x2 -quality 92 "$big"
fi
# number: the panel's defaults of that style
defaults=(x '20 100 80 160 25' '7 127 30 127 0' '10 200 20 50 50' '0 200 20 100 200' '20 100 25 10 140'
  '180 180 40 50 0' '50 50 90 110 0' '40 160 40 0 0' '90 110 25 140 50' '135 80 25 135 135' '35 5 30 140 0'
  '20 80 25 0 30' '200 10 60 160 70' '200 10 60 140 50' '10 200 50 30 190' '50 25 70 85 215' '7 170 90 127 10'
  '50 50 50 130 130' '10 100 20 0 127' '65 100 55 15 180' '65 100 55 15 180' '225 70 55 220 127' '30 30 10 127 0'
  '100 80 30 25 130' '130 100 10 15 180' '12 45 100 0 0' '150 15 55 127 127' '35 100 55 128 20'
  '255 127 50 220 140' '127 0 50 0 0' '200 10 60 160 70')
# A peer doing the nearest kind of work, where one is installed.
peer() {
  case $1 in
    10|12|18) command -v convert >/dev/null && echo "ImageMagick -paint|convert $big -paint 4 $work/peer.jpg" ;;
    30) command -v convert >/dev/null && echo "decode + encode|convert $big -quality 95 $work/peer.jpg" ;;
    6) command -v gmic >/dev/null && echo "G'MIC hardsketchbw|gmic $big hardsketchbw , o $work/peer.jpg" ;;
    16|18) command -v gmic >/dev/null && echo "G'MIC painting|gmic $big painting , o $work/peer.jpg" ;;
    24|25) command -v gmic >/dev/null && echo "G'MIC polygonize|gmic $big polygonize , o $work/peer.jpg" ;;
  esac
}
timed() {  # prints "seconds peakMB"
  /usr/bin/time -f '%e %M' -o "$work/t" env -u DISPLAY QT_QPA_PLATFORM=offscreen "$@" >/dev/null 2>&1
  awk '{printf "%.1f %d", $1, $2 / 1024}' "$work/t"
}
command -v /usr/bin/time >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null 2>&1
printf '%-3s %-18s %-18s %s\n' "no" "defaults s / MB" "example s / MB" "peer"
for k in "${styles[@]}"; do
  a=$(timed "$prog" -silent "$big" "$work/out.jpg" "$k" ${defaults[$k]} n n n 1)
  b=$(timed "$prog" -silent "$big" "$work/out.jpg" "$k" 128 128 50 128 128 n n n 1)
  p=$(peer "$k")
  pt=""
  [ -n "$p" ] && pt="${p%%|*} $(timed bash -c "${p#*|}" | cut -d' ' -f1) s"
  printf '%-3s %-18s %-18s %s\n' "$k" "${a/ / s / } MB" "${b/ / s / } MB" "$pt"
done
