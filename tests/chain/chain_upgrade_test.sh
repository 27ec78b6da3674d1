#!/usr/bin/env bash
# A schema change on the chain (scripts/chain.sh) through upgrade-db.sh on each
# server: a column added to a table that goes up (udalosti), one of its columns
# widened and the stock procedure's text changed, as a chain made before all three
# would be upgraded. A branch before the centre is refused with nothing changed;
# the centre first, then branch 777, keeps every line running while 777 writes
# before and after its own upgrade and 778 is not upgraded at all, what 777 writes
# into the new column arrives at the centre, and both run the new procedure. The
# chain is left as it was found: the changes go again on every server, unlogged,
# and the centre's version comes back.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dir=$(realpath -m "${PRODEJ_CHAIN_DIR:-$repo/.chain}")
servers=(centre 777 778)
chain() { bash "$repo/scripts/chain.sh" "$@"; }
sql() { chain client "$1" prodej -N -B -e "$2"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)

# The package's schema with the new column.
sed '/^CREATE TABLE udalosti (/,/^)/ s/^  schvalil INT NOT NULL DEFAULT 0,$/&\n  poznamka VARCHAR(30) NOT NULL DEFAULT '"''"',/' \
    "$repo/db/schema.sql" >"$work/schema.sql"
grep -q "^  poznamka VARCHAR(30)" "$work/schema.sql" || fail "the test's schema has no new column"
upgrade() { # server: upgrade-db.sh --apply there with the new schema; its output
    PRODEJ_DB_DIR="$dir/$1" PRODEJ_SCHEMA="$work/schema.sql" \
        bash "$repo/scripts/upgrade-db.sh" --apply --no-binlog --backup-dir "$work/$1" 2>&1
}
shape() { # server: the columns the change touches, as they are there
    sql "$1" "SELECT GROUP_CONCAT(column_name, ' ', column_type ORDER BY column_name) FROM
        information_schema.columns WHERE table_schema = 'prodej' AND table_name = 'udalosti'
        AND column_name IN ('stul', 'poznamka')"
}
event() { # server [note]: one row of the branch's audit trail, the note in the new column
    local note=${2:+", poznamka = '$2'"}
    sql "$1" "INSERT INTO udalosti SET stredisko = '$1', cislopc = 'ZK', druh = 'zkouska_verze'$note"
}

procedure() { # server: whether its seznam_stav() is the schema's (it names retezec_server)
    sql "$1" "SELECT body_utf8 LIKE '%retezec_server%' FROM mysql.proc WHERE db = 'prodej' AND name = 'seznam_stav'"
}
schema_procedure=$(awk '/^CREATE PROCEDURE seznam_stav\(/ { on = 1 } on { print } on && /^END \/\// { exit }' \
    "$repo/db/schema.sql")

version=$(sql centre "SELECT CONCAT_WS(',', QUOTE(verze), QUOTE(zmeneno)) FROM retezec_verze WHERE domena = 1")
cleanup() {
    local s
    for s in "${servers[@]}"; do
        sql "$s" "SET sql_log_bin = 0; DELETE FROM udalosti WHERE druh = 'zkouska_verze';
            ALTER TABLE udalosti DROP COLUMN IF EXISTS poznamka, MODIFY stul VARCHAR(10) NOT NULL DEFAULT ''" || true
        printf 'SET sql_log_bin = 0;\nDELIMITER //\n%s\nDELIMITER ;\n' \
            "${schema_procedure/CREATE PROCEDURE/CREATE OR REPLACE PROCEDURE}" | chain client "$s" prodej || true
    done
    sql centre "REPLACE INTO retezec_verze (domena, verze, zmeneno) VALUES (1, $version)" || true
    chain sync || true
    rm -rf "$work"
}
trap cleanup EXIT

# The chain as it was before the widening and the procedure's change: table names
# shorter, the stock recounted by an older procedure, on every server.
for s in "${servers[@]}"; do
    sql "$s" "SET sql_log_bin = 0; ALTER TABLE udalosti MODIFY stul VARCHAR(6) NOT NULL DEFAULT '';
        CREATE OR REPLACE PROCEDURE seznam_stav() SELECT 'starší'"
done
old=$(shape 777)

# The branch first: refused, with nothing changed and no backup written.
status=0
out=$(upgrade 777) || status=$?
[ $status = 1 ] || fail "branch first: exit $status: $out"
grep -q "pobočka se upravuje až po centrále" <<<"$out" || fail "branch first: $out"
[ "$(shape 777)" = "$old" ] || fail "branch first changed the table: $(shape 777)"
[ ! -e "$work/777" ] || fail "branch first wrote a backup"

# The centre first; the branch writes before and after its own upgrade, the other
# branch stays as it was.
out=$(upgrade centre) || fail "centre: $out"
event 777
chain sync
out=$(upgrade 777) || fail "branch after the centre: $out"
event 777 "z pobočky"
event 778
chain sync || fail "a line stopped: $(chain status)"
new="poznamka varchar(30),stul varchar(10)"
for s in centre 777; do
    [ "$(shape "$s")" = "$new" ] || fail "$s: $(shape "$s")"
    [ "$(procedure "$s")" = 1 ] || fail "$s: seznam_stav() not replaced"
done
rows=$(sql centre "SELECT stredisko, poznamka FROM udalosti WHERE druh = 'zkouska_verze' ORDER BY stredisko, id")
expected=$(printf '777\t\n777\tz pobočky\n778\t')
[ "$rows" = "$expected" ] || fail "at the centre:"$'\n'"$rows"$'\n'"expected:"$'\n'"$expected"
for s in centre 777; do
    out=$(upgrade "$s") || fail "$s again: $out"
    grep -q "není co měnit" <<<"$out" || fail "$s again: $out"
done
echo PASS
