#!/usr/bin/env bash
# Instructions per in-round frame of the game, against Box2D's own b2World::Step inside those
# frames, counted by callgrind (exact and repeatable, unlike wall time on a shared machine).
#   tools/bench/game_callgrind.sh [BUILD_DIR] [LEVELS] [render]
# Plays LEVELS levels twice with rendering off: "played" (the bot solves every round) and "quiet"
# (the bot touches nothing; rounds time out). Prints per in-round frame: all instructions, Step's,
# the rest (engine + game) and the ratio of the rest to Step. With "render" it plays both again
# with the software renderer drawing every frame off-screen ("played+r", "quiet+r"), and prints the
# drawing's share per frame (RenderService::render, SDL's own work inside it included).
# With QV_CALLGRIND_KEEP=DIR the profiles (NAME.out, with instruction-level data for
# callgrind_annotate --inclusive=yes or kcachegrind) and the runs' output stay in DIR.
# BUILD_DIR may be the release build (`cmake --build build-release --target game_bench`): there
# link-time optimisation may rename the collected function to a clone (qv_bench_in_round_frame.
# constprop.0), which the pattern below also matches.
set -euo pipefail
build="${1:-build}"
levels="${2:-5}"
bench="$build/tools/bench/game_bench"
[ -x "$bench" ] || { echo "game_callgrind: no $bench (build the game_bench target)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "game_callgrind: valgrind is not installed" >&2; exit 1; }
if [ -n "${QV_CALLGRIND_KEEP:-}" ]; then
    work="$QV_CALLGRIND_KEEP"
    mkdir -p "$work"
    detail=(--dump-instr=yes)
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    detail=()
fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

run() { # name mode levels [--render]
    local name="$1" mode="$2" n="$3"
    shift 3
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" "${detail[@]}" \
        '--toggle-collect=qv_bench_in_round_frame*' "$bench" frames --levels "$n" --mode "$mode" "$@" \
        >"$work/$name.txt" 2>"$work/$name.err" || { cat "$work/$name.err" >&2; return 1; }
    local frames total step
    frames=$(sed -n 's/^frames: in_round=\([0-9]*\).*/\1/p' "$work/$name.txt")
    callgrind_annotate --inclusive=yes --threshold=100 "$work/$name.out" >"$work/$name.ann"
    total=$(grep -m1 'qv_bench_in_round_frame' "$work/$name.ann" | awk '{gsub(",","",$1); print $1}')
    step=$(grep -m1 'b2World::Step' "$work/$name.ann" | awk '{gsub(",","",$1); print $1}')
    step="${step:-0}"
    awk -v name="$name" -v f="$frames" -v t="$total" -v s="$step" 'BEGIN {
        if (f == 0) { printf "%-7s no in-round frames\n", name; exit }
        rest = t - s
        printf "%-7s in_round_frames=%d Ir/frame=%.0f Step/frame=%.0f engine+game/frame=%.0f ratio=%.2fx\n",
               name, f, t / f, s / f, rest / f, (s > 0 ? rest / s : 0) }'
    if [ "$#" -gt 0 ]; then
        local draw
        draw=$(grep -m1 'RenderService::render' "$work/$name.ann" | awk '{gsub(",","",$1); print $1}')
        awk -v f="$frames" -v d="${draw:-0}" 'BEGIN { if (f > 0) printf "        drawing/frame=%.0f\n", d / f }'
    fi
    sed -n 's/^run: /        /p' "$work/$name.txt"
}

run played solve "$levels"
run quiet timeout "$levels"
if [ "${3:-}" = render ]; then
    run played+r solve "$levels" --render
    run quiet+r timeout "$levels" --render
fi
