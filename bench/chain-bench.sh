#!/usr/bin/env bash
# What a chain's branch costs its tills, and how fast the centre has the branch's day:
#  - scan to line and commit on a single server, and at a branch of a chain (joined,
#    cut off from the centre, and while the centre catches up after the join);
#  - the catch-up of a day's receipts (2,000 receipts of 10 lines) after the join;
#  - the delay of a branch's change at the centre in normal running;
#  - the servers' peak memory.
#
#   bench/chain-bench.sh
#
# The single server is the benchmark's (build/benchdb, port 3327); the chain is one of
# its own (build/bench-chain, centre on port 3376, branches 777 and 001 on the next
# two), both with the small demo shop.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
demo=(--branches 8 --products 1000 --receipt-lines 10000)

"$repo/scripts/install-deps.sh" >/dev/null
"$repo/scripts/build.sh" >/dev/null
export PRODEJ_DB_WORKSTATIONS="B0 B1 B2 C0 C1 C2 C3 C4 C5 C6 C7 R1 S1"
bench=("$build/bench/prodej-bench" --repeat 40 --only scan,commit)
now_ms() { echo $(($(date +%s%N) / 1000000)); }
peak_memory() { awk '/VmHWM/ { printf "%d MB", $2 / 1024 }' "/proc/$(cat "$1")/status"; }

# One server.
export PRODEJ_DB_DIR=${PRODEJ_BENCH_DB_DIR:-$build/benchdb}
export PRODEJ_DB_PORT=${PRODEJ_BENCH_PORT:-3327}
"$repo/scripts/db.sh" start >/dev/null
"$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo" "${demo[@]}" >/dev/null
(cd "$build" && "${bench[@]}" --port "$PRODEJ_DB_PORT" --label server)

# The chain, the demo shop loaded at the centre and copied to the branches.
export PRODEJ_CHAIN_DIR=$build/bench-chain PRODEJ_CHAIN_PORT=3376 PRODEJ_CHAIN_BRANCHES="777 001"
chain() { "$repo/scripts/chain.sh" "$@"; }
trap 'chain stop' EXIT
start=$(now_ms)
chain start --fresh --demo "$build/tools/prodej-demo" "${demo[@]}"
echo "chain of a centre and two branches made and started in $(($(now_ms) - start)) ms"
branch_port=$(chain port 777)
receipts() { chain client "$1" -N -B -e "SELECT COUNT(DISTINCT cisuctenky) FROM prodej.uctenky WHERE stredisko = '777'"; }
(cd "$build" && "${bench[@]}" --port "$branch_port" --label joined)

# A change at the branch until the centre has it, twenty times.
delays=()
for i in $(seq 1 20); do
    start=$(now_ms)
    chain client 777 prodej -e "INSERT INTO udalosti (stredisko, druh, popis) VALUES ('777', 'zkouska', 'zpozdeni $i')"
    until [ "$(chain client centre prodej -N -B -e "SELECT COUNT(*) FROM udalosti WHERE popis = 'zpozdeni $i'")" = 1 ]; do
        sleep 0.005
    done
    delays+=($(($(now_ms) - start)))
done
sorted=$(printf '%s\n' "${delays[@]}" | sort -n)
echo "delay of a branch's change at the centre (20 changes): median $(sed -n 10p <<<"$sorted") ms, longest $(tail -1 <<<"$sorted") ms (with the client's own start)"

chain cut 777
(cd "$build" && "${bench[@]}" --port "$branch_port" --label "cut off")
# The rest of a day: 2,000 receipts of 10 lines (the commit figure, 1,000 times with
# staff sign-in off and on).
(cd "$build" && "$build/bench/prodej-bench" --port "$branch_port" --only commit --repeat 1000 --label "cut off") |
    grep -v "peak memory"
behind=$(($(receipts 777) - $(receipts centre)))
start=$(now_ms)
chain join 777
echo "catch-up: the centre had the $behind receipts (with their lines, stock, numbers) $(($(now_ms) - start)) ms after the join"

# The same again, the tills selling while the centre catches up.
chain cut 777
(cd "$build" && "$build/bench/prodej-bench" --port "$branch_port" --only commit --repeat 1000 --label backlog) >/dev/null
behind=$(($(receipts 777) - $(receipts centre)))
start=$(now_ms)
chain join 777 --no-wait
(cd "$build" && "${bench[@]}" --port "$branch_port" --label "catch-up") &
till=$!
chain sync
caught=$(($(now_ms) - start))
echo "catch-up with a till selling: the $behind receipts at the centre $caught ms after the join"
wait "$till"
echo "the till's figures under \"catch-up\" were taken in the first $(($(now_ms) - start)) ms after the join (the catch-up took $caught ms of them)"
for s in centre 777; do
    echo "peak memory of the server $s: $(peak_memory "$PRODEJ_CHAIN_DIR/$s/mysqld.pid")"
done
echo "peak memory of the single server: $(peak_memory "$PRODEJ_DB_DIR/mysqld.pid")"
