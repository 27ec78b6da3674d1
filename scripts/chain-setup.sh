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
#                                          centre; node 1 holds the branches' connections
#   scripts/chain-setup.sh prepare centre|branch [--program-user 'kasa'@'HOST'] -- CLIENT
#                                          the replication user; the program's user may
#                                          see the line's state; the centre's table and
#                                          event of confirmations (db/chain.sql)
#   scripts/chain-setup.sh dump -- CLIENT  the centre's data with its position, to stdout
#   scripts/chain-setup.sh seed FILE -- CLIENT
#                                          a branch's data from the centre's dump
#   scripts/chain-setup.sh connect NAME HOST PORT DOMAIN -- CLIENT
#                                          a connection reading server HOST:PORT's domain
#                                          DOMAIN: at a branch "centre" (domain 1), at the
#                                          centre "b<CODE>" (the branch's domain)
#
# CLIENT: the options of the mariadb client for the server at hand, as root (e.g.
# -h 192.168.1.10 -u root --password=...). PRODEJ_REPL_PASSWORD is the replication
# user's password (the same on every server of the chain). Nothing of this is
# written to a binlog: every server is set up by itself (the nodes of a Galera
# centre get node 1's set-up through the cluster).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
chain_sql=$repo/db/chain.sql # also where the package installs it

# What comes down to a branch: the catalogue, branches, cards, staff, and the
# centre's confirmations. What stays at a branch: its work tables and the state of
# its open orders (their keys are workstation numbers, the same in every branch).
down_tables=(prodej.seznam prodej.seznamean prodej.strediska prodej.zakarty prodej.obsluha
    prodej.obsluha_role prodej.centrala_prijem)
local_tables=(prodej.tmp% prodej.bony prodej.objednavky_obsluha prodej.qr_objednavky
    prodej.karty_pokusy prodej.centrala_prijem)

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

# Options common to every server: each writes only its own domain into its binlog
# (no log_slave_updates), so that a connection never asks a server for another's
# transactions; rows as minimal images, so that an UPDATE carries only the columns
# it set (the branch's stock and the centre's price of one product both stand);
# AUTO_INCREMENT keys stepped by 100 from the server's own offset (its domain), so
# that rows made at two servers never take one key.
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
OPTIONS
}

case "$cmd" in
options)
    case "${args[0]:-}" in
    centre)
        common_options 1
        # The centre writes how far it has each branch (db/chain.sql).
        echo "event_scheduler=ON"
        # One table per line: a list in one option would be taken as one name.
        for code in "${args[@]:1}"; do
            for t in "${local_tables[@]}"; do echo "b$code.replicate_wild_ignore_table=$t"; done
        done
        ;;
    galera)
        # The cluster is domain 1 to the branches (wsrep_gtid_domain_id); each node
        # has a server id, a domain for what it writes outside the cluster, and an
        # AUTO_INCREMENT offset of its own (1 to 9, below the branches'). Node 1
        # logs what it applies from the branches so that the cluster gets it, and
        # alone writes the confirmations (other nodes would write the same row).
        k=${args[1]:?node number}
        [ "$k" -ge 1 ] && [ "$k" -le 9 ] || { echo "chain-setup.sh: node number 1 to 9" >&2; exit 2; }
        common_options $((k + 1)) | sed -e "s/^auto_increment_offset=.*/auto_increment_offset=$k/" \
            -e "s/^log_slave_updates=.*/log_slave_updates=ON/"
        echo "wsrep_gtid_mode=ON"
        echo "wsrep_gtid_domain_id=1"
        echo "wsrep_auto_increment_control=OFF"
        if [ "$k" = 1 ]; then
            echo "event_scheduler=ON"
            for code in "${args[@]:2}"; do
                for t in "${local_tables[@]}"; do echo "b$code.replicate_wild_ignore_table=$t"; done
            done
        else
            echo "event_scheduler=OFF"
        fi
        ;;
    branch)
        n=${args[1]:?branch number}
        [ "$n" -ge 1 ] && [ "$n" -le 89 ] || { echo "chain-setup.sh: branch number 1 to 89" >&2; exit 2; }
        common_options $((10 + n))
        for t in "${down_tables[@]}"; do echo "centre.replicate_do_table=$t"; done
        ;;
    *) echo "chain-setup.sh: options centre CODE... | options galera K CODE... | options branch N" >&2; exit 2 ;;
    esac
    ;;
prepare)
    role=${args[0]:?centre or branch}
    program_user="'kasa'@'%'"
    [ "${args[1]:-}" = --program-user ] && program_user=${args[2]:?user}
    {
        echo "SET sql_log_bin = 0;"
        echo "CREATE USER IF NOT EXISTS 'replikace'@'%' IDENTIFIED BY '$(password)';"
        echo "ALTER USER 'replikace'@'%' IDENTIFIED BY '$(password)';"
        echo "GRANT REPLICATION SLAVE ON *.* TO 'replikace'@'%';"
        # The till shows the state of its server's connections.
        echo "GRANT REPLICA MONITOR ON *.* TO $program_user;"
        if [ "$role" = centre ]; then
            echo "USE prodej;"
            cat "$chain_sql"
        fi
    } | client
    ;;
dump)
    mariadb-dump "${client_options[@]}" --single-transaction --master-data=2 --gtid --routines \
        --databases prodej kordan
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
        filter="SET GLOBAL replicate_wild_ignore_table = '$(IFS=,; echo "${local_tables[*]}")';"
    fi
    client -e "CHANGE MASTER '$(sql_text "$name")' TO master_host='$(sql_text "$host")', \
        master_port=$((port)), master_user='replikace', master_password='$(password)', \
        master_use_gtid=slave_pos, master_connect_retry=1, do_domain_ids=($((domain))); \
        SET @@default_master_connection = '$(sql_text "$name")'; $filter \
        START SLAVE '$(sql_text "$name")';"
    ;;
*)
    sed -n '2,29p' "$0" >&2
    exit 2
    ;;
esac
