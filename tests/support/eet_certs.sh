#!/usr/bin/env bash
# Certificates for tests of payment registration, made in DIR:
#   ca.pem/ca.key             a certificate authority of the test
#   server.pem/server.key     the service's TLS certificate for localhost and 127.0.0.1
#   wrongname.pem/.key        a TLS certificate for another name
#   taxpayer.p12              the taxpayer's key and certificate (CN CZ00000019), as the
#                             portal issues them: PKCS#12 with legacy RC2-40, password Heslo123
#   taxpayer.pem              its certificate alone
#   expired.p12, other.p12    expired; issued to CZ683555118 (same password)
#   plain.p12                 modern encryption (AES), same password
#   fs.pem/fs.key             the administration's key signing the service's answers
set -euo pipefail
dir=${1:?directory}
mkdir -p "$dir"
cd "$dir"
[ -f done-2 ] && exit 0
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
    -subj "/CN=Test EET CA/O=Test" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
issue() { # name subject days extensions-file
    q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
    q openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" \
        -days "$3" -extfile "$4"
}
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
printf 'subjectAltName=DNS:elsewhere.example\nextendedKeyUsage=serverAuth\n' >wrongname.ext
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' >taxpayer.ext
issue server "/CN=localhost" 365 server.ext
issue wrongname "/CN=elsewhere.example" 365 wrongname.ext
issue taxpayer "/CN=CZ00000019/C=CZ" 366 taxpayer.ext
issue other "/CN=CZ683555118/C=CZ" 366 taxpayer.ext
issue fs "/CN=Test EET odpovedi/O=Test" 366 taxpayer.ext
# An expired certificate: valid for a day, in 2025 (through "ca", which takes dates).
q openssl req -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr -subj "/CN=CZ00000019/C=CZ"
rm -rf ca.db && mkdir -p ca.db && : >ca.db/index && echo 01 >ca.db/serial
cat >ca.cnf <<CNF
[ca]
default_ca = t
[t]
database = ca.db/index
serial = ca.db/serial
new_certs_dir = ca.db
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = p
[p]
commonName = supplied
countryName = optional
CNF
q openssl ca -batch -config ca.cnf -in expired.csr -out expired.pem \
    -startdate 20250101000000Z -enddate 20250102000000Z -extfile taxpayer.ext
for n in taxpayer other expired; do
    q openssl pkcs12 -export -legacy -inkey "$n.key" -in "$n.pem" -certfile ca.pem \
        -out "$n.p12" -passout pass:Heslo123 -name "$n"
done
q openssl pkcs12 -export -inkey taxpayer.key -in taxpayer.pem -out plain.p12 -passout pass:Heslo123
touch done-2
