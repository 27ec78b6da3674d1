#!/usr/bin/env bash
# Installs the Debian packages the till needs to build, test and run.
# Idempotent: does nothing when every package is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev locales
    mariadb-server mariadb-client libmariadb-dev galera-4 rsync
    libkainjow-mustache-dev libcups2-dev cups cups-client
    socat xvfb xauth openbox xdotool x11-utils argon2 imagemagick fonts-dejavu-core poppler-utils lintian bc
    libxmlsec1-dev xmlsec1 libssl-dev openssl
    libqrcodegencpp-dev zbar-tools libsodium-dev
    clang-format clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# The demo runs the till with Czech regional settings.
czech_locale() {
    locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$' ||
        $SUDO localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8 || echo "cs_CZ.UTF-8 not made" >&2
}

if [ ${#missing[@]} -eq 0 ]; then
    czech_locale
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The shop's database runs privately (scripts/db.sh); keep the package's own
# service from starting during installation.
policy=/usr/sbin/policy-rc.d
made_policy=
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod +x "$policy"
    made_policy=1
fi
trap '[ -n "$made_policy" ] && $SUDO rm -f "$policy"' EXIT
# Another apt-get (an update running by itself) holds the lock: wait for it.
lock_wait=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${lock_wait[@]}" update -q
$SUDO apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
czech_locale
