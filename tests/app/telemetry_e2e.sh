#!/usr/bin/env bash
# The bot plays the puzzle headless against a real collector on loopback that drops every third
# connection and answers 500 to every fifth post; the first run is killed mid-game and the game is
# started again. At the end the collector holds exactly one row per round played, no duplicates, and
# each row is the record of its round: the bot is deterministic for a seed, so the same runs played
# offline (the records stay in the outbox and are exported) say what every round's record must be.
# The bot plays faster than any pupil, so the collector's per-player round limit is off.
set -euo pipefail
quarvel="$1"
collector="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"

"$collector" --db "$work/rounds.sqlite" --port 0 --test-drop-every 3 --test-fail-every 5 \
    --rounds-per-minute-per-player 0 >"$work/collector.log" 2>&1 &
collector_pid=$!
trap 'kill "$collector_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q "listening on" "$work/collector.log" && break
    sleep 0.1
done
url=$(sed -n 's#.*listening on \(http://[0-9.]*:[0-9]*\)/.*#\1#p' "$work/collector.log")
[ -n "$url" ] || { echo "collector did not start"; cat "$work/collector.log"; exit 1; }

game=("$quarvel" --headless --no-render --data-dir "$work/data" --research-endpoint "$url" --bot puzzle)
# Offline: an endpoint nothing listens on (port 9), so the records are queued and stay queued.
offline=("$quarvel" --headless --no-render --research-endpoint http://127.0.0.1:9 --bot puzzle --levels 5)

# The last N queued records of an offline data directory, as CSV rows without the header.
last_queued() {
    "$quarvel" --data-dir "$1" telemetry export --csv "$1/queued.csv" >/dev/null
    tail -n +2 "$1/queued.csv" | tail -n "$2"
}

# First run: killed while it plays.
stdbuf -oL "${game[@]}" --levels 5 --seed 11 >"$work/run1.log" 2>&1 &
run1=$!
# Killed a few rounds in, whatever the machine's speed.
for _ in $(seq 400); do
    [ "$(grep -c '^round ' "$work/run1.log" || true)" -ge 9 ] && break
    sleep 0.05
done
kill -KILL "$run1" 2>/dev/null || true
wait "$run1" 2>/dev/null || true
played1=$(grep -c '^round ' "$work/run1.log" || true)

# What the first run's rounds recorded: the same seed from a clean install, offline.
"${offline[@]}" --seed 11 --data-dir "$work/offline1" >"$work/offline1.log" 2>&1
last_queued "$work/offline1" "$(grep -c '^round ' "$work/offline1.log")" >"$work/offline1_rounds.csv"
# The second run starts from what the first left (its high score, its player number).
cp -r "$work/data" "$work/offline2"

# Second run: plays on and drains the outbox before it exits.
"${game[@]}" --levels 5 --seed 12 >"$work/run2.log" 2>&1
played2=$(grep -c '^round ' "$work/run2.log" || true)

"${offline[@]}" --seed 12 --data-dir "$work/offline2" >"$work/offline2.log" 2>&1
[ "$(grep -c '^round ' "$work/offline2.log")" -eq "$played2" ] || { echo "the offline replay of run 2 differs"; exit 1; }
last_queued "$work/offline2" "$played2" >"$work/offline2_rounds.csv"

# Anything the second run could not deliver in its drain goes out on later, short starts.
for attempt in 1 2 3 4 5 6; do
    "$quarvel" --data-dir "$work/data" telemetry status >"$work/status.txt"
    grep -q '^queued: 0' "$work/status.txt" && break
    "$quarvel" --headless --no-render --data-dir "$work/data" --research-endpoint "$url" --scene Menu --frames 5 \
        >"$work/run3_$attempt.log" 2>&1
done

"$collector" --db "$work/rounds.sqlite" --export-csv "$work/rounds.csv" >/dev/null
rows=$(($(wc -l <"$work/rounds.csv") - 1))
echo "played $played1 + $played2 rounds, collector holds $rows rows"
"$quarvel" --data-dir "$work/data" telemetry status
# The kill may land after a round's record was queued but before the bot printed its line, so
# the first run played the rounds it printed or one more.
ended1=$((rows - played2))
if [ "$ended1" -ne "$played1" ] && [ "$ended1" -ne $((played1 + 1)) ]; then
    echo "expected $((played1 + played2)) rows (or one more, from a round ended just before the kill)"
    exit 1
fi
{ head -n "$ended1" "$work/offline1_rounds.csv"; cat "$work/offline2_rounds.csv"; } >"$work/expected.csv"
# Row for row (in any order: retries reorder arrivals), the collector holds the rounds' records.
head -n 1 "$work/offline1/queued.csv" >"$work/game_header.csv"
head -n 1 "$work/rounds.csv" >"$work/collector_header.csv"
cmp -s "$work/game_header.csv" "$work/collector_header.csv" || { echo "headers differ"; exit 1; }
tail -n +2 "$work/rounds.csv" | sort >"$work/got.sorted"
sort "$work/expected.csv" >"$work/expected.sorted"
if ! cmp -s "$work/got.sorted" "$work/expected.sorted"; then
    echo "the collector's rows are not the rounds' records:"
    diff "$work/expected.sorted" "$work/got.sorted" | head -20
    exit 1
fi
echo "every row equals the record of its round"
