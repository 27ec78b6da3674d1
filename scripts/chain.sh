#!/usr/bin/env bash
# A chain on one machine: a centre and two branch servers replicating with it
# (MariaDB's own replication, GTID, one domain per server), each branch reached
# over a "line" of its own that can be cut and joined back.
#
#   scripts/chain.sh start [--fresh] [--demo ARGS]
#                                         start; on first use make the servers, load the
#                                         schema (and the demo shop) at the centre, seed
#                                         each branch from the centre, connect them;
#                                         --fresh: throw the chain's data away first
#   scripts/chain.sh stop                 stop the lines and every server
#   scripts/chain.sh status               each server, its connections, their positions
#   scripts/chain.sh cut B                cut branch B's line to the centre (both ways)
#   scripts/chain.sh join B [--no-wait]   join it back; wait until both sides caught up
#   scripts/chain.sh sync                 wait until every connected side caught up
#   scripts/chain.sh kill S               SIGKILL server S (centre or a branch code)
#   scripts/chain.sh restart S            start server S again (it resumes replicating)
#   scripts/chain.sh lose S N             SIGKILL server S and drop the last N transactions
#                                         from its binary log, as a power cut does to a
#                                         server whose binary log is not durable (the
#                                         tests' way to make a gap the comparison finds)
#   scripts/chain.sh client S ARGS...     the mariadb client as root on server S
#   scripts/chain.sh port S               the SQL port the tills of S use
#
# Branches 777 and 778, or the codes PRODEJ_CHAIN_BRANCHES names (two, separated by a
# space). Branch i is replication domain and server 10+i, the centre 1.
# PRODEJ_CHAIN_DIR names the folder (default .chain in the repository),
# PRODEJ_CHAIN_PORT the centre's port (default 3386): branch i listens on port+i,
# its line on port+10+i (the centre reads the branch) and port+20+i (the branch
# reads the centre). A line is a TCP relay (socat): cutting it is the provider's
# line failing. A chain keeps the ports and branches it was made with.
set -euo pipefail

cmd=${1:-}
shift || true
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(realpath -m "${PRODEJ_CHAIN_DIR:-$repo/.chain}")
# The branches and ports a chain was made with stay its own: its connections
# name them.
remake=
[ "$cmd" = start ] && [ "${1:-}" = --fresh ] && remake=1
if [ -f "$dir/made" ] && [ -z "$remake" ]; then
    read -r port branches_made <"$dir/made"
    read -r -a branches <<<"$branches_made"
else
    port=${PRODEJ_CHAIN_PORT:-3386}
    read -r -a branches <<<"${PRODEJ_CHAIN_BRANCHES:-777 778}"
fi
servers=(centre "${branches[@]}")

export PRODEJ_REPL_PASSWORD=${PRODEJ_REPL_PASSWORD:-replikace}
setup() { bash "$repo/scripts/chain-setup.sh" "$@"; }

