#pragma once

#include <QByteArray>
#include <QString>

// PINs and badges are never kept in clear: a PIN as an Argon2id string (salted,
// libsodium's interactive limits), a badge as a keyless BLAKE2b digest so that a
// scanned badge can be looked up. The clear text is wiped from memory once used.
namespace pin {

// "$argon2id$v=19$m=...". Throws std::runtime_error when the memory is missing.
QString hash(const QString &pin);
// Whether `pin` matches `stored`; libsodium compares in constant time.
bool verify(const QString &pin, const QString &stored);
// Hex BLAKE2b-256 of a badge's code.
QString badgeDigest(const QString &code);
// Whether two digests are the same, in time that does not tell where they differ.
bool sameDigest(const QString &a, const QString &b);
// Overwrites the characters of `text` (a PIN typed into a field) before it is freed.
void wipe(QString &text);

} // namespace pin
