#!/bin/sh
# Whole-process cost of showing or loading one picture: pcxview beside netpbm's pcxtoppm,
# ImageMagick's convert, a Pillow load and a small SDL2_image program, on the same files in
# one run. Instructions are counted by callgrind (everything the process runs, start-up
# included); peak resident memory is /usr/bin/time's. pcxview runs headless, as a script
# would run it: no display, no terminal (setsid), the key from a pipe.
#
#   bench/compare_programs.sh [BUILD [PICTURE...]]     (BUILD defaults to build)
# PICTUREs, any PCX files, are counted after the bench's own, by their file names.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/write_bench_pictures" "$work"
cp samples/Pic002.Pcx "$work/sample.pcx"
# A photograph none of the programs wrote: ImageMagick's built-in rose, 256 colours.
/usr/bin/convert rose: -resize '320x200!' -colors 256 -type Palette "$work/photo.pcx"
pictures="sample photo runs noise mixed pairs"
extra_pictures=" "
for extra in "$@"; do
  name=$(basename "$extra" .pcx)
  cp "$extra" "$work/$name.pcx"
  pictures="$pictures $name"
  extra_pictures="$extra_pictures$name "
done
: >"$work/budgets"

# The distribution's programs by their full names: the first on PATH may be something else.
run() {
  picture=$1
  case $2 in
    pcxview) echo x | setsid env -u DISPLAY -u WAYLAND_DISPLAY $3 "$build/pcxview" "$picture" ;;
    pcxtoppm) $3 /usr/bin/pcxtoppm "$picture" ;;
    convert) $3 /usr/bin/convert "$picture" ppm:- ;;
    pillow) $3 /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' "$picture" ;;
    sdl2_image) $3 "$build/bench/sdl_image_load" "$picture" ;;
  esac
}
# Counted in the same small environment whoever runs the bench: a process's start-up reads its
# environment, so a shell's or make's would count too (make's costs pcxview 35,000 more).
instructions() {
  run "$1" "$2" "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=$work/log" >/dev/null 2>&1 </dev/null || true
  sed -n 's/.*Collected : *//p' "$work/log"
}
peak_kb() {
  run "$1" "$2" "/usr/bin/time -f %M -o $work/time" >/dev/null 2>&1 </dev/null || true
  tail -n 1 "$work/time"
}

programs="pcxview pcxtoppm convert pillow sdl2_image"
thousands() { printf "%d" "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

echo "Instructions, whole process (callgrind); the ratio is pcxview's count over pcxtoppm's"
echo
echo "| picture | bytes | pcxview | pcxtoppm | convert | Pillow | SDL2_image | pcxview ÷ pcxtoppm |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for picture in $pictures; do
  file="$work/$picture.pcx"
  row="| $picture | $(wc -c <"$file")"
  for program in $programs; do
    count=$(instructions "$file" $program)
    eval "count_$program=$count"
    row="$row | $(thousands "$count")"
  done
  ratio=$(awk "BEGIN { printf \"%.3f\", $count_pcxview / $count_pcxtoppm }")
  echo "$row | $ratio |"
  if [ -z "${extra_pictures##* $picture *}" ]; then continue; fi  # the budgets are the bench's
  printf 'at_most\t%s\t600000\t%s, instructions\n' "$count_pcxview" "$picture" >>"$work/budgets"
  printf 'at_most\t%s\t0.15\t%s, ratio to pcxtoppm\n' "$ratio" "$picture" >>"$work/budgets"
done
echo
echo "Peak resident memory, KB (/usr/bin/time)"
echo
echo "| picture | pcxview | pcxtoppm | convert | Pillow | SDL2_image |"
echo "|---|---:|---:|---:|---:|---:|"
for picture in $pictures; do
  row="| $picture"
  for program in $programs; do
    kb=$(peak_kb "$work/$picture.pcx" $program)
    row="$row | $kb"
    if [ $program = pcxview ] && [ -n "${extra_pictures##* $picture *}" ]; then
      printf 'at_most\t%s\t2047\t%s, KB resident (under 2 MB)\n' "$kb" "$picture" >>"$work/budgets"
    fi
  done
  echo "$row |"
done
echo
python3 bench/budgets.py "whole process" <"$work/budgets"
