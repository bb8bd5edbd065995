#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures every figure of docs/performance.md, each next to its reference,
# in one run (about twenty minutes):
#   1. FLI decoding against ffmpeg's user time on the same files; a full-screen byte-run
#      frame against a 64,000-byte memcpy; the whole player; the palette upload;
#   2. PCX decoding against ImageMagick on the same file;
#   3. whole-course headless runs in the four languages against the reference build (the
#      player files must come out byte for byte the same), by processor time and by
#      callgrind's count of instructions, and what screenshots cost;
#   4. in the SDL window under a virtual X server: the start, the processor time and the
#      wake-ups while the name screen, a map and a scene wait (next to `sleep`), the fade steps
#      and animation frames of that walk, and a long animation (processor time, frames
#      against their due time, fades) with the renderer chosen, with OpenGL, and with the
#      renderer chosen at a raised priority when run as root, and next to them how long the
#      machine leaves a loop that never sleeps unrun;
#   5. the report's peak memory and time for classes of 1,000 to 10,000 players with answers
#      journals (bench/report_memory.sh);
#   6. building the bundled course (bench/course_build.sh): from empty caches and again after
#      nothing, a picture, a message or the course tool changed;
#   7. the class server under 300 simulated pupils on the loopback, each sending an answer every
#      2 s, on SQLite and on PostgreSQL: latency, throughput, the server's processor time, and
#      the same load through a killed server and a restarted database (bench_classroom).
#   scripts/perf.sh [COURSE_FOLDER]     (default: the bundled course of the release build)
# PARLASO_PERF_SECTIONS picks the parts to run (default 1234567). PARLASO_PERF_REFERENCE is the
# git revision the program is compared with (default d39b1c7, the program before the window
# slept between events and the decoders moved whole blocks); it is built once into
# build/perf-reference.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
"$here/scripts/setup.sh" "$build" > /dev/null
course=$(cd "${1:-$build/course}" && pwd)
reference_rev=${PARLASO_PERF_REFERENCE:-d39b1c7}
sections=${PARLASO_PERF_SECTIONS:-1234567}  # which of the seven parts to run
work=$(mktemp -d)
display=:77
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# ---- helpers ---------------------------------------------------------------------------------

# Every timing here is the least of this many rounds: on a shared machine other work only
# ever adds time, so the least is the figure that repeats.
rounds=7

