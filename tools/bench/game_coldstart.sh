#!/usr/bin/env bash
# Cold start to the title menu's first frame (boot scene, then the menu, rendered off-screen)
# against a minimal SDL2 + Box2D program's first frame, from the moment each process is launched;
# the median of RUNS launches of each, taken in turns. Also each one's peak resident set.
# The game starts as a player's does, with a data folder: once with an empty one (the first start:
# every picture is rasterised, and kept in the folder's raster cache) and once with one that an
# earlier start filled (every later start: the rasters are read back). For each, also the boot
# scene's own first frame, and the medians of the start's stages: launch to main (the loader),
# building the engine, starting it (services and the boot scene).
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

once() { # program args... -> "milliseconds rss_kib [main build start boot_frame_ms]"
    local start line
    start=$(date +%s%N)
    line=$("$@")
    awk -v a="$start" -v line="$line" 'BEGIN {
        n = split(line, kv, /[ \n]/)
        for (i = 1; i <= n; ++i) { if (split(kv[i], p, "=") == 2) v[p[1]] = p[2] }
        ms = (v["first_frame_ns"] - a) / 1e6
        if (v["main_ns"] == "") { printf "%.2f %d\n", ms, v["peak_rss_kib"]; exit }
        printf "%.2f %d %.2f %.2f %.2f %.2f\n", ms, v["peak_rss_kib"], (v["main_ns"] - a) / 1e6,
            (v["built_ns"] - v["main_ns"]) / 1e6, (v["started_ns"] - v["built_ns"]) / 1e6,
            (v["boot_frame_ns"] - a) / 1e6 }'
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
# median COLUMN rows...: the middle value of one column.
median() {
    local col="$1"
    shift
    printf '%s\n' "$@" | awk -v c="$col" '{ print $c }' | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}
bms=$(median 1 "${base[@]}")
brss=$(median 2 "${base[@]}")
report() { # label rows...
    local label="$1"
    shift
    awk -v l="$label" -v b="$bms" -v br="$brss" -v n="$runs" -v g="$(median 1 "$@")" -v gr="$(median 2 "$@")" \
        -v m="$(median 3 "$@")" -v e="$(median 4 "$@")" -v s="$(median 5 "$@")" -v f="$(median 6 "$@")" 'BEGIN {
        printf "cold start, %s (median of %d): title menu %.1f ms, sdl_baseline %.1f ms, ratio %.2fx\n", l, n, g, b, g / b
        printf "  boot scene first frame %.1f ms, ratio %.2fx\n", f, f / b
        printf "  stages: launch to main %.1f ms, engine built %.1f ms, started %.1f ms\n", m, e, s
        printf "  peak RSS at that frame: game %.1f MiB, sdl_baseline %.1f MiB, ratio %.2fx\n", gr / 1024, br / 1024, gr / br }'
}
report "first start (empty raster cache)" "${first[@]}"
report "later start (raster cache filled)" "${later[@]}"
if [ -d "$work/filled/cache/rasters" ]; then
    du -sk "$work/filled/cache/rasters" | awk '{ printf "raster cache on disk after a start: %.1f MiB\n", $1 / 1024 }'
fi
