#!/usr/bin/env bash
# Staff sign-in through the real program on a real X server with a window manager,
# driven by the keyboard as a cashier drives it (xdotool), waiting on the state of
# the database. Two tills of one branch on the test server:
#   till 1 (workstation 01): Eva, a cashier, sells; a correction, a refund and the
#     payout of the refund's copy are each approved once by Petr, the manager;
#     five wrong PINs lock her; a change
#     of person; closing the window with lines open asks for the approval of
#     deleting them (refused once, approved once);
#   till 2 (workstation 02): the lock holds there; the idle lock over an open
#     receipt keeps it; Petr takes the daily close.
# The staff and their PINs come in through the database's procedure, as the
# administration sets them. Screenshots go to testtmp/staff-desktop/.
#
#   tests/acceptance/staff_desktop.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
shots=$build/testtmp/staff-desktop
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

export PRODEJ_DB_PORT PRODEJ_DB_DIR
client() { bash "$source/scripts/db.sh" client prodej --batch --skip-column-names -e "$1"; }
# Waits (at most 30 s) until the query gives 1.
wait_db() {
    local what=$1 query=$2
    for _ in $(seq 1 300); do
        [ "$(client "$query")" = 1 ] && { echo "ok: $what"; return 0; }
        sleep 0.1
    done
    fail "$what (waiting for: $query)"
}
# In a sign-in or approval window: the name from the list (its first letter), then the PIN.
sign_in() {
    local title=$1 name=$2 pin=$3
    activate "$title"
    keys shift+Tab "${name:0:1}" Tab
    typed "$pin"
    keys Return
}

# The shop: a fresh database with the program's narrow user, one product, the
# shipped roles, and two people whose PINs go through the procedure.
bash "$source/scripts/load-db.sh" >/dev/null
client "INSERT INTO strediska SET stredisko='777', ico='12345678', nazev='Prodejna';
    INSERT INTO seznam SET stredisko='777', jkpov='400400', nazev='Pečivo mix', povaha='K',
        mj='ks', pcsd=49.75, dph=15, stav=100, aktivni='A';
    INSERT INTO obsluha_role (role, prava, max_sleva) VALUES
    ('Pokladní', 'smazat_polozku=A,smazat_vse=S,smazat_odeslanou=N,zmena_ceny=A,oprava=S,vratka=S,zasuvka=S,x_sestava=A,uzaverka=S,trzby=S,dotisk=A,seznam=A,terminal=A,presun=N,prevzeti=N,sprava=N', 10),
    ('Vedoucí', 'smazat_polozku=A,smazat_vse=A,smazat_odeslanou=A,zmena_ceny=A,oprava=A,vratka=A,zasuvka=A,x_sestava=A,uzaverka=A,trzby=A,dotisk=A,seznam=A,terminal=A,presun=A,prevzeti=A,sprava=A', 100);
    INSERT INTO obsluha (jmeno, role) VALUES ('Petr', 'Vedoucí'), ('Eva', 'Pokladní');"
petr=$(client "SELECT id FROM obsluha WHERE jmeno='Petr'")
eva=$(client "SELECT id FROM obsluha WHERE jmeno='Eva'")
petr_pin=716254
eva_pin=583920
hash() { printf %s "$1" | argon2 "$(head -c 12 /dev/urandom | base64)" -id -t 2 -m 16 -e; }
client "CALL obsluha_nastav_pin(0, $petr, '$(hash $petr_pin)', '01', '777');
    CALL obsluha_nastav_pin($petr, $eva, '$(hash $eva_pin)', '01', '777')"

# A display with a window manager.
start_display