index_of() { # server -> 0 for the centre, i for branch i
    local i
    for i in "${!servers[@]}"; do
        [ "${servers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo "chain.sh: no server '$1' (centre ${branches[*]})" >&2
    exit 2
}
sql_port() { echo $((port + $(index_of "$1"))); }
up_line_port() { echo $((port + 10 + $(index_of "$1"))); }
down_line_port() { echo $((port + 20 + $(index_of "$1"))); }
domain() { if [ "$1" = centre ]; then echo 1; else echo $((10 + $(index_of "$1"))); fi; }
sock() { echo "$dir/$1/mysqld.sock"; }
pidfile() { echo "$dir/$1/mysqld.pid"; }
# A server's folder is laid out as scripts/db.sh's, which starts, stops and asks it.
db() { PRODEJ_DB_DIR="$dir/$1" bash "$repo/scripts/db.sh" "${@:2}"; }
client() { db "$1" client "${@:2}"; }
value() { client "$1" -N -B -e "$2" 2>/dev/null; }
alive() { db "$1" status; }

start_server() {
    local s=$1 options=() i
    if [ "$s" = centre ]; then
        mapfile -t options < <(setup options centre "${branches[@]}")
    else
        mapfile -t options < <(setup options branch "$(index_of "$s")")
    fi
    for i in "${!options[@]}"; do options[$i]="--${options[$i]}"; done
    PRODEJ_DB_PORT=$(sql_port "$s") PRODEJ_DB_BUFFER_POOL=128M db "$s" start "${options[@]}"
}

stop_server() { db "$1" stop; }

line_up() { # branch: both relays of its line, unless it is cut
    local b=$1
    [ -f "$dir/$b/cut" ] && return 0
    line_down "$b"
    setsid socat TCP-LISTEN:"$(up_line_port "$b")",bind=127.0.0.1,reuseaddr,fork \
        TCP:127.0.0.1:"$(sql_port "$b")" >/dev/null 2>&1 &
    echo $! >"$dir/$b/line-up.pid"
    setsid socat TCP-LISTEN:"$(down_line_port "$b")",bind=127.0.0.1,reuseaddr,fork \
        TCP:127.0.0.1:"$(sql_port centre)" >/dev/null 2>&1 &
    echo $! >"$dir/$b/line-down.pid"
}

line_down() { # branch: the relays and every connection through them go
    local f
    for f in "$dir/$1"/line-*.pid; do
        [ -f "$f" ] || continue
        kill -- "-$(cat "$f")" 2>/dev/null || true
        rm -f "$f"
    done
}

# The seq of domain D in a GTID list like "1-1-40,11-11-12" (0 when absent).
seq_of() { tr ',' '\n' <<<"$1" | awk -F- -v d="$2" '$1 == d { print $3; found = 1 } END { if (!found) print 0 }'; }

# The connection STATE of S named C: "IO SQL errno: error" from SHOW ALL SLAVES STATUS.
connection_state() {
    client "$1" -e "SHOW ALL SLAVES STATUS\G" 2>/dev/null | awk -v c="$2" '
        /^ *Connection_name:/ { on = ($2 == c) }
        on && /^ *Slave_IO_Running:/ { io = $2 }
        on && /^ *Slave_SQL_Running:/ { sq = $2 }
        on && /^ *Last_IO_Errno:/ { ioe = $2 }
        on && /^ *Last_SQL_Errno:/ { sqe = $2 }
        on && /^ *Last_IO_Error:/ { sub(/^ *Last_IO_Error: */, ""); iot = $0 }
        on && /^ *Last_SQL_Error:/ { sub(/^ *Last_SQL_Error: */, ""); sqt = $0 }
        END { print io " " sq " " (sqe ? sqe ": " sqt : (ioe ? ioe ": " iot : "")) }'
}

# True when the reader R (a server) has every transaction of the writer W.
caught_up() {
    local r=$1 w=$2 d
    d=$(domain "$w")
    [ "$(seq_of "$(value "$r" "SELECT @@gtid_slave_pos")" "$d")" -ge \
        "$(seq_of "$(value "$w" "SELECT @@gtid_binlog_pos")" "$d")" ]
}

# Waits until branch B and the centre are connected both ways and have each other's
# transactions. A connection stopped by an error is started again, three times at
# most (one may give up while the other side is still coming back), and then
# reported.
wait_joined() {
    local b=$1 state restarts=0 running
    for _ in $(seq 1 1200); do
        running=0
        for side in "centre b$b" "$b centre"; do
            read -r s c <<<"$side"
            state=$(connection_state "$s" "$c")
            case "$state" in
            "Yes Yes "*) running=$((running + 1)) ;;
            "Connecting Yes "* | "Preparing Yes "*) ;;
            *)
                if [ $restarts -ge 3 ]; then
                    echo "chain.sh: $s's connection $c stopped: $state" >&2
                    return 1
                fi
                restarts=$((restarts + 1))
                client "$s" -e "START SLAVE '$c'" 2>/dev/null || true
                sleep 0.5
                ;;
            esac
        done
        if [ $running = 2 ] && caught_up centre "$b" && caught_up "$b" centre; then
            return 0
        fi
        sleep 0.1
    done
    echo "chain.sh: branch $b and the centre did not catch up in 120 s" >&2
    return 1
}

connect() { # server connection port domain
    setup connect "$2" 127.0.0.1 "$3" "$4" -- --no-defaults "--socket=$(sock "$1")" -uroot
}

# The program's user on server S (unlogged), then what the chain needs there.
prepare() {
    local user=(--print --chain)
    [ "$1" = centre ] || user=(--print --branch)
    { echo "SET sql_log_bin = 0;"; bash "$repo/scripts/db-user.sh" "${user[@]}" kasa kasa '127.0.0.1'; } |
        client "$1"
    local role=(centre)
    [ "$1" = centre ] || role=(branch --branch "$1")
    setup prepare "${role[@]}" --program-user "'kasa'@'127.0.0.1'" \
        -- --no-defaults "--socket=$(sock "$1")" -uroot
}

