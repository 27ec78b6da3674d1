#!/usr/bin/env bash
# A branch's server selling while the Galera centre moves its connection from node
# to node (chain-setup.sh move): once with both nodes up, once after the node that
# held it was killed. Every receipt must reach every node once, catalogue changes
# made on any node must reach the branch, the confirmations must go on from the
# node that holds the branch alone, and a move must refuse while the old node's
# connection has not applied what it fetched or stopped on an error.
#
# PRODEJ_MOVE_DIR: the test's folder (thrown away first); PRODEJ_MOVE_PORT: the
# nodes' SQL port (the branch listens on the next); PRODEJ_MOVE_NET: the nodes'
# addresses without the last digit (a cluster of its own beside the tests' one).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dir=$(realpath -m "${PRODEJ_MOVE_DIR:?folder of the test}")
port=${PRODEJ_MOVE_PORT:-3376}
branch_port=$((port + 1))
net=${PRODEJ_MOVE_NET:-127.0.0.3}
export PRODEJ_CLUSTER_DIR=$dir/cluster PRODEJ_CLUSTER_PORT=$port PRODEJ_CLUSTER_NET=$net
export PRODEJ_CLUSTER_CHAIN=777 PRODEJ_REPL_PASSWORD=replikace

started=$(date +%s.%N)
say() { echo "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%6.1f", b - a }') $*"; }
fail() { say "FAIL: $*" >&2; exit 1; }

node_opts() { echo "--no-defaults --socket=$dir/cluster/node$1/mysqld.sock -uroot"; }
branch_opts="--no-defaults --socket=$dir/b777/mysqld.sock -uroot"
# shellcheck disable=SC2046 # the options are words
on_node() { local n=$1; shift; mariadb $(node_opts "$n") -N -B "$@"; }
# shellcheck disable=SC2086
on_branch() { mariadb $branch_opts -N -B "$@"; }
setup() { bash "$repo/scripts/chain-setup.sh" "$@"; }
cluster() { bash "$repo/scripts/cluster.sh" "$@"; }
field() { awk -v f="$1:" '$1 == f { sub(/^ *[^:]*: ?/, ""); print; exit }'; }
connection() { # node (1 to 3) or "branch", connection, field
    local query="SHOW SLAVE '$2' STATUS\G"
    if [ "$1" = branch ]; then on_branch --column-names -e "$query"; else on_node "$1" --column-names -e "$query"; fi |
        field "$3"
}
seq11() { tr ',' '\n' <<<"$1" | awk -F- '$1 == 11 { print $3 }'; }

stop_all() {
    touch "$dir/stop"
    wait 2>/dev/null || true
    cluster stop || true
    PRODEJ_DB_DIR=$dir/b777 bash "$repo/scripts/db.sh" stop || true
}
trap stop_all EXIT

# A move, its output and exit code kept.
move() { # OLD NEW [--old-down]
    local old=$1 new=$2
    shift 2
    # shellcheck disable=SC2046,SC2086
    setup move 777 "${net}$new" "$port" "$@" -- $(node_opts "$old") -- $(node_opts "$new") -- $branch_opts \
        >"$dir/move.out" 2>&1
}

# Sales at branch 777 until told to stop: a line in a work table (which stays at
# the branch), the receipt's two lines, the work table emptied.
sell() {
    local i=$1
    while [ ! -f "$dir/stop" ]; do
        echo "INSERT INTO tmp1pol (cislo) VALUES ($i);"
        echo "INSERT INTO uctenky (cisuctenky, datum, stredisko, jkpov, nazev, cenar)
              VALUES ($i, NOW(), '777', 'R1', 'Rohlík', 2.50), ($i, NOW(), '777', 'C1', 'Chléb', 35);"
        echo "DELETE FROM tmp1pol;"
        i=$((i + 1))
        sleep 0.01
    done | on_branch prodej
}

# Waits until node N has applied every transaction of the branch.
caught_up() {
    local n=$1
    for _ in $(seq 1 600); do
        [ "$(seq11 "$(on_node "$n" -e "SELECT @@gtid_slave_pos")")" = \
            "$(seq11 "$(on_branch -e "SELECT @@gtid_binlog_pos")")" ] && return 0
        sleep 0.1
    done
    fail "node $n did not catch up with the branch: $(connection "$n" b777 Last_SQL_Error)"
}

