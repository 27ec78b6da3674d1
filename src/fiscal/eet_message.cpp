/*
 * Builds the outgoing data message. Amounts and Prague-local times are formatted as the interface
 * writes them, and each Payment and Header value is checked against an anchored pattern.
 * envelopeTemplate assembles the SOAP envelope with a signature template whose digest and
 * signature values are empty. Its Reference points at body id "body" and its KeyInfo at token id
 * "cert", so those ids and the template must change together.
 */
#include "fiscal/eet_message.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

namespace eet {

namespace {

const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kWsse = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
const QString kWsu = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
const QString kX509 = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3");
const QString kBase64 = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#"
    "Base64Binary");

struct Mask
{
    const char *name;
    QRegularExpression pattern;
};

const QRegularExpression kEic(QStringLiteral("^CZ[0-9]{8,10}$"));
const QRegularExpression kJednotka(QStringLiteral("^[1-9][0-9]{0,8}$"));
// id_pokl and porad_cis share one character set and differ only in length: 20 and 25.
const QRegularExpression kPokladna(QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,20}$"));
const QRegularExpression kCislo(QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,25}$"));
const QRegularExpression kCas(QStringLiteral(
    "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z)$"));
// Either "0.xx", or a non-zero integer part of up to 8 digits with an optional minus, always two
// decimals. Negatives below one are only -0.01 to -0.99, so "-0.00" and "01.00" fail.
const QRegularExpression
    kCastka(QStringLiteral("^((0|-?[1-9][0-9]{0,7})\\.[0-9][0-9]|-0\\.(0[1-9]|[1-9][0-9]))$"));
// UUID versions 1 to 5 are accepted here, though newMessageId makes version 4.
const QRegularExpression kUuid(QStringLiteral(
    "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
// Adds one line naming the field, its value and the pattern; nothing on a match.
void check(QStringList &out, const char *name, const QString &value, const QRegularExpression &re)
{
    if (!re.match(value).hasMatch())
        out << QStringLiteral("%1=\"%2\" neodpovídá tvaru %3")
                   .arg(QLatin1String(name), value, re.pattern());
}

QString attr(const char *name, const QString &value)
{
    // The value is escaped for &, <, > and ", so it cannot close the double-quoted attribute.
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

} // namespace

QString Payment::identity() const
{
    // The six texts joined by '|' in a fixed order; two payments are the same when these strings
    // are equal.
    return QStringList{eicPopl, idJednotky, idPokl, poradCis, datTrzby, celkTrzba}.join(
        QLatin1Char('|'));
}

std::optional<QString> amountText(qint64 hundredths)
{
    // The limit is ±99 999 999.99 crowns in hundredths. It also keeps the negation below clear of
    // qint64's minimum.
    if (hundredths > 9999999999 || hundredths < -9999999999)
        return std::nullopt;
    // Sign and magnitude are split: -1234 gives whole 12 and part 34, so "-12.34". 5 gives "0.05",
    // and 0 gives "0.00" with no minus.
    const qint64 whole = (hundredths < 0 ? -hundredths : hundredths) / 100;
    const qint64 part = (hundredths < 0 ? -hundredths : hundredths) % 100;
    return QStringLiteral("%1%2.%3")
        .arg(hundredths < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(part, 2, 10, QLatin1Char('0'));
}

QString timeText(const QDateTime &instant)
{
    // Read once: the zone's rules come from the system's files.
    static const QTimeZone prague(QByteArrayLiteral("Europe/Prague"));
    const QDateTime local = instant.toTimeZone(prague);
    // The offset in minutes: 60 in winter gives "+01:00", 120 in summer gives "+02:00".
    // Milliseconds are dropped by the format.
    const int offset = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

QString newMessageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList problems(const Payment &p)
{
    // Every field is checked, so all problems are reported, not just the first.
    QStringList out;
    check(out, "eic_popl", p.eicPopl, kEic);
    check(out, "id_jednotky", p.idJednotky, kJednotka);
    check(out, "id_pokl", p.idPokl, kPokladna);
    check(out, "porad_cis", p.poradCis, kCislo);
    check(out, "dat_trzby", p.datTrzby, kCas);
    check(out, "celk_trzba", p.celkTrzba, kCastka);
    return out;
}

QStringList problems(const Header &h)
{
    QStringList out;
    check(out, "uuid_zpravy", h.uuidZpravy, kUuid);
    check(out, "dat_odesl", h.datOdesl, kCas);
    return out;
}

QByteArray envelopeTemplate(const Header &h, const Payment &p, const QByteArray &certificateDer)
{
    QString trzba =
        QStringLiteral("<eet:Trzba xmlns:eet=\"") + kNamespace +
        QStringLiteral("\"><eet:Hlavicka") + attr("uuid_zpravy", h.uuidZpravy) +
        attr("dat_odesl", h.datOdesl) +
        attr("prvni_zaslani", h.prvniZaslani ? QStringLiteral("true") : QStringLiteral("false"));
    // overeni is written only when true, and left out otherwise.
    if (h.overeni)
        trzba += attr("overeni", QStringLiteral("true"));
    trzba += QStringLiteral("/><eet:Data") + attr("eic_popl", p.eicPopl) +
             attr("id_jednotky", p.idJednotky) + attr("id_pokl", p.idPokl) +
             attr("porad_cis", p.poradCis) + attr("dat_trzby", p.datTrzby) +
             attr("celk_trzba", p.celkTrzba) + QStringLiteral("/></eet:Trzba>");

    // The multi-argument arg substitutes %1 to %7 in one pass. A '%' inside the payment values or
    // the certificate is not substituted again. %3 and %5 each appear twice.
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<soap:Envelope xmlns:soap=\"%1\"><soap:Header>"
            "<wsse:Security xmlns:wsse=\"%2\" xmlns:wsu=\"%3\" soap:mustUnderstand=\"1\">"
            "<wsse:BinarySecurityToken EncodingType=\"%4\" ValueType=\"%5\" "
            "wsu:Id=\"cert\">%6</wsse:BinarySecurityToken>"
            "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
            "<ds:SignedInfo>"
            "<ds:CanonicalizationMethod "
            "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
            "<ds:SignatureMethod "
            "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
            "<ds:Reference URI=\"#body\"><ds:Transforms><ds:Transform "
            "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/></ds:Transforms>"
            "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
            "<ds:DigestValue></ds:DigestValue></ds:Reference></ds:SignedInfo>"
            "<ds:SignatureValue></ds:SignatureValue>"
            "<ds:KeyInfo><wsse:SecurityTokenReference><wsse:Reference URI=\"#cert\" "
            "ValueType=\"%5\"/></wsse:SecurityTokenReference></ds:KeyInfo>"
            "</ds:Signature></wsse:Security></soap:Header>"
            "<soap:Body xmlns:wsu=\"%3\" wsu:Id=\"body\">%7</soap:Body>"
            "</soap:Envelope>\n")
            .arg(kSoap, kWsse, kWsu, kBase64, kX509, QString::fromLatin1(certificateDer.toBase64()),
                 trzba);
    return text.toUtf8();
}

} // namespace eet