# A branch's server made from the centre's data, as on the shop's machines.
seed_branch() {
    local dump="$dir/$1/seed.sql"
    setup dump -- --no-defaults "--socket=$(sock "centre")" -uroot >"$dump"
    setup seed "$dump" -- --no-defaults "--socket=$(sock "$1")" -uroot
    rm -f "$dump"
}

case "$cmd" in
start)
    if [ "${1:-}" = --fresh ]; then
        shift
        bash "$0" stop
        rm -rf "$dir"
    fi
    fresh=
    mkdir -p "$dir"
    [ -d "$dir/centre/data/mysql" ] || fresh=1
    echo "$port ${branches[*]}" >"$dir/made"
    for s in "${servers[@]}"; do start_server "$s"; done
    if [ -n "$fresh" ]; then
        load=(bash "$repo/scripts/load-db.sh")
        if [ "${1:-}" = "--demo" ]; then
            shift
            load+=(--demo "$@")
        fi
        PRODEJ_DB_DIR="$dir/centre" "${load[@]}" >/dev/null
        prepare centre
        # The centre's schema version, which each branch gets with its copy.
        PRODEJ_DB_DIR="$dir/centre" bash "$repo/scripts/upgrade-db.sh" --apply --no-binlog \
            --backup-dir "$dir/centre" >/dev/null
        for b in "${branches[@]}"; do
            seed_branch "$b"
            prepare "$b"
            connect "$b" centre "$(down_line_port "$b")" 1
            connect centre "b$b" "$(up_line_port "$b")" "$(domain "$b")"
        done
    fi
    for b in "${branches[@]}"; do line_up "$b"; done
    for b in "${branches[@]}"; do [ -f "$dir/$b/cut" ] || wait_joined "$b"; done
    ;;
stop)
    for b in "${branches[@]}"; do line_down "$b"; done
    for s in "${branches[@]}" centre; do stop_server "$s"; done
    ;;
status)
    for s in "${servers[@]}"; do
        if ! alive "$s"; then
            echo "$s (port $(sql_port "$s")): down"
            continue
        fi
        echo "$s (port $(sql_port "$s")): binlog $(value "$s" "SELECT @@gtid_binlog_pos"), applied $(value "$s" "SELECT @@gtid_slave_pos")"
        client "$s" -N -B -e "SHOW ALL SLAVES STATUS" 2>/dev/null | while IFS=$'\t' read -r name _; do
            echo "  $name: $(connection_state "$s" "$name")"
        done
    done
    for b in "${branches[@]}"; do
        [ -f "$dir/$b/cut" ] && echo "line of $b: cut"
    done
    true
    ;;
cut)
    b=${1:?branch}
    index_of "$b" >/dev/null
    touch "$dir/$b/cut"
    line_down "$b"
    ;;
join)
    b=${1:?branch}
    index_of "$b" >/dev/null
    rm -f "$dir/$b/cut"
    line_up "$b"
    [ "${2:-}" = --no-wait ] || wait_joined "$b"
    ;;
sync)
    for b in "${branches[@]}"; do
        [ -f "$dir/$b/cut" ] || { alive "$b" && wait_joined "$b"; }
    done
    ;;
kill)
    s=${1:?server}
    index_of "$s" >/dev/null
    kill -9 "$(cat "$(pidfile "$s")")"
    for _ in $(seq 1 100); do
        alive "$s" || break
        sleep 0.1
    done
    ;;
lose)
    s=${1:?server}
    n=${2:?transactions}
    bash "$0" kill "$s"
    log=$(ls "$dir/$s/data"/binlog.[0-9]* | sort | tail -1)
    # Where the N-th last transaction's GTID event begins: the file ends there.
    at=$(mariadb-binlog "$log" 2>/dev/null |
        awk '/^# at / { pos = $3 } /[[:space:]]GTID [0-9]+-[0-9]+-[0-9]+ / { print pos }' | tail -n "$n" | head -1)
    [ -n "$at" ] || { echo "chain.sh: $log has fewer than $n transactions" >&2; exit 1; }
    truncate -s "$at" "$log"
    ;;
restart)
    s=${1:?server}
    start_server "$s"
    ;;
client)
    s=${1:?server}
    shift
    index_of "$s" >/dev/null
    client "$s" "$@"
    ;;
port)
    sql_port "${1:?server}"
    ;;
*)
    sed -n '2,31p' "$0" >&2
    exit 2
    ;;
esac
