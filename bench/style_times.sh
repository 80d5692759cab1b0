#!/usr/bin/env bash
# Times every style's silent run on a 12 MP photo, whole process, JPEG in and JPEG out, at two settings:
# the style's panel defaults and the command line's example (128 128 50 128 128 n n n 1). Prints one
# table row per style with wall seconds and peak memory of each, and, where the tools are installed,
# the nearest peer's time on the same photo, run right after ours. Run by hand (minutes to hours):
#   bench/style_times.sh [PROGRAM] [PHOTO] [STYLES...]
#   PROGRAM  the built program (default build/app/artemor)
#   PHOTO    any photo; it is resized to 4000 x 3000 first (default: a photo-like picture made here)
#   STYLES   command-line numbers to time (default 1..31)
# Environment: ARTEMOR_BENCH_TIMEOUT  seconds one run may take before it is stopped (default 600);
#              ARTEMOR_BENCH_PEERS=0  leaves the peers out.
# The peers (ImageMagick, G'MIC, OpenCV for Python) are only measured, never needed: a missing one
# leaves its cell empty.
set -u
cd "$(dirname "$0")/.."
prog=${1:-build/app/artemor}
photo=${2:-}
shift $(( $# > 2 ? 2 : $# ))
styles=("$@")
[ ${#styles[@]} -eq 0 ] && styles=($(seq 1 31))
limit=${ARTEMOR_BENCH_TIMEOUT:-600}
peers=${ARTEMOR_BENCH_PEERS:-1}
[ -x "$prog" ] || { echo "no program at $prog" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }
# A convert that is not ImageMagick's (a stand-in, or GraphicsMagick's) cannot make the photo nor be the peer.
convert -version 2>/dev/null | grep -q '^Version: ImageMagick' ||
  { echo "needs ImageMagick's convert to make the 12 MP photo (package imagemagick)" >&2; exit 2; }
work=$(mktemp -d -t artemor-times.XXXXXX)
trap 'rm -rf "$work"' EXIT
big="$work/in.jpg"
if [ -n "$photo" ]; then
  convert "$photo" -resize '4000x3000!' -quality 92 "$big"
else
  convert -size 4000x3000 plasma:fractal -blur 0x2 -quality 92 "$big"
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
# The style list in command-line order.
names=(x "Pencil sketch 1" "Pencil sketch 2 (b&w)" "Pencil sketch 3 (color)" "Oil pastel sketch (color)"
  "Pencil sketch 4" "Pencil sketch 5" "Pen & Ink sketch 1" "Pen & Ink sketch 2" "Painting 1 (watercolor)"
  "Painting 2 (brushstrokes)" "Painting 3" "Painting 4 (brushstrokes)" "Painting 5 (watercolor)"
  "Painting 6 (oil painting)" "Painting 7 (brushstrokes)" "Painting 8" "Painting 9 (watercolor)"
  "Painting 10 (brushstrokes)" "Painting 11 (brushstrokes)" "Pixelation" "Colored dots" "Cartoon 1" "Cartoon 2"
  "Emergence" "Emergence 2" "Linear halftoning" "Abstract" "Vivify photo" "Vintage photo"
  "Merge source and result images" "No effect" "Frame, texture and text only")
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
    30) command -v convert >/dev/null && echo "decode + encode|convert $big -quality 95 $work/peer.jpg" ;;
  esac
}
timed() {  # runs a command under the time limit; prints "seconds peakMB", or "> limit" when stopped
  /usr/bin/time -f '%e %M' -o "$work/t" timeout "$limit" env -u DISPLAY QT_QPA_PLATFORM=offscreen "$@" \
    >/dev/null 2>"$work/err"
  local rc=$?
  if [ $rc -eq 124 ]; then echo ">$limit -"; return; fi
  tail -n 1 "$work/t" | awk -v rc=$rc '{ printf "%.2f%s %d\n", $1, rc ? "!" : "", $2 / 1024 }'
}
export -f cv have_cv
export py big work
echo "# $(date -u '+%F %T') $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# program: $prog; photo: ${photo:-made here}, 4000 x 3000 JPEG; wall s / peak MB; ! = failed run"
printf '| %-2s | %-30s | %-16s | %-16s | %s |\n' "no" "style" "defaults" "128 128 50 128 128" "nearest peer"
printf '|----|--------------------------------|------------------|------------------|------|\n'
for k in "${styles[@]}"; do
  # Only the style number: the sliders keep the style's defaults, no option is ticked.
  read -r as am < <(timed "$prog" -silent "$big" "$work/out.jpg" "$k")
  read -r bs bm < <(timed "$prog" -silent "$big" "$work/out.jpg" "$k" 128 128 50 128 128 n n n 1)
  pt=""
  if [ "$peers" != 0 ]; then
    p=$(peer "$k")
    if [ -n "$p" ]; then
      read -r ps _ < <(timed bash -c "${p#*|}")
      pt="$ps s (${p%%|*})"
    fi
  fi
  printf '| %-2s | %-30s | %-16s | %-16s | %s |\n' "$k" "${names[$k]}" "$as s / $am MB" "$bs s / $bm MB" "$pt"
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
