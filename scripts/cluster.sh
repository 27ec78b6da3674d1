#!/usr/bin/env bash
# A three-node MariaDB Galera cluster on loopback, for a chain's tests and figures:
# node N listens on 127.0.0.1N (11, 12, 13), each with a private data folder.
#
#   scripts/cluster.sh start [--demo ARGS]  start (the first node bootstraps, the others
#                                           join); on first use load the schema, the
#                                           program's user and, with --demo, the demo shop
#   scripts/cluster.sh stop                 stop every node (last the first)
#   scripts/cluster.sh status               each node's state and the cluster's size
#   scripts/cluster.sh kill N               SIGKILL node N, as a crash would
#   scripts/cluster.sh join N [OPTION...]   start node N again: it rejoins (OPTIONs go to
#                                           the node, e.g. --skip-slave-start)
#   scripts/cluster.sh client N ARGS...     the mariadb client as root on node N
#   scripts/cluster.sh hosts                the nodes' addresses for IP= in prodej.ini
#
# PRODEJ_CLUSTER_DIR names the folder (default .cluster in the repository),
# PRODEJ_CLUSTER_PORT the SQL port of every node (default 3336), PRODEJ_CLUSTER_NET
# the nodes' addresses without their last digit (default 127.0.0.1: 127.0.0.11 ...;
# a second cluster on the machine needs its own, the group ports are fixed).
# PRODEJ_CLUSTER_CHAIN="777 001" makes the cluster a chain's centre: node N runs
# with `chain-setup.sh options galera N 777 001`. A cluster keeps the addresses and
# the chain it was made with. The nodes run as the user mysql (a joiner's state
# transfer must be able to write its data folder).
set -euo pipefail

cmd=${1:-}
shift || true
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(realpath -m "${PRODEJ_CLUSTER_DIR:-$repo/.cluster}")
port=${PRODEJ_CLUSTER_PORT:-3336}
nodes=(1 2 3)
if [ -f "$dir/made" ]; then
    read -r net chain_made <"$dir/made"
else
    net=${PRODEJ_CLUSTER_NET:-127.0.0.1}
    chain_made=${PRODEJ_CLUSTER_CHAIN:-}
fi
read -r -a chain_branches <<<"$chain_made"
address() { echo "$net$1"; }
sock() { echo "$dir/node$1/mysqld.sock"; }
pidfile() { echo "$dir/node$1/mysqld.pid"; }
client() {
    local n=$1
    shift
    mariadb --no-defaults --socket="$(sock "$n")" -uroot "$@"
}
alive() { mariadb-admin --no-defaults --socket="$(sock "$1")" -uroot ping >/dev/null 2>&1; }
synced() {
    [ "$(client "$1" -N -B -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)" = Synced ]
}
run_as=mysql
[ "$(id -u)" -eq 0 ] || run_as=$(id -un)

# A node that stops answering is given up after two seconds (five by default), so
# that the others go on committing soon; a node on a LAN needs no more.
failover="evs.suspect_timeout=PT2S;evs.inactive_timeout=PT4S;evs.inactive_check_period=PT0.5S;evs.keepalive_period=PT0.5S"