# A benchmark's processor time per iteration in its own unit, the least of the rounds:
#   bench_time NAME BINARY [ARGS...]
bench_time() {
  local name=$1 binary=$2
  shift 2
  "$binary" --benchmark_filter="^$name\$" --benchmark_repetitions=$rounds --benchmark_format=csv "$@" 2>/dev/null |
    awk -F, -v n="\"$name\"" '$1 == n && (least == "" || $4 < least) { least = $4 + 0 } END { print least }'
}
# The same for a benchmark that counts items (frames): the processor time of one item in ns.
bench_item_ns() {
  local name=$1 binary=$2
  shift 2
  "$binary" --benchmark_filter="^$name\$" --benchmark_repetitions=$rounds --benchmark_format=csv "$@" 2>/dev/null |
    awk -F, -v n="\"$name\"" '$1 == n && $7 > most { most = $7 } END { printf "%.0f", 1e9 / most }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

# The least user time of ffmpeg decoding a file over the rounds, in ms.
ffmpeg_user_ms() {
  for _ in $(seq $rounds); do
    ffmpeg -hide_banner -benchmark -i "$1" -f null - 2>&1 | sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | head -1 | awk '{ printf "%.1f", $1 * 1000 }'
}

# A copy of the course, of plain files as an installation holds them.
run_folder() {
  mkdir -p "$1"
  cp -L "$course"/* "$1/"
  rm -f "$1"/*.USR "$1"/*.usr
}

# Processor ticks (user + system) and context switches of a process and all its threads.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { s += $2 } END { print s + 0 }'; }
# measure_idle PID SECONDS LABEL: the share of one core and the wake-ups a second.
measure_idle() {
  local pid=$1 seconds=$2 hz
  hz=$(getconf CLK_TCK)
  local t0 s0 t1 s1
  t0=$(cpu_ticks "$pid"); s0=$(switches "$pid")
  sleep "$seconds"
  t1=$(cpu_ticks "$pid"); s1=$(switches "$pid")
  awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v hz="$hz" -v sec="$seconds" -v what="$3" \
    'BEGIN { printf "  %-34s %5.2f %% of one core, %4.0f wake-ups a second\n", what, 100 * t / hz / sec, s / sec }'
}

# Fade steps and animation frames of a trace: a fade step is late when it comes more than
# half a retrace after the one it follows; a frame's step is measured against the frame
# delay nearest to the steps of its animation (a multiple of 66 units of 256 / 1193182 s).
trace_timing() {
  awk '
    $2 == "upload" {
      if (last != "" && $1 - last < 4 * 1000 / 70) { steps++; if ($1 - last > 1.5 * 1000 / 70) late++ }
      last = $1
    }
    $2 == "frame" {
      if ($3 == 0) { anim++; n = 0 }
      else if ($3 == prev + 1 && $3 >= 2) { step[anim, n++] = $1 - t; count[anim] = n }
      if ($3 == 1) first = first < $1 - t ? $1 - t : first
      prev = $3; t = $1
    }
    END {
      unit = 66 * 256 * 1000 / 1193182
      for (a = 1; a <= anim; a++) {
        sum = 0; for (i = 0; i < count[a]; i++) sum += step[a, i]
        if (count[a] == 0) continue
        delay = int(sum / count[a] / unit + 0.5) * unit
        for (i = 0; i < count[a]; i++) { d = step[a, i] - delay; if (d < 0) d = -d; if (d > worst) worst = d; frames++ }
      }
      printf "  fade steps: %d, %d late by a retrace or more\n", steps, late
      printf "  animation frames: %d steps, at most %.1f ms from the frame delay; the first step at most %.1f ms\n", frames, worst, first
    }' "$1"
}

# Kit coordinates (x from the left, y upward) to a point in the default window (960 x 720).
click_kit() {
  DISPLAY=$display xdotool mousemove --window "$1" $(($2 * 3 + 1)) $(((199 - $3) * 18 / 5 + 2)) click 1
}

# The reference program, built once per revision.
reference=$here/build/perf-reference
build_reference() {
  if [ ! -x "$reference/parlas" ] || [ "$(cat "$reference/revision" 2>/dev/null)" != "$reference_rev" ]; then
    rm -rf "$reference-src" "$reference"
    mkdir -p "$reference-src"
    git -C "$here" archive "$reference_rev" | tar -x -C "$reference-src"
    cmake -S "$reference-src" -B "$reference" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$reference" -j"$(nproc)" --target parlas > /dev/null
    echo "$reference_rev" > "$reference/revision"
  fi
}

# The animation files the benchmarks decode: made-up frames, and the course's in one file.
"$build/bench/bench_animation" --fli="$work/made_up.fli" --course-fli="$work/course.fli" \
  --benchmark_filter=NONE > /dev/null 2>&1

# ---- 1. animations -------------------------------------------------------------------------

if [[ $sections == *1* ]]; then
echo "== 1. Animations"
frames=$(od -An -tu2 -j6 -N2 "$work/course.fli" | tr -d ' ')
# The decoders run the inner loops this processor was given (the wide ones where it has
# AVX-512); the portable ones, which every other processor and the browser run, are timed too.
echo "the decoders' inner loops here: $("$build/bench/bench_animation" --benchmark_filter=NONE 2>/dev/null | sed -n 's/^inner loops: //p')"
ours=$(bench_time BM_render_chunks_course_frames "$build/bench/bench_animation")
portable=$(bench_time BM_render_chunks_course_frames_portable "$build/bench/bench_animation")
theirs=$(ffmpeg_user_ms "$work/course.fli")
echo "FLI decoding, the course's $frames frames in one file: $ours ms; ffmpeg's user time $theirs ms:" \
     "$(ratio "$theirs" "$ours") x faster; the portable loops $portable ms, $(ratio "$theirs" "$portable") x"
ours=$(bench_time BM_render_chunks_long_animation "$build/bench/bench_animation")
portable=$(bench_time BM_render_chunks_long_animation_portable "$build/bench/bench_animation")
theirs=$(ffmpeg_user_ms "$work/made_up.fli")
echo "FLI decoding, 400 made-up full-screen frames (byte-run and delta): $ours ms; ffmpeg $theirs ms:" \
     "$(ratio "$theirs" "$ours") x faster; the portable loops $portable ms"
frame=$(bench_item_ns BM_byte_run_frame "$build/bench/bench_animation")
portable=$(bench_item_ns BM_byte_run_frame_portable "$build/bench/bench_animation")
followed=$(bench_item_ns BM_byte_run_packets_followed "$build/bench/bench_animation")
copy=$(bench_time BM_memcpy/64000 "$build/bench/bench_animation")
echo "A full-screen byte-run frame of the course (the mean of all of them): $frame ns; memcpy of 64,000" \
     "bytes $copy ns: $(ratio "$frame" "$copy") x its time (at most 4); the portable loops $portable ns," \
     "$(ratio "$portable" "$copy") x; only following the packets from one to the next: $followed ns," \
     "$(ratio "$followed" "$copy") x"
player=$(bench_time BM_play_course_animations "$build/bench/bench_animation")
echo "The whole player (read from disk, decode, show, headless) over all the course's animations:" \
     "$player ms, the decoding alone $(bench_time BM_render_chunks_course_frames "$build/bench/bench_animation") ms"
dac=$(bench_time BM_dac_write_768 "$build/bench/bench_animation")
copy=$(bench_time BM_memcpy/768 "$build/bench/bench_animation")
echo "Machine::dac_write of 768 levels: $dac ns; memcpy of 768 bytes $copy ns"

fi

# ---- 2. pictures ---------------------------------------------------------------------------

if [[ $sections == *2* ]]; then
echo "== 2. PCX decoding: a full-screen picture of 200 colours (ImageMagick's plasma)"
convert -size 320x200 -seed 1 plasma:fractal -colors 200 -type Palette "PCX:$work/plasma.pcx"
ours=$(PARLASO_BENCH_PCX=$work/plasma.pcx bench_time decode_full_screen_pcx "$build/bench/bench_pcx")
files=$(for _ in $(seq 400); do printf '%s ' "$work/plasma.pcx"; done)
start=$(date +%s%N); convert $files null:; end=$(date +%s%N)
one_start=$(date +%s%N); convert "$work/plasma.pcx" null:; one_end=$(date +%s%N)
echo "Parlaso: $ours us a picture; ImageMagick: $(( ( (end - start) - (one_end - one_start) ) / 399 / 1000 ))" \
     "us a picture (400 in one run, start-up taken out)"

fi

# ---- 3. whole-course headless runs -------------------------------------------------------------

if [[ $sections == *3* ]]; then
echo "== 3. Whole-course headless runs (every scene of every module, new player, no screenshots)"
build_reference
# The whole-course test plans the runs and keeps their input scripts.
WHOLE_COURSE_KEEP=1 "$build/tests/test_whole_course" --gtest_filter='Languages/BundledCourse.*' > /dev/null
languages="ENGLISH FRANCAIS DEUTSCH ESPANOL"
# The reference reads no `settle` or `still`: each becomes a wait as long as it took in our
# run (the trace says), so that both programs play the same walk from plain waits.
plain_waits() {
  local dir=$1 script=$2 language=$3
  rm -f "$dir"/*.USR "$dir/settle.trace"
  (cd "$dir" && PARLASO_VIDEO=headless PARLASO_SCRIPT=$script PARLASO_SHOTS=$dir PARLASO_TRACE=$dir/settle.trace \
    "$build/parlas" "$language" > /dev/null)
  awk 'NR == FNR { if ($2 == "settled") wait[++n] = int(($4 + 999) / 1000); next }
       $1 == "settle" || $1 == "still" { print "wait " wait[++k]; next } { print }' "$dir/settle.trace" "$script"
}
for language in $languages; do
  run_folder "$work/whole/$language"
  plain_waits "$work/whole/$language" "$build/tests/tmp_whole_course/bundled_$language/first.script" \
    "$language" > "$work/whole/$language/shots.txt"
  grep -v '^shot ' "$work/whole/$language/shots.txt" > "$work/whole/$language/script.txt"
  grep -v '^shot ' "$build/tests/tmp_whole_course/bundled_$language/first.script" > "$work/whole/$language/settle.txt"
done
# whole_run BINARY LANGUAGE SCRIPT [FOLDER]: one run's processor time (user and system) in
# microseconds; on a shared machine it varies less than the wall time.
# A fourth argument names the folder under $work/whole when it is not the language's.
whole_run() {
  local dir=$work/whole/${4:-$2}
  rm -f "$dir"/*.USR
  { TIMEFORMAT='%3U %3S'; time ( cd "$dir" && PARLASO_VIDEO=headless PARLASO_SCRIPT=$3 PARLASO_SHOTS=$dir \
      "$1" "$2" > /dev/null ); } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000000 }'
}
# The least of seven rounds, the two programs taking turns.
declare -A best
for round in 1 2 3 4 5 6 7; do
  for who in reference ours; do
    binary=$build/parlas; [ $who = reference ] && binary=$reference/parlas
    total=0
    for language in $languages; do total=$((total + $(whole_run "$binary" $language script.txt))); done
    [ -z "${best[$who]:-}" ] || [ "$total" -lt "${best[$who]}" ] && best[$who]=$total
    # Kept out of the run folders: the program would find them there as players' files.
    for language in $languages; do cp "$work/whole/$language/$language.USR" "$work/whole/$who.$language.players"; done
  done
done
same=
for language in $languages; do
  cmp -s "$work/whole/reference.$language.players" "$work/whole/ours.$language.players" || same="$same $language"
done
echo "four languages: $((best[ours] / 1000)) ms of processor time; the reference build $((best[reference] / 1000)) ms:" \
     "$(ratio "${best[reference]}" "${best[ours]}") x faster; the player files that differ:${same:- none}"
# What `settle` and `still` cost: the same walks with them, against the plain waits.
declare -A walk
for round in 1 2 3 4 5 6 7; do
  for script in settle script; do
    total=0
    for language in $languages; do total=$((total + $(whole_run "$build/parlas" $language $script.txt))); done
    [ -z "${walk[$script]:-}" ] || [ "$total" -lt "${walk[$script]}" ] && walk[$script]=$total
  done
done
echo "the four walks with their settles and stills: $((walk[settle] / 1000)) ms; with plain waits" \
     "$((walk[script] / 1000)) ms: $(awk -v a="${walk[settle]}" -v b="${walk[script]}" 'BEGIN { printf "%.2f", a / b }') x (at most 1.3)"
# What a data folder of many files costs: the English walk in a copy of the course with
# 10,000 more files (nothing the program looks for), against the same walk without them.
run_folder "$work/whole/many"
(cd "$work/whole/many" && for i in $(seq -w 1 10000); do : > "extra$i.dat"; done)
cp "$work/whole/ENGLISH/script.txt" "$work/whole/many/script.txt"
declare -A folder
for round in 1 2 3 4 5 6 7; do
  for where in ENGLISH many; do
    t=$(whole_run "$build/parlas" ENGLISH script.txt "$where")
    [ -z "${folder[$where]:-}" ] || [ "$t" -lt "${folder[$where]}" ] && folder[$where]=$t
  done
done
echo "the English walk with 10,000 more files in the folder: $((folder[many] / 1000)) ms; without them" \
     "$((folder[ENGLISH] / 1000)) ms: $(awk -v a="${folder[many]}" -v b="${folder[ENGLISH]}" 'BEGIN { printf "%.2f", a / b }') x (at most 1.2)"
# What each run pays before it plays: the start of a process that loads the libraries (SDL's
# among them) and the course, and ends at once; the same for both programs.
echo "wait 1" > "$work/whole/start.txt"
for who in reference ours; do
  binary=$build/parlas; [ $who = reference ] && binary=$reference/parlas
  least=999999999
  for _ in 1 2 3 4 5 6 7; do t=$(whole_run "$binary" ENGLISH "$work/whole/start.txt"); [ "$t" -lt $least ] && least=$t; done
  echo "a run that ends at once, $who: $((least / 1000)) ms of processor time"
done
# Instructions counted by callgrind: the same on a loaded machine as on a quiet one.
instructions() {
  local total=0 n language
  for language in $languages; do
    rm -f "$work/whole/$language"/*.USR
    (cd "$work/whole/$language" && PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt \
      valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" "$language" > /dev/null 2>&1)
    n=$(awk '$1 == "summary:" { print $2 }' "$work/callgrind.out")
    total=$((total + n))
  done
  echo "$total"
}
theirs=$(instructions "$reference/parlas"); ours=$(instructions "$build/parlas")
echo "four languages under callgrind: $((ours / 1000000)) million instructions; the reference build" \
     "$((theirs / 1000000)) million: $(ratio "$theirs" "$ours") x fewer"
for who in reference ours; do
  binary=$build/parlas; [ $who = reference ] && binary=$reference/parlas
  with=999999999; without=999999999
  for _ in 1 2 3 4 5; do
    t=$(whole_run "$binary" ENGLISH shots.txt); [ "$t" -lt $with ] && with=$t
    t=$(whole_run "$binary" ENGLISH script.txt); [ "$t" -lt $without ] && without=$t
  done
  shots=$(grep -c '^shot ' "$work/whole/ENGLISH/shots.txt")
  echo "the English run with its $shots screenshots, $who: $((with / 1000)) ms, without them $((without / 1000)) ms:" \
       "screenshots $(awk -v a=$with -v b=$without 'BEGIN { printf "%.0f", 100 * (a - b) / a }') % of the run"
done

fi

# ---- 4. the window -----------------------------------------------------------------------------

if [[ $sections == *4* ]]; then
echo "== 4. The SDL window under Xvfb"
build_reference
Xvfb $display -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
sleep 1
stem=$(awk '{ for (i = 1; i <= NF; i++) if (toupper($i) != "MIXED" && toupper($i) != "UPPER") { print $i; exit } }' "$course/PL.CFG")
for who in reference ours; do
  binary=$build/parlas; [ $who = reference ] && binary=$reference/parlas
  echo "$who:"
  run_folder "$work/window_$who"
  cd "$work/window_$who"
  # A returning player: the names lead to the world map.
  { printf 'ANNA'; head -c 36 /dev/zero; printf 'BERG'; head -c 628 /dev/zero; } > "$stem.USR"
  DISPLAY=$display PARLASO_TRACE=trace.txt "$binary" > /dev/null 2>&1 &
  pid=$!
  sleep 5
  # Found once the renderer is chosen: choosing it may make the window anew.
  window=$(DISPLAY=$display timeout 10 xdotool search --sync --onlyvisible --name Parlaso | head -1)
  # Start-up uploads the interface colours once, fades the black screen out (20 uploads) and
  # the title in (21): the title is fully shown with the 42nd upload.
  awk '$2 == "upload" && ++n == 42 { printf "  title fully shown %d ms after the start\n", $1; exit }' trace.txt
  measure_idle $pid 10 "the name screen waits:"
  DISPLAY=$display xdotool type --delay 80 "ANNA"; DISPLAY=$display xdotool key Return; sleep 1
  DISPLAY=$display xdotool type --delay 80 "BERG"; DISPLAY=$display xdotool key Return
  sleep 5
  measure_idle $pid 10 "the world map waits:"
  # The house, then the kitchen: a walk-in animation, then the scene.
  click_kit "$window" 237 179; sleep 5
  click_kit "$window" 55 52; sleep 15
  measure_idle $pid 10 "a scene waits for an answer:"
  trace_timing trace.txt
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  cd "$here"
done
sleep 12 &
measure_idle $! 10 "sleep 10, for comparison:"
mkdir -p "$work/long"
cp "$work/course.fli" "$work/long/LONG.FLI"
echo "a long animation (the course's frames, one minute) played as the program plays it:"
echo "  the renderer chosen: $(DISPLAY=$display "$build/bench/bench_window" "$work/long" LONG.FLI 10 | sed 's/^/  /' | paste -sd ';' | sed 's/;  /; /g')"
echo "  OpenGL (llvmpipe here): $(DISPLAY=$display SDL_RENDER_DRIVER=opengl "$build/bench/bench_window" "$work/long" LONG.FLI 10 | sed 's/^/  /' | paste -sd ';' | sed 's/;  /; /g')"
# A plain SDL program showing the same frames: in the default window, which SDL scales to, and
# in a window of the picture's size, which it does not.
echo "  for comparison, $(DISPLAY=$display "$build/bench/bench_window" --bare "$work/long/LONG.FLI" 3)"
echo "  and $(DISPLAY=$display "$build/bench/bench_window" --bare "$work/long/LONG.FLI" 1)"
# What the machine does to a program that never sleeps, over as long as the animation plays.
echo "  for comparison, $("$build/bench/bench_window" --stalls 101)"
# On a machine shared with other work the scheduler makes frames late by itself; a raised
# priority (root only) shows how much of the lateness is the machine's.
if [ "$(id -u)" = 0 ]; then
  echo "  the renderer chosen, at nice -5: $(DISPLAY=$display nice -n -5 "$build/bench/bench_window" "$work/long" LONG.FLI 10 | sed 's/^/  /' | paste -sd ';' | sed 's/;  /; /g')"
fi
fi

# ---- 5. the report ---------------------------------------------------------------------------

if [[ $sections == *5* ]]; then
echo "the report on a class with answers journals (bench/report_memory.sh):"
"$here/bench/report_memory.sh" "$build" | sed 's/^/  /'
fi

# ---- 6. the course build -----------------------------------------------------------------------

if [[ $sections == *6* ]]; then
echo "== 6. Building the bundled course"
"$here/bench/course_build.sh" "$build" | sed 's/^/  /' || echo "  a goal of the course build was missed"
fi

# ---- 7. the class server ---------------------------------------------------------------------

if [[ $sections == *7* ]]; then
echo "== 7. The class server (bench/classroom_bench.cpp)"
"$build/bench/bench_classroom" --pupils 300 --seconds 30 | sed 's/^/  /'
fi
