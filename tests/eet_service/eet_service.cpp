// A stand-in for the tax administration's registration service, for tests and
// benchmarks: HTTPS (its own certificate), checks every message as the interface
// document describes it (the quoted SOAPAction, size, structure and masks, the signature over the
// body with the certificate the message carries, verified by the xmlsec1 command and issued by the
// given authority) and answers as its mode file says:
//   pok | varovani | docasna | kriticka:N[:PORAD_CIS] | pomalu:MS | zahodit |
//   spatnypodpis (a confirmation changed after it was signed) |
//   po-bajtech:MS (a confirmation written one byte every MS milliseconds) |
//   cizi-uuid:N (error N for another message's uuid_zpravy) |
//   bez-uuid:N (error N with no uuid_zpravy at all) |
//   kod0 (error 0, as in verification mode, even for a message that is not) |
//   dvakrat (a signed confirmation and a forged one appended after the signed body)
// With --sign-key and --sign-cert, confirmations are signed as the administration's are.
// Each request is one line of the log (tab-separated): time, uuid_zpravy,
// prvni_zaslani, overeni, the payment's six values joined by "|", the answer, and
// "SOUBEZNE" when the same payment was being handled already.
//
//   eet_service --cert S.pem --key S.key --ca CA.pem --log LOG --mode-file MODE
//               [--port N] [--no-signature-check] [--sign-key K.key --sign-cert K.pem]
// Prints "PORT n" once it listens.
#include "../support/eet_answer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>

#include <cstdio>
#include <optional>

namespace {

// Settings from the command line. checkSignature is false only with --no-signature-check, and an
// empty signKey means confirmations are sent unsigned.
struct Options
{
    QString ca;
    QString log;
    QString modeFile;
    bool checkSignature = true;
    QString signKey; // the administration's key and certificate: confirmations signed
    QString signCert;
};

// What parse() takes out of a request. Elements are matched by local name only, so any namespace
// prefix is accepted, except for Reference, which must be in the XML-DSig namespace.
struct Parsed
{
    QHash<QString, QString> header; // Hlavicka's attributes
    QHash<QString, QString> data;   // Data's attributes
    // The Id attribute of Body; the only signature reference allowed must point at it.
    QString bodyId;
    // The URI of every XML-DSig Reference, in document order.
    QStringList references;
    QByteArray certificate; // base64 of the BinarySecurityToken
    // Set when any Timestamp element appears; structureProblems refuses such a message.
    bool timestamp = false;
    // The reader's error text, empty when the XML was read to its end.
    QString error;
};

Parsed parse(const QByteArray &message)
{
    Parsed p;
    QXmlStreamReader xml(message);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        QHash<QString, QString> attrs;
        for (const auto &a : xml.attributes())
            attrs.insert(a.name().toString(), a.value().toString());
        // Each branch overwrites its field, so a repeated Hlavicka, Data or Body keeps the last
        // one read, while Reference URIs accumulate.
        if (name == QLatin1String("Hlavicka"))
            p.header = attrs;
        else if (name == QLatin1String("Data"))
            p.data = attrs;
        else if (name == QLatin1String("Body"))
            p.bodyId = attrs.value(QStringLiteral("Id"));
        else if (name == QLatin1String("Reference") &&
                 xml.namespaceUri() == QLatin1String("http://www.w3.org/2000/09/xmldsig#"))
            p.references << attrs.value(QStringLiteral("URI"));
        else if (name == QLatin1String("BinarySecurityToken"))
            p.certificate = xml.readElementText().toLatin1();
        else if (name == QLatin1String("Timestamp"))
            p.timestamp = true;
    }
    // A malformed or truncated body still keeps what was read before the error, and the error text
    // becomes the first structure problem.
    if (xml.hasError())
        p.error = xml.errorString();
    return p;
}

