/*
 * Reads the registration service's reply to a sent message and decides whether it can be taken.
 * readAnswer limits the size, parses with libxml2 (no network, no DTD) and checks the SOAP
 * envelope's shape. It then has readOdpoved fill an Answer from the single Odpoved. For a
 * confirmation, when the trust names an authority file, signatureProblem runs next. It checks the
 * WS-Security layout and, through signedInfoProblem, the SignedInfo's exact form, registers the
 * body's id and checks the signer with signerProblem before xmlsec verifies anything. Each check
 * returns an empty string when it passes or a Czech reason, and the first reason becomes the text
 * of an Unreadable Answer.
 */
#include "fiscal/eet_answer.h"

#include "fiscal/eet_message.h"
#include "fiscal/xml_security.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>

using xmlsecurity::Cert;
using xmlsecurity::Doc;
using xmlsecurity::DsigCtx;
using xmlsecurity::Store;
using xmlsecurity::StoreCtx;

namespace eet {

namespace {

// Namespaces are compared by their URI, never by prefix, so any prefix the server writes matches.
const xmlChar *const kSoapNs = BAD_CAST "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar *const kWsseNs =
    BAD_CAST "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const xmlChar *const kWsuNs =
    BAD_CAST "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
// Declared before kEet, so its buffer already exists when kEet takes a pointer into it.
const QByteArray kEetNs = kNamespace.toUtf8();
const xmlChar *const kEet = BAD_CAST kEetNs.constData();

// The interface's algorithms, and no other.
const QByteArray kExclusiveC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
// Compared byte for byte with the Algorithm attributes; one character of difference rejects the
// signature.
const QByteArray kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
const QByteArray kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";

// Five hex groups of 8-4-4-4-12 with version digit 4 and variant 8, 9, a or b, then a dash and two
// hex digits: 36 + 3 = 39 characters.
const QRegularExpression
    kPok(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-4[0-9a-fA-F]{3}-"
                        "[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}-[0-9a-fA-F]{2}$"));
// An optional minus and one to three digits, so the later toInt always fits: "-1" gives -1, while
// "1000" and "" are refused.
const QRegularExpression kCode(QStringLiteral("^-?[0-9]{1,3}$"));

// Null-safe; an element with no namespace never matches.
bool is(xmlNodePtr n, const char *name, const xmlChar *ns)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name) && n->ns &&
           xmlStrEqual(n->ns->href, ns);
}

// Only the direct element children, in document order; text and comments are skipped.
QList<xmlNodePtr> elementChildren(xmlNodePtr node)
{
    QList<xmlNodePtr> out;
    for (xmlNodePtr n = node ? node->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            out << n;
    }
    return out;
}

// The elements of namespace `ns` (named `name` there, unless null) in the sibling
// list that starts at `node` and under it.
QList<xmlNodePtr> find(xmlNodePtr node, const char *name, const xmlChar *ns)
{
    QList<xmlNodePtr> out;
    // Walks `node` and each of its following siblings, recursing into each one's children, so
    // results come in document order.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (node->ns && xmlStrEqual(node->ns->href, ns) &&
            (!name || xmlStrEqual(node->name, BAD_CAST name)))
            out << node;
        out << find(node->children, name, ns);
    }
    return out;
}

// The same of one element and what is under it, counted.
int countIn(xmlNodePtr element, const xmlChar *ns, const char *name = nullptr)
{
    // Descendants found by find, plus 1 when the element itself matches. An Odpoved holding three
    // eet elements gives 3 + 1 = 4.
    return int(find(element->children, name, ns).size()) +
           (element->ns && xmlStrEqual(element->ns->href, ns) &&
            (!name || xmlStrEqual(element->name, BAD_CAST name)));
}

// Without `ns`, only an unqualified attribute is read, so a namespaced attribute with the same
// local name is not taken. An absent attribute gives an empty string.
QString attribute(xmlNodePtr node, const char *name, const xmlChar *ns = nullptr)
{
    xmlChar *v = ns ? xmlGetNsProp(node, BAD_CAST name, ns) : xmlGetNoNsProp(node, BAD_CAST name);
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return value;
}

// The text of the node and all its descendants, with runs of whitespace collapsed and ends
// trimmed.
QString text(xmlNodePtr node)
{
    xmlChar *v = xmlNodeGetContent(node);
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return value.simplified();
}

