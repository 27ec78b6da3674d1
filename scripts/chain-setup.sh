#!/usr/bin/env bash
# Makes a chain of a centre and branch servers replicating with it, one server at a
# time, on the shop's own machines (scripts/chain.sh does the same on one machine
# for the tests and the demo). The technician's guide says in which order.
#
#   scripts/chain-setup.sh options centre CODE...  the centre's server options (for
#                                          its my.cnf [mariadb] section); CODE: the
#                                          branches, in their order (branch 1 first)
#   scripts/chain-setup.sh options branch N        branch N's (1, 2, ...)
#   scripts/chain-setup.sh options galera K CODE...
#                                          node K's (1 to 9) of a Galera cluster as the
#                                          centre; any node may hold branches' connections
#   scripts/chain-setup.sh prepare centre|branch [--program-user 'kasa'@'HOST']
#                          [--branch CODE]... -- CLIENT
#                                          the replication user; the program's user may
#                                          see the line's state; the branches whose tills
#                                          sell on this server (a branch's server: its
#                                          own code; the centre: none, or the branch
#                                          that sells at the centre); the chain's tables
#                                          and events (db/chain.sql)
#   scripts/chain-setup.sh dump -- CLIENT  the centre's data with its position, to stdout
#   scripts/chain-setup.sh seed FILE -- CLIENT
#                                          a branch's data from the centre's dump
#   scripts/chain-setup.sh connect NAME HOST PORT DOMAIN -- CLIENT
#                                          a connection reading server HOST:PORT's domain
#                                          DOMAIN: at a branch "centre" (domain 1), at the
#                                          centre "b<CODE>" (the branch's domain)
#   scripts/chain-setup.sh resend CODE DAY -- BRANCH-CLIENT -- CENTRE-CLIENT
#                                          what branch CODE's server holds of day DAY
#                                          (YYYY-MM-DD) in the tables that go up, to the
#                                          centre where it lacks it (rows it has stay):
#                                          mends a gap the comparison found
#   scripts/chain-setup.sh move CODE HOST PORT [--old-down BRANCH-HOST BRANCH-PORT]
#                          -- OLD -- NEW -- BRANCH
#                                          a Galera centre's connection b<CODE> from node
#                                          OLD to node NEW, at the position OLD applied,
#                                          and the branch's "centre" to NEW (HOST PORT:
#                                          node NEW as the branch reaches it);
#                                          --old-down: OLD has failed and is stopped
#                                          (BRANCH-HOST PORT: the branch as NEW reaches it)
#   scripts/chain-setup.sh tables dolu|nahoru
#                                          the tables a branch applies from the centre
#                                          (dolu), the centre from a branch (nahoru)
#
# CLIENT (OLD, NEW, BRANCH): the options of the mariadb client for the server at
# hand, as root (e.g. -h 192.168.1.10 -u root --password=...). PRODEJ_REPL_PASSWORD
# is the replication user's password (the same on every server of the chain).
# Nothing of this is written to a binlog: every server is set up by itself (the
# nodes of a Galera centre get the set-up of the node it ran on through the cluster,
# and log it: it runs on the node that holds the branches' connections).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
chain_sql=$repo/db/chain.sql # also where the package installs it
branch_sql=$repo/db/chain-branch.sql

chain_tables=$repo/db/chain-tables.txt # beside it