# A till: a copy of the program in a folder of its own, its settings beside it;
# a name of its own too, as one program file runs once on a machine.
start_till() { # workstation, idle minutes
    local dir=$work/till$1
    mkdir -p "$dir"
    cp "$build/prodej" "$dir/prodej$1"
    ln -sfn "$build/fr3" "$dir/fr3"
    cat >"$dir/prodej.ini" <<INI
[LogON]
IP=127.0.0.1
SQLport=$PRODEJ_DB_PORT
User=kasa
Password=kasa
CisloPC=$1
Stredisko=777
testovatVerzi=N
nepovolitDoMinusu=N
DPHz1=12
DPHz23=21
[Obsluha]
Zapnuto=A
Necinnost=$2
INI
    (cd "$dir" && exec "./prodej$1" /NETISK >"$dir/prodej.log" 2>&1) &
    pids+=($!)
    echo $! >"$dir/pid"
}
lines() { client "SELECT COUNT(*) FROM tmp$1uct"; }
ended() { # workstation: its program ends within 10 s
    local pid
    pid=$(cat "$work/till$1/pid")
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}
sell_line() { # on the active till: one piece of 400400, the quantity typed with the code
    # "~~" as a scanner types the separator "°°" (the till reads it so): xdotool
    # types a character outside the keymap by remapping a key, and under load one
    # "°" of two was lost.
    typed "1~~400400"
    keys Return
}
approvals() { client "SELECT COUNT(*) FROM udalosti WHERE druh='schvaleni'"; }

# Till 1: Eva signs in and sells.
start_till 01 0
sign_in "^Přihlášení obsluhy$" E $eva_pin
main1=$(window " — Eva$")
shot 01-signed-in
sell_line
wait_db "a line on till 1" "SELECT COUNT(*) = 1 FROM tmp01uct"
keys F5
activate "^Účtenka - platba$"
keys F6
wait_db "Eva's receipt" "SELECT COUNT(*) = 1 FROM uctenky_obsluha WHERE obsluha = $eva AND schvalil = 0"

# A correction: two presses, one approval, the receipt loaded; paid, it names both.
activate " — Eva$"
keys ctrl+F4 ctrl+F4
sign_in "^Schválení$" P $petr_pin
wait_db "the receipt loaded for correction" "SELECT COUNT(*) > 0 FROM tmp01uct"
[ "$(approvals)" = 1 ] || fail "one approval for the correction, not $(approvals)"
shot 02-correction-loaded
keys F5
activate "^Účtenka - platba$"
keys F6
wait_db "the correction, approved by Petr" \
    "SELECT COUNT(*) = 1 FROM udalosti WHERE druh = 'oprava' AND obsluha = $eva AND schvalil = $petr"

# A refund, approved once.
activate " — Eva$"
sell_line
wait_db "a line to refund" "SELECT COUNT(*) = 1 FROM tmp01uct"
keys ctrl+F6
sign_in "^Schválení$" P $petr_pin
wait_db "the refund, approved by Petr" \
    "SELECT COUNT(*) = 1 FROM udalosti WHERE druh = 'vratka' AND obsluha = $eva AND schvalil = $petr"
[ "$(approvals)" = 2 ] || fail "one approval each, not $(approvals)"
# A copy of the refund paid in cash pays money out: the refund's approval is
# asked at the payment, before the payment window.
paid_out=$(client "SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE soucetu < 0")
activate " — Eva$"
keys ctrl+F5 ctrl+F5
wait_db "the refund copied" "SELECT COUNT(*) = 1 FROM tmp01uct WHERE mnoz < 0"
keys F5
sign_in "^Schválení$" P $petr_pin
activate "^Účtenka - platba$"
shot 02b-refund-copy-paid-out
keys F6
wait_db "the copy paid out" "SELECT COUNT(DISTINCT cisuctenky) = $paid_out + 1 FROM uctenky WHERE soucetu < 0"
[ "$(approvals)" = 3 ] || fail "the copy's payout asked no approval: $(approvals)"
# The approval ended with the refund: the next sale is Eva's alone.
activate " — Eva$"
sell_line
wait_db "a line" "SELECT COUNT(*) = 1 FROM tmp01uct"
keys F5
activate "^Účtenka - platba$"
keys F6
wait_db "the next receipt carries no approver" \
    "SELECT COUNT(*) = 2 FROM uctenky_obsluha WHERE obsluha = $eva AND schvalil = 0"

