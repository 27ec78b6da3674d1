/*
 * Tests eet::readAnswer, which reads the service's SOAP answer into an eet::Answer. fields passes
 * hand-made unsigned bodies with no authority and checks the kind, the code, the message id and
 * the warnings, and that the signature never counts as holding. signature passes answers built by
 * signedAnswer with keys and certificates from the eetCertificates() folder. Only a proper
 * signature by the right certificate may yield Confirmed with its POK; every other answer must be
 * Unreadable, with a text naming the problem. The constants below build the signed inner content
 * and a forged copy that is spliced into signed answers.
 */
#include "fiscal/eet_answer.h"
#include "support/eet_answer.h"
#include "support/eet_certs.h"

#include <QTest>

namespace {

// The POK that good answers carry.
const QByteArray kPok = "987a6be5-6af5-44f3-b4fc-987654321000-02";
// Differs from kPok only in its first group, so a forged POK that got through would show in the
// pok that signature() compares.
const QByteArray kForgedPok = "11111111-6af5-44f3-b4fc-987654321000-02";
const QByteArray kEetNs = "xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\"";
// Header and confirmation without the eet:Odpoved wrapper, passed to signedAnswer as the content
// to sign.
const QByteArray kInner = "<eet:Hlavicka uuid_zpravy=\"u\" dat_prij=\"2027-03-04T18:25:21+01:00\"/>"
                          "<eet:Potvrzeni pok=\"" +
                          kPok + "\"/>";
// Each forged element declares the eet namespace itself, because it is spliced where no eet prefix
// is in scope.
const QByteArray kForged = "<eet:Hlavicka " + kEetNs + " uuid_zpravy=\"u\"/><eet:Potvrzeni " +
                           kEetNs + " pok=\"" + kForgedPok + "\"/>";

QString cert(const char *name)
{
    // Full path of a key or certificate file in the certificate folder.
    return eetCertificates() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// The service's answer as the till reads it: one reading, of the one body the
// administration's signature covers, by the administration's certificate only.
// The answers are made by hand and signed by the xmlsec1 command.
class TestEetAnswer : public QObject
{
    Q_OBJECT

private slots:
    void fields_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("warnings");
        // head stops inside an open eet:Odpoved and tail closes it, so the rows differ only in
        // what comes between.
        const QByteArray head = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
                                "envelope/\"><soap:Body><eet:Odpoved " +
                                kEetNs +
                                "><eet:Hlavicka uuid_zpravy=\"u\" "
                                "dat_prij=\"2027-03-04T18:25:21+01:00\"/>";
        const QByteArray tail = "</eet:Odpoved></soap:Body></soap:Envelope>";
        QTest::newRow("pok") << head + "<eet:Potvrzeni pok=\"" + kPok + "\"/>" + tail
                             << int(eet::Answer::Confirmed) << 0 << "u" << 0;
        // Two warnings are expected; the POK ending in ff must still pass isValidPok, which fields
        // checks for every confirmation.
        QTest::newRow("pok with warnings")
            << head +
                   "<eet:Potvrzeni pok=\"987a6be5-6af5-44f3-b4fc-987654321000-ff\" test=\"true\"/>"
                   "<eet:Varovani kod_varov=\"1\">EIC poplatnika v datove zprave se neshoduje s "
                   "EIC v certifikatu</eet:Varovani><eet:Varovani "
                   "kod_varov=\"6\">x</eet:Varovani>" +
                   tail
            << int(eet::Answer::Confirmed) << 0 << "u" << 2;
        // A negative code is still an Error, and kod keeps its sign.
        QTest::newRow("temporary")
            << head + "<eet:Chyba kod=\"-1\">Docasna chyba</eet:Chyba>" + tail
            << int(eet::Answer::Error) << -1 << "u" << 0;
        // A code of 0 is still an Error: the kind follows the element, not the number.
        QTest::newRow("verification") << head + "<eet:Chyba kod=\"0\">ok</eet:Chyba>" + tail
                                      << int(eet::Answer::Error) << 0 << "u" << 0;
        // A refusal header has no uuid_zpravy, so the id read is empty.
        QTest::newRow("refusal naming no message")
            << QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<soap:Body><eet:Odpoved " +
                          kEetNs +
                          "><eet:Hlavicka dat_odmit=\"2027-03-04T18:25:21+01:00\"/><eet:Chyba "
                          "kod=\"3\">XML zprava nevyhovela</eet:Chyba>" +
                          tail)
            << int(eet::Answer::Error) << 3 << "" << 0;
        // A code that is not a number makes the whole answer Unreadable, and kod stays 0.
        QTest::newRow("code no number")
            << head + "<eet:Chyba kod=\"4x\">Neplatny podpis</eet:Chyba>" + tail
            << int(eet::Answer::Unreadable) << 0 << "" << 0;
        QTest::newRow("bad pok") << head + "<eet:Potvrzeni pok=\"abc\"/>" + tail
                                 << int(eet::Answer::Unreadable) << 0 << "" << 0;
        // A confirmation and an error side by side give no single outcome, so the answer is
        // Unreadable.
        QTest::newRow("two outcomes") << head + "<eet:Potvrzeni pok=\"" + kPok +
                                             "\"/><eet:Chyba kod=\"-1\">x</eet:Chyba>" + tail
                                      << int(eet::Answer::Unreadable) << 0 << "" << 0;
        QTest::newRow("fault")
            << QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<soap:Body><soap:Fault><faultcode>x</faultcode><faultstring>Kodovani"
                          "</faultstring></soap:Fault></soap:Body></soap:Envelope>")
            << int(eet::Answer::Unreadable) << 0 << "" << 0;
        QTest::newRow("html") << QByteArray("<html><body>Bad gateway</body></html>")
                              << int(eet::Answer::Unreadable) << 0 << "" << 0;
        // head alone ends before any closing tag.
        QTest::newRow("cut off") << head << int(eet::Answer::Unreadable) << 0 << "" << 0;
        // Padding with kAnswerLimit spaces puts an otherwise valid answer over the limit by its
        // own length, so the length alone decides.
        QTest::newRow("over the limit") << head + "<eet:Potvrzeni pok=\"" + kPok + "\"/>" + tail +
                                               QByteArray(eet::kAnswerLimit, ' ')
                                        << int(eet::Answer::Unreadable) << 0 << "" << 0;
    }
    void fields()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, kod);
        QFETCH(QString, uuid);
        QFETCH(int, warnings);
        const eet::Answer a = eet::readAnswer(body);
        QCOMPARE(int(a.kind), kind);
        QCOMPARE(a.kod, kod);
        QCOMPARE(a.uuidZpravy, uuid);
        if (a.kind == eet::Answer::Confirmed)
            QVERIFY(eet::isValidPok(a.pok));
        QCOMPARE(a.warnings.size(), warnings);
        // Every answer that is not a confirmation must carry a text, Unreadable ones included.
        if (kind != int(eet::Answer::Confirmed))
            QVERIFY(!a.text.isEmpty());
        QVERIFY(!a.signatureHolds); // no authority given: nothing was checked
    }

    // A confirmation counts only as the administration signed it; every other
    // answer is one the till does not store a POK from, and says why.
    void signature_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<QString>("problem"); // a part of it; empty: it holds
        // A correct answer signed with fs.key and its certificate, which most rows below alter.
        const QByteArray good = signedAnswer(kInner, cert("fs.key"), cert("fs.pem"));
        const auto signedBy = [](const char *name) {
            return signedAnswer(kInner, cert(name) + QStringLiteral(".key"),
                                cert(name) + QStringLiteral(".pem"));
        };
        const auto withAlgorithms = [](const AnswerAlgorithms &algorithms) {
            return signedAnswer(kInner, cert("fs.key"), cert("fs.pem"), {}, algorithms);
        };
        // Copies good and replaces every occurrence of from with to.
        const auto changed = [&good](const QByteArray &from, const QByteArray &to) {
            QByteArray a = good;
            a.replace(from, to);
            return a;
        };
        // The issuing authority's certificate, the trust used by most rows.
        const QString issuing = cert("fsca.pem");
        // An XPath transform padded with 10000 spaces; a signature made with it must be refused
        // for the transform alone.
        const QByteArray xpath =
            "<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><ds:XPath>" +
            QByteArray(10000, ' ') + "self::node()</ds:XPath></ds:Transform>";

        QTest::newRow("signed") << good << issuing << "";
        QTest::newRow("authority with its root") << good << cert("fschain.pem") << "";
        QTest::newRow("playground's signer") << signedBy("fsplayground") << issuing << "";
        // The leading * marks a row where the settings name the signer's organisation; signature()
        // moves the rest into organizationId and then expects success.
        QTest::newRow("another organisation, named in the settings")
            << signedBy("fswrongorg") << issuing << "*NTRCZ-12345678";
        // The root alone does not let the signer's issuer be checked, so the answer is refused.
        QTest::newRow("root alone, the issuing authority missing")
            << good << cert("fsroot.pem") << "nevydala";
        // Overwriting the first eight characters of the POK changes the signed content, so the
        // digest no longer matches.
        QTest::newRow("changed after signing")
            << changed(kPok.left(8), "00000000") << issuing << "nesouhlasí";
        QTest::newRow("forged confirmation after the body")
            << changed("</soap:Body>", "</soap:Body>" + kForged) << issuing << "tělo";
        QTest::newRow("forged confirmation in the header")
            << changed("<soap:Header>", "<soap:Header>" + kForged) << issuing << "mimo své tělo";
        QTest::newRow("forged answer in a second body")
            << changed("</soap:Envelope>", "<soap:Body><eet:Odpoved " + kEetNs + ">" + kForged +
                                               "</eet:Odpoved></soap:Body></soap:Envelope>")
            << issuing << "jedno tělo";
        // The body is properly signed, yet two confirmations inside it are still refused.
        QTest::newRow("two confirmations, signed")
            << signedAnswer(kInner + "<eet:Potvrzeni pok=\"" + kForgedPok + "\"/>", cert("fs.key"),
                            cert("fs.pem"))
            << issuing << "právě jednu";
        // A second element carrying the id odpoved makes it unclear which element the reference
        // covers.
        QTest::newRow("body's id taken by another element")
            << changed("<soap:Header>", "<soap:Header><x xml:id=\"odpoved\"/>") << issuing
            << "nepokrývá";
        QTest::newRow("DTD") << changed(
                                    "<soap:Envelope",
                                    "<!DOCTYPE soap:Envelope [<!ENTITY e \"x\">]><soap:Envelope")
                             << issuing << "DTD";
        // Certificates from another chain, or for other purposes, must not be taken for the
        // authority's signer.
        QTest::newRow("the shop's own key") << signedBy("taxpayer") << cert("ca.pem") << "nepatří";
        QTest::newRow("the TLS server's key") << signedBy("server") << cert("ca.pem") << "nepatří";
        QTest::newRow("another organisation") << signedBy("fswrongorg") << issuing << "nepatří";
        // The signer's certificate must be meant for signing, whether its key usage says otherwise
        // or is missing.
        QTest::newRow("not for signing")
            << signedBy("fsnokeyusage") << issuing << "není určen k podpisu";
        QTest::newRow("no key usage") << signedBy("fsanyuse") << issuing << "není určen k podpisu";
        QTest::newRow("the office's web server")
            << signedBy("fsweb") << issuing << "není určen k podpisu";
        QTest::newRow("an authority's certificate")
            << signedBy("fsisca") << issuing << "certifikát autority";
        QTest::newRow("expired") << signedBy("fsexpired") << issuing << "skončila";
        QTest::newRow("issued by another authority")
            << signedBy("fsothers") << issuing << "nevydala";
        // Weaker signature and digest algorithms are refused even when the signature is correct.
        QTest::newRow("RSA-SHA1")
            << withAlgorithms({.signature = "http://www.w3.org/2000/09/xmldsig#rsa-sha1"})
            << issuing << "jiný algoritmus";
        QTest::newRow("SHA-1 digest")
            << withAlgorithms({.digest = "http://www.w3.org/2000/09/xmldsig#sha1"}) << issuing
            << "jiný otisk";
        QTest::newRow("XPath filter, signed")
            << withAlgorithms({.transforms = xpath}) << issuing << "nepovolenou transformaci";
        // Refused for what it is, not for a signature that then fails: it never runs.
        QTest::newRow("XSLT added")
            << changed("<ds:Transforms>",
                       "<ds:Transforms><ds:Transform "
                       "Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\"><xsl:stylesheet "
                       "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                       "version=\"1.0\"/></ds:Transform>")
            << issuing << "nepovolenou transformaci";
        // The extra reference carries a dummy digest, and the signed part must keep its
        // single-reference shape.
        QTest::newRow("a second reference")
            << changed("</ds:SignedInfo>", "<ds:Reference URI=\"#fscert\"><ds:DigestMethod "
                                           "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                                           "<ds:DigestValue>AA==</ds:DigestValue></ds:Reference>"
                                           "</ds:SignedInfo>")
            << issuing << "předepsaný tvar";
        // Pointing the reference at the token instead of the body leaves the body unsigned.
        QTest::newRow("reference to the token")
            << changed("URI=\"#odpoved\"", "URI=\"#fscert\"") << issuing << "nepokrývá";
        QTest::newRow("body without its id")
            << changed("wsu:Id=\"odpoved\"", "") << issuing << "nepokrývá";
        // Moves the whole ds:Signature element into the body, just before the closing eet:Odpoved;
        // 15 is the length of the closing ds:Signature tag, so the cut ends right after it.
        QTest::newRow("signature inside the body") << [&good] {
            QByteArray a = good;
            const qsizetype from = a.indexOf("<ds:Signature");
            const qsizetype to = a.indexOf("</ds:Signature>") + 15;
            const QByteArray signature = a.mid(from, to - from);
            a.remove(from, to - from);
            a.replace("</eet:Odpoved>", signature + "</eet:Odpoved>");
            return a;
        }() << issuing << "cizí prvek";
        // A second Algorithm attribute in another namespace must not be read in place of the real
        // one.
        QTest::newRow("algorithm twice, one in another namespace")
            << changed("<ds:Transform Algorithm=",
                       "<ds:Transform xmlns:x=\"urn:x\" "
                       "x:Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\" Algorithm=")
            << issuing << "předepsaný tvar";
        // Without the transforms the signed form differs from the prescribed one.
        QTest::newRow("no transforms (inclusive C14N)")
            << withAlgorithms({.transforms = {}}) << issuing << "předepsaný tvar";
        // The same content with no signature at all.
        QTest::newRow("not signed")
            << QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<soap:Body><eet:Odpoved " +
                          kEetNs + ">" + kInner + "</eet:Odpoved></soap:Body></soap:Envelope>")
            << issuing << "není podepsaná";
    }
    void signature()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, authority);
        QFETCH(QString, problem);
        QVERIFY(!answer.isEmpty()); // xmlsec1 signed it
        // The trust holds only the authority's certificate path unless the row adds an
        // organisation.
        eet::AnswerTrust trust{authority};
        if (problem.startsWith(QLatin1Char('*'))) // another organisation identifier expected
            trust.organizationId = std::exchange(problem, QString()).mid(1);
        const eet::Answer a = eet::readAnswer(answer, trust);
        if (problem.isEmpty()) {
            QCOMPARE(int(a.kind), int(eet::Answer::Confirmed));
            QVERIFY(a.signatureHolds);
            // The POK must be the signed kPok, never the forged one spliced in.
            QCOMPARE(a.pok, QString::fromLatin1(kPok));
            QVERIFY(!a.signer.isEmpty());
        } else {
            // Every refused signature gives Unreadable, never Error, and no POK is kept.
            QCOMPARE(int(a.kind), int(eet::Answer::Unreadable));
            QVERIFY2(a.text.contains(problem), qPrintable(a.text));
            QVERIFY(a.pok.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestEetAnswer)
#include "test_eet_answer.moc"
