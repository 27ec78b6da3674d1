#!/usr/bin/env bash
# The Debian package as a shop's technician gets it: built by CPack, free of
# lintian errors, with its dependencies declared, unpacked into a throwaway root,
# and the program started from there on the test server until it holds its
# workstation and its work receipt.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb"), $(du -h "$deb" | cut -f1)"

lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6sql6-mysql libmariadb3 libqt6widgets6 mariadb-client; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/prodej/prodej.ini ||
    fail "prodej.ini is not a conffile"

root=$work/root
dpkg-deb -x "$deb" "$root"
lib=$root/usr/lib/prodej
for f in "$lib/prodej" "$lib/prodej-eet" "$lib/fr3/uct1.fr3" "$lib/fr3/uct2p7_s.fr3" "$lib/fr3/trz1.fr3" \
    "$root/usr/share/prodej/db/schema.sql" "$root/usr/share/applications/prodej.desktop" \
    "$root/usr/share/icons/hicolor/scalable/apps/prodej.svg" "$root/usr/share/doc/prodej/technik.md"; do
    [ -e "$f" ] || fail "missing $f"
done
[ "$(readlink "$root/usr/bin/prodej")" = ../lib/prodej/prodej ] || fail "usr/bin/prodej"
[ "$(readlink "$root/usr/bin/prodej-eet")" = ../lib/prodej/prodej-eet ] || fail "usr/bin/prodej-eet"
grep -q "libxmlsec1" <<<"$depends" || fail "Depends lacks libxmlsec1: $depends"
[ "$(readlink "$lib/prodej.ini")" = /etc/prodej/prodej.ini ] || fail "prodej.ini beside the program"

# The installed scripts find the installed schema.
grants=$("$root/usr/share/prodej/scripts/db-user.sh" --print)
grep -q "GRANT EXECUTE ON prodej.\* TO" <<<"$grants" || fail "db-user.sh --print"
options=$("$root/usr/share/prodej/scripts/chain-setup.sh" options branch 1)
grep -qx "gtid_domain_id=11" <<<"$options" || fail "chain-setup.sh options: $options"
[ -f "$root/usr/share/prodej/db/chain.sql" ] || fail "missing db/chain.sql beside the scripts"
bash "$source/scripts/load-db.sh"
plan=$("$root/usr/share/prodej/scripts/upgrade-db.sh")
grep -q "není co měnit" <<<"$plan" || fail "upgrade-db.sh: $plan"

# Unpacked under another root, the program's links point into that root.
ln -sfn "$root/etc/prodej/prodej.ini" "$lib/prodej.ini"
ln -sfn "$root/etc/prodej/panel.ini" "$lib/panel.ini"
sed -i "s/^SQLport=.*/SQLport=$PRODEJ_DB_PORT/; s/^CisloPC=.*/CisloPC=19/" "$root/etc/prodej/prodej.ini"
mkdir "$work/till"
(cd "$work/till" && exec "$lib/prodej" >"$work/prodej.log" 2>&1) &
pid=$!
client() { bash "$source/scripts/db.sh" client prodej --batch --skip-column-names -e "$1"; }
for _ in $(seq 1 200); do
    if [ "$(client "SELECT IS_USED_LOCK('prodej.CisloPC.19') IS NOT NULL AND
            (SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'tmp19uct') = 1")" = 1 ]; then
        echo "the installed program runs on the test server as workstation 19"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$work/prodej.log"; fail "the program ended"; }
    sleep 0.1
done
cat "$work/prodej.log"
fail "the program did not start its work receipt"
