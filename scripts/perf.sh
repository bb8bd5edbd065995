#!/usr/bin/env bash
# Measures what the README's section on performance reports:
#   1. FLI decoding (render_chunks) against ffmpeg on the same file;
#   2. PCX decoding against ImageMagick on the same file;
#   3. the time from start to the title picture (SDL window under a virtual X server);
#   4. a whole-course headless run;
#   5. the processor time of the SDL machine while the world map waits for a click.
#   scripts/perf.sh [COURSE_FOLDER]     (default: the bundled course of the release build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
"$here/scripts/setup.sh" "$build" > /dev/null
course=${1:-$build/course}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== 1. FLI decoding: 400 full-screen byte-run and delta frames"
"$build/bench/bench_animation" --fli="$work/bench.fli" --benchmark_min_time=2 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|Benchmark"
echo "ffmpeg, the same file:"
ffmpeg -hide_banner -benchmark -i "$work/bench.fli" -f null - 2>&1 | grep -E "bench:|frame=" | tail -2

echo "== 2. PCX decoding: a full-screen picture of 200 colours (ImageMagick's plasma)"
convert -size 320x200 -seed 1 plasma:fractal -colors 200 -type Palette "PCX:$work/plasma.pcx"
PARLASO_BENCH_PCX=$work/plasma.pcx "$build/bench/bench_pcx" 2>/dev/null | grep decode
files=$(for i in $(seq 400); do printf '%s ' "$work/plasma.pcx"; done)
start=$(date +%s%N); convert $files null:; end=$(date +%s%N)
one_start=$(date +%s%N); convert "$work/plasma.pcx" null:; one_end=$(date +%s%N)
echo "ImageMagick: $(( ( (end - start) - (one_end - one_start) ) / 399 / 1000 )) us per picture (400 in one run, start-up taken out)"

# A folder of links to the course, with a returning player so the run starts on the world map.
run_folder() {
  local dir=$1
  mkdir -p "$dir"
  for f in "$course"/*; do ln -sf "$f" "$dir/"; done
  rm -f "$dir"/*.USR "$dir"/*.usr
}

echo "== 3. Start to the title picture (SDL window, Xvfb)"
Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
sleep 1
run_folder "$work/title"
( cd "$work/title" && DISPLAY=:77 PARLASO_TRACE=trace.txt timeout 8 "$build/parlas" > /dev/null 2>&1 || true )
# Start-up uploads the interface colours once, fades the black screen out (20 uploads) and
# the title in (21): the title is fully shown with the 42nd upload.
awk '$2 == "upload" && ++n == 42 { print "title fully shown " $1 " ms after start"; exit }' \
  "$work/title/trace.txt"

echo "== 4. A whole-course headless run"
# The whole-course test plans the run (every scene of every module, in English) and keeps its
# input script; the same script is then timed on its own.
WHOLE_COURSE_KEEP=1 "$build/tests/test_whole_course" \
  --gtest_filter='Languages/BundledCourse.EveryScenePlayedThenThePlayerComesBack/ENGLISH' > /dev/null
run_folder "$work/whole"
cp "$build/tests/tmp_whole_course/bundled_ENGLISH/first.script" "$work/whole/script.txt"
start=$(date +%s%N)
( cd "$work/whole" && PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt PARLASO_TRACE=trace.txt \
    "$build/parlas" > /dev/null )
end=$(date +%s%N)
echo "every scene of the course, new player: $(( (end - start) / 1000000 )) ms of wall time for" \
     "$(awk '$2 == "exit" { printf "%d", $1 / 1000 }' "$work/whole/trace.txt") s of play"

echo "== 5. Processor time while the world map waits for a click (SDL, Xvfb, 10 s)"
run_folder "$work/idle"
cd "$work/idle"
stem=$(awk '{ for (i = 1; i <= NF; i++) if (toupper($i) != "MIXED" && toupper($i) != "UPPER") { print $i; exit } }' PL.CFG)
{ printf 'ANNA'; head -c 36 /dev/zero; printf 'BERG'; head -c 628 /dev/zero; } > "$stem.USR"
# A returning player: type the names, and the world map comes up and waits.
DISPLAY=:77 "$build/parlas" > /dev/null 2>&1 &
pid=$!
sleep 4
DISPLAY=:77 xdotool type --delay 80 "ANNA"; DISPLAY=:77 xdotool key Return; sleep 1
DISPLAY=:77 xdotool type --delay 80 "BERG"; DISPLAY=:77 xdotool key Return
sleep 6
read -r -a a < <(sed 's/.*) //' /proc/$pid/stat)
sleep 10
read -r -a b < <(sed 's/.*) //' /proc/$pid/stat)
ticks=$(( (b[11] + b[12]) - (a[11] + a[12]) ))
echo "$ticks ticks of 1/$(getconf CLK_TCK) s in 10 s: $(( ticks * 100 / $(getconf CLK_TCK) / 10 )).$(( ticks * 1000 / $(getconf CLK_TCK) / 10 % 10 )) % of one core"
kill $pid 2>/dev/null || true