// The masks of the interface document, written here again on purpose.
QStringList structureProblems(const Parsed &p)
{
    // Each mask must match the whole value. A missing attribute reads as empty, which no mask
    // accepts, so its name is listed. For example celk_trzba takes 0.00, 12.50 or -0.01 but not
    // -0.00, 1.5 or 012.00.
    static const QList<QPair<QString, QRegularExpression>> data = {
        {QStringLiteral("eic_popl"), QRegularExpression(QStringLiteral("^CZ[0-9]{8,10}$"))},
        {QStringLiteral("id_jednotky"), QRegularExpression(QStringLiteral("^[1-9][0-9]{0,8}$"))},
        {QStringLiteral("id_pokl"),
         QRegularExpression(QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,20}$"))},
        {QStringLiteral("porad_cis"),
         QRegularExpression(QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,25}$"))},
        {QStringLiteral("dat_trzby"),
         QRegularExpression(
             QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))},
        {QStringLiteral("celk_trzba"),
         QRegularExpression(
             QStringLiteral("^((0|-?[1-9]\\d{0,7})\\.\\d\\d|-0\\.(0[1-9]|[1-9]\\d))$"))},
    };
    QStringList out;
    if (!p.error.isEmpty())
        out << p.error;
    for (const auto &[name, re] : data) {
        if (!re.match(p.data.value(name)).hasMatch())
            out << name;
    }
    // uuid_zpravy must be a hyphenated UUID with version digit 1 to 5 and variant digit 8, 9, a or
    // b, in either case.
    if (!QRegularExpression(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-"
                                           "[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"))
             .match(p.header.value(QStringLiteral("uuid_zpravy")))
             .hasMatch())
        out << QStringLiteral("uuid_zpravy");
    const QString first = p.header.value(QStringLiteral("prvni_zaslani"));
    // The four lexical forms of an XML boolean.
    if (!QStringList{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("1"),
                     QStringLiteral("0")}
             .contains(first))
        out << QStringLiteral("prvni_zaslani");
    // Every attribute of both elements, including those no mask covers, must be non-empty
    // printable ASCII. Each offending character adds its own entry, so a value with two such
    // characters is listed twice.
    for (const auto &map : {p.header, p.data}) {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().isEmpty())
                out << it.key() + QStringLiteral(" prázdné");
            for (const QChar c : it.value()) {
                if (c.unicode() < 32 || c.unicode() > 126)
                    out << it.key() + QStringLiteral(" mimo ASCII");
            }
        }
    }
    if (p.timestamp)
        out << QStringLiteral("Timestamp");
    return out;
}

