#!/usr/bin/env bash
# The branch's columns of rows that come down (seznam.stav, obsluha's wrong PINs)
# on the chain (scripts/chain.sh): while branch 777's line is cut, the branch sells
# and locks a person out, and the centre saves the product and the person whole,
# as a form saves every field (`stav = stav` among them), from its older copy. Once
# joined, both servers hold the centre's fields and the branch's columns. A new
# product's first stock still comes down, and a new PIN set at the centre still
# resets the wrong PINs. The rows go again at the end.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
chain() { bash "$repo/scripts/chain.sh" "$@"; }
sql() { chain client "$1" prodej -N -B -e "$2"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

zk1="stredisko = '777' AND jkpov = 'ZK1'"
zk2="stredisko = '777' AND jkpov = 'ZK2'"
person="jmeno LIKE 'Zkouška%'"
cleanup() {
    chain join 777 >/dev/null 2>&1 || true
    sql centre "DELETE FROM seznam WHERE $zk1 OR $zk2; DELETE FROM obsluha WHERE $person" || true
    chain sync || true
}
trap cleanup EXIT

sql centre "INSERT INTO seznam (stredisko, jkpov, nazev, pcsd, dph, stav) VALUES ('777', 'ZK1', 'Rohlík', 12, 12, 100);
    INSERT INTO obsluha (jmeno, role, pin) VALUES ('Zkouška', 'Pokladní', '\$argon2id\$stary')"
chain sync
[ "$(sql 777 "SELECT stav FROM seznam WHERE $zk1")" = 100.000 ] || fail "the product's stock did not come down"

# Each case: a row, what the branch writes in it while cut off, what the centre
# writes meanwhile, and the row as both servers hold it once joined.
cases=(
    "SELECT CONCAT_WS('/', nazev, pcsd, stav) FROM seznam WHERE $zk1"
    "UPDATE seznam SET stav = stav - 3 WHERE $zk1"
    "UPDATE seznam SET nazev = 'Rohlík velký', pcsd = 14, dph = 12, stav = stav WHERE $zk1"
    "Rohlík velký/14.0000/97.000"

    "SELECT CONCAT_WS('/', jmeno, spatne_pokusy, zamceno_do IS NOT NULL) FROM obsluha WHERE $person"
    "UPDATE obsluha SET spatne_pokusy = 5, zamceno_do = NOW() + INTERVAL 5 MINUTE WHERE $person"
    "UPDATE obsluha SET jmeno = 'Zkouška Nová', role = role, pin = pin, aktivni = 'A',
        spatne_pokusy = spatne_pokusy, zamceno_do = zamceno_do WHERE $person"
    "Zkouška Nová/5/1"

    "SELECT CONCAT_WS('/', nazev, stav) FROM seznam WHERE $zk2"
    ""
    "INSERT INTO seznam (stredisko, jkpov, nazev, stav) VALUES ('777', 'ZK2', 'Koláč', 40)"
    "Koláč/40.000"
)
chain cut 777
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    [ -z "${cases[i + 1]}" ] || sql 777 "${cases[i + 1]}"
    sql centre "${cases[i + 2]}"
done
chain join 777
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    for s in centre 777; do
        row=$(sql "$s" "${cases[i]}")
        [ "$row" = "${cases[i + 3]}" ] || fail "$s: ${cases[i]}: $row, expected ${cases[i + 3]}"
    done
done

# A new PIN resets the lock at the branch too.
sql centre "UPDATE obsluha SET pin = '\$argon2id\$novy', spatne_pokusy = 0, zamceno_do = NULL WHERE $person"
chain sync
[ "$(sql 777 "${cases[4]}")" = "Zkouška Nová/0/0" ] || fail "the new PIN did not reset the branch's lock: $(sql 777 "${cases[4]}")"
echo PASS
