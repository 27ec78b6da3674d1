#include "fiscal/eet_signer.h"

#include "text/text_utils.h"
#include "text/user_error.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>

namespace {

void initCrypto()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            qWarning("xmlsec: initialisation failed");
    });
}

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
        m_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    }
    ~LegacyProvider()
    {
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
    }
    LegacyProvider(const LegacyProvider &) = delete;
    LegacyProvider &operator=(const LegacyProvider &) = delete;

private:
    OSSL_PROVIDER *m_legacy = nullptr;
};

QString opensslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
void freeChain(STACK_OF(X509) * chain)
{
    sk_X509_pop_free(chain, X509_free);
}
using Chain = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeChain>>;
using Doc = std::unique_ptr<xmlDoc, Deleter<xmlDoc, xmlFreeDoc>>;
using DsigCtx = std::unique_ptr<xmlSecDSigCtx, Deleter<xmlSecDSigCtx, xmlSecDSigCtxDestroy>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtx = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

const xmlChar *const kSoapNs = BAD_CAST "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar *const kWsseNs =
    BAD_CAST "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

// The elements `name` in namespace `ns` anywhere under `node`.
void collect(xmlNodePtr node, const xmlChar *name, const xmlChar *ns, QList<xmlNodePtr> &out)
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, name) && n->ns && xmlStrEqual(n->ns->href, ns))
            out << n;
        collect(n->children, name, ns, out);
    }
}

QString attribute(xmlNodePtr node, const char *name)
{
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        if (xmlStrEqual(a->name, BAD_CAST name)) {
            xmlChar *v = xmlNodeListGetString(node->doc, a->children, 1);
            const QString value = QString::fromUtf8(reinterpret_cast<const char *>(v));
            xmlFree(v);
            return value;
        }
    }
    return {};
}

QByteArray nodeText(xmlNodePtr node)
{
    xmlChar *v = xmlNodeGetContent(node);
    const QByteArray value(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return value;
}

// The certificate was issued by an authority of the file (and is valid now).
QString chainProblem(X509 *cert, const QString &authorityFile)
{
    QFile file(authorityFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("certifikát správy %1 nelze číst").arg(authorityFile);
    Store store(X509_STORE_new());
    int loaded = 0;
    for (const QSslCertificate &c : QSslCertificate::fromData(file.readAll(), QSsl::Pem)) {
        const QByteArray der = c.toDer();
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        Cert authority(d2i_X509(nullptr, &p, long(der.size())));
        loaded += authority && X509_STORE_add_cert(store.get(), authority.get()) == 1;
    }
    if (loaded == 0)
        return QStringLiteral("v souboru %1 není certifikát").arg(authorityFile);
    StoreCtx ctx(X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(ctx.get(), store.get(), cert, nullptr) != 1 ||
        X509_verify_cert(ctx.get()) != 1) {
        return QStringLiteral("certifikát odpovědi nevydala správa (%1)")
            .arg(QString::fromLatin1(
                X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()))));
    }
    return {};
}

} // namespace