// True only if the program starts, ends within 20 seconds, does not crash and exits with 0. A
// program that cannot be started or hangs counts as failed.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Exactly the body referenced, and a signature that the xmlsec1 command verifies
// with the message's own certificate, issued by the authority.
bool signatureHolds(const Parsed &p, const QByteArray &message, const QString &ca)
{
    // Exactly one reference, to the body, is accepted. A signature that covers another part as
    // well, or no part at all, fails here before any tool runs.
    if (p.references != QStringList{QStringLiteral("#") + p.bodyId} || p.certificate.isEmpty())
        return false;
    // Both files live in a temporary directory that is removed when the function returns.
    QTemporaryDir dir;
    QFile cert(dir.filePath(QStringLiteral("cert.pem")));
    QFile msg(dir.filePath(QStringLiteral("msg.xml")));
    if (!cert.open(QIODevice::WriteOnly) || !msg.open(QIODevice::WriteOnly))
        return false;
    QByteArray pem = "-----BEGIN CERTIFICATE-----\n";
    // Decoding and re-encoding drops any line breaks and spaces in the token, so the text can be
    // cut into 64-character PEM lines. For example, 1000 characters give 15 full lines and one of
    // 40.
    const QByteArray b64 = QByteArray::fromBase64(p.certificate.trimmed()).toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 64)
        pem += b64.mid(i, 64) + '\n';
    pem += "-----END CERTIFICATE-----\n";
    cert.write(pem);
    cert.close();
    msg.write(message);
    msg.close();
    // The certificate must chain to the authority first; only then does xmlsec1 check the
    // signature with that certificate's key. --id-attr tells xmlsec1 that the SOAP Body's Id
    // attribute is what a '#id' reference names.
    return run(QStringLiteral("openssl"),
               {QStringLiteral("verify"), QStringLiteral("-CAfile"), ca, cert.fileName()}) &&
           run(QStringLiteral("xmlsec1"),
               {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"), cert.fileName(),
                QStringLiteral("--id-attr:Id"),
                QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"), msg.fileName()});
}

// Local time with its UTC offset in ±HH:MM form. An offset of -150 minutes gives -02:30, and UTC
// gives +00:00.
QString now()
{
    const QDateTime t = QDateTime::currentDateTime();
    const int offset = t.offsetFromUtc() / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// Wraps an answer's inner elements in a SOAP envelope whose body holds one Odpoved element.
QByteArray envelope(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><eet:Odpoved "
           "xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\">" +
           inner + "</eet:Odpoved></soap:Body></soap:Envelope>";
}

// Without a uuid the Hlavicka carries dat_odmit alone, as the interface document's
// examples of refused messages do.
QByteArray errorAnswer(const std::optional<QString> &uuid, int kod, const QString &text)
{
    // When no uuid is given, the attribute is left out entirely rather than left empty.
    const QString id = uuid ? QStringLiteral(" uuid_zpravy=\"%1\"").arg(*uuid) : QString();
    // The two-argument arg fills %1 and %2; after that, kod and text fill %3 and %4 in turn.
    return envelope(QStringLiteral("<eet:Hlavicka%1 dat_odmit=\"%2\"/>"
                                   "<eet:Chyba kod=\"%3\" test=\"true\">%4</eet:Chyba>")
                        .arg(id, now())
                        .arg(kod)
                        .arg(text)
                        .toUtf8());
}

// The text for error -1, for error 0 and for any other code; the cizi-uuid, bez-uuid and kod0
// branches of handle() use it.
QString errorText(int kod)
{
    if (kod == -1)
        return QStringLiteral("Docasna technicka chyba zpracovani - "
                              "odeslete prosim datovou zpravu pozdeji");
    if (kod == 0)
        return QStringLiteral("Datovou zpravu evidovane trzby v overovacim modu se podarilo "
                              "zpracovat");
    return QStringLiteral("Kriticka chyba %1").arg(kod);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Accepts TLS connections and cuts HTTP requests out of each socket's byte stream. It checks each
// request and answers it at once, later, byte by byte or not at all, as the mode file says at that
// moment. m_inFlight holds the payments whose answers are not yet out, so a repeat of the same
// payment in the meantime is logged as concurrent.
class Service : public QObject
{
public:
    explicit Service(Options options) : m_options(std::move(options))
    {
        m_log.setFileName(m_options.log);
        m_log.open(QIODevice::Append | QIODevice::Text);
        // QSslServer offers a connection only after its handshake has finished. Every pending
        // connection is taken, and each socket deletes itself when it disconnects.
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QSslServer &server() { return m_server; }

private:
    // The file is read again for every request, so a test can switch modes between requests. An
    // unreadable file or an empty first line means pok.
    QString mode() const
    {
        QFile file(m_options.modeFile);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("pok");
        const QString m = QString::fromUtf8(file.readLine()).trimmed();
        return m.isEmpty() ? QStringLiteral("pok") : m;
    }

    // Requests may arrive in pieces or several at once. Bytes gather in the socket's buffer, and
    // each complete request (head plus Content-Length bytes of body) is cut off and handled in
    // order.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            static const QRegularExpression lengthRe(
                QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
            const auto m = lengthRe.match(QString::fromLatin1(head));
            // No Content-Length means an empty body. With the head ending at offset 200 and a
            // length of 3000, handling waits until the buffer holds 3204 bytes.
            const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
            if (buffer.size() < end + 4 + length)
                return;
            const QByteArray body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            handle(socket, head, body);
        }
    }

    void handle(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
    {
        const Parsed p = parse(body);
        const QString uuid = p.header.value(QStringLiteral("uuid_zpravy"));
        // The six values that name a payment; a resend with a new uuid_zpravy keeps the same
        // identity.
        const QString identity = QStringList{p.data.value(QStringLiteral("eic_popl")),
                                             p.data.value(QStringLiteral("id_jednotky")),
                                             p.data.value(QStringLiteral("id_pokl")),
                                             p.data.value(QStringLiteral("porad_cis")),
                                             p.data.value(QStringLiteral("dat_trzby")),
                                             p.data.value(QStringLiteral("celk_trzba"))}
                                     .join(QLatin1Char('|'));
        const bool verification =
            p.header.value(QStringLiteral("overeni")) == QLatin1String("true");
        // The payment is marked before its answer exists. It is removed only when the answer has
        // been written or dropped, or its client has gone.
        const bool concurrent = m_inFlight.contains(identity);
        m_inFlight.insert(identity);
        // For example, with mode kriticka:5:12 a receipt whose porad_cis is 12 gets error 5 and
        // every other receipt gets the plain confirmation, while kriticka:5 refuses every receipt.
        QString m = mode();
        // "kriticka:N:PORAD" refuses only that receipt; the others are confirmed.
        if (const QString only = m.section(QLatin1Char(':'), 2, 2);
            m.startsWith(QLatin1String("kriticka:")) && !only.isEmpty() &&
            only != p.data.value(QStringLiteral("porad_cis")))
            m = QStringLiteral("pok");

        QByteArray answer;
        QString verdict;
        static const QRegularExpression soapAction(
            QStringLiteral("(?im)^soapaction:\\s*\"http://fs\\.gov\\.cz/eet/OdeslaniTrzby\"\\s*$"));
        // The checks run in this order and the first failure decides, so the mode shapes only the
        // answers to messages that pass every check. zahodit, pomalu and po-bajtech still apply to
        // refusals.
        if (!soapAction.match(QString::fromLatin1(head)).hasMatch()) {
            // SOAP 1.1 6.1.1 and WS-I Basic Profile R1109: a quoted string.
            answer = errorAnswer(uuid, 3, QStringLiteral("Hlavicka SOAPAction neni platna"));
            verdict = QStringLiteral("chyba 3: SOAPAction");
        } else if (!head.toLower().contains("content-type: text/xml; charset=utf-8")) {
            answer = errorAnswer(uuid, 2, QStringLiteral("Kodovani XML neni platne"));
            verdict = QStringLiteral("chyba 2");
        } else if (body.size() > 12 * 1024) {
            answer = errorAnswer(uuid, 7, QStringLiteral("Datova zprava je prilis velka"));
            verdict = QStringLiteral("chyba 7");
        } else if (const QStringList problems = structureProblems(p); !problems.isEmpty()) {
            answer =
                errorAnswer(uuid, 3, QStringLiteral("XML zprava nevyhovela kontrole XML schematu"));
            verdict = QStringLiteral("chyba 3: ") + problems.join(QLatin1Char(','));
        } else if (m_options.checkSignature && !signatureHolds(p, body, m_options.ca)) {
            answer = errorAnswer(uuid, 4, QStringLiteral("Neplatny podpis SOAP zpravy"));
            verdict = QStringLiteral("chyba 4");
        } else if (m == QLatin1String("docasna")) {
            answer = errorAnswer(uuid, -1,
                                 QStringLiteral("Docasna technicka chyba zpracovani - "
                                                "odeslete prosim datovou zpravu pozdeji"));
            verdict = QStringLiteral("chyba -1");
        } else if (m.startsWith(QLatin1String("kriticka:"))) {
            // kod is the second field, so kriticka:5:12 gives error 5; a field that is not a
            // number gives 0.
            const int kod = m.section(QLatin1Char(':'), 1, 1).toInt();
            answer = errorAnswer(uuid, kod, QStringLiteral("Kriticka chyba %1").arg(kod));
            verdict = QStringLiteral("chyba %1").arg(kod);
        } else if (m.startsWith(QLatin1String("cizi-uuid:"))) {
            const int kod = m.section(QLatin1Char(':'), 1, 1).toInt();
            // A freshly made uuid, unrelated to the request's.
            answer = errorAnswer(newUuid(), kod, errorText(kod));
            verdict = QStringLiteral("chyba %1 cizi uuid").arg(kod);
        } else if (m.startsWith(QLatin1String("bez-uuid:"))) {
            const int kod = m.section(QLatin1Char(':'), 1, 1).toInt();
            answer = errorAnswer(std::nullopt, kod, errorText(kod));
            verdict = QStringLiteral("chyba %1 bez uuid").arg(kod);
        } else if (m == QLatin1String("kod0")) {
            answer = errorAnswer(uuid, 0, errorText(0));
            verdict = verification ? QStringLiteral("chyba 0") : QStringLiteral("chyba 0 naostro");
        } else if (verification) {
            answer = errorAnswer(uuid, 0,
                                 QStringLiteral("Datovou zpravu evidovane trzby v "
                                                "overovacim modu se podarilo zpracovat"));
            verdict = QStringLiteral("chyba 0");
        } else {
            // pok is a new UUID with -ff appended, so its first eight characters are hex digits
            // that spatnypodpis can overwrite.
            const QString pok = newUuid() + QStringLiteral("-ff");
            QString inner = QStringLiteral("<eet:Hlavicka uuid_zpravy=\"%1\" dat_prij=\"%2\"/>"
                                           "<eet:Potvrzeni pok=\"%3\" test=\"true\"/>")
                                .arg(uuid, now(), pok);
            if (m == QLatin1String("varovani"))
                inner += QStringLiteral("<eet:Varovani kod_varov=\"5\">Datum a cas uskutecneni "
                                        "trzby je vyrazne v minulosti</eet:Varovani>");
            // The spatnypodpis and dvakrat changes below are made after this, so they fall outside
            // what any signature covers.
            answer = m_options.signKey.isEmpty()
                         ? envelope(inner.toUtf8())
                         : signedAnswer(inner.toUtf8(), m_options.signKey, m_options.signCert);
            // Changed after it was signed: the signature no longer holds.
            if (m == QLatin1String("spatnypodpis"))
                answer.replace(pok.left(8).toLatin1(), "00000000");
            verdict = QStringLiteral("POK ") + pok;
            // A forged confirmation outside the signed body: only what the signature
            // covers may be believed.
            if (m == QLatin1String("dvakrat")) {
                // The forged pair goes right after the closing Body tag, outside the body the
                // signature references. It carries the request's uuid and a different pok ending
                // in -02.
                const QString forged = newUuid() + QStringLiteral("-02");
                answer.replace(
                    "</soap:Body>",
                    "</soap:Body>" +
                        QStringLiteral("<eet:Hlavicka xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\" "
                                       "uuid_zpravy=\"%1\" dat_prij=\"%2\"/><eet:Potvrzeni "
                                       "xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\" pok=\"%3\"/>")
                            .arg(uuid, now(), forged)
                            .toUtf8());
                verdict += QStringLiteral(" + podvrh ") + forged;
            }
        }
        // These three settings come from the final mode, so they need no branch above.
        const bool drop = m == QLatin1String("zahodit");
        // pomalu keeps everything after the first colon, so pomalu:3000 waits 3 s. For po-bajtech,
        // a value of 0 or one that is not a number still writes one byte per millisecond.
        const int delay =
            m.startsWith(QLatin1String("pomalu:")) ? m.section(QLatin1Char(':'), 1).toInt() : 0;
        const int byteInterval = m.startsWith(QLatin1String("po-bajtech:"))
                                     ? qMax(1, m.section(QLatin1Char(':'), 1).toInt())
                                     : 0;
        if (drop)
            verdict = QStringLiteral("zahozeno");
        if (byteInterval > 0)
            verdict += QStringLiteral(" po bajtech");
        // One tab-separated line per request, flushed at once so the log can be read while the
        // service runs. An empty last field means the payment was not concurrent.
        m_log.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                        .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), uuid,
                             p.header.value(QStringLiteral("prvni_zaslani")),
                             verification ? QStringLiteral("true") : QStringLiteral("false"),
                             identity, verdict, concurrent ? QStringLiteral("SOUBEZNE") : QString())
                        .toUtf8());
        m_log.flush();
        // The QPointer lets a delayed answer notice that its socket was deleted after a
        // disconnect.
        QPointer<QTcpSocket> target(socket);
        const auto respond = [this, target, answer, identity, drop, byteInterval] {
            if (!target) {
                m_inFlight.remove(identity);
                return;
            }
            // zahodit closes the connection without writing anything, so the client gets no answer
            // at all.
            if (drop) {
                m_inFlight.remove(identity);
                target->abort();
                return;
            }
            // The transaction id is the first 24 hex digits of a new UUID.
            const QByteArray response =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                "X-Global-Transaction-Id: " +
                QUuid::createUuid().toString(QUuid::Id128).left(24).toLatin1() +
                "\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer;
            if (byteInterval > 0) {
                trickle(target, response, byteInterval, identity);
                return;
            }
            // Here the payment stops being in flight once the whole answer has been handed to the
            // socket.
            m_inFlight.remove(identity);
            target->write(response);
        };
        // pomalu answers after its delay; every other mode answers within this call.
        if (delay > 0)
            QTimer::singleShot(delay, this, respond);
        else
            respond();
    }

    // The payment stays in flight until its last byte is out or the client has gone.
    void trickle(QTcpSocket *socket, const QByteArray &response, int interval,
                 const QString &identity)
    {
        // The timer is parented to the service and deletes itself when the trickle ends.
        auto *timer = new QTimer(this);
        // finish can be reached twice, from the disconnect and from the last tick; the isActive
        // test makes the second call do nothing.
        const auto finish = [this, timer, identity] {
            if (!timer->isActive())
                return; // finished already; the identity may be another request's by now
            timer->stop();
            timer->deleteLater();
            m_inFlight.remove(identity);
        };
        // A disconnect ends the trickle; this connection goes away when the timer is deleted.
        connect(socket, &QTcpSocket::disconnected, timer, finish);
        connect(timer, &QTimer::timeout, timer,
                [target = QPointer<QTcpSocket>(socket), response, finish,
                 sent = qsizetype(0)]() mutable {
                    if (!target || target->state() != QAbstractSocket::ConnectedState) {
                        finish();
                        return;
                    }
                    target->write(response.mid(sent++, 1));
                    if (sent == response.size())
                        finish();
                });
        timer->start(interval);
    }

    Options m_options;
    QSslServer m_server;
    QFile m_log;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QString> m_inFlight;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // The port defaults to 0, so the system picks a free port, which is printed once listening
    // starts.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("port"),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("TLS"),
                                  QStringLiteral("f"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS"), QStringLiteral("f"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("CA"), QStringLiteral("f"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("log"), QStringLiteral("f"));
    const QCommandLineOption mode(QStringLiteral("mode-file"), QStringLiteral("mode"),
                                  QStringLiteral("f"));
    const QCommandLineOption noSignature(QStringLiteral("no-signature-check"),
                                         QStringLiteral("skip the signature check"));
    const QCommandLineOption signKey(QStringLiteral("sign-key"), QStringLiteral("answers"),
                                     QStringLiteral("f"));
    const QCommandLineOption signCert(QStringLiteral("sign-cert"), QStringLiteral("answers"),
                                      QStringLiteral("f"));
    parser.addOptions({port, cert, key, ca, log, mode, noSignature, signKey, signCert});
    parser.process(app);

    Service service({parser.value(ca), parser.value(log), parser.value(mode),
                     !parser.isSet(noSignature), parser.value(signKey), parser.value(signCert)});
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certFile(parser.value(cert));
    QFile keyFile(parser.value(key));
    // Exit code 2 when the certificate or key file cannot be opened, and again if listening fails.
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "eet_service: no certificate or key\n");
        return 2;
    }
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    // The server does not ask clients for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    service.server().setSslConfiguration(tls);
    // Listens on the loopback address only.
    if (!service.server().listen(QHostAddress::LocalHost, parser.value(port).toUShort())) {
        std::fprintf(stderr, "eet_service: %s\n", qPrintable(service.server().errorString()));
        return 2;
    }
    std::printf("PORT %d\n", service.server().serverPort());
    // Flushed so that a process reading the output sees the port at once.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