# The receipts of branch 777 as a server holds them: lines, numbers, total.
receipts() {
    "$@" -e "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*), COUNT(DISTINCT cisuctenky), SUM(cenar)
        FROM prodej.uctenky WHERE stredisko = '777'"
}

price_at_branch() { # product, price: waits until the branch has it
    for _ in $(seq 1 300); do
        [ "$(on_branch -e "SELECT pc FROM prodej.seznam WHERE stredisko = '777' AND jkpov = '$1'")" = "$2" ] &&
            return 0
        sleep 0.1
    done
    fail "the branch has not got $1 at $2 from the cluster"
}

# The chain: the cluster as its centre, branch 777 seeded from node 1, both ways
# connected through node 1.
rm -rf "$dir"
mkdir -p "$dir"
cluster start
say "cluster up"
# shellcheck disable=SC2046
setup prepare centre --program-user "'kasa'@'127.%'" -- $(node_opts 1)
mapfile -t options < <(setup options branch 1)
PRODEJ_DB_DIR=$dir/b777 PRODEJ_DB_PORT=$branch_port PRODEJ_DB_BUFFER_POOL=128M \
    bash "$repo/scripts/db.sh" start "${options[@]/#/--}"
# shellcheck disable=SC2046
setup dump -- $(node_opts 1) >"$dir/seed.sql"
# shellcheck disable=SC2086
setup seed "$dir/seed.sql" -- $branch_opts
{ echo "SET sql_log_bin = 0;"; bash "$repo/scripts/db-user.sh" --print kasa kasa '127.0.0.1'; } | on_branch
# shellcheck disable=SC2086
setup prepare branch --branch 777 --program-user "'kasa'@'127.0.0.1'" -- $branch_opts
# shellcheck disable=SC2086
setup connect centre "${net}1" "$port" 1 -- $branch_opts
# shellcheck disable=SC2046
setup connect b777 127.0.0.1 "$branch_port" 11 -- $(node_opts 1)
on_branch prodej -e "CREATE TABLE tmp1pol (cislo INT)"
on_node 3 prodej -e "INSERT INTO seznam (stredisko, jkpov, nazev, pc) VALUES ('777', 'R1', 'Rohlík', 2.50),
    ('777', 'C1', 'Chléb', 35)"
price_at_branch R1 2.5000
caught_up 1
say "branch 777 connected through node 1"

# Refused: the old node fetched what it has not applied (its SQL thread stopped).
on_node 1 -e "STOP SLAVE 'b777' SQL_THREAD"
on_branch prodej -e "INSERT INTO uctenky (cisuctenky, datum, stredisko, nazev, cenar) VALUES (1, NOW(), '777', 'R1', 2.5)"
for _ in $(seq 1 100); do
    [ "$(seq11 "$(connection 1 b777 Gtid_IO_Pos)")" = "$(seq11 "$(on_branch -e "SELECT @@gtid_binlog_pos")")" ] && break
    sleep 0.1
done
if move 1 2; then fail "moved a connection that had not applied what it fetched"; fi
grep -q "applied" "$dir/move.out" || fail "no reason given: $(cat "$dir/move.out")"
[ "$(connection 1 b777 Slave_IO_Running)" = Yes ] || fail "the refused move left node 1's connection stopped"
if on_node 2 -e "SHOW SLAVE 'b777' STATUS" >/dev/null 2>&1; then fail "the refused move made a connection on node 2"; fi
on_node 1 -e "START SLAVE 'b777'"
caught_up 1
say "refused: $(cat "$dir/move.out")"

# Refused: the old node's connection stopped on an error (a receipt's key taken at
# the centre).
key=$(on_branch -e "SELECT MAX(id) + 100 FROM prodej.uctenky")
on_node 2 -e "INSERT INTO prodej.uctenky (id, cisuctenky, stredisko, nazev) VALUES ($key, 1, '999', 'x')"
on_branch prodej -e "INSERT INTO uctenky (cisuctenky, datum, stredisko, nazev, cenar) VALUES (2, NOW(), '777', 'R1', 2.5)"
for _ in $(seq 1 100); do
    [ "$(connection 1 b777 Last_SQL_Errno)" = 1062 ] && break
    sleep 0.1
