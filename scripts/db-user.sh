#!/usr/bin/env bash
# The till's own database user, with only what the program does:
#   reads the shared tables of "prodej" and the cash book "kordan.pokladna",
#   inserts receipts (and marks their delivery-note number), writes the receipt
#   number counter of each branch and year (cislovani), updates the stock
#   column of "seznam", updates and deletes terminal delivery notes, calls the
#   stock procedure, appends to the audit trail (udalosti) without ever changing
#   or deleting it, stores daily closes (uzaverky) only through the procedure
#   uzaverka_uloz, which checks them against the receipts they cover, keeps what
#   the kitchen tickets sent of each open order (bony), writes the registration of
#   payments and its outcome (eet_trzby, never deleted) and the settings each
#   till sends them with (eet_pokladny), records QR payments
#   (qr_platby) and the symbols of open orders' bills (qr_objednavky), keeps the
#   staff and their roles (obsluha, obsluha_role) only through the procedures
#   obsluha_uloz, obsluha_role_uloz, obsluha_nastav_pin and obsluha_nastav_kartu,
#   which check the administrator and record it; counts wrong PINs and unknown
#   badges (karty_pokusy), keeps who took each receipt (uctenky_obsluha) and who
#   holds each open order (objednavky_obsluha), and creates, fills and drops the
#   work tables of its own workstations (tmp<CisloPC>uct, ...) and
#   nothing else.
#
#   scripts/db-user.sh [--print] [--chain | --branch] [USER [PASSWORD [HOST]]]
#
# --chain: on a server of a chain of servers (the centre): the till may also see
# the state of the server's replication connections, which it shows.
# --branch: on a branch's server of a chain, where staff, roles and badges come
# from the centre: as --chain, and the till there keeps only the wrong PINs (and
# may run the stock and the close procedures, nothing else), so that no row the centre owns is
# written at a branch.
#
# Defaults: kasa / kasa / 127.0.0.1. The workstations come from
# PRODEJ_DB_WORKSTATIONS (the CisloPC values, separated by spaces; default 00 to 20).
# Run it after the schema is loaded (a grant on a table needs the table) on the
# server scripts/db.sh addresses; --print only prints the SQL, to run elsewhere.
set -euo pipefail

mode=run
branch=
chain=
while [ "${1:-}" = --print ] || [ "${1:-}" = --branch ] || [ "${1:-}" = --chain ]; do
    case "$1" in
    --print) mode=print ;;
    --branch) branch=1 chain=1 ;;
    --chain) chain=1 ;;
    esac
    shift
done
user=${1:-kasa}
password=${2:-kasa}
host=${3:-127.0.0.1}
workstations=${PRODEJ_DB_WORKSTATIONS:-$(seq -f %02g 0 20 | tr '\n' ' ')}
# Every work table a workstation makes: receipt, commit copies, moves between
# tables, report and history scratch tables.
suffixes="uct uct4 uct44 vydradv uct1 uctx trz1 trz2 trz3 histo"

for pc in $workstations; do
    case "$pc" in
    *[!A-Za-z0-9_]* | "")
        echo "db-user.sh: workstation '$pc' is not letters, digits and underscores" >&2
        exit 2
        ;;
    esac
done

sql_text() { printf "%s" "$1" | sed "s/\\\\/\\\\\\\\/g; s/'/\\\\'/g"; }
u="'$(sql_text "$user")'@'$(sql_text "$host")'"

sql() {
    cat <<SQL
CREATE USER IF NOT EXISTS $u IDENTIFIED BY '$(sql_text "$password")';
ALTER USER $u IDENTIFIED BY '$(sql_text "$password")';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM $u;
GRANT SELECT ON prodej.* TO $u;
GRANT INSERT, UPDATE (vydejka) ON prodej.uctenky TO $u;
GRANT UPDATE (stav) ON prodej.seznam TO $u;
GRANT UPDATE, DELETE ON prodej.dlterm TO $u;
GRANT INSERT, UPDATE ON prodej.cislovani TO $u;
GRANT INSERT ON prodej.udalosti TO $u;
GRANT INSERT, UPDATE, DELETE ON prodej.bony TO $u;
GRANT INSERT, UPDATE ON prodej.eet_trzby TO $u;
GRANT INSERT, UPDATE ON prodej.eet_pokladny TO $u;
GRANT INSERT ON prodej.qr_platby TO $u;
GRANT INSERT, DELETE ON prodej.qr_objednavky TO $u;
GRANT INSERT, UPDATE ON prodej.karty_pokusy TO $u;
GRANT INSERT ON prodej.uctenky_obsluha TO $u;
GRANT INSERT, UPDATE, DELETE ON prodej.objednavky_obsluha TO $u;
GRANT SELECT ON kordan.pokladna TO $u;
SQL
    [ -z "$chain" ] || echo "GRANT REPLICA MONITOR ON *.* TO $u;"
    if [ -n "$branch" ]; then
        cat <<SQL
GRANT EXECUTE ON PROCEDURE prodej.seznam_stav TO $u;
GRANT EXECUTE ON PROCEDURE prodej.uzaverka_uloz TO $u;
GRANT UPDATE (spatne_pokusy, zamceno_do) ON prodej.obsluha TO $u;
SQL
    else
        cat <<SQL
GRANT EXECUTE ON prodej.* TO $u;
GRANT UPDATE (spatne_pokusy, zamceno_do) ON prodej.obsluha TO $u;
SQL
    fi
    for pc in $workstations; do
        for s in $suffixes; do
            echo "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX ON prodej.tmp$pc$s TO $u;"
        done
    done
}

if [ "$mode" = print ]; then
    sql
else
    sql | "$(dirname "${BASH_SOURCE[0]}")/db.sh" client
fi
