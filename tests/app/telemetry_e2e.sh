#!/usr/bin/env bash
# The bot plays the puzzle headless against a real collector on loopback that drops every third
# connection and answers 500 to every fifth post; the first run is killed mid-game and the game is
# started again. At the end the collector holds exactly one row per round played, no duplicates.
set -euo pipefail
quarvel="$1"
collector="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"

"$collector" --db "$work/rounds.sqlite" --port 0 --test-drop-every 3 --test-fail-every 5 >"$work/collector.log" 2>&1 &
collector_pid=$!
trap 'kill "$collector_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q "listening on" "$work/collector.log" && break
    sleep 0.1
done
url=$(sed -n 's#.*listening on \(http://[0-9.]*:[0-9]*\)/.*#\1#p' "$work/collector.log")
[ -n "$url" ] || { echo "collector did not start"; cat "$work/collector.log"; exit 1; }

game=("$quarvel" --headless --no-render --data-dir "$work/data" --research-endpoint "$url" --bot puzzle)

# First run: killed while it plays.
stdbuf -oL "${game[@]}" --levels 5 --seed 11 >"$work/run1.log" 2>&1 &
run1=$!
sleep 0.25
kill -KILL "$run1" 2>/dev/null || true
wait "$run1" 2>/dev/null || true
played1=$(grep -c '^round ' "$work/run1.log" || true)

# Second run: plays on and drains the outbox before it exits.
"${game[@]}" --levels 5 --seed 12 >"$work/run2.log" 2>&1
played2=$(grep -c '^round ' "$work/run2.log" || true)

# Anything the second run could not deliver in its drain goes out on later, short starts.
for attempt in 1 2 3 4 5 6; do
    "$quarvel" --data-dir "$work/data" telemetry status >"$work/status.txt"
    grep -q '^queued: 0' "$work/status.txt" && break
    "$quarvel" --headless --no-render --data-dir "$work/data" --research-endpoint "$url" --scene Menu --frames 5 \
        >"$work/run3_$attempt.log" 2>&1
done

"$collector" --db "$work/rounds.sqlite" --export-csv "$work/rounds.csv" >/dev/null
rows=$(($(wc -l <"$work/rounds.csv") - 1))
expected=$((played1 + played2))
echo "played $played1 + $played2 rounds, collector holds $rows rows"
"$quarvel" --data-dir "$work/data" telemetry status
if [ "$rows" -ne "$expected" ]; then
    echo "expected $expected rows"
    exit 1
fi
