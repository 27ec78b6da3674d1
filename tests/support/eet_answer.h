#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

// The algorithms a signature of an answer is made with: the interface's, unless
// a test says otherwise.
struct AnswerAlgorithms
{
    QByteArray signature = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    QByteArray digest = "http://www.w3.org/2001/04/xmlenc#sha256";
    QByteArray transforms = "<ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";
};

// An answer of the registration service as the administration signs it: its
// certificate in the security header, exclusive c14n and RSA-SHA256 over the body,
// signed by the xmlsec1 command (not by the till's code). `inner` is what goes into
// eet:Odpoved; `header` more elements for the SOAP header. Empty when it fails.
inline QByteArray signedAnswer(const QByteArray &inner, const QString &keyFile,
                               const QString &certFile, const QByteArray &header = {},
                               const AnswerAlgorithms &algorithms = {})
{
    QFile cert(certFile);
    if (!cert.open(QIODevice::ReadOnly))
        return {};
    const QByteArray der = QSslCertificate(cert.readAll()).toDer();
    const QByteArray wsu =
        "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
    const QByteArray tmpl =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>" +
        header +
        "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"" +
        wsu + "\"><wsse:BinarySecurityToken wsu:Id=\"fscert\">" + der.toBase64() +
        "</wsse:BinarySecurityToken><ds:Signature "
        "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:CanonicalizationMethod "
        "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/><ds:SignatureMethod "
        "Algorithm=\"" +
        algorithms.signature + "\"/><ds:Reference URI=\"#odpoved\"><ds:Transforms>" +
        algorithms.transforms + "</ds:Transforms><ds:DigestMethod Algorithm=\"" +
        algorithms.digest +
        "\"/><ds:DigestValue/></ds:Reference>"
        "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><wsse:SecurityTokenReference><wsse:"
        "Reference URI=\"#fscert\"/></wsse:SecurityTokenReference></ds:KeyInfo></ds:Signature>"
        "</wsse:Security></soap:Header><soap:Body xmlns:wsu=\"" +
        wsu + "\" wsu:Id=\"odpoved\"><eet:Odpoved xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\">" +
        inner + "</eet:Odpoved></soap:Body></soap:Envelope>";
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.xml")));
    if (!in.open(QIODevice::WriteOnly))
        return {};
    in.write(tmpl);
    in.close();
    const QString out = dir.filePath(QStringLiteral("out.xml"));
    QProcess xmlsec;
    xmlsec.start(QStringLiteral("xmlsec1"),
                 {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"), keyFile,
                  QStringLiteral("--id-attr:Id"),
                  QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"),
                  QStringLiteral("--output"), out, in.fileName()});
    if (!xmlsec.waitForFinished(20000) || xmlsec.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}
