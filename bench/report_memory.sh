#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the report on classes of 1,000, 5,000 and 10,000 players of the bundled course,
# each with an answers journal of 20 answers a player: the peak memory (at most 64 MB at
# 10,000 players, whatever the number) and the wall time, which must grow in line with the
# players.
#   bench/report_memory.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
report=$build/tools/report/parlaso-report
course=$build/course
for need in "$report" "$course/PL.CFG"; do
  [ -e "$need" ] || { echo "missing $need: build first (scripts/setup.sh $build)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A player file of N players and their journal: HOUSE's kitchen (node 6) and table (node 9)
# answered, a few words wrong, one given away.
make_class() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
n, folder = int(sys.argv[1]), sys.argv[2]
outcomes = ["right", "right", "wrong", "right", "shown"]
with open(folder + "/ENGLISH.USR", "wb") as usr, open(folder + "/ENGLISH.ANS", "w") as ans:
    ans.write("# Parlaso answers journal, version 1\n")
    ans.write("time\tfirst_name\tsecond_name\tmodule\tscene\titem\tanswer\ttyped\ttry\toutcome\n")
    for p in range(n):
        first, second = "PUPIL%05d" % p, "CLASS%d" % (p % 30)
        progress = bytearray(500)
        progress[6] = 0x81
        progress[9] = 0x01
        usr.write(first.encode().ljust(40, b"\0") + second.encode().ljust(40, b"\0") +
                  b"TIM".ljust(40, b"\0") + b"EVA".ljust(40, b"\0") +
                  struct.pack("<ii", 16, 13) + bytes(progress))
        for k in range(20):
            scene, item = (6, 1 + k % 8) if k < 10 else (9, 1 + k % 8)
            outcome = outcomes[(p + k) % 5]
            typed = "pl" if outcome == "shown" else ("word" if outcome == "right" else "wrd")
            ans.write("2027-03-%02dT09:%02d:%02dZ\t%s\t%s\tHOUSE\t%d\t%d\tthe word\t%s\t1\t%s\n"
                      % (1 + p % 28, k, p % 60, first, second, scene, item, typed, outcome))
PY
}

printf '%-10s %12s %10s %12s\n' players "peak MB" "wall s" "page MB"
for players in 1000 5000 10000; do
  folder=$work/class$players
  mkdir -p "$folder"
  make_class "$players" "$folder"
  /usr/bin/time -o "$work/time.txt" -f "%M %e" "$report" ENGLISH "$course" \
    --players "$folder/ENGLISH.USR" --output "$folder/r.html" 2>"$work/err.txt" ||
    { cat "$work/err.txt"; exit 1; }
  read -r kb seconds < "$work/time.txt"
  page=$(stat -c %s "$folder/r.html")
  printf '%-10s %12.1f %10.2f %12.1f\n' "$players" "$(echo "$kb / 1024" | bc -l)" "$seconds" \
    "$(echo "$page / 1048576" | bc -l)"
done
