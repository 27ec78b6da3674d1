#!/usr/bin/env bash
# Commits per second on one server and on a three-node Galera cluster in the same
# run, and the time a till needs to go on after its node is killed.
#
#   bench/cluster-bench.sh
#
# Loads the small demo shop (8 branches) into the benchmark's server (build/benchdb,
# port 3327) and into a cluster of its own (build/bench-cluster, nodes 127.0.0.11-13,
# port 3336; the tests' cluster must not run meanwhile), prints the commit figures
# of both with what the servers spent on them (CPU per receipt, peak memory), then
# kills the node a till works on and prints how long the till waited.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
demo=(--branches 8 --products 1000 --receipt-lines 10000)

"$repo/scripts/install-deps.sh" >/dev/null
"$repo/scripts/build.sh" >/dev/null
export PRODEJ_DB_WORKSTATIONS="B0 B1 B2 C0 C1 C2 C3 C4 C5 C6 C7 R1 S1"
bench=("$build/bench/prodej-bench" --repeat 40)

# What the database servers spent on the commit figures: CPU seconds (user and
# system, all their threads) per receipt stored, and their peak resident memory.
cpu_seconds() { # PIDFILE...
    local f stats=()
    for f in "$@"; do stats+=("/proc/$(cat "$f")/stat"); done
    awk -v hz="$(getconf CLK_TCK)" '{ s += $14 + $15 } END { printf "%.2f", s / hz }' "${stats[@]}"
}
peak_memory() { # PIDFILE...
    local f
    for f in "$@"; do awk '/VmHWM/ { printf "%d MB ", $2 / 1024 }' "/proc/$(cat "$f")/status"; done
}
receipts() { # CLIENT...
    "$@" -N -B -e "SELECT COUNT(DISTINCT stredisko, cisuctenky) FROM prodej.uctenky"
}
spent() { # LABEL CPU_BEFORE CPU_AFTER RECEIPTS_BEFORE RECEIPTS_AFTER PIDFILE...
    local label=$1 before=$2 after=$3 n=$(($5 - $4))
    shift 5
    echo "$label: $n receipts, server CPU $(echo "$after - $before" | bc) s," \
        "$(echo "scale=2; ($after - $before) * 1000 / $n" | bc) ms per receipt;" \
        "peak memory $(peak_memory "$@")"
}

# One server.
export PRODEJ_DB_DIR=${PRODEJ_BENCH_DB_DIR:-$build/benchdb}
export PRODEJ_DB_PORT=${PRODEJ_BENCH_PORT:-3327}
"$repo/scripts/db.sh" start >/dev/null
"$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo" "${demo[@]}" >/dev/null
server_pid=$PRODEJ_DB_DIR/mysqld.pid
cpu=$(cpu_seconds "$server_pid")
stored=$(receipts "$repo/scripts/db.sh" client)
(cd "$build" && "${bench[@]}" --port "$PRODEJ_DB_PORT" --label server --only commit,concurrency)
spent server "$cpu" "$(cpu_seconds "$server_pid")" "$stored" \
    "$(receipts "$repo/scripts/db.sh" client)" "$server_pid"

# The cluster, loaded through its first node.
export PRODEJ_CLUSTER_DIR=$build/bench-cluster
export PRODEJ_CLUSTER_PORT=3336
start=$(date +%s)
"$repo/scripts/cluster.sh" start
echo "cluster of three nodes started in $(($(date +%s) - start)) s"
trap '"$repo/scripts/cluster.sh" stop' EXIT
PRODEJ_DB_DIR=$PRODEJ_CLUSTER_DIR/node1 "$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo" \
    "${demo[@]}" >/dev/null
hosts=$("$repo/scripts/cluster.sh" hosts)
cluster=("${bench[@]}" --port "$PRODEJ_CLUSTER_PORT" --hosts "$hosts" --label cluster)
nodes=("$PRODEJ_CLUSTER_DIR"/node{1,2,3}/mysqld.pid)
cpu=$(cpu_seconds "${nodes[@]}")
stored=$(receipts "$repo/scripts/cluster.sh" client 1)
(cd "$build" && "${cluster[@]}" --only commit,concurrency)
spent "cluster (3 nodes)" "$cpu" "$(cpu_seconds "${nodes[@]}")" "$stored" \
    "$(receipts "$repo/scripts/cluster.sh" client 1)" "${nodes[@]}"

# A till on the second node; the node is killed four seconds in.
(cd "$build" && "${cluster[@]}" --failover 15) &
till=$!
sleep 4
"$repo/scripts/cluster.sh" kill 2
wait "$till"
start=$(date +%s)
"$repo/scripts/cluster.sh" join 2
echo "node 2 rejoined in $(($(date +%s) - start)) s"
