#include "fiscal/eet_sender.h"

#include "fiscal/eet_signer.h"
#include "store/chain_server.h"
#include "store/db_error.h"
#include "store/sql_text.h"
#include "text/user_error.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslConfiguration>

namespace {

// The operation of the service's description; the body says what is sent.
// A quoted string, as SOAP 1.1 (6.1.1) and the WS-I Basic Profile (R1109) want it.
const QByteArray kSoapAction = "\"http://fs.gov.cz/eet/OdeslaniTrzby\"";
// Code 8 ("technical error or data error") is answered this many times in all,
// with the growing pauses of a temporary failure between, before it is kept as refused.
constexpr int kTechnicalErrorAnswers = 4;
// Why a reply was ended here (the deadline, the size), a property of the reply.
const char *const kEndedHere = "eet_ended";

// In Czech for the records window; the network library's own (English) text goes
// to the program's log beside it, for the technician.
QString networkProblem(QNetworkReply::NetworkError error, const QString &host, int seconds)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("služba %1 odmítla spojení").arg(host);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("adresa služby %1 nenalezena (DNS)").arg(host);
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("služba neodpověděla do %1 s").arg(seconds);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("zabezpečené spojení (TLS) se službou %1 selhalo: certifikát "
                              "služby nelze ověřit (CA v nastavení EET)")
            .arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("služba ukončila spojení bez odpovědi");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("síť není dostupná");
    default:
        return QStringLiteral("nelze odeslat (chyba sítě %1)").arg(int(error));
    }
}

} // namespace

EetSender::EetSender(EetSettings settings, std::shared_ptr<const EetSigner> signer,
                     ConnectionSettings database, EetSenderOptions options)
    : m_settings(std::move(settings)), m_signer(std::move(signer)), m_database(std::move(database)),
      m_options(options)
{
    // Never shorter than a reply may take: two senders must not send one record.
    m_options.leaseSeconds = std::max(m_options.leaseSeconds, m_settings.replySeconds + 5);
    m_pauseMs = m_options.firstPauseMs;
    m_holder = QStringLiteral("%1:%2:%3")
                   .arg(QHostInfo::localHostName().left(30),
                        QString::number(QCoreApplication::applicationPid()),
                        QString::number(QRandomGenerator::global()->generate() % 1000000));
    m_fingerprint = m_settings.fingerprint(m_signer ? m_signer->serial() : QString());
    m_blocked = m_settings.sendingBlockedReason();
}

EetSender::~EetSender()
{
    stop();
}

void EetSender::start()
{
    if (!m_blocked.isEmpty()) {
        qWarning("EET: %s", qPrintable(m_blocked));
        return;
    }
    m_session = std::make_unique<DbSession>();
    m_network = new QNetworkAccessManager(this);
    m_network->setCookieJar(nullptr);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &EetSender::sendNext);
    schedule(0);
}

void EetSender::wake()
{
    m_fresh = true;
    if (m_timer && !m_reply)
        schedule(0);
}

void EetSender::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_timer)
        m_timer->stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        reply->disconnect(this);
        const qint64 id = reply->property("eet_id").toLongLong();
        reply->abort();
        reply->deleteLater();
        release(id);
    }
}

void EetSender::schedule(int ms)
{
    if (!m_stopped && m_timer)
        m_timer->start(ms);
}

void EetSender::sendNext()
{
    if (m_stopped || m_reply)
        return;
    std::optional<Claimed> record;
    qint64 dueInMs = -1;
    try {
        if (!m_session->isOpen())
            m_session->open(m_database);
        if (!m_identified)
            identifyOwnRecords();
        // A payment just committed is tried at once, as at the counter; then the
        // waiting ones, oldest first.
        if (std::exchange(m_fresh, false))
            record = claimNext(dueInMs, true);
        if (!record)
            record = claimNext(dueInMs, false);
    } catch (const std::exception &e) {
        qWarning("EET: databáze: %s", e.what());
        schedule(m_options.pollMs);
        return;
    }
    if (record) {
        post(*record);
        return;
    }
    if (dueInMs < 0) {
        emit idle();
        schedule(m_options.pollMs);
        return;
    }
    schedule(int(std::clamp<qint64>(dueInMs + 20, 0, m_options.pollMs)));
}

