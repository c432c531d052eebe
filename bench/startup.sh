#!/usr/bin/env bash
# Times the whole program from its start to its main window on screen, under Xvfb, for the
# classifier and for the million-row table. The window is mapped once the first rows are read,
# and painted right after, so the time to the mapped window is the time a user waits.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
runs=${2:-10}
program=$build/app/tarlis
tables=$build/bench-data

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (Debian: xvfb, xdotool)" >&2; exit 1; }
done
"$build/bench/program/bench_tarlis" --tables=classifier,1M --prepare-only >/dev/null

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

for table in classifier 1M; do
    mkdir -p "$work/$table/BASE"
    ln -sf "$tables/$table.db" "$work/$table/BASE/tarlis.db"
    times=()
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        (cd "$work/$table" && DISPLAY=$display QT_QPA_PLATFORM=xcb exec "$program") >/dev/null 2>&1 &
        pid=$!
        # xdotool's own --sync waits half a second between looks; looking in a loop is finer.
        until DISPLAY=$display xdotool search --onlyvisible --name 'Справочник ТАРЛИС v1.0' >/dev/null 2>&1; do :; done
        end=$(date +%s%N)
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
        times+=($(((end - start) / 1000000)))
    done
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    echo "$table: start to main window, ms over $runs runs: min $(echo "$sorted" | head -1)," \
         "median $(echo "$sorted" | sed -n "$(((runs + 1) / 2))p"), max $(echo "$sorted" | tail -1)"
done