// The two xsd:boolean forms of true; anything else, absent included, is false.
bool yes(const QString &v)
{
    return v == QLatin1String("true") || v == QLatin1String("1");
}

// The fields of the one Odpoved; empty when it holds what the interface says.
QString readOdpoved(xmlNodePtr odpoved, Answer &a)
{
    int headers = 0;
    int outcomes = 0;
    for (xmlNodePtr n : elementChildren(odpoved)) {
        // A child outside the answer's namespace ends the reading. The name is cut to 40
        // characters to keep the message short.
        if (!n->ns || !xmlStrEqual(n->ns->href, kEet))
            return QStringLiteral("odpověď obsahuje cizí prvek %1")
                .arg(QString::fromUtf8(reinterpret_cast<const char *>(n->name)).left(40));
        if (is(n, "Hlavicka", kEet)) {
            ++headers;
            a.uuidZpravy = attribute(n, "uuid_zpravy");
            a.datPrij = attribute(n, "dat_prij");
            // A refusal carries dat_odmit instead of dat_prij; datPrij holds whichever is present.
            if (a.datPrij.isEmpty())
                a.datPrij = attribute(n, "dat_odmit");
        } else if (is(n, "Potvrzeni", kEet)) {
            ++outcomes;
            // With two outcomes the later one would overwrite these fields, but the count check
            // below then rejects the answer.
            a.kind = Answer::Confirmed;
            a.pok = attribute(n, "pok");
            a.test = yes(attribute(n, "test"));
        } else if (is(n, "Chyba", kEet)) {
            ++outcomes;
            a.kind = Answer::Error;
            const QString code = attribute(n, "kod");
            // Checked before toInt, which would otherwise turn garbage into 0.
            if (!kCode.match(code).hasMatch())
                return QStringLiteral("chybový kód není číslo");
            a.kod = code.toInt();
            a.test = yes(attribute(n, "test"));
            a.text = text(n);
        } else if (is(n, "Varovani", kEet)) {
            // Warnings are not counted, so any number of them is accepted.
            a.warnings << attribute(n, "kod_varov") + QStringLiteral(": ") + text(n);
        } else {
            return QStringLiteral("odpověď obsahuje neznámý prvek %1")
                .arg(QString::fromUtf8(reinterpret_cast<const char *>(n->name)).left(40));
        }
    }
    // Zero Hlavicka, or both a Potvrzeni and a Chyba (outcomes = 2), reject the answer.
    if (headers != 1 || outcomes != 1)
        return QStringLiteral("odpověď nemá právě jednu hlavičku a jedno potvrzení nebo chybu");
    if (a.kind == Answer::Confirmed && !isValidPok(a.pok))
        return QStringLiteral("POK \"%1\" nemá předepsaný tvar").arg(a.pok.left(60));
    return {};
}

QString verifyError(X509_STORE_CTX *ctx)
{
    // The two time errors get their own messages; every other chain error is reported with
    // OpenSSL's description.
    switch (X509_STORE_CTX_get_error(ctx)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("platnost certifikátu odpovědi skončila");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("certifikát odpovědi ještě neplatí");
    default:
        return QStringLiteral("certifikát odpovědi nevydala autorita z CertifikatFS (%1)")
            .arg(QString::fromLatin1(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx))));
    }
}

// The first subject entry with `nid`, converted to UTF-8 and freed after copying. It is empty when
// absent or not convertible, which the organisation check below then rejects.
QString subjectEntry(X509 *cert, int nid)
{
    X509_NAME *subject = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (at < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int size =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (size < 0)
        return {};
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(utf8), size);
    OPENSSL_free(utf8);
    return value;
}