void EetSender::identifyOwnRecords()
{
    // In a chain, the payments of another server's branches reach this one by
    // replication: that server sends them (also while its line is down), and a
    // second sending from here would register them twice.
    m_ownRows = readChainServer(*m_session).ownRows(QStringLiteral("stredisko"));
    // The settings this till sends with now: a refusal of its records, by whichever
    // till's sender, is kept with them.
    m_session->exec(QStringLiteral("INSERT INTO eet_pokladny (stredisko, cislopc, nastaveni) "
                                   "VALUES (%1, %2, %3) ON DUPLICATE KEY UPDATE nastaveni = "
                                   "VALUES(nastaveni)")
                        .arg(sql::quote(m_settings.stredisko), sql::quote(m_settings.cisloPC),
                             sql::quote(m_fingerprint)));
    // A payment no service can have registered is not yet anyone's: a corrected
    // EIČ, premises or till number applies to it. That is one the service refused
    // (a repeated sending of a registered payment gets its POK again), or one never
    // sent live. One whose live message went unanswered keeps what it was sent with.
    m_session->exec(
        QStringLiteral("UPDATE eet_trzby FORCE INDEX (eet_trzby_stav) SET eic_popl = %1, "
                       "id_jednotky = %2, id_pokl = %3 WHERE (stav = 'K' OR (stav IN ('C', 'O') "
                       "AND ostre_odeslano = 0)) AND stredisko = %4 AND cislopc = %5 AND (eic_popl "
                       "<> %1 OR id_jednotky <> %2 OR id_pokl <> %3) AND (drzeno_do IS NULL OR "
                       "drzeno_do <= NOW(6))")
            .arg(sql::quote(m_settings.eic), sql::quote(m_settings.idJednotky),
                 sql::quote(m_settings.idPokl), sql::quote(m_settings.stredisko),
                 sql::quote(m_settings.cisloPC)));
    m_identified = true;
}

std::optional<EetSender::Claimed> EetSender::claimNext(qint64 &dueInMs, bool fresh)
{
    // Strictly the oldest waiting record first: one that another sender holds or
    // that waits out a pause holds up the later ones (they go in order). A fresh
    // one is this till's payment not tried yet. A refused or verified one goes
    // again only from its own till, once that till's settings differ from those the
    // refusal was kept with (its own till's, whichever sender was refused).
    const QString which =
        fresh ? QStringLiteral("stav = 'C' AND pokusy = 0 AND id_pokl = %1")
                    .arg(sql::quote(m_settings.idPokl))
              : QStringLiteral("stav IN ('C', 'K', 'O') AND (stav = 'C' OR (nastaveni <> %1 AND "
                               "stredisko = %2 AND cislopc = %3))")
                    .arg(sql::quote(m_fingerprint), sql::quote(m_settings.stredisko),
                         sql::quote(m_settings.cisloPC));
    QSqlQuery q = m_session->query(
        QStringLiteral(
            "SELECT id, GREATEST(IFNULL(TIMESTAMPDIFF(MICROSECOND, NOW(6), drzeno_do), "
            "0), IFNULL(TIMESTAMPDIFF(MICROSECOND, NOW(6), dalsi_pokus), 0)) DIV 1000, eic_popl, "
            "id_jednotky, id_pokl, porad_cis, dat_trzby, celk_trzba, ostre_odeslano, "
            "technicke_chyby, stav FROM "
            "eet_trzby FORCE INDEX (eet_trzby_stav) WHERE %1 AND eic_popl = %2 AND %3 ORDER BY "
            "id LIMIT 1")
            .arg(which, sql::quote(m_settings.eic), m_ownRows));
    dueInMs = -1;
    if (!q.next())
        return std::nullopt;
    dueInMs = q.value(1).toLongLong();
    if (dueInMs > 0 && !fresh)
        return std::nullopt;
    Claimed c;
    c.id = q.value(0).toLongLong();
    c.sentLive = q.value(8).toInt() != 0;
    // A refusal sent again (its settings changed) has its code-8 answers anew.
    c.technicalErrors = q.value(10).toString() == QLatin1String("C") ? q.value(9).toInt() : 0;
    c.payment = {q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                 q.value(5).toString(), q.value(6).toString(), q.value(7).toString()};
    c.uuid = eet::newMessageId();
    // The attempt counts from here: a live message that may have gone out makes
    // every later one a repeated sending (one in verification mode registers nothing).
    m_session->exec(
        QStringLiteral("UPDATE eet_trzby SET drzitel = %1, drzeno_do = NOW(6) + "
                       "INTERVAL %2 SECOND, pokusy = pokusy + 1, uuid_zpravy = %3, "
                       "odeslano = NOW(6)%5 WHERE id = %4 AND stav <> 'P' AND "
                       "(drzeno_do IS NULL OR drzeno_do <= NOW(6))")
            .arg(sql::quote(m_holder), QString::number(m_options.leaseSeconds), sql::quote(c.uuid),
                 QString::number(c.id),
                 m_settings.overeni ? QString() : QStringLiteral(", ostre_odeslano = 1")));
    if (m_session->scalar(QStringLiteral("SELECT ROW_COUNT()")).toInt() != 1) {
        dueInMs = 0; // another sender was quicker: look again
        return std::nullopt;
    }
    return c;
}

