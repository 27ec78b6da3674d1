/*
 * Loads the taxpayer's PKCS#12 file into an EetSigner and signs SOAP envelopes with it. load
 * parses the container with OpenSSL while the legacy provider is loaded, keeps the private key as
 * PEM bytes and the certificate as DER, and reads the name, dates and serial through
 * QSslCertificate. sign parses the template with libxml2, registers Id attributes, loads the PEM
 * key into a fresh xmlsec context and fills the signature template in place.
 */
#include "fiscal/eet_signer.h"

#include "fiscal/xml_security.h"

#include "text/text_utils.h"
#include "text/user_error.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/pem.h>
#include <openssl/provider.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

using namespace xmlsecurity;

namespace {

// The portal's files use RC2-40, which OpenSSL 3 keeps in its legacy provider,
// loaded only while a file is read: unloaded, it frees what it holds.
class LegacyProvider
{
public:
    LegacyProvider()
    {
        // A first fetch activates the default provider as the fallback, which a
        // provider loaded by name afterwards leaves active.
        EVP_MD_free(EVP_MD_fetch(nullptr, "SHA256", nullptr));
        // A failed load leaves m_legacy null, and the destructor then unloads nothing.
        m_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    }
    ~LegacyProvider()
    {
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
    }
    // Copying is deleted, so each loaded provider is unloaded exactly once.
    LegacyProvider(const LegacyProvider &) = delete;
    LegacyProvider &operator=(const LegacyProvider &) = delete;

private:
    OSSL_PROVIDER *m_legacy = nullptr;
};

} // namespace

std::unique_ptr<EetSigner> EetSigner::load(const QString &path, const QString &password)
{
    // Safe to repeat, because it runs only once per process; it lets load come before any sign.
    xmlsecurity::init();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(
            QStringLiteral("Certifikát EET %1 nelze číst: %2").arg(path, text::fileProblem(path)));
    const QByteArray data = file.readAll();
    // The buffer points into `data`, which is declared earlier and therefore outlives `in`.
    Bio in(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
    Pkcs12 p12(d2i_PKCS12_bio(in.get(), nullptr));
    if (!p12)
        throw UserError(QStringLiteral("Soubor %1 není certifikát ve tvaru PKCS#12 (.p12): %2")
                            .arg(path, opensslError()));
    EVP_PKEY *rawKey = nullptr;
    X509 *rawCert = nullptr;
    STACK_OF(X509) *rawChain = nullptr;
    // Kept in a named array so that constData stays valid throughout PKCS12_parse.
    const QByteArray pass = password.toUtf8();
    // Alive until load returns or throws, covering only the parse.
    const LegacyProvider legacy;
    const int parsed = PKCS12_parse(p12.get(), pass.constData(), &rawKey, &rawCert, &rawChain);
    // Wrapped at once, so anything the parse allocated is freed even when it fails and load
    // throws.
    Key key(rawKey);
    Cert cert(rawCert);
    Certs chain(rawChain);
    if (parsed != 1) {
        const QString detail = opensslError();
        throw UserError(QStringLiteral("Certifikát EET %1 nelze otevřít: heslo nesouhlasí "
                                       "nebo je soubor poškozený (%2).")
                            .arg(path, detail));
    }
    // A parse can succeed on a file holding only certificates, which is why the key and
    // certificate are checked separately.
    if (!key || !cert)
        throw UserError(
            QStringLiteral("Soubor %1 neobsahuje soukromý klíč s certifikátem.").arg(path));

    auto signer = std::unique_ptr<EetSigner>(new EetSigner);
    Bio keyOut(BIO_new(BIO_s_mem()));
    // Written without a cipher; the destructor zeroes this copy.
    PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *bytes = nullptr;
    // The pointer refers into keyOut's memory, so it is copied before keyOut is freed at return.
    const long size = BIO_get_mem_data(keyOut.get(), &bytes);
    signer->m_keyPem = QByteArray(bytes, size);
    unsigned char *der = nullptr;
    // i2d_X509 allocates `der`, which is freed right after it is copied.
    const int derSize = i2d_X509(cert.get(), &der);
    signer->m_certDer = QByteArray(reinterpret_cast<const char *>(der), derSize);
    OPENSSL_free(der);

    const QSslCertificate qcert(signer->m_certDer, QSsl::Der);
    // The first common name, trimmed; it is empty when the certificate has none.
    signer->m_commonName = qcert.subjectInfo(QSslCertificate::CommonName).value(0).trimmed();
    signer->m_notBefore = qcert.effectiveDate();
    signer->m_notAfter = qcert.expiryDate();
    signer->m_serial = QString::fromLatin1(qcert.serialNumber());
    return signer;
}

EetSigner::~EetSigner()
{
    // The key's copy in memory goes with the signer.
    m_keyPem.fill('\0');
}

QByteArray EetSigner::sign(const QByteArray &envelopeTemplate) const
{
    xmlsecurity::init();
    // XML_PARSE_NONET stops the parser from fetching anything over the network.
    Doc doc(xmlReadMemory(envelopeTemplate.constData(), static_cast<int>(envelopeTemplate.size()),
                          nullptr, "UTF-8", XML_PARSE_NONET));
    if (!doc)
        throw UserError(QStringLiteral("Zprávu EET nelze sestavit (XML)."));
    // The body's wsu:Id is what the reference points at.
    static const xmlChar *ids[] = {BAD_CAST "Id", nullptr};
    xmlSecAddIDs(doc.get(), xmlDocGetRootElement(doc.get()), ids);
    xmlNodePtr node =
        xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
    if (!node)
        throw UserError(QStringLiteral("Zprávě EET chybí šablona podpisu."));
    // A new context and key are made on each call, so sign keeps no xmlsec state between calls and
    // can stay const.
    DsigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    ctx->signKey =
        xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte *>(m_keyPem.constData()),
                                     static_cast<xmlSecSize>(m_keyPem.size()),
                                     xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    if (!ctx->signKey || xmlSecDSigCtxSign(ctx.get(), node) < 0)
        throw UserError(QStringLiteral("Zprávu EET se nepodařilo podepsat."));
    xmlChar *out = nullptr;
    int outSize = 0;
    // The whole document is dumped with the signature filled in; the buffer is copied and then
    // released with xmlFree.
    xmlDocDumpMemoryEnc(doc.get(), &out, &outSize, "UTF-8");
    QByteArray signedMessage(reinterpret_cast<const char *>(out), outSize);
    xmlFree(out);
    return signedMessage;
}
