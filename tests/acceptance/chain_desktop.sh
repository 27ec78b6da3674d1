#!/usr/bin/env bash
# A branch's till of the tests' chain (scripts/chain.sh) through the real program on
# a real X server with a window manager, driven by the keyboard: the line's state as
# the cashier sees it (joined, cut off, a receipt missing at the centre named red,
# mended by chain-setup.sh resend), a sale typed at branch 777 reaching the centre,
# and a till set to branch 778 refused on 777's server. The line's text is read from
# the program's log, where each change goes; screenshots go to
# testtmp/chain-desktop/.
#
#   tests/acceptance/chain_desktop.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
shots=$build/testtmp/chain-desktop
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    bash "$source/scripts/chain.sh" join 777 >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

chain() { bash "$source/scripts/chain.sh" "$@"; }
sql() { chain client "$1" prodej --batch --skip-column-names -e "$2"; }
# Waits (at most 30 s) until the query at server S gives 1.
wait_db() {
    local what=$1 server=$2 query=$3
    for _ in $(seq 1 300); do
        [ "$(sql "$server" "$query")" = 1 ] && { echo "ok: $what"; return 0; }
        sleep 0.1
    done
    fail "$what (waiting for: $query at $server)"
}
# Waits (at most 60 s: the line is asked every 15 s) until till 08's log says that
# the line's state changed to TEXT, after the log's line number given by mark.
log=$work/till08/prodej.log
mark() { wc -l <"$log"; }
wait_line() {
    local text=$1 after=$2
    for _ in $(seq 1 600); do
        tail -n +"$((after + 1))" "$log" | grep -qF "Linka k centrále: $text" &&
            { echo "ok: the line says \"$text\""; return 0; }
        sleep 0.1
    done
    fail "the line never said \"$text\""
}
# The comparison at once, as the servers' events do it within half a minute.
compare_now() {
    sql 777 "CALL pobocka_souhrn_dny(CURDATE(), CURDATE())"
    chain sync
    sql centre "CALL centrala_kontrola()"
    chain sync
}

# The centre's catalogue for branch 777, come down.
sql centre "INSERT IGNORE INTO strediska (stredisko, ico, nazev) VALUES ('777', '12345678', 'Prodejna');
    INSERT INTO seznam (stredisko, jkpov, nazev, povaha, mj, pcsd, dph, stav, aktivni)
    SELECT '777', '400400', 'Pečivo mix', 'K', 'ks', 49.75, 12, 100, 'A' FROM DUAL
    WHERE NOT EXISTS (SELECT 1 FROM seznam WHERE stredisko = '777' AND jkpov = '400400')"
chain sync

start_display

start_till() { # workstation, branch
    local dir=$work/till$1
    mkdir -p "$dir"
    cp "$build/prodej" "$dir/prodej$1"
    ln -sfn "$build/fr3" "$dir/fr3"
    cat >"$dir/prodej.ini" <<INI
[LogON]
IP=127.0.0.1
SQLport=$(chain port 777)
User=kasa
Password=kasa
CisloPC=$1
Stredisko=$2
testovatVerzi=N
nepovolitDoMinusu=N
DPHz1=12
DPHz23=21
INI
    (cd "$dir" && exec "./prodej$1" /NETISK >"$dir/prodej.log" 2>&1) &
    pids+=($!)
    echo $! >"$dir/pid"
}
receipts_at() { sql "$1" "SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE stredisko = '777'"; }
sell() { # one piece of 400400 paid by card, until the branch has it
    local before
    before=$(receipts_at 777)
    activate "Vytvoření účtenky"
    typed "1~~400400"
    keys Return
    wait_db "a line" 777 "SELECT COUNT(*) = 1 FROM tmp08uct"
    keys F5
    activate "^Účtenka - platba$"
    keys F6
    wait_db "the receipt at the branch" 777 "SELECT COUNT(DISTINCT cisuctenky) = $((before + 1)) FROM uctenky WHERE stredisko = '777'"
}

start_till 08 777
activate "Vytvoření účtenky"
wait_line "Centrála: spojeno" 0
shot 01-joined
sell
at_branch=$(receipts_at 777)
wait_db "the sale at the centre" centre "SELECT COUNT(DISTINCT cisuctenky) = $at_branch FROM uctenky WHERE stredisko = '777'"

at=$(mark)
chain cut 777
wait_line "Centrála nedostupná, prodává se dál" "$at"
sell
shot 02-cut
chain join 777

# The centre loses the receipt sold while cut (as a gap in its replication would).
last=$(sql 777 "SELECT MAX(cisuctenky) FROM uctenky WHERE stredisko = '777'")
sql centre "SET sql_log_bin = 0; DELETE FROM uctenky WHERE cisuctenky = $last"
at=$(mark)
compare_now
wait_line "Centrála nemá vše z pobočky: $(date +%-d). $(date +%-m). chybí účtenky $((last % 100000))" "$at"
shot 03-missing
dir=$PRODEJ_CHAIN_DIR
bash "$source/scripts/chain-setup.sh" resend 777 "$(date +%F)" \
    -- --no-defaults "--socket=$dir/777/mysqld.sock" -uroot \
    -- --no-defaults "--socket=$dir/centre/mysqld.sock" -uroot
at=$(mark)
compare_now
wait_line "Centrála: spojeno" "$at"
shot 04-mended
[ "$(receipts_at centre)" = "$(receipts_at 777)" ] || fail "the centre has $(receipts_at centre) receipts of 777, the branch $(receipts_at 777)"

# A till of branch 778 on 777's server: refused at the start, selling nothing.
start_till 09 778
for _ in $(seq 1 100); do
    [ "$(xdotool search --onlyvisible --pid "$(cat "$work/till09/pid")" 2>/dev/null | wc -l)" -gt 0 ] && break
    sleep 0.1
done
shot 05-other-branch-refused
[ "$(sql 777 "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'prodej' AND table_name = 'tmp09uct'")" = 0 ] ||
    fail "the till of 778 made its work table on 777's server"
echo "chain_desktop: passed"