# What comes down to a branch and what goes up to the centre, from the one list of
# every table's direction: each connection names what it applies, so that a table
# in neither list stays on the server that wrote it (db/chain-tables.txt says why).
# A table that comes down with columns the branch writes goes both ways.
tables_of() { # dolu|nahoru
    awk -v d="$1" '!/^#/ && NF >= 2 && ($2 == d || (d == "nahoru" && $2 == "dolu" && NF > 2)) { print $1 }' \
        "$chain_tables"
}
mapfile -t down_tables < <(tables_of dolu)
mapfile -t up_tables < <(tables_of nahoru)
[ ${#down_tables[@]} -gt 0 ] && [ ${#up_tables[@]} -gt 0 ] ||
    { echo "chain-setup.sh: no tables in $chain_tables" >&2; exit 2; }

cmd=${1:-}
shift || true
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    args+=("$1")
    shift
done
[ "${1:-}" = -- ] && shift
client_options=("$@")
client() { mariadb "${client_options[@]}" "$@"; }
sql_text() { printf "%s" "$1" | sed "s/\\\\/\\\\\\\\/g; s/'/\\\\'/g"; }
password() {
    [ -n "${PRODEJ_REPL_PASSWORD:-}" ] || { echo "chain-setup.sh: set PRODEJ_REPL_PASSWORD" >&2; exit 2; }
    sql_text "$PRODEJ_REPL_PASSWORD"
}

# How long a server keeps its binary logs: as long as a branch may be cut off from
# the centre and still deliver everything (the till turns red at half of it).
binlog_days=${PRODEJ_CHAIN_BINLOG_DAYS:-30}
[[ "$binlog_days" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "chain-setup.sh: PRODEJ_CHAIN_BINLOG_DAYS: days, 1 to 9999" >&2; exit 2; }

# Options common to every server: each writes only its own domain into its binlog
# (no log_slave_updates), so that a connection never asks a server for another's
# transactions; rows as minimal images, so that an UPDATE carries only the columns
# it set (the branch's stock and the centre's price of one product both stand);
# AUTO_INCREMENT keys stepped by 100 from the server's own offset (its domain), so
# that rows made at two servers never take one key; every commit durable in the
# binlog before it is confirmed (a power cut loses no receipt from it, and no GTID
# is given twice); the server's own events (the centre's confirmations, the
# branch's figures for the comparison, db/chain.sql); a column wider at the
# receiving side takes the narrower one's rows (the centre is upgraded before the
# branches, upgrade-db.sh), while one narrower there stops the line rather than
# cut a value short.
common_options() { # DOMAIN
    cat <<OPTIONS
server_id=$1
gtid_domain_id=$1
log_bin=binlog
binlog_format=ROW
binlog_row_image=MINIMAL
log_slave_updates=OFF
auto_increment_increment=100
auto_increment_offset=$1
slave_net_timeout=10
master_retry_count=100000000
sync_binlog=1
innodb_flush_log_at_trx_commit=1
expire_logs_days=$binlog_days
binlog_expire_logs_seconds=$((binlog_days * 86400))
event_scheduler=ON
slave_type_conversions=ALL_NON_LOSSY
OPTIONS
}

# move: a branch's connection from one node of a Galera centre to another. The
# old node's connection stops once it applied all it fetched; its position in the
# branch's domain goes to the new node, which fetches the rest from the branch:
# nothing twice, nothing lost.
old=()
new=()
branch=()
old_node() { mariadb "${old[@]}" -N -B "$@"; }
new_node() { mariadb "${new[@]}" -N -B "$@"; }
branch_server() { mariadb "${branch[@]}" -N -B "$@"; }
refuse() { echo "chain-setup.sh move: $*" >&2; exit 1; }

# Domain D's entry of a GTID list ("1-2-40,11-11-12"), its seq (0 when absent), and
# the list without it.
gtid_of() { tr ',' '\n' <<<"$1" | awk -F- -v d="$2" 'NF == 3 && $1 == d { print; exit }'; }
seq_in() { local g; g=$(gtid_of "$1" "$2"); g=${g:-0}; echo "${g##*-}"; }
without_domain() { tr ',' '\n' <<<"$1" | awk -F- -v d="$2" 'NF == 3 && $1 != d' | paste -sd, -; }

# A field of SHOW SLAVE STATUS\G (on stdin); the connections that apply (SHOW ALL
# SLAVES STATUS\G on stdin).
field() { awk -v f="$1:" '$1 == f { sub(/^ *[^:]*: ?/, ""); print; exit }'; }
applying() {
    awk '$1 == "Connection_name:" { name = $2 }
         $1 == "Slave_SQL_Running:" && $2 == "Yes" { print name }'
}
slave_status() { "$1" --column-names -e "SHOW SLAVE '$2' STATUS\G"; }
cluster_of() { "$@" -e "SHOW STATUS LIKE 'wsrep_cluster_state_uuid'" 2>/dev/null | cut -f2; }

# What a move that stops half-way starts again: the old node's connection until the
# new node's runs, the new node's others stopped applying to set its position.
name=
restart_old=
restart_new=()
start_others() {
    local c
    for c in "${restart_new[@]}"; do new_node -e "START SLAVE '$(sql_text "$c")' SQL_THREAD" || true; done
    restart_new=()
}
undo() {
    [ -z "$restart_old" ] || old_node -e "START SLAVE '$name'" || true
    start_others
}

move_branch() {
    local code=${args[0]:?branch code} host=${args[1]:?the new node as the branch reaches it}
    local port=${args[2]:?port} old_down='' branch_host='' branch_port='' part=0 a started
    if [ "${args[3]:-}" = --old-down ]; then
        old_down=1
        branch_host=${args[4]:?the branch as the new node reaches it}
        branch_port=${args[5]:?port}
    fi
    for a in "${client_options[@]}"; do
        if [ "$a" = -- ]; then part=$((part + 1)); continue; fi
        case $part in 0) old+=("$a") ;; 1) new+=("$a") ;; 2) branch+=("$a") ;; esac
    done
    [ $part = 2 ] || refuse "the servers: -- OLD -- NEW -- BRANCH (three client option sets)"
    [[ "$code" =~ ^[0-9A-Za-z]{1,3}$ ]] || refuse "a branch code is 1 to 3 letters or digits"
    password >/dev/null
    name="b$code"
    started=$(date +%s.%N)

    # Everything is asked before anything stops.
    local domain state sql_errno io_errno position applied fetched own
    domain=$(branch_server -e "SELECT @@gtid_domain_id") || refuse "the branch's server does not answer"
    [ "$(new_node -e "SHOW STATUS LIKE 'wsrep_ready'" 2>/dev/null | cut -f2)" = ON ] ||
        refuse "the new node does not answer, is no Galera node or is not ready"
    if new_node -e "SHOW SLAVE '$name' STATUS" >/dev/null 2>&1; then
        refuse "the new node has a connection $name already"
    fi
    [ "$(new_node -e "SELECT COUNT(*) FROM information_schema.EVENTS
        WHERE event_schema = 'prodej' AND event_name = 'centrala_prijem_zapis'")" = 1 ] ||
        refuse "the new node has no confirmations' event: chain-setup.sh prepare centre first"
    # The branch will ask the new node for its position in every domain: the node's
    # binary logs must reach back to it (a node that came back by a state transfer
    # begins them anew).
    local first start wants g
    first=$(new_node -e "SHOW BINARY LOGS" | head -1 | cut -f1)
    start=$(new_node -e "SELECT BINLOG_GTID_POS('$(sql_text "$first")', 4)")
    wants=$(branch_server -e "SELECT @@gtid_slave_pos")
    for g in ${wants//,/ }; do
        [ "$(seq_in "$start" "${g%%-*}")" -le "${g##*-}" ] ||
            refuse "the new node's binary logs begin at $start, after the branch's position $wants: choose a node that has been in the cluster longer"
    done
    if [ -n "$old_down" ]; then
        if old_node -e "SELECT 1" >/dev/null 2>&1; then
            refuse "the old node answers: stop it, or move without --old-down"
        fi
    else
        [ "$(cluster_of old_node)" = "$(cluster_of new_node)" ] ||
            refuse "the old node does not answer or is in another cluster (failed: --old-down)"
        state=$(slave_status old_node "$name" 2>&1) || refuse "the old node has no connection $name"
        sql_errno=$(field Last_SQL_Errno <<<"$state")
        io_errno=$(field Last_IO_Errno <<<"$state")
        [ "$sql_errno" = 0 ] ||
            refuse "the old node's $name stopped on error $sql_errno: $(field Last_SQL_Error <<<"$state")"
        [ "$io_errno" = 0 ] ||
            refuse "the old node's $name has error $io_errno: $(field Last_IO_Error <<<"$state")"
        [ "$(field Replicate_Do_Domain_Ids <<<"$state")" = "$domain" ] ||
            refuse "the old node's $name reads domain $(field Replicate_Do_Domain_Ids <<<"$state"), the branch writes $domain"
        branch_host=$(field Master_Host <<<"$state")
        branch_port=$(field Master_Port <<<"$state")
        fetched=$(seq_in "$(field Gtid_IO_Pos <<<"$state")" "$domain")
        applied=$(seq_in "$(old_node -e "SELECT @@gtid_slave_pos")" "$domain")
        if [ "$(field Slave_SQL_Running <<<"$state")" != Yes ] && [ "$fetched" -gt "$applied" ]; then
            refuse "the old node's $name fetched up to seq $fetched of domain $domain and applied $applied, its SQL thread stopped: START SLAVE '$name' there, let it apply, move again"
        fi
    fi
    trap undo EXIT

    # The old node applies what it fetched, then stops.
    if [ -z "$old_down" ]; then
        restart_old=1
        old_node -e "STOP SLAVE '$name' IO_THREAD"
        for _ in $(seq 1 300); do
            state=$(slave_status old_node "$name")
            fetched=$(seq_in "$(field Gtid_IO_Pos <<<"$state")" "$domain")
            applied=$(seq_in "$(old_node -e "SELECT @@gtid_slave_pos")" "$domain")
            if [ "$applied" -ge "$fetched" ] || [ "$(field Last_SQL_Errno <<<"$state")" != 0 ]; then break; fi
            sleep 0.1
        done
        old_node -e "STOP SLAVE '$name'"
        state=$(slave_status old_node "$name")
        position=$(gtid_of "$(old_node -e "SELECT @@gtid_slave_pos")" "$domain")
        applied=$(seq_in "$position" "$domain")
        sql_errno=$(field Last_SQL_Errno <<<"$state")
        [ "$sql_errno" = 0 ] ||
            refuse "the old node's $name stopped on error $sql_errno: $(field Last_SQL_Error <<<"$state"); started again there, nothing moved"
        [ "$applied" -ge "$fetched" ] ||
            refuse "the old node's $name applied seq $applied of $fetched fetched in 30 s; started again there, nothing moved"
    fi

    # The new node's view of the branch's domain once it has applied what the cluster
    # committed, the old node's last commits with it (what a failed node applied is
    # there too; the rest the branch sends again). Ahead of the old node's position
    # only when another node applies the branch.
    own=$(new_node -e "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) INTO @n FROM prodej.centrala_prijem;
        SELECT @@gtid_slave_pos")
    if [ -n "$old_down" ]; then
        position=$(gtid_of "$own" "$domain")
        applied=$(seq_in "$position" "$domain")
    elif [ "$(seq_in "$own" "$domain")" -gt "$applied" ]; then
        refuse "the new node has domain $domain up to $(gtid_of "$own" "$domain"), past the old node's $position: does another node apply the branch? Started again on the old node, nothing moved"
    fi

    # A server's position is set while none of its connections applies (they may
    # fetch); they go on from their own positions.
    local merged c
    mapfile -t restart_new < <(new_node --column-names -e "SHOW ALL SLAVES STATUS\G" | applying)
    for c in "${restart_new[@]}"; do new_node -e "STOP SLAVE '$(sql_text "$c")' SQL_THREAD"; done
    merged=$(without_domain "$own" "$domain")
    [ -z "$position" ] || merged=${merged:+$merged,}$position
    new_node -e "SET GLOBAL gtid_slave_pos = '$merged'"
    start_others
    bash "$0" connect "$name" "$branch_host" "$branch_port" "$domain" -- "${new[@]}"
    restart_old=
    [ -n "$old_down" ] || old_node -e "RESET SLAVE '$name' ALL"

    # The branch reads the cluster from the new node: domain 1 has one numbering on
    # every node, so the branch's position stands.
    local repoint
    repoint="CHANGE MASTER 'centre' TO master_host = '$(sql_text "$host")', master_port = $((port)),
        master_use_gtid = slave_pos"
    branch_server -e "STOP SLAVE 'centre'; $repoint; START SLAVE 'centre'" ||
        refuse "$name moved at $position, but the branch's server did not take the new node: there run STOP SLAVE 'centre'; $repoint; START SLAVE 'centre'"
    # The chain's events came through the cluster disabled on this node; enabled
    # here alone (as a node's own events are), each writes only where it should:
    # the centre's only while the node applies branches (db/chain.sql).
    local events
    events=$(new_node -e "SELECT GROUP_CONCAT(CONCAT('ALTER EVENT prodej.', event_name, ' ENABLE') SEPARATOR '; ')
        FROM information_schema.EVENTS WHERE event_schema = 'prodej' AND status = 'SLAVESIDE_DISABLED'")
    [ "$events" = NULL ] || new_node -e "SET SESSION wsrep_on = OFF, sql_log_bin = 0; $events"

    local io_new io_branch
    local io_new io_branch took
    for _ in $(seq 1 100); do
        io_new=$(slave_status new_node "$name" | field Slave_IO_Running)
        io_branch=$(slave_status branch_server centre | field Slave_IO_Running)
        [ "$io_new $io_branch" != "Yes Yes" ] || break
        sleep 0.1
    done
    took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    echo "$name: moved at ${position:-the start of domain $domain} in $took s; the new node's connection: $io_new, the branch's: $io_branch"
    [ -z "$old_down" ] ||
        echo "Before the old node starts again: skip_slave_start, then RESET SLAVE '$name' ALL there (docs/technik.md, 13)"
    # Moved, but a connection that does not get through is the technician's to see.
    [ "$io_new $io_branch" = "Yes Yes" ] || {
        echo "chain-setup.sh move: the new node's $name: $(slave_status new_node "$name" | field Last_IO_Error)" >&2
        echo "chain-setup.sh move: the branch's centre: $(slave_status branch_server centre | field Last_IO_Error)" >&2
        exit 1
    }
}

case "$cmd" in
options)
    case "${args[0]:-}" in
    centre)
        common_options 1
        # One table per line: a list in one option would be taken as one name.
        for code in "${args[@]:1}"; do
            for t in "${up_tables[@]}"; do echo "b$code.replicate_do_table=$t"; done
        done
        ;;
    galera)
        # The cluster is domain 1 to the branches (wsrep_gtid_domain_id); each node
        # has a domain for what it writes outside the cluster and an AUTO_INCREMENT
        # offset of its own (1 to 9, below the branches'). Any node may hold any
        # branch's connection (chain-setup.sh move): each logs what it applies from
        # a branch, so that the cluster and the branches reading that node get it,
        # and has every branch's filters; the confirmations' event writes only where
        # branches are applied (db/chain.sql). One server id on every node: the
        # cluster gives its transactions one anyway, and a node restarted after a
        # crash or a state transfer disables the events of other server ids (the
        # confirmations' event a move enabled there would stop).
        k=${args[1]:?node number}
        [ "$k" -ge 1 ] && [ "$k" -le 9 ] || { echo "chain-setup.sh: node number 1 to 9" >&2; exit 2; }
        common_options $((k + 1)) | sed -e "s/^server_id=.*/server_id=1/" \
            -e "s/^auto_increment_offset=.*/auto_increment_offset=$k/" \
            -e "s/^log_slave_updates=.*/log_slave_updates=ON/"
        echo "wsrep_gtid_mode=ON"
        echo "wsrep_gtid_domain_id=1"
        # A node that drops out of the cluster for a moment (a view change under
        # load, a network blip) stops its branches' connections on error 1047;
        # without this they would stay stopped once it is back.
        echo "wsrep_restart_slave=ON"
        echo "wsrep_auto_increment_control=OFF"
        for code in "${args[@]:2}"; do
            for t in "${up_tables[@]}"; do echo "b$code.replicate_do_table=$t"; done
        done
        ;;
    branch)
        n=${args[1]:?branch number}
        [ "$n" -ge 1 ] && [ "$n" -le 89 ] || { echo "chain-setup.sh: branch number 1 to 89" >&2; exit 2; }
        common_options $((10 + n))
        for t in "${down_tables[@]}"; do echo "centre.replicate_do_table=$t"; done
        # The triggers that keep the branch's columns of a row the centre saves whole
        # (db/chain-branch.sql) run for the centre's rows too.
        echo "slave_run_triggers_for_rbr=YES"
        ;;
    *) echo "chain-setup.sh: options centre CODE... | options galera K CODE... | options branch N" >&2; exit 2 ;;
    esac
    ;;