# Node N's options as a chain's centre (none outside a chain).
chain_options() {
    local options=() i
    [ ${#chain_branches[@]} -gt 0 ] || return 0
    mapfile -t options < <(bash "$repo/scripts/chain-setup.sh" options galera "$1" "${chain_branches[@]}")
    for i in "${!options[@]}"; do echo "--${options[$i]}"; done
}

start_node() { # N [--wsrep-new-cluster]
    local n=$1 data="$dir/node$1/data" chain=()
    shift
    mapfile -t chain < <(chain_options "$n")
    # Temporary files in the node's own folder, its state transfer's too: the
    # caller's TMPDIR may not be writable for the user the node runs as.
    mkdir -p "$data" "$dir/node$n/tmp"
    if [ "$run_as" = mysql ]; then chown -R mysql:mysql "$dir/node$n"; fi
    rm -f "$(sock "$n")"
    TMPDIR="$dir/node$n/tmp" mariadbd --no-defaults --datadir="$data" --socket="$(sock "$n")" --pid-file="$(pidfile "$n")" \
        --port="$port" --bind-address="$(address "$n")" --user="$run_as" --skip-name-resolve \
        --log-error="$dir/node$n/error.log" --tmpdir="$dir/node$n/tmp" --innodb-buffer-pool-size=256M \
        --innodb-flush-log-at-trx-commit=2 --character-set-server=utf8mb4 --max-connections=200 \
        --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
        --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
        --wsrep-cluster-name=prodej --wsrep-node-name="node$n" \
        --wsrep-cluster-address="gcomm://$(address 1),$(address 2),$(address 3)" \
        --wsrep-node-address="$(address "$n")" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://$(address "$n"):4567;ist.recv_addr=$(address "$n"):4568;$failover" \
        --wsrep-sst-method=rsync --wsrep-sst-receive-address="$(address "$n"):4444" \
        "${chain[@]}" "$@" >/dev/null 2>&1 &
}

wait_synced() {
    for _ in $(seq 1 1200); do
        if alive "$1" && synced "$1"; then
            return 0
        fi
        sleep 0.1
    done
    echo "node $1 did not join; see $dir/node$1/error.log" >&2
    tail -20 "$dir/node$1/error.log" >&2 || true
    return 1
}

case "$cmd" in
start)
    if alive 1 && alive 2 && alive 3; then
        exit 0
    fi
    fresh=
    if [ ! -d "$dir/node1/data/mysql" ]; then
        fresh=1
        mkdir -p "$dir/node1"
        echo "$net ${chain_branches[*]}" >"$dir/made"
        # Its bootstrap server runs as that user too: temporary files in a folder it may write.
        mkdir -p "$dir/node1/tmp"
        if [ "$run_as" = mysql ]; then chown -R mysql:mysql "$dir/node1"; fi
        TMPDIR="$dir/node1/tmp" mariadb-install-db --no-defaults --datadir="$dir/node1/data" --user="$run_as" \
            --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
            cat "$dir/install.log" >&2
            exit 1
        }
    fi
    # The first node founds the cluster; it stopped last, so its data is the newest.
    if [ -f "$dir/node1/data/grastate.dat" ]; then
        sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/node1/data/grastate.dat"
    fi
    alive 1 || start_node 1 --wsrep-new-cluster
    wait_synced 1
    for n in 2 3; do
        alive "$n" || start_node "$n"
        wait_synced "$n"
    done
    if [ -n "$fresh" ]; then
        load=(bash "$repo/scripts/load-db.sh")
        if [ "${1:-}" = "--demo" ]; then
            shift
            load+=(--demo "$@")
        fi
        PRODEJ_DB_DIR="$dir/node1" "${load[@]}" >/dev/null
        # The tills reach the nodes from any loopback address.
        bash "$repo/scripts/db-user.sh" --print kasa kasa '127.%' | client 1
    fi
    ;;
stop)
    for n in 3 2 1; do
        if [ -f "$(pidfile "$n")" ]; then
            pid=$(cat "$(pidfile "$n")")
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 300); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        rm -f "$(sock "$n")"
    done
    ;;
status)
    for n in "${nodes[@]}"; do
        if alive "$n"; then
            echo "node $n ($(address "$n"):$port): $(client "$n" -N -B -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" | cut -f2), cluster size $(client "$n" -N -B -e "SHOW STATUS LIKE 'wsrep_cluster_size'" | cut -f2)"
        else
            echo "node $n ($(address "$n"):$port): down"
        fi
    done
    ;;
kill)
    n=${1:?node}
    kill -9 "$(cat "$(pidfile "$n")")"
    ;;
join)
    n=${1:?node}
    shift
    start_node "$n" "$@"
    wait_synced "$n"
    ;;
client)
    n=${1:?node}
    shift
    client "$n" "$@"
    ;;
hosts)
    echo "$(address 1),$(address 2),$(address 3)"
    ;;
*)
    sed -n '2,23p' "$0" >&2
    exit 2
    ;;
esac
