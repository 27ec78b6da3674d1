#!/usr/bin/env bash
# Installs what is needed, builds, starts a private MariaDB with a demo shop and
# starts the till on it.
#
#   scripts/demo.sh              counter sale; receipts as PDF files in build/demo-tisk/
#   scripts/demo.sh --tables     table service (Stoly=A)
#   scripts/demo.sh --obsluha    staff sign-in: Jana (Vedoucí) PIN 1111, Eva (Pokladní)
#                                2222, Tomáš (Číšník) 3333
#   scripts/demo.sh --qr         QR payment (F7 in the payment dialog)
#   scripts/demo.sh --eet        registration of payments against a stand-in service
#                                on this machine, with test certificates
#   scripts/demo.sh --tiskarna   print on the machine's default printer instead
#   scripts/demo.sh --pobocka    the till at branch 777 of a chain (scripts/chain.sh: a
#                                centre and branches 777 and 001 on this machine);
#                                `scripts/chain.sh cut 777` cuts its line, `join 777`
#                                joins it back
#   scripts/demo.sh --fresh      reload the demo shop first
# Switches combine; the settings file is written anew on every run.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
tables=N fresh= staff= qr= eet= printer= branch=
for arg in "$@"; do
    case "$arg" in
    --tables) tables=A ;;
    --fresh) fresh=1 ;;
    --obsluha) staff=1 ;;
    --qr) qr=1 ;;
    --eet) eet=1 ;;
    --tiskarna) printer=1 ;;
    --pobocka) branch=1 ;;
    *) echo "unknown option $arg (see the head of $0)" >&2; exit 2 ;;
    esac
done

"$repo/scripts/install-deps.sh"
# The till and the demo-data tool (the tests are built by scripts/test.sh); with
# --eet also the stand-in registration service the tests use.
targets=(--target prodej --target prodej-demo)
[ -n "$eet" ] && targets+=(--target eet_service)
"$repo/scripts/build.sh" "${targets[@]}"
if [ -n "$branch" ]; then
    # The shop is loaded at the centre and copied to the branches; the till sells at
    # branch 777, whose server is its own; staff are made at the centre.
    chain() { "$repo/scripts/chain.sh" "$@"; }
    start=(start)
    if [ -n "$fresh" ] || [ ! -d "$repo/.chain/centre/data/prodej" ]; then
        echo "Making the chain and loading the demo shop..."
        start=(start --fresh --demo "$build/tools/prodej-demo")
    fi
    PRODEJ_CHAIN_BRANCHES="777 001" chain "${start[@]}"
    export PRODEJ_DB_PORT=$(chain port 777)
    client() { "$repo/scripts/chain.sh" client centre prodej "$@"; }
    echo "Branch 777's till on its own server (port $PRODEJ_DB_PORT): scripts/chain.sh cut 777 cuts its line to the centre, join 777 joins it back."
else
    export PRODEJ_DB_DIR=${PRODEJ_DB_DIR:-$repo/.db}
    export PRODEJ_DB_PORT=${PRODEJ_DB_PORT:-3307}
    "$repo/scripts/db.sh" start
    client() { "$repo/scripts/db.sh" client prodej "$@"; }
    if [ -n "$fresh" ] || ! client -e 'select 1 from strediska limit 1' >/dev/null 2>&1; then
        echo "Loading the demo shop..."
        "$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo"
    fi
fi
if [ -n "$staff" ] && [ "$(client -N -e 'select count(*) from obsluha')" = 0 ]; then
    "$build/tools/prodej-demo" --staff | client
fi
# A branch has the centre's staff once they came down.
[ -z "$branch" ] || "$repo/scripts/chain.sh" sync

# The program reads prodej.ini beside itself; Stoly from the working folder.
ini=$build/prodej.ini
cat >"$ini" <<INI
[LogON]
Stoly=$tables
IP=127.0.0.1
SQLport=$PRODEJ_DB_PORT
User=kasa
Password=kasa
CisloPC=01
Stredisko=777
testovatVerzi=N
nepovolitDoMinusu=N
DPHz1=12
DPHz23=21
INI
prints=$build/demo-tisk
if [ -z "$printer" ]; then
    echo "TiskDoSlozky=$prints" >>"$ini"
    echo "Receipts, closes and reports print as PDF files into $prints/"
fi
if [ -n "$staff" ]; then
    printf '[Obsluha]\nZapnuto=A\nNecinnost=5\n' >>"$ini"
    echo "Staff: Jana (Vedoucí) PIN 1111, Eva (Pokladní) PIN 2222, Tomáš (Číšník) PIN 3333"
fi
if [ -n "$qr" ]; then
    printf '[QR]\nZapnuto=A\nUcet=19-2000145399/0800\nZprava=Demo prodejna\n' >>"$ini"
fi
if [ -n "$eet" ]; then
    # The tests' certificates (a test authority, the taxpayer CZ00000019) and their
    # stand-in service on loopback, answering with signed test confirmations.
    certs=$build/demo-eet
    bash "$repo/tests/support/eet_certs.sh" "$certs"
    pkill -f "$build/tests/eet_service" 2>/dev/null || true
    : >"$certs/mode"
    "$build/tests/eet_service" --cert "$certs/server.pem" --key "$certs/server.key" \
        --ca "$certs/ca.pem" --log "$certs/log" --mode-file "$certs/mode" \
        --sign-key "$certs/fs.key" --sign-cert "$certs/fs.pem" >"$certs/port" 2>"$certs/errors" &
    for _ in $(seq 100); do grep -q '^PORT ' "$certs/port" && break; sleep 0.1; done
    port=$(sed -n 's/^PORT //p' "$certs/port")
    [ -n "$port" ] || { echo "the stand-in EET service did not start:" >&2; cat "$certs/errors" >&2; exit 1; }
    cat >>"$ini" <<INI
[EET]
Zapnuto=A
EIC=CZ00000019
IdJednotky=777
Certifikat=$certs/taxpayer.p12
Heslo=Heslo123
Prostredi=playground
Adresa=https://localhost:$port/eet/services/EETServiceSOAP/v4
CA=$certs/ca.pem
CertifikatFS=$certs/fsca.pem
INI
    echo "EET: stand-in service on port $port; each receipt gets a test POK (ending -ff)"
fi

# Czech regional settings for the program's own dialogs where the system has them.
if locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$'; then
    export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
fi
cd "$build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running under Xvfb (screen :99)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ./prodej
fi
exec ./prodej
