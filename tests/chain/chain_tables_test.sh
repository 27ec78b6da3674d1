#!/usr/bin/env bash
# Every table the schema files make is in exactly one line of db/chain-tables.txt,
# where the chain's filters come from: a table in no line replicates nowhere, one
# in two lines would be filtered by whichever line the filter met. The check runs
# first on small files with one fault of each kind (it must name exactly those),
# then on the real ones.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# check LIST DATABASE:FILE...: one line per fault; exit 1 when there is one.
check() {
    local list=$1 f made
    shift
    made=$(for f in "$@"; do
        awk -v db="${f%%:*}" '/^CREATE TABLE / {
            t = ($3 == "IF") ? $6 : $3; gsub(/[`(]/, "", t); print db "." t }' "${f#*:}"
    done)
    awk -v made="$made" '
        BEGIN { n = split(made, m, "\n"); for (i = 1; i <= n; i++) if (m[i] != "") making[m[i]] = 1 }
        /^#/ || NF == 0 { next }
        $2 != "dolu" && $2 != "nahoru" && $2 != "nikam" {
            fault[++faults] = $1 ": \"" $2 "\" is none of dolu, nahoru, nikam"
        }
        { lines[$1] = lines[$1] (lines[$1] == "" ? "" : ", ") FNR; count[$1]++ }
        END {
            for (t in making) if (!(t in count)) fault[++faults] = t ": in no line"
            for (t in count) {
                if (count[t] > 1) fault[++faults] = t ": in lines " lines[t]
                if (!(t in making) && t !~ /%/) fault[++faults] = t ": no schema file makes it"
            }
            for (i = 1; i <= faults; i++) print fault[i] | "sort"
            exit faults > 0
        }' "$list"
}

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
printf '%s\n' 'CREATE TABLE a (' '  x INT' ');' 'CREATE TABLE b (' ');' 'CREATE TABLE c (' >"$files/schema.sql"
printf '%s\n' 'CREATE TABLE IF NOT EXISTS d (' >"$files/chain.sql"
printf '%s\n' 'CREATE TABLE kniha (' >"$files/cashbook.sql"
printf '%s\n' '# a comment' 'prodej.a  nahoru' 'prodej.b  dolu  x' '' 'prodej.a  dolu' \
    'kordan.kniha  nahoru' 'prodej.tmp%  nikam' 'prodej.stara  dolu' 'prodej.c  sem' >"$files/list"
status=0
found=$(check "$files/list" "prodej:$files/schema.sql" "prodej:$files/chain.sql" \
    "kordan:$files/cashbook.sql") || status=$?
expected='prodej.a: in lines 2, 5
prodej.c: "sem" is none of dolu, nahoru, nikam
prodej.d: in no line
prodej.stara: no schema file makes it'
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
    printf 'FAIL: the check on the faulty files: exit %s, found:\n%s\nexpected exactly:\n%s\n' \
        "$status" "$found" "$expected"
    exit 1
fi

status=0
found=$(check "$repo/db/chain-tables.txt" "prodej:$repo/db/schema.sql" "prodej:$repo/db/chain.sql" \
    "kordan:$repo/db/cashbook.sql") || status=$?
if [ "$status" -ne 0 ]; then
    printf 'FAIL: db/chain-tables.txt:\n%s\n' "$found"
    exit 1
fi
echo PASS