prepare)
    role=${args[0]:?centre or branch}
    program_user="'kasa'@'%'"
    own=()
    set -- "${args[@]:1}"
    while [ $# -gt 0 ]; do
        case "$1" in
        --program-user) program_user=${2:?user}; shift ;;
        --branch) own+=("${2:?branch code}"); shift ;;
        *) echo "chain-setup.sh: prepare: unknown option $1" >&2; exit 2 ;;
        esac
        shift
    done
    for code in "${own[@]}"; do
        [[ "$code" =~ ^[0-9]{1,3}$ ]] || { echo "chain-setup.sh: prepare: branch code '$code': 1 to 3 digits" >&2; exit 2; }
    done
    # The role the server's own domain says (options): a centre's is 1 (2 to 10 on
    # the nodes of a Galera centre), a branch's 11 and more.
    domain=$(client -N -B -e "SELECT @@gtid_domain_id")
    case "$role" in
    centre)
        letter=C
        [ "$domain" -le 10 ] || { echo "chain-setup.sh: prepare centre on a server of domain $domain (a branch's)" >&2; exit 2; }
        [ ${#own[@]} -gt 0 ] || own=("") ;; # a centre may sell as a branch of its own
    branch)
        letter=P
        [ "$domain" -ge 11 ] || { echo "chain-setup.sh: prepare branch on a server of domain $domain (the centre's)" >&2; exit 2; }
        [ ${#own[@]} -gt 0 ] || { echo "chain-setup.sh: prepare branch --branch CODE" >&2; exit 2; } ;;
    *) echo "chain-setup.sh: prepare centre|branch" >&2; exit 2 ;;
    esac
    {
        echo "SET sql_log_bin = 0, NAMES utf8mb4;"
        echo "CREATE USER IF NOT EXISTS 'replikace'@'%' IDENTIFIED BY '$(password)';"
        echo "ALTER USER 'replikace'@'%' IDENTIFIED BY '$(password)';"
        echo "GRANT REPLICATION SLAVE ON *.* TO 'replikace'@'%';"
        # The till shows the state of its server's connections.
        echo "GRANT REPLICA MONITOR ON *.* TO $program_user;"
        # The settings the chain's tables and triggers need at once, as the server
        # options give them after a restart.
        echo "SET GLOBAL slave_type_conversions = 'ALL_NON_LOSSY';"
        if [ "$role" = branch ]; then echo "SET GLOBAL slave_run_triggers_for_rbr = YES;"; fi
        echo "USE prodej;"
        # Which branches' stock and payments are this server's to write, at once,
        # before the chain's events (which ask it) are made; the table too, for a
        # database from before it.
        awk '/^CREATE TABLE IF NOT EXISTS retezec_server/ { on = 1 } on { print } on && /;$/ { exit }' "$chain_sql"
        echo "START TRANSACTION; DELETE FROM retezec_server;"
        for code in "${own[@]}"; do
            echo "INSERT INTO retezec_server (stredisko, role) VALUES ('$code', '$letter');"
        done
        echo "COMMIT;"
        cat "$chain_sql"
        # The branch's triggers, there only (db/chain-branch.sql says why).
        if [ "$role" = branch ]; then
            cat "$branch_sql"
        else
            sed -n 's/^CREATE OR REPLACE TRIGGER \([a-z_]*\) .*/DROP TRIGGER IF EXISTS \1;/p' "$branch_sql"
        fi
    } | client
    ;;
dump)
    # The centre's own place in the chain stays there: the branch's prepare makes
    # the table (db/chain.sql), and a branch seeded again keeps its own.
    mariadb-dump "${client_options[@]}" --single-transaction --master-data=2 --gtid --routines \
        --ignore-table=prodej.retezec_server --databases prodej kordan
    ;;
seed)
    file=${args[0]:?dump file}
    position=$(sed -n "s/^-- SET GLOBAL gtid_slave_pos='\(.*\)';/\1/p" "$file" | head -1)
    [ -n "$position" ] || { echo "chain-setup.sh: $file names no GTID position" >&2; exit 1; }
    { echo "SET sql_log_bin = 0;"; cat "$file"; } | client
    client -e "SET GLOBAL gtid_slave_pos = '$position'"
    ;;