std::unique_ptr<EetSigner> EetSigner::load(const QString &path, const QString &password)
{
    initCrypto();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(
            QStringLiteral("Certifikát EET %1 nelze číst: %2").arg(path, text::fileProblem(path)));
    const QByteArray data = file.readAll();
    Bio in(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
    Pkcs12 p12(d2i_PKCS12_bio(in.get(), nullptr));
    if (!p12)
        throw UserError(QStringLiteral("Soubor %1 není certifikát ve tvaru PKCS#12 (.p12): %2")
                            .arg(path, opensslError()));
    EVP_PKEY *rawKey = nullptr;
    X509 *rawCert = nullptr;
    STACK_OF(X509) *rawChain = nullptr;
    const QByteArray pass = password.toUtf8();
    const LegacyProvider legacy;
    const int parsed = PKCS12_parse(p12.get(), pass.constData(), &rawKey, &rawCert, &rawChain);
    Key key(rawKey);
    Cert cert(rawCert);
    Chain chain(rawChain);
    if (parsed != 1) {
        const QString detail = opensslError();
        throw UserError(QStringLiteral("Certifikát EET %1 nelze otevřít: heslo nesouhlasí "
                                       "nebo je soubor poškozený (%2).")
                            .arg(path, detail));
    }
    if (!key || !cert)
        throw UserError(
            QStringLiteral("Soubor %1 neobsahuje soukromý klíč s certifikátem.").arg(path));

    auto signer = std::unique_ptr<EetSigner>(new EetSigner);
    Bio keyOut(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *bytes = nullptr;
    const long size = BIO_get_mem_data(keyOut.get(), &bytes);
    signer->m_keyPem = QByteArray(bytes, size);
    unsigned char *der = nullptr;
    const int derSize = i2d_X509(cert.get(), &der);
    signer->m_certDer = QByteArray(reinterpret_cast<const char *>(der), derSize);
    OPENSSL_free(der);

    const QSslCertificate qcert(signer->m_certDer, QSsl::Der);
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
    initCrypto();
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
    DsigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    ctx->signKey =
        xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte *>(m_keyPem.constData()),
                                     static_cast<xmlSecSize>(m_keyPem.size()),
                                     xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    if (!ctx->signKey || xmlSecDSigCtxSign(ctx.get(), node) < 0)
        throw UserError(QStringLiteral("Zprávu EET se nepodařilo podepsat."));
    xmlChar *out = nullptr;
    int outSize = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &outSize, "UTF-8");
    QByteArray signedMessage(reinterpret_cast<const char *>(out), outSize);
    xmlFree(out);
    return signedMessage;
}

QString answerSignatureProblem(const QByteArray &answer, const QString &authorityFile)
{
    initCrypto();
    Doc doc(xmlReadMemory(answer.constData(), static_cast<int>(answer.size()), nullptr, nullptr,
                          XML_PARSE_NONET));
    if (!doc)
        return QStringLiteral("odpověď není XML");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    QList<xmlNodePtr> bodies, answers, signatures, references, tokens;
    collect(root, BAD_CAST "Body", kSoapNs, bodies);
    collect(root, BAD_CAST "Odpoved", BAD_CAST "http://fs.gov.cz/eet/schema/v4", answers);
    collect(root, xmlSecNodeSignature, xmlSecDSigNs, signatures);
    collect(root, xmlSecNodeReference, xmlSecDSigNs, references);
    collect(root, BAD_CAST "BinarySecurityToken", kWsseNs, tokens);
    if (signatures.isEmpty())
        return QStringLiteral("odpověď není podepsaná");
    // One answer in one body, and the one signature covers that body: nothing else
    // can carry an answer the reading of it would take.
    if (bodies.size() != 1 || answers.size() != 1 || answers.first()->parent != bodies.first() ||
        signatures.size() != 1 || references.size() != 1 || tokens.size() != 1 ||
        attribute(bodies.first(), "Id").isEmpty() ||
        attribute(references.first(), "URI") != QLatin1Char('#') + attribute(bodies.first(), "Id"))
        return QStringLiteral("podpis odpovědi nepokrývá její obsah");
    const QByteArray der = QByteArray::fromBase64(nodeText(tokens.first()).trimmed());
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    Cert cert(d2i_X509(nullptr, &p, long(der.size())));
    if (!cert)
        return QStringLiteral("certifikát odpovědi nelze číst");
    if (const QString problem = chainProblem(cert.get(), authorityFile); !problem.isEmpty())
        return problem;
    static const xmlChar *ids[] = {BAD_CAST "Id", nullptr};
    xmlSecAddIDs(doc.get(), root, ids);
    DsigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte *>(der.constData()), static_cast<xmlSecSize>(der.size()),
        xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (!ctx->signKey)
        return QStringLiteral("klíč certifikátu odpovědi nelze načíst");
    if (xmlSecDSigCtxVerify(ctx.get(), signatures.first()) < 0 ||
        ctx->status != xmlSecDSigStatusSucceeded)
        return QStringLiteral("podpis odpovědi nesouhlasí s jejím obsahem");
    return {};
}