// The certificate is one the trust accepts: issued through the file's authorities
// (any of them may be the last link: the file normally holds the issuing authority
// alone), valid now, a signer's and the administration's.
QString signerProblem(X509 *cert, const AnswerTrust &trust)
{
    // The file is read on every call, and only its first 1 MiB (1 << 20 bytes).
    QFile file(trust.authorityFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("certifikát správy %1 nelze číst").arg(trust.authorityFile);
    Store store(X509_STORE_new());
    int loaded = 0;
    // Each PEM block goes through DER into an OpenSSL certificate. Blocks that fail to parse or
    // cannot be added do not count towards `loaded`.
    for (const QSslCertificate &c : QSslCertificate::fromData(file.read(1 << 20), QSsl::Pem)) {
        const QByteArray der = c.toDer();
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        Cert authority(d2i_X509(nullptr, &p, long(der.size())));
        loaded += authority && X509_STORE_add_cert(store.get(), authority.get()) == 1;
    }
    if (loaded == 0)
        return QStringLiteral("v souboru %1 není certifikát").arg(trust.authorityFile);
    // Lets any certificate in the store end the chain, so a file holding only the issuing
    // intermediate, without its root, is enough.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    StoreCtx ctx(X509_STORE_CTX_new());
    // No untrusted intermediates are passed, so the chain from `cert` must reach the store in one
    // step or through certificates in the store.
    if (X509_STORE_CTX_init(ctx.get(), store.get(), cert, nullptr) != 1)
        return QStringLiteral("certifikát odpovědi nelze ověřit");
    if (X509_verify_cert(ctx.get()) != 1)
        return verifyError(ctx.get());
    // An empty organizationId in the trust rejects every certificate, even one whose entry is
    // missing too.
    if (const QString id = subjectEntry(cert, NID_organizationIdentifier);
        trust.organizationId.isEmpty() || id != trust.organizationId)
        return QStringLiteral("certifikát odpovědi nepatří Finanční správě (\"%1\" s označením "
                              "\"%2\", ne %3)")
            .arg(subjectEntry(cert, NID_commonName).left(60), id.left(40), trust.organizationId);
    // A non-zero result marks a CA certificate, which may not sign answers.
    if (X509_check_ca(cert) != 0)
        return QStringLiteral("odpověď podepsal certifikát autority, ne podpisový certifikát");
    // A signing certificate names its use (one without key usage would be any use's);
    // the same organisation's web server's certificate signs no answers.
    const uint32_t flags = X509_get_extension_flags(cert);
    // Key usage must be present and name digitalSignature or nonRepudiation. An extended key usage
    // that includes serverAuth rejects the certificate. For example, keyEncipherment alone fails,
    // and digitalSignature with serverAuth fails.
    if (!(flags & EXFLAG_KUSAGE) ||
        !(X509_get_key_usage(cert) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) ||
        ((flags & EXFLAG_XKUSAGE) && (X509_get_extended_key_usage(cert) & XKU_SSL_SERVER)))
        return QStringLiteral("certifikát odpovědi není určen k podpisu");
    return {};
}

// What of the signature differs from the interface's, read before xmlsec runs
// anything of it: one signature in the security header, one reference to the body,
// exclusive C14N, SHA-256 and RSA-SHA256 and nothing else.
QString signedInfoProblem(xmlNodePtr signature, const QString &bodyId)
{
    const xmlChar *ds = xmlSecDSigNs;
    const QList<xmlNodePtr> parts = elementChildren(signature);
    // SignedInfo must come first. An Object or Manifest anywhere under the signature rejects it.
    if (parts.isEmpty() || !is(parts.first(), "SignedInfo", ds) ||
        countIn(signature, ds, "Object") + countIn(signature, ds, "Manifest") > 0)
        return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
    // An attribute of another namespace would be one reading here and another in
    // xmlsec's (an Algorithm or URI twice).
    for (xmlNodePtr n : find(parts.first(), nullptr, ds)) {
        for (xmlAttrPtr at = n->properties; at; at = at->next) {
            if (at->ns)
                return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
        }
    }
    const QList<xmlNodePtr> info = elementChildren(parts.first());
    // Exactly these three children, in this order.
    if (info.size() != 3 || !is(info[0], "CanonicalizationMethod", ds) ||
        !is(info[1], "SignatureMethod", ds) || !is(info[2], "Reference", ds))
        return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
    const auto algorithm = [](xmlNodePtr n) { return attribute(n, "Algorithm").toUtf8(); };
    // SignatureMethod must be empty, so no parameter element such as an output length can change
    // how it runs.
    if (algorithm(info[0]) != kExclusiveC14n || !elementChildren(info[1]).isEmpty() ||
        algorithm(info[1]) != kRsaSha256)
        return QStringLiteral("podpis odpovědi užívá jiný algoritmus než RSA-SHA256 s exkluzivní "
                              "kanonizací");
    xmlNodePtr reference = info[2];
    // The reference must name the body's own id: body id "body" requires URI "#body".
    if (attribute(reference, "URI") != QLatin1Char('#') + bodyId)
        return QStringLiteral("podpis odpovědi nepokrývá její obsah");
    // Exactly the interface's reference: one exclusive C14N (without it xmlsec would
    // take the inclusive one), the SHA-256 digest and its value.
    const QList<xmlNodePtr> steps = elementChildren(reference);
    if (steps.size() != 3 || !is(steps[0], "Transforms", ds) || !is(steps[1], "DigestMethod", ds) ||
        !is(steps[2], "DigestValue", ds))
        return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
    const QList<xmlNodePtr> transforms = elementChildren(steps[0]);
    // Each transform is checked before the count, so a foreign algorithm is named in the message.
    for (xmlNodePtr t : transforms) {
        if (!is(t, "Transform", ds) || algorithm(t) != kExclusiveC14n)
            return QStringLiteral("podpis odpovědi užívá nepovolenou transformaci %1")
                .arg(QString::fromUtf8(algorithm(t)).left(80));
    }
    // Zero transforms are refused as well as two or more.
    if (transforms.size() != 1)
        return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
    // The digest value itself is left for xmlsec to compare.
    if (algorithm(steps[1]) != kSha256)
        return QStringLiteral("podpis odpovědi užívá jiný otisk než SHA-256");
    return {};
}

// Layout and signer are checked before xmlsec runs. The key comes from the token's certificate,
// and `a.signer` is set on the way.
QString signatureProblem(xmlDocPtr doc, xmlNodePtr header, xmlNodePtr body,
                         const AnswerTrust &trust, Answer &a)
{
    xmlNodePtr root = xmlDocGetRootElement(doc);
    const QList<xmlNodePtr> signatures = find(root, "Signature", xmlSecDSigNs);
    const QList<xmlNodePtr> tokens = find(root, "BinarySecurityToken", kWsseNs);
    if (signatures.isEmpty())
        return QStringLiteral("odpověď není podepsaná");
    xmlNodePtr security = signatures.first()->parent;
    // One Signature, one Reference anywhere in the document, and one token. The signature's parent
    // must be wsse:Security, a direct child of the SOAP Header, holding the token. A missing
    // header fails because Security always has a parent element.
    if (signatures.size() != 1 || countIn(root, xmlSecDSigNs, "Reference") != 1 ||
        tokens.size() != 1 || !is(security, "Security", kWsseNs) || security->parent != header ||
        tokens.first()->parent != security)
        return QStringLiteral("podpis odpovědi nemá předepsaný tvar");
    // The body's id is registered for the body alone (no other element holds that
    // value as an id): the reference finds the body that was read, and nothing else.
    xmlAttrPtr id = xmlHasNsProp(body, BAD_CAST "Id", kWsuNs);
    const QString bodyId = attribute(body, "Id", kWsuNs);
    // An Id without the wsu namespace, or an empty one, leaves nothing to bind the reference to.
    if (!id || bodyId.isEmpty())
        return QStringLiteral("podpis odpovědi nepokrývá její obsah");
    // The structure is checked before the id is registered and before xmlsec reads the signature.
    if (const QString problem = signedInfoProblem(signatures.first(), bodyId); !problem.isEmpty())
        return problem;
    const QByteArray idValue = bodyId.toUtf8();
    // If any element already holds this value as an id, the answer is refused. Otherwise the
    // body's attribute is registered, so "#id" resolves only to the body.
    if (xmlGetID(doc, BAD_CAST idValue.constData()) ||
        !xmlAddID(nullptr, doc, BAD_CAST idValue.constData(), id))
        return QStringLiteral("podpis odpovědi nepokrývá její obsah");

    // The token's text, whitespace collapsed, is decoded from base64 into DER. An empty or broken
    // value makes d2i_X509 return null.
    const QByteArray der = QByteArray::fromBase64(text(tokens.first()).toLatin1());
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    Cert cert(d2i_X509(nullptr, &p, long(der.size())));
    if (!cert)
        return QStringLiteral("certifikát odpovědi nelze číst");
    // The certificate is judged before it is used as a key.
    if (const QString problem = signerProblem(cert.get(), trust); !problem.isEmpty())
        return problem;
    // Set before verification, but any failure below makes the whole answer Unreadable.
    a.signer = subjectEntry(cert.get(), NID_commonName);

    // Manifests are ignored and only same-document URIs are allowed.
    DsigCtx ctx(xmlSecDSigCtxCreate(nullptr));
    ctx->flags |= XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // xmlsec refuses any transform outside these lists, for references and for SignedInfo alike.
    if (xmlSecDSigCtxEnableReferenceTransform(ctx.get(), xmlSecTransformExclC14NId) < 0 ||
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), xmlSecTransformSha256Id) < 0 ||
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), xmlSecTransformExclC14NId) < 0 ||
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), xmlSecTransformRsaSha256Id) < 0)
        return QStringLiteral("podpis odpovědi nelze ověřit");
    // The key is the certificate's just checked; KeyInfo is not read.
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte *>(der.constData()), static_cast<xmlSecSize>(der.size()),
        xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (!ctx->signKey)
        return QStringLiteral("klíč certifikátu odpovědi nelze načíst");
    // A mismatching signature can still return success from the call, with the status set
    // otherwise, so both are tested.
    if (xmlSecDSigCtxVerify(ctx.get(), signatures.first()) < 0 ||
        ctx->status != xmlSecDSigStatusSucceeded)
        return QStringLiteral("podpis odpovědi nesouhlasí s jejím obsahem");
    return {};
}