connect)
    name=${args[0]:?name}
    host=${args[1]:?host}
    port=${args[2]:?port}
    domain=${args[3]:?domain}
    # The connection's filters at once, as the server options give them after a
    # restart: a branch joins the centre without restarting it.
    if [ "$name" = centre ]; then
        filter="SET GLOBAL replicate_do_table = '$(IFS=,; echo "${down_tables[*]}")';"
    else
        filter="SET GLOBAL replicate_do_table = '$(IFS=,; echo "${up_tables[*]}")';"
    fi
    # On standard input: the password is not to be seen in the list of processes.
    client <<<"CHANGE MASTER '$(sql_text "$name")' TO master_host='$(sql_text "$host")',
        master_port=$((port)), master_user='replikace', master_password='$(password)',
        master_use_gtid=slave_pos, master_connect_retry=1, do_domain_ids=($((domain)));
        SET @@default_master_connection = '$(sql_text "$name")'; $filter
        START SLAVE '$(sql_text "$name")';"
    ;;
resend)
    code=${args[0]:?branch code}
    day=${args[1]:?day}
    [[ "$code" =~ ^[0-9]{1,3}$ ]] || { echo "chain-setup.sh resend: branch code: 1 to 3 digits" >&2; exit 2; }
    [[ "$day" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || { echo "chain-setup.sh resend: day YYYY-MM-DD" >&2; exit 2; }
    branch_client=()
    while [ ${#client_options[@]} -gt 0 ] && [ "${client_options[0]}" != -- ]; do
        branch_client+=("${client_options[0]}")
        client_options=("${client_options[@]:1}")
    done
    [ ${#client_options[@]} -gt 1 ] || { echo "chain-setup.sh resend: -- BRANCH-CLIENT -- CENTRE-CLIENT" >&2; exit 2; }
    client_options=("${client_options[@]:1}")
    within() { echo "stredisko = '$code' AND $1 >= '$day' AND $1 < '$day' + INTERVAL 1 DAY"; }
    receipts="cisuctenky IN (SELECT cisuctenky FROM uctenky WHERE $(within datum))"
    before=$(client -N -B prodej -e "SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE $(within datum)")
    # Each table of the branch's day that goes up, by what dates its rows, into a
    # file only this user reads (the day's data).
    umask 077
    rows=$(mktemp)
    trap 'rm -f "$rows"' EXIT
    {
        echo "SET NAMES utf8mb4; USE prodej;"
        for t in "uctenky:$(within datum)" "udalosti:$(within cas)" "uzaverky:$(within cas)" \
            "eet_trzby:stredisko = '$code' AND $receipts" "qr_platby:stredisko = '$code' AND $receipts" \
            "uctenky_obsluha:stredisko = '$code' AND $receipts"; do
            mariadb-dump "${branch_client[@]}" --single-transaction --no-create-info --insert-ignore \
                --skip-triggers --compact --default-character-set=utf8mb4 prodej "${t%%:*}" "--where=${t#*:}"
        done
        echo "USE kordan;"
        mariadb-dump "${branch_client[@]}" --single-transaction --no-create-info --insert-ignore \
            --skip-triggers --compact --default-character-set=utf8mb4 kordan pokladna "--where=$(within datum)"
    } >"$rows"
    # Only once the centre has applied all the branch wrote until now: a row still
    # on its way, sent here too, would meet itself and stop the line.
    read -r domain written < <(mariadb "${branch_client[@]}" -N -B -e \
        "SELECT @@gtid_domain_id, @@gtid_binlog_pos")
    wrote=$(tr ',' '\n' <<<"$written" | awk -F- -v d="$domain" '$1 == d { print $3 }')
    for _ in $(seq 1 60); do
        applied=$(client -N -B -e "SELECT @@gtid_slave_pos" | tr ',' '\n' |
            awk -F- -v d="$domain" '$1 == d { print $3 }')
        [ "${applied:-0}" -ge "${wrote:-0}" ] && break
        sleep 1
    done
    [ "${applied:-0}" -ge "${wrote:-0}" ] || {
        echo "chain-setup.sh resend: the centre has applied the branch's domain $domain up to ${applied:-0}, the branch wrote ${wrote:-0}: mend its connection b$code first (nothing sent)" >&2
        exit 1
    }
    client <"$rows"
    after=$(client -N -B prodej -e "SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE $(within datum)")
    echo "Pobočka $code, $day: centrála měla $before účtenek, teď má $after."
    ;;
move)
    move_branch
    ;;
tables)
    case "${args[0]:-}" in
    dolu) printf '%s\n' "${down_tables[@]}" ;;
    nahoru) printf '%s\n' "${up_tables[@]}" ;;
    *) echo "chain-setup.sh: tables dolu|nahoru" >&2; exit 2 ;;
    esac
    ;;
*)
    sed -n '2,50p' "$0" >&2
    exit 2
    ;;
esac
