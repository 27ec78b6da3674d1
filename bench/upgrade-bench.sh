#!/usr/bin/env bash
# The upgrade of a shop's database of a million receipt lines, as an older
# program left it: MyISAM tables, 32-bit unsigned numbers, no secondary indexes.
# Loads the demo shop into the benchmark's private server (build/benchdb, port
# 3327), turns it into that shape, and times scripts/upgrade-db.sh --apply: the
# backup and each table, with the server's peak memory.
#
#   bench/upgrade-bench.sh [RECEIPT_LINES]   (default 1000000)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
lines=${1:-1000000}

"$repo/scripts/install-deps.sh" >/dev/null
"$repo/scripts/build.sh" >/dev/null
export PRODEJ_DB_DIR=${PRODEJ_BENCH_DB_DIR:-$build/benchdb}
export PRODEJ_DB_PORT=${PRODEJ_BENCH_PORT:-3327}
export PRODEJ_DB_BUFFER_POOL=${PRODEJ_DB_BUFFER_POOL:-1G}
# A fresh server process, so that its peak memory is this run's.
"$repo/scripts/db.sh" stop
"$repo/scripts/db.sh" start
client() { "$repo/scripts/db.sh" client prodej "$@"; }

start=$(date +%s)
"$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo" --branches 20 --products 50000 \
    --receipt-lines "$lines" >/dev/null
echo "loaded $lines receipt lines in $(($(date +%s) - start)) s"

start=$(date +%s)
secondary_keys() { # table: DROP INDEX for each key but the primary
    client --batch --skip-column-names -e "SELECT GROUP_CONCAT(DISTINCT CONCAT('DROP INDEX \`', index_name, '\`')) FROM information_schema.statistics WHERE table_schema = 'prodej' AND table_name = '$1' AND index_name <> 'PRIMARY'"
}
for t in uctenky seznam seznamean strediska zakarty dlterm prijem prirad dl dlrad uctenkynakl; do
    keys=$(secondary_keys "$t")
    changes="ENGINE=MyISAM"
    [ "$keys" = NULL ] || changes="$changes, $keys"
    [ "$t" = uctenky ] && changes="$changes, MODIFY cisuctenky INT UNSIGNED NOT NULL DEFAULT 0, MODIFY vydejka INT UNSIGNED NOT NULL DEFAULT 0"
    client -e "ALTER TABLE $t $changes"
done
echo "made legacy (MyISAM, INT UNSIGNED numbers, no indexes) in $(($(date +%s) - start)) s"

backups=$build/bench-backups
rm -rf "$backups"
start=$(date +%s.%N)
"$repo/scripts/upgrade-db.sh" --apply --backup-dir "$backups" | sed 's/^/  /'
end=$(date +%s.%N)
pid=$(cat "$PRODEJ_DB_DIR/mysqld.pid")
peak=$(awk '/VmHWM/ { print $2 / 1024 " MB" }' "/proc/$pid/status")
echo "upgrade of $lines receipt lines: $(echo "$end - $start" | bc) s, backup $(du -h "$backups"/*.sql | cut -f1), server peak memory $peak"
"$repo/scripts/upgrade-db.sh" | sed 's/^/  again: /'
rm -rf "$backups"
