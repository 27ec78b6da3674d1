#!/usr/bin/env bash
# Loads the demo shop at two sizes into a private server of its own (build/benchdb,
# port 3327) and prints the figures of the till's logic on each.
#
#   scripts/bench.sh              small and large
#   scripts/bench.sh small|large  one size
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRODEJ_BUILD_DIR:-$repo/build}
sizes=${1:-small large}

"$repo/scripts/install-deps.sh" >/dev/null
"$repo/scripts/build.sh" >/dev/null
export PRODEJ_DB_DIR=${PRODEJ_BENCH_DB_DIR:-$build/benchdb}
export PRODEJ_DB_PORT=${PRODEJ_BENCH_PORT:-3327}
# Room for a chain's year of receipts and its product lists, as a shop's server
# would be set up; the tests' server keeps the small default.
export PRODEJ_DB_BUFFER_POOL=${PRODEJ_DB_BUFFER_POOL:-1G}
# The benchmark's workstations, for the program's database user.
export PRODEJ_DB_WORKSTATIONS="B0 B1 B2 C0 C1 C2 C3 C4 C5 C6 C7 R1 S1"
"$repo/scripts/db.sh" start >/dev/null

for size in $sizes; do
    case "$size" in
    small) args=(--branches 8 --products 1000 --receipt-lines 10000) ;;
    large) args=(--branches 20 --products 50000 --receipt-lines 1000000) ;;
    *) echo "unknown size $size" >&2; exit 2 ;;
    esac
    start=$(date +%s)
    "$repo/scripts/load-db.sh" --demo "$build/tools/prodej-demo" "${args[@]}" >/dev/null
    echo "$size: loaded (${args[*]}) in $(( $(date +%s) - start )) s"
    # The trace files of the run land in the build folder.
    (cd "$build" && ./bench/prodej-bench --port "$PRODEJ_DB_PORT" --label "$size")
    (cd "$build" && QT_QPA_PLATFORM=offscreen ./bench/prodej-bench-screen \
        --port "$PRODEJ_DB_PORT" --label "$size" --reports 0,7,3 2> >(grep -v "This plugin does not support" >&2))
    # The registration of payments against the tests' stand-in service.
    bash "$repo/tests/support/eet_certs.sh" "$build/eet-certs"
    (cd "$build" && ./bench/prodej-bench-eet --port "$PRODEJ_DB_PORT" --label "$size" \
        --service ./tests/eet_service --certs "$build/eet-certs" 2> >(grep -v "X-Global-Transaction-Id" >&2))
    # Printed reports, one process each so that the peak memory is the report's own.
    # The chain's year of kinds 3 and 4 (every line of the year, some minutes each)
    # can be left out with PRODEJ_BENCH_SKIP_CHAIN_LINES=1.
    print=(receipt:0 branch:0 branch:3 branch:4 branch:7 chain:0 chain:7)
    [ -z "${PRODEJ_BENCH_SKIP_CHAIN_LINES:-}" ] && print+=(chain:3 chain:4)
    for figure in "${print[@]}"; do
        (cd "$build" && QT_QPA_PLATFORM=offscreen ./bench/prodej-bench-print --port "$PRODEJ_DB_PORT" \
            --label "$size" --scope "${figure%%:*}" --kind "${figure##*:}")
    done
done