void EetSender::post(const Claimed &record)
{
    const auto refuse = [&](const QString &text) {
        Outcome o;
        o.kind = Outcome::Critical;
        o.notSent = true;
        o.text = text;
        finish(record, o);
    };
    // The amount is stored with two decimals; the masks decide what goes out.
    eet::Payment payment = record.payment;
    if (const auto amount = eet::amountText(qRound64(payment.celkTrzba.toDouble() * 100)))
        payment.celkTrzba = *amount;
    const eet::Header header{record.uuid, eet::timeText(QDateTime::currentDateTime()),
                             !record.sentLive, m_settings.overeni};
    const QStringList problems = eet::problems(payment) + eet::problems(header);
    if (!problems.isEmpty())
        return refuse(QStringLiteral("zprávu nelze sestavit: ") +
                      problems.join(QStringLiteral("; ")));
    if (!m_signer)
        return refuse(QStringLiteral("certifikát EET není načten"));
    QByteArray message;
    try {
        message =
            m_signer->sign(eet::envelopeTemplate(header, payment, m_signer->certificateDer()));
    } catch (const UserError &e) {
        return refuse(e.message());
    }
    if (message.size() > eet::kMessageLimit)
        return refuse(QStringLiteral("zpráva má %1 B, víc než 12 kB").arg(message.size()));

    QNetworkRequest request(m_settings.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", kSoapAction);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.caFile.isEmpty())
        tls.addCaCertificates(m_settings.caFile);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(m_settings.replySeconds * 1000);

    m_reply = m_network->post(request, message);
    m_reply->setProperty("eet_id", record.id);
    QNetworkReply *reply = m_reply;
    // The whole exchange ends within the reply's time however slowly the bytes come
    // (the transfer timeout counts only a pause), and no answer is read past its
    // limit: the lease, longer, is never outlasted by a message on its way.
    const auto endHere = [reply](const QString &why) {
        if (reply->property(kEndedHere).isValid() || reply->isFinished())
            return;
        reply->setProperty(kEndedHere, why);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [endHere, seconds = m_settings.replySeconds] {
        endHere(QStringLiteral("služba neodpověděla do %1 s").arg(seconds));
    });
    deadline->start(m_settings.replySeconds * 1000);
    connect(
        reply, &QNetworkReply::downloadProgress, reply, [endHere](qint64 received, qint64 total) {
            if (received > eet::kAnswerLimit || total > eet::kAnswerLimit)
                endHere(QStringLiteral("odpověď má víc než %1 kB").arg(eet::kAnswerLimit / 1024));
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply, record] {
        reply->deleteLater();
        m_reply = nullptr;
        const Outcome o = judge(record, reply);
        if (!o.transaction.isEmpty())
            qInfo("EET: účtenka %s, X-Global-Transaction-Id %s",
                  qPrintable(record.payment.poradCis), qPrintable(o.transaction));
        finish(record, o);
    });
}

EetSender::Outcome EetSender::judge(const Claimed &record, QNetworkReply *reply) const
{
    Outcome o;
    o.transaction = QString::fromLatin1(reply->rawHeader("X-Global-Transaction-Id")).left(64);
    if (const QVariant ended = reply->property(kEndedHere); ended.isValid()) {
        o.text = ended.toString();
        return o;
    }
    const QByteArray body = reply->read(eet::kAnswerLimit + 1);
    const eet::Answer a = eet::readAnswer(body, m_settings.answerTrust());
    if (a.kind == eet::Answer::Unreadable) {
        if (reply->error() != QNetworkReply::NoError && body.isEmpty()) {
            o.text = networkProblem(reply->error(), m_settings.url.host(), m_settings.replySeconds);
            qInfo("EET: %s (%s)", qPrintable(o.text), qPrintable(reply->errorString()));
            // Nothing of the message left the machine: the next one is still a first sending.
            o.notSent = reply->error() == QNetworkReply::HostNotFoundError ||
                        reply->error() == QNetworkReply::ConnectionRefusedError ||
                        reply->error() == QNetworkReply::SslHandshakeFailedError;
        } else {
            o.text = a.text;
        }
        return o;
    }
    const QString what = a.kind == eet::Answer::Confirmed
                             ? QStringLiteral("POK ") + a.pok
                             : QStringLiteral("%1: %2").arg(a.kod).arg(a.text);
    // An answer to another message (or to none named) says nothing of this one, and
    // an error answer carries no signature that would say whose it is.
    if (a.uuidZpravy != record.uuid) {
        o.text = a.uuidZpravy.isEmpty()
                     ? QStringLiteral("odpověď nejmenuje zprávu (%1)").arg(what.left(120))
                     : QStringLiteral("odpověď patří jiné zprávě %1 (%2)")
                           .arg(a.uuidZpravy.left(40), what.left(120));
        return o;
    }
    o.answer = a;
    if (m_settings.production &&
        (a.test || a.pok.endsWith(QLatin1String("-ff"), Qt::CaseInsensitive) ||
         a.signer.startsWith(QLatin1String("NEOSTRE"), Qt::CaseInsensitive))) {
        o.kind = Outcome::Critical;
        o.text = QStringLiteral("odpověď testovacího prostředí (%1) na pokladně nastavené na "
                                "produkci: zkontrolujte Adresa a Prostredi")
                     .arg(a.kind == eet::Answer::Confirmed ? QStringLiteral("POK ") + a.pok.right(8)
                                                           : QStringLiteral("kód %1").arg(a.kod));
    } else if (a.kind == eet::Answer::Confirmed && m_settings.production && !a.signatureHolds) {
        o.text = QStringLiteral("POK neuložen: podpis odpovědi nebyl ověřen");
    } else if (a.kind == eet::Answer::Confirmed) {
        o.kind = Outcome::Confirmed;
    } else if (a.kod == 0) {
        // "Processed in verification mode" to a live message registers nothing.
        o.kind = m_settings.overeni ? Outcome::Verified : Outcome::Temporary;
        o.text = m_settings.overeni ? a.text
                                    : QStringLiteral("odpověď ověřovacího režimu na ostrou "
                                                     "zprávu (%1)")
                                          .arg(what.left(120));
    } else if (a.kod < 0) {
        o.text = what;
    } else {
        o.kind = a.kod == 8 && record.technicalErrors + 1 < kTechnicalErrorAnswers
                     ? Outcome::Temporary
                     : Outcome::Critical;
        o.text = what;
    }
    return o;
}

void EetSender::finish(const Claimed &record, const Outcome &o)
{
    const QString common =
        QStringLiteral("%4, transakce = %1, drzitel = '', drzeno_do = NULL WHERE id = %2 AND "
                       "drzitel = %3 AND stav <> 'P'")
            .arg(sql::quote(o.transaction), QString::number(record.id), sql::quote(m_holder),
                 o.notSent ? QStringLiteral(", ostre_odeslano = %1").arg(record.sentLive ? 1 : 0)
                           : QString());
    const QString warnings = sql::quote(o.answer.warnings.join(QStringLiteral("; ")).left(500));
    const bool technical = o.answer.kind == eet::Answer::Error && o.answer.kod == 8;
    QString statement;
    switch (o.kind) {
    case Outcome::Confirmed:
        statement = QStringLiteral("UPDATE eet_trzby SET stav = 'P', pok = %1, test = %2, "
                                   "dat_prij = %3, potvrzeno = NOW(6), varovani = %4, chyba_kod "
                                   "= NULL, chyba = '', dalsi_pokus = NULL")
                        .arg(sql::quote(o.answer.pok),
                             o.answer.test ? QStringLiteral("1") : QStringLiteral("0"),
                             sql::quote(o.answer.datPrij.left(25)), warnings);
        break;
    case Outcome::Critical:
    case Outcome::Verified:
        // Kept with the settings of the till whose record it is, whichever sent it
        // (this sender's own when that till never registered them: it then sends the
        // record once more at its next start).
        statement = QStringLiteral("UPDATE eet_trzby SET stav = %1, chyba_kod = %2, chyba = %3, "
                                   "varovani = %4, nastaveni = IFNULL((SELECT p.nastaveni FROM "
                                   "eet_pokladny p WHERE p.stredisko = eet_trzby.stredisko AND "
                                   "p.cislopc = eet_trzby.cislopc), %5), dalsi_pokus = NULL")
                        .arg(sql::quote(o.kind == Outcome::Critical ? QStringLiteral("K")
                                                                    : QStringLiteral("O")),
                             o.answer.kind == eet::Answer::Error ? QString::number(o.answer.kod)
                                                                 : QStringLiteral("NULL"),
                             sql::quote(o.text.left(300)), warnings, sql::quote(m_fingerprint));
        break;
    case Outcome::Temporary:
        // One arg() of all: a "%1" in the service's text stays text.
        statement =
            QStringLiteral("UPDATE eet_trzby SET chyba_kod = %1, chyba = %2, "
                           "dalsi_pokus = NOW(6) + INTERVAL %3 MICROSECOND")
                .arg(o.answer.kind == eet::Answer::Error ? QString::number(o.answer.kod)
                                                         : QStringLiteral("NULL"),
                     sql::quote(o.text.left(300)), QString::number(qint64(m_pauseMs) * 1000));
        break;
    }
    if (technical)
        statement += QStringLiteral(", technicke_chyby = %1").arg(record.technicalErrors + 1);
    try {
        m_session->exec(statement + common);
    } catch (const std::exception &e) {
        // The lease runs out and the record is sent again, as a repeated sending.
        qWarning("EET: výsledek účtenky %s nelze uložit: %s", qPrintable(record.payment.poradCis),
                 e.what());
    }
    emit progressed();
    if (o.kind == Outcome::Temporary) {
        emit idle(); // nothing more is due before the pause ends
        schedule(m_pauseMs);
        m_pauseMs = std::min(m_pauseMs * 2, m_options.longestPauseMs);
        return;
    }
    // The service answers again: what waits out a pause of the network goes now (a
    // technical error of the service keeps its pause: it is answered a few times only).
    if (std::exchange(m_pauseMs, m_options.firstPauseMs) != m_options.firstPauseMs) {
        try {
            m_session->exec(QStringLiteral("UPDATE eet_trzby SET dalsi_pokus = NULL WHERE stav "
                                           "= 'C' AND dalsi_pokus IS NOT NULL AND NOT (chyba_kod "
                                           "<=> 8) AND eic_popl = %1 AND %2")
                                .arg(sql::quote(m_settings.eic), m_ownRows));
        } catch (const std::exception &) {
            // Their pauses run out by themselves.
        }
    }
    schedule(0);
}

void EetSender::release(qint64 id)
{
    try {
        if (m_session && m_session->isOpen()) {
            m_session->exec(QStringLiteral("UPDATE eet_trzby SET drzitel = '', drzeno_do = NULL "
                                           "WHERE id = %1 AND drzitel = %2")
                                .arg(id)
                                .arg(sql::quote(m_holder)));
        }
    } catch (const std::exception &) {
        // The lease runs out by itself.
    }
}

EetSenderThread::EetSenderThread(EetSettings settings, std::shared_ptr<const EetSigner> signer,
                                 ConnectionSettings database, EetSenderOptions options)
    : m_sender(new EetSender(std::move(settings), std::move(signer), std::move(database), options))
{
    m_thread.setObjectName(QStringLiteral("EET"));
    m_sender->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_sender, &EetSender::start);
    connect(m_sender, &EetSender::progressed, this, &EetSenderThread::progressed);
    m_thread.start();
}

EetSenderThread::~EetSenderThread()
{
    // Stopped and deleted in its own thread: its connection and timers live there.
    QMetaObject::invokeMethod(
        m_sender, [sender = m_sender] { delete sender; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void EetSenderThread::wake()
{
    QMetaObject::invokeMethod(m_sender, &EetSender::wake, Qt::QueuedConnection);
}
