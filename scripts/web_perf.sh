#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the browser build (scripts/web.sh): the compressed size of the program (wasm and
# script, gzip -9 as a web server sends them; goal at most 1 MB together), the bytes fetched
# before the first picture in each language (goal at most 1.5 MB) and the time to it, from a
# local server that sends the build's compressed copies, on the loopback (goal under 2 s) and
# on Fast 3G (goal under 10 s).
#   scripts/web_perf.sh [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
site=$here/build/web
runs=${1:-5}
"$here/scripts/web.sh" > /dev/null
[ -d "$here/build/node/node_modules/puppeteer-core" ] || {
  echo "puppeteer-core is missing: run scripts/test.sh once (it installs it)" >&2
  exit 1
}

echo "== 1. Size, gzip -9"
total=0
for f in parlas.wasm parlas.js parlas.data ENGLISH.js ENGLISH.data index.html service-worker.js; do
  raw=$(stat -c %s "$site/$f")
  packed=$(gzip -9c "$site/$f" | wc -c)
  printf '%-17s %9d bytes, %9d compressed\n' "$f" "$raw" "$packed"
  case $f in parlas.wasm|parlas.js) total=$((total + packed)) ;; esac
done
echo "program (wasm + script): $total bytes compressed ($((total * 100 / 1048576)) % of 1 MB)"
late=$(cat "$site"/late/*.gz | wc -c)
echo "the course's later files (late/): $(ls "$site"/late | grep -cv '\.\(gz\|br\)$') files, $late bytes compressed"

echo "== 2. Loads: the bytes before the first picture, and the time to it, $runs fresh loads"
NODE_PATH=$here/build/node/node_modules node "$here/bench/web_load.cjs" "$site" "$runs"