# Five wrong PINs in the change of person lock Eva, on every till.
activate " — Eva$"
keys ctrl+F2
activate "^Změna obsluhy$"
keys shift+Tab E Tab
for _ in 1 2 3 4 5; do
    typed 111111
    keys Return
done
wait_db "Eva locked" "SELECT COUNT(*) = 1 FROM obsluha WHERE id = $eva AND zamceno_do > NOW()"
shot 03-locked
keys Escape

start_till 02 0.1
sign_in "^Přihlášení obsluhy$" E $eva_pin
shot 04-locked-on-till-2
wait_db "the refusal is not a wrong PIN" \
    "SELECT COUNT(*) = 4 FROM udalosti WHERE druh = 'spatny_pin' AND obsluha = $eva"
activate "^Přihlášení obsluhy$"
keys shift+Tab P Tab
typed $petr_pin
keys Return
window " — Petr$" >/dev/null
xdotool search --name " — Eva$" | grep -qvx "$main1" && fail "Eva signed in on till 2 while locked"

# Idle lock over an open receipt on till 2: the receipt stays for the next person.
activate " — Petr$"
sell_line
wait_db "a line on till 2" "SELECT COUNT(*) = 1 FROM tmp02uct"
sign_in "^Přihlášení obsluhy$" P $petr_pin # the lock came after 6 s untouched
window " — Petr$" >/dev/null
[ "$(lines 02)" = 1 ] || fail "the open receipt of till 2 was lost at the idle lock"
shot 05-after-idle-lock

# Petr takes the daily close on till 2, left open a while: the lock comes over
# it, and Petr, signed in again, goes on in it.
activate " — Petr$"
keys F11
activate "^Uzávěrka dne$"
sign_in "^Přihlášení obsluhy$" P $petr_pin
window " — Petr$" >/dev/null
shot 05b-close-after-idle-lock
activate "^Uzávěrka dne$"
typed 100
keys Tab
typed 0
keys Tab space
activate "^Prodej$"
keys Return
wait_db "the daily close" "SELECT COUNT(*) = 1 FROM uzaverky"
shot 06-closed
# Till 2 ends (its idle lock would come up over till 1 on this one screen); a
# manager may drop its open line.
activate " — Petr$"
keys alt+F4
ended 02 || fail "till 2 did not end"

# Till 1: a change of person to Petr and back to Eva (her lock over).
activate " — Eva$"
keys ctrl+F2
sign_in "^Změna obsluhy$" P $petr_pin
window " — Petr$" >/dev/null
client "UPDATE obsluha SET zamceno_do = NOW() - INTERVAL 1 SECOND WHERE id = $eva"
keys ctrl+F2
sign_in "^Změna obsluhy$" E $eva_pin
main1=$(window " — Eva$")

# Closing the window with a line open: deleting it needs approval. Refused, the
# till stays with its line; approved, it ends and the deletion names both.
activate " — Eva$"
sell_line
wait_db "a line left open" "SELECT COUNT(*) = 1 FROM tmp01uct"
keys alt+F4
activate "^Schválení$"
shot 07-closing-asks
keys Escape
activate " — Eva$"
kill -0 "$(cat "$work/till01/pid")" || fail "till 1 ended without the approval"
[ "$(lines 01)" = 1 ] || fail "the open line went without the approval"
keys alt+F4
sign_in "^Schválení$" P $petr_pin
wait_db "the open line deleted with Petr's approval" \
    "SELECT COUNT(*) = 1 FROM udalosti WHERE druh = 'smazana_polozka' AND obsluha = $eva AND schvalil = $petr AND popis LIKE 'otev%'"
ended 01 || fail "till 1 did not end"
[ "$(approvals)" = 4 ] || fail "approvals: $(approvals)"
echo "1 passed, 0 failed"