done
if move 1 2; then fail "moved a connection stopped on an error"; fi
grep -q 1062 "$dir/move.out" || fail "no reason given: $(cat "$dir/move.out")"
on_node 2 -e "DELETE FROM prodej.uctenky WHERE id = $key AND stredisko = '999'"
on_node 1 -e "START SLAVE 'b777'"
caught_up 1
say "refused: $(cat "$dir/move.out")"

# Selling, the branch moves from node 1 to node 2, which holds another branch's
# connection (one that does not get through: its SQL thread runs all the same);
# node 1 dies; node 3 changes a price, which reaches the branch through node 2.
# shellcheck disable=SC2046
setup connect b778 127.0.0.1 1 12 -- $(node_opts 2)
sell 1000 &
sleep 5
move 1 2 || fail "the move failed: $(cat "$dir/move.out")"
say "$(cat "$dir/move.out")"
[ -z "$(on_node 1 -e "SHOW ALL SLAVES STATUS")" ] || fail "node 1 kept a connection"
[ "$(connection 2 b778 Slave_SQL_Running)" = Yes ] || fail "node 2's other connection was not started again"
# Node 2, cut off from the cluster for a moment while the branch sells, stops its
# connection on error 1047 and takes it up again by itself once it is back.
# (Under load the stop may not come within the wait: what must hold is that the
# connection goes on afterwards.)
on_node 2 -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"
for _ in $(seq 1 300); do
    [ "$(connection 2 b777 Last_SQL_Errno)" = 1047 ] && break
    sleep 0.1
done
say "node 2 cut off: $(on_node 2 -e "SHOW STATUS LIKE 'wsrep_cluster_status'" | cut -f2), its connection's error $(connection 2 b777 Last_SQL_Errno)"
stopped_at=$(seq11 "$(on_node 2 -e "SELECT @@gtid_slave_pos")")
on_node 2 -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"
for _ in $(seq 1 300); do
    [ "$(connection 2 b777 Slave_SQL_Running)" = Yes ] && break
    sleep 0.1
done
[ "$(connection 2 b777 Slave_SQL_Running)" = Yes ] ||
    fail "node 2, back in the cluster, left its connection stopped: $(connection 2 b777 Last_SQL_Error)"
for _ in $(seq 1 300); do
    [ "$(seq11 "$(on_node 2 -e "SELECT @@gtid_slave_pos")")" -gt "$stopped_at" ] && break
    sleep 0.1
done
[ "$(seq11 "$(on_node 2 -e "SELECT @@gtid_slave_pos")")" -gt "$stopped_at" ] ||
    fail "node 2's connection runs but applies nothing: $(connection 2 b777 Last_SQL_Error)"
say "node 2 cut off and back: its connection went on by itself"
sleep 3
cluster kill 1
on_node 3 prodej -e "UPDATE seznam SET pc = 2.90 WHERE stredisko = '777' AND jkpov = 'R1'"
price_at_branch R1 2.9000
say "node 1 killed; node 3's price at the branch"

# Refused: node 1, back by a state transfer, has its binary logs from then on, and
# the branch (its line to the centre down meanwhile) has not got as far.
on_branch -e "STOP SLAVE 'centre'"
on_node 3 prodej -e "UPDATE seznam SET pc = 3 WHERE stredisko = '777' AND jkpov = 'R1'"
cluster join 1
if move 2 1; then fail "moved the branch to a node whose binary logs begin after its position"; fi
grep -q "binary logs begin" "$dir/move.out" || fail "no reason given: $(cat "$dir/move.out")"
[ "$(connection 2 b777 Slave_SQL_Running)" = Yes ] ||
    fail "the refused move left node 2's connection stopped: $(connection 2 b777 Last_SQL_Error)
