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
# The administration's answers are signed in a hierarchy of their own, as the real ones are
# (the tax office's certificate under I.CA's intermediate and root):
#   fsroot.pem/.key           the root (self-signed)
#   fsca.pem/.key             the intermediate, issued by fsroot (pathlen 0)
#   fschain.pem               fsca.pem and fsroot.pem in one file
#   fs.pem/fs.key             the key signing the service's answers, issued by fsca:
#                             organizationIdentifier NTRCZ-72080043, digitalSignature and
#                             nonRepudiation, not a CA
#   fsplayground.pem/.key     as fs, named as the playground's signer
#   fswrongorg.pem/.key       as fs, of another organization (NTRCZ-12345678)
#   fsnokeyusage.pem/.key     as fs, for keyEncipherment only
#   fsanyuse.pem/.key         as fs, with no key usage at all
#   fsweb.pem/.key            as fs, a web server's (serverAuth)
#   fsisca.pem/.key           as fs, but a CA (digitalSignature and keyCertSign)
#   fsexpired.pem/.key        as fs, valid for a day in 2025
#   fsothers.pem/.key         as fs, but issued by ca.pem
set -euo pipefail
dir=${1:?directory}
mkdir -p "$dir"
cd "$dir"
[ -f done-5 ] && exit 0
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
    -subj "/CN=Test EET CA/O=Test" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
issue() { # name subject days extensions-file [issuer]
    local by=${5:-ca}
    q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
    q openssl x509 -req -in "$1.csr" -CA "$by.pem" -CAkey "$by.key" -CAcreateserial \
        -out "$1.pem" -days "$3" -extfile "$4"
}
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
printf 'subjectAltName=DNS:elsewhere.example\nextendedKeyUsage=serverAuth\n' >wrongname.ext
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' >taxpayer.ext
issue server "/CN=localhost" 365 server.ext
issue wrongname "/CN=elsewhere.example" 365 wrongname.ext
issue taxpayer "/CN=CZ00000019/C=CZ" 366 taxpayer.ext
issue other "/CN=CZ683555118/C=CZ" 366 taxpayer.ext

q openssl req -x509 -newkey rsa:2048 -nodes -keyout fsroot.key -out fsroot.pem -days 3650 \
    -subj "/C=CZ/O=Test I.CA/CN=Test I.CA Root CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
printf 'basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n' \
    >fsca.ext
issue fsca "/C=CZ/O=Test I.CA/CN=Test I.CA Public CA" 3650 fsca.ext fsroot
cat fsca.pem fsroot.pem >fschain.pem
printf 'keyUsage=critical,digitalSignature,nonRepudiation\nbasicConstraints=CA:FALSE\n' >fs.ext
printf 'keyUsage=critical,keyEncipherment\nbasicConstraints=CA:FALSE\n' >fsnokeyusage.ext
printf 'keyUsage=critical,digitalSignature,keyCertSign\nbasicConstraints=critical,CA:TRUE\n' \
    >fsisca.ext
office=/C=CZ/O=Test\ GFR/organizationIdentifier=NTRCZ-72080043
issue fs "/CN=Test EET odpovedi$office" 366 fs.ext fsca
issue fsplayground "/CN=NEOSTRE - playground prostredi EET$office" 366 fs.ext fsca
issue fswrongorg "/CN=Test EET odpovedi/C=CZ/O=Jina firma/organizationIdentifier=NTRCZ-12345678" \
    366 fs.ext fsca
issue fsnokeyusage "/CN=Test EET odpovedi$office" 366 fsnokeyusage.ext fsca
printf 'basicConstraints=CA:FALSE\n' >fsanyuse.ext
issue fsanyuse "/CN=Test EET odpovedi$office" 366 fsanyuse.ext fsca
printf 'keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >fsweb.ext
issue fsweb "/CN=www.financnisprava.example$office" 366 fsweb.ext fsca
issue fsisca "/CN=Test EET odpovedi$office" 366 fsisca.ext fsca
issue fsothers "/CN=Test EET odpovedi$office" 366 fs.ext

# Expired certificates: valid for a day, in 2025 (through "ca", which takes dates).
authority() { # name: NAME.cnf with a fresh database, for the authority NAME.pem
    rm -rf "$1.db" && mkdir -p "$1.db" && : >"$1.db/index" && echo 01 >"$1.db/serial"
    cat >"$1.cnf" <<CNF
[ca]
default_ca = t
[t]
database = $1.db/index
serial = $1.db/serial
new_certs_dir = $1.db
certificate = $1.pem
private_key = $1.key
default_md = sha256
policy = p
[p]
commonName = supplied
countryName = optional
organizationName = optional
organizationIdentifier = optional
CNF
}
expire() { # name subject authority extensions-file
    q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
    authority "$3"
    q openssl ca -batch -config "$3.cnf" -preserveDN -in "$1.csr" -out "$1.pem" \
        -startdate 20250101000000Z -enddate 20250102000000Z -extfile "$4"
}
expire expired "/CN=CZ00000019/C=CZ" ca taxpayer.ext
expire fsexpired "/CN=Test EET odpovedi$office" fsca fs.ext

for n in taxpayer other expired; do
    q openssl pkcs12 -export -legacy -inkey "$n.key" -in "$n.pem" -certfile ca.pem \
        -out "$n.p12" -passout pass:Heslo123 -name "$n"
done
q openssl pkcs12 -export -inkey taxpayer.key -in taxpayer.pem -out plain.p12 -passout pass:Heslo123
touch done-5
