#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the browser build (scripts/web.sh): the compressed size of the program (wasm and
# script, gzip -9 as a web server sends them; goal at most 1 MB together; the packed course
# is what it is, and one language's package beside it), the load time from a local server (goal
# under 2 s) and the bytes fetched before the first picture.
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
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== 1. Size, gzip -9"
total=0
for f in parlas.wasm parlas.js parlas.data ENGLISH.js ENGLISH.data index.html service-worker.js; do
  raw=$(stat -c %s "$site/$f")
  packed=$(gzip -9c "$site/$f" | wc -c)
  printf '%-17s %9d bytes, %9d compressed\n' "$f" "$raw" "$packed"
  case $f in parlas.wasm|parlas.js) total=$((total + packed)) ;; esac
done
echo "program (wasm + script): $total bytes compressed ($((total * 100 / 1048576)) % of 1 MB)"

echo "== 2. Load time: navigation to the first picture, $runs fresh loads"
port_file=$work/port
/usr/bin/python3 - "$site" "$port_file" <<'PY' > /dev/null 2>&1 &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
NODE_PATH=$here/build/node/node_modules node "$here/bench/web_load.cjs" \
  "http://127.0.0.1:$(cat "$port_file")/?lang=ENGLISH" "$runs"
