/*
 * Turns PINs into salted Argon2id strings and badge codes into hex BLAKE2b digests with libsodium,
 * checks a typed PIN or a digest against a stored one, and overwrites clear text once it has been
 * used. Every entry point first calls initialise, which runs sodium_init once per process. Each
 * clear value is held in a ClearBytes, whose destructor zeroes its UTF-8 copy when the function
 * leaves, whether it returns or throws.
 */
#include "staff/pin_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace pin {

namespace {

void initialise()
{
    // The static is set by the first call only, so a failed start throws on every later call as
    // well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

// The UTF-8 bytes of a PIN, wiped when they go.
struct ClearBytes
{
    explicit ClearBytes(const QString &text) : bytes(text.toUtf8()) {}
    ~ClearBytes() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};

} // namespace

QString hash(const QString &pin)
{
    initialise();
    const ClearBytes clear(pin);
    // libsodium writes a NUL-terminated string into this buffer, which is why fromLatin1 below can
    // read it without a length.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, clear.bytes.constData(), static_cast<unsigned long long>(clear.bytes.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory for the PIN's hash");
    return QString::fromLatin1(out);
}

bool verify(const QString &pin, const QString &stored)
{
    initialise();
    const ClearBytes clear(pin);
    const QByteArray hashed = stored.toLatin1();
    // An empty stored string, as for a person with no PIN, never matches and never reaches
    // libsodium.
    if (hashed.isEmpty())
        return false;
    return crypto_pwhash_str_verify(hashed.constData(), clear.bytes.constData(),
                                    static_cast<unsigned long long>(clear.bytes.size())) == 0;
}

QString badgeDigest(const QString &code)
{
    initialise();
    // Trimmed here, so a badge scanned with a trailing newline or spaces gives the same digest as
    // a clean one.
    const ClearBytes clear(code.trimmed());
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char *>(clear.bytes.constData()),
                       static_cast<unsigned long long>(clear.bytes.size()), nullptr, 0);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

bool sameDigest(const QString &a, const QString &b)
{
    initialise();
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    // Two empty strings count as different, so an empty digest matches nothing.
    return !x.isEmpty() && x.size() == y.size() &&
           sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

void wipe(QString &text)
{
    text.fill(QLatin1Char(' '));
    text.clear();
}

} // namespace pin
