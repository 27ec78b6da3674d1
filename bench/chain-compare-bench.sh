#!/usr/bin/env bash
# What the comparison of a branch with the centre costs:
#  - a branch's figures of one day of 2,000 receipts, and of a year of 900,000
#    receipt lines, and the centre's check of them;
#  - the till's commit at the branch with the chain's events running and without;
#  - the commit with the binary log written durably (sync_binlog=1) and without;
#  - the servers' peak memory.
#
#   bench/chain-compare-bench.sh
#
# The chain is one of its own (build/bench-compare, centre on port 3416, branches
# 777 and 001 on the next two) with a demo shop of a year's receipts.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
# 900,000 lines: a year at one branch, with receipt numbers left for the bench's own.
demo=(--branches 1 --products 1000 --receipt-lines 900000)

"$repo/scripts/install-deps.sh" >/dev/null
"$repo/scripts/build.sh" >/dev/null
export PRODEJ_DB_WORKSTATIONS="B0 B1 B2 C0 C1 C2 C3 C4 C5 C6 C7 R1 S1"
export PRODEJ_CHAIN_DIR=$build/bench-compare PRODEJ_CHAIN_PORT=3416 PRODEJ_CHAIN_BRANCHES="777 001"
chain() { "$repo/scripts/chain.sh" "$@"; }
sql() { chain client "$1" prodej -N -B -e "$2"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
peak_memory() { awk '/VmHWM/ { printf "%d MB", $2 / 1024 }' "/proc/$(cat "$1")/status"; }
# The median of five runs of statement S at server X, in ms.
timed() {
    local runs=() start
    for _ in 1 2 3 4 5; do
        start=$(now_ms)
        sql "$1" "$2" >/dev/null
        runs+=($(($(now_ms) - start)))
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}
trap 'chain stop' EXIT

start=$(now_ms)
chain start --fresh --demo "$build/tools/prodej-demo" "${demo[@]}"
echo "chain with a year of $(sql 777 "SELECT COUNT(*) FROM uctenky WHERE stredisko = '777'") receipt lines of branch 777 made in $(($(now_ms) - start)) ms"
port=$(chain port 777)
commit() { # label repeat
    (cd "$build" && "$build/bench/prodej-bench" --port "$port" --only commit --repeat "$2" --label "$1") |
        grep -v "peak memory" || true
}

# The busiest day of the year's receipts.
day=$(sql 777 "SELECT DATE(datum) FROM uctenky WHERE stredisko = '777' GROUP BY DATE(datum) ORDER BY COUNT(DISTINCT cisuctenky) DESC LIMIT 1")
count=$(sql 777 "SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE stredisko = '777' AND datum >= '$day' AND datum < '$day' + INTERVAL 1 DAY")
echo "branch's figures of its busiest day ($day, $count receipts): $(timed 777 "CALL pobocka_souhrn_dny('$day', '$day')") ms (median of 5)"
chain sync
# The day compared again, as when its figures change (unlogged: the outcome the
# check writes is the same row at every server).
echo "centre's check of that day: $(timed centre "SET sql_log_bin = 0; UPDATE kontrola_pobocek SET souhrn_zmenen = '2000-01-01' WHERE den = '$day'; SET sql_log_bin = 1; CALL centrala_kontrola()") ms (median of 5)"
start=$(now_ms)
sql 777 "CALL pobocka_souhrn_dny(CURDATE() - INTERVAL 365 DAY, CURDATE())"
echo "branch's figures of a year ($(sql 777 "SELECT COUNT(*) FROM pobocka_souhrn WHERE stredisko = '777'") days): $(($(now_ms) - start)) ms"
chain sync
start=$(now_ms)
sql centre "CALL centrala_kontrola()"
echo "centre's check of the year's days: $(($(now_ms) - start)) ms; days that differ: $(sql centre "SELECT COUNT(*) FROM kontrola_pobocek WHERE shoda = 'N'")"

# The commit without the events (what they cost a till), and without a durable log.
for s in 777 centre; do
    sql "$s" "SET GLOBAL event_scheduler = OFF"
done
commit "events off" 500
sql 777 "SET GLOBAL sync_binlog = 0"
commit "sync_binlog=0" 500
sql 777 "SET GLOBAL sync_binlog = 1"
commit "sync_binlog=1" 500
for s in 777 centre; do
    sql "$s" "SET GLOBAL event_scheduler = ON"
done
commit "events on" 500
for s in centre 777; do
    echo "peak memory of the server $s: $(peak_memory "$PRODEJ_CHAIN_DIR/$s/mysqld.pid")"
done
