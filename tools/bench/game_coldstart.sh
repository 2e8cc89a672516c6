#!/usr/bin/env bash
# Cold start to the title menu's first frame (boot scene, then the menu, rendered off-screen)
# against a minimal SDL2 + Box2D program's first frame, from the moment each process is launched;
# the median of RUNS launches of each, taken in turns. Also each one's peak resident set.
# The game starts as a player's does, with a data folder: once with an empty one (the first start:
# every picture is rasterised, and kept in the folder's raster cache) and once with one that an
# earlier start filled (every later start: the rasters are read back).
#   tools/bench/game_coldstart.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="${1:-build}"
runs="${2:-11}"
bench="$build/tools/bench/game_bench"
baseline="$build/tools/bench/sdl_baseline"
for b in "$bench" "$baseline"; do
    [ -x "$b" ] || { echo "game_coldstart: no $b (build game_bench and sdl_baseline)" >&2; exit 1; }
done
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

once() { # program args... -> "milliseconds rss_kib"
    local start line first rss
    start=$(date +%s%N)
    line=$("$@")
    first=$(sed -n 's/.*first_frame_ns=\([0-9]*\).*/\1/p' <<<"$line")
    rss=$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
    awk -v a="$start" -v b="$first" -v r="$rss" 'BEGIN { printf "%.2f %d\n", (b - a) / 1e6, r }'
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" coldstart --data-dir "$work/filled" >/dev/null

first=()
later=()
base=()
for ((i = 0; i < runs; i++)); do
    base+=("$(once "$baseline")")
    rm -rf "$work/empty"
    first+=("$(once "$bench" coldstart --data-dir "$work/empty")")
    later+=("$(once "$bench" coldstart --data-dir "$work/filled")")
done
median() { printf '%s\n' "$@" | sort -n -k1,1 | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }
read -r bms brss <<<"$(median "${base[@]}")"
report() { # label "ms rss"...
    local label="$1" gms grss
    shift
    read -r gms grss <<<"$(median "$@")"
    awk -v l="$label" -v b="$bms" -v g="$gms" -v br="$brss" -v gr="$grss" -v n="$runs" 'BEGIN {
        printf "cold start, %s (median of %d): title menu %.1f ms, sdl_baseline %.1f ms, ratio %.2fx\n", l, n, g, b, g / b
        printf "  peak RSS at that frame: game %.1f MiB, sdl_baseline %.1f MiB, ratio %.2fx\n", gr / 1024, br / 1024, gr / br }'
}
report "first start (empty raster cache)" "${first[@]}"
report "later start (raster cache filled)" "${later[@]}"
du -sk "$work/filled/cache/rasters" 2>/dev/null | awk '{ printf "raster cache on disk after a start: %.1f MiB\n", $1 / 1024 }' 