// kind stays at its default Unreadable; only the reason is filled in.
Answer unreadable(const QString &why)
{
    Answer a;
    a.text = why;
    return a;
}

} // namespace

Answer readAnswer(const QByteArray &body, const AnswerTrust &trust)
{
    // The size is checked before parsing: 64 KiB, so a 70 000-byte body is refused with "64".
    if (body.size() > kAnswerLimit)
        return unreadable(QStringLiteral("odpověď má víc než %1 kB").arg(kAnswerLimit / 1024));
    xmlsecurity::init();
    // XML_PARSE_NONET stops any network fetch, and the other two flags keep libxml from printing.
    // Entities are not substituted, and a DTD is refused next.
    Doc doc(xmlReadMemory(body.constData(), static_cast<int>(body.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return unreadable(QStringLiteral("odpověď není platné XML"));
    // Any internal or external subset is refused, since a DTD could declare ids or defaults.
    if (doc->intSubset || doc->extSubset)
        return unreadable(QStringLiteral("odpověď obsahuje DTD"));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!is(root, "Envelope", kSoapNs))
        return unreadable(QStringLiteral("odpověď není zpráva SOAP"));
    const QList<xmlNodePtr> parts = elementChildren(root);
    // A header is taken only as the first of exactly two children, and the body must be last:
    // [Body] and [Header, Body] pass, while [Body, Header] and [Header] fail.
    xmlNodePtr header = parts.size() == 2 && is(parts[0], "Header", kSoapNs) ? parts[0] : nullptr;
    xmlNodePtr soapBody = parts.isEmpty() ? nullptr : parts.last();
    if (parts.size() > 2 || (parts.size() == 2 && !header) || !is(soapBody, "Body", kSoapNs))
        return unreadable(QStringLiteral("odpověď nemá právě jedno tělo zprávy SOAP"));
    const QList<xmlNodePtr> content = elementChildren(soapBody);
    // The faultstring is matched by local name only and cut to 200 characters; a fault is never a
    // confirmation.
    if (content.size() == 1 && is(content.first(), "Fault", kSoapNs)) {
        QString why = QStringLiteral("SOAP fault");
        for (xmlNodePtr n : elementChildren(content.first())) {
            if (xmlStrEqual(n->name, BAD_CAST "faultstring"))
                why += QStringLiteral(": ") + text(n).left(200);
        }
        return unreadable(why);
    }
    if (content.size() != 1 || !is(content.first(), "Odpoved", kEet))
        return unreadable(QStringLiteral("odpověď neobsahuje potvrzení ani chybu"));
    // Nothing of the answer's namespace outside the one Odpoved: no second reading
    // of it can exist.
    if (countIn(root, kEet) != countIn(content.first(), kEet))
        return unreadable(QStringLiteral("odpověď obsahuje údaje mimo své tělo"));
    Answer a;
    if (const QString problem = readOdpoved(content.first(), a); !problem.isEmpty())
        return unreadable(problem);
    // Only confirmations are verified, and only with an authority file. Errors, and confirmations
    // read without a file, keep signatureHolds false.
    if (a.kind == Answer::Confirmed && !trust.authorityFile.isEmpty()) {
        if (const QString problem = signatureProblem(doc.get(), header, soapBody, trust, a);
            !problem.isEmpty())
            return unreadable(QStringLiteral("POK neuložen: ") + problem);
        a.signatureHolds = true;
    }
    return a;
}

bool isValidPok(const QString &pok)
{
    // Anchored at both ends, so nothing may come before or after the POK.
    return kPok.match(pok).hasMatch();
}

} // namespace eet