$(grep -E "b777|Slave SQL|WSREP: (Shifting|Member .* requested)" "$dir/cluster/node2/error.log" | tail -20)"
on_branch -e "START SLAVE 'centre'"
price_at_branch R1 3.0000
say "node 1 back; refused: $(cat "$dir/move.out")"

# Node 2, which holds the branch, dies; node 3 takes the branch over from what the
# cluster has; node 1 changes a price.
sleep 3
cluster kill 2
for _ in $(seq 1 100); do
    [ "$(on_node 3 -e "SHOW STATUS LIKE 'wsrep_cluster_size'" | cut -f2)" = 2 ] && break
    sleep 0.1
done
move 2 3 --old-down 127.0.0.1 "$branch_port" || fail "the move from the killed node failed: $(cat "$dir/move.out")"
say "$(head -1 "$dir/move.out")"
on_node 1 prodej -e "UPDATE seznam SET pc = 36 WHERE stredisko = '777' AND jkpov = 'C1'"
price_at_branch C1 36.0000
sleep 3
touch "$dir/stop"
wait
say "sales stopped: $(receipts on_branch) (lines, receipts, total) at the branch"

# What the nodes logged so far: a node killed or a view changing aborts a
# transaction in flight, the event's too; only a second writer from here is a fault.
declare -A logged
for n in 1 2 3; do logged[$n]=$(wc -l <"$dir/cluster/node$n/error.log"); done

# Node 2 comes back without starting its stale connection, which then goes.
cluster join 2 --skip-slave-start
on_node 2 -e "RESET SLAVE 'b777' ALL"
say "node 2 back, its old connection removed"

# The confirmations: up to date at the branch, from node 3. Node 2's event, which
# the first move enabled, stays so across its crash, and writes nothing now that
# node 2 holds no branch (a second writer's rows would collide with node 3's: no
# node's log may show it).
[ "$(on_node 2 -e "SELECT status FROM information_schema.EVENTS WHERE event_name = 'centrala_prijem_zapis'")" = ENABLED ] ||
    fail "node 2's confirmations' event did not stay enabled"
commits() { on_node 2 -e "SHOW STATUS LIKE 'wsrep_local_commits'" | cut -f2; }
before=$(commits)
rm -f "$dir/stop"
sell 100000 &
sleep 3
touch "$dir/stop"
wait
caught_up 3
for _ in $(seq 1 100); do
    [ "$(on_branch -e "SELECT seq FROM prodej.centrala_prijem WHERE domena = 11")" = \
        "$(seq11 "$(on_branch -e "SELECT @@gtid_binlog_pos")")" ] && break
    sleep 0.1
done
[ "$(on_branch -e "SELECT seq FROM prodej.centrala_prijem WHERE domena = 11")" = \
    "$(seq11 "$(on_branch -e "SELECT @@gtid_binlog_pos")")" ] || fail "the branch has no confirmation of its last transaction"
[ "$(commits)" = "$before" ] || fail "node 2, holding no branch, wrote $(($(commits) - before)) transactions"
for n in 1 2 3; do
    if tail -n +$((logged[$n] + 1)) "$dir/cluster/node$n/error.log" | grep "centrala_prijem_zapis.*Deadlock"; then
        fail "two nodes wrote the confirmations at once (node $n)"
    fi
done
caught_up 3
want=$(receipts on_branch)
for n in 1 2 3; do
    [ "$(receipts on_node "$n")" = "$want" ] || fail "node $n holds $(receipts on_node "$n") of the branch's $want"
done
read -r lines numbers _ <<<"$want"
[ "$lines" = $((2 * numbers - 2)) ] || fail "the branch's own count is off: $want"
for c in Slave_IO_Running Slave_SQL_Running; do
    [ "$(connection 3 b777 "$c")" = Yes ] || fail "node 3's b777: $c not Yes"
    [ "$(connection branch centre "$c")" = Yes ] || fail "the branch's centre: $c not Yes"
done
[ "$(connection branch centre Master_Host)" = "${net}3" ] || fail "the branch does not read node 3"

say "every node holds the branch's receipts ($want); the branch reads node 3, confirmed by node 3 alone"
