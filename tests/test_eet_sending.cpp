#include "fiscal/eet_message.h"
#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "fiscal/eet_signer.h"
#include "reports/day_close.h"
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "support/eet_service.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "tables/table_sale.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kBeer = QStringLiteral("8590000000028"); // 22.50
const QString kRoll = QStringLiteral("8590000000011"); // 12.50

// Pauses and leases short enough for a test.
const EetSenderOptions kQuick{
    .leaseSeconds = 1, .firstPauseMs = 300, .longestPauseMs = 1200, .pollMs = 500};

struct Record
{
    qint64 number = 0;
    QString amount;
    QString state;
    QString pok;
    int attempts = 0;
    QString poradCis;
    QString datTrzby;
    QVariant code;
    QString error;
};

QList<Record> records()
{
    DbSession db;
    db.open(testdb::settings());
    QList<Record> out;
    QSqlQuery q = db.query(QStringLiteral("SELECT cisuctenky, celk_trzba, stav, pok, pokusy, "
                                          "porad_cis, dat_trzby, chyba_kod, chyba FROM eet_trzby "
                                          "ORDER BY id"));
    while (q.next()) {
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toInt(), q.value(5).toString(),
                    q.value(6).toString(), q.value(7), q.value(8).toString()});
    }
    return out;
}

int countState(const QString &state)
{
    int n = 0;
    for (const Record &r : records())
        n += r.state == state;
    return n;
}

// A till of branch 777 with registration on.
struct Till
{
    Station station;
    DbSession session;
    CounterSale sale{station, session};

    Till(const EetSettings &eet, std::optional<EetSenderOptions> sender,
         const QString &cisloPC = QStringLiteral("01"))
    {
        Config c = testdb::config(cisloPC);
        c.eet = eet;
        c.eet.idPokl = cisloPC;
        sale.setRegistrationSender(sender);
        sale.start(c);
    }
    qint64 sell(const QString &code, int pieces)
    {
        sale.enterCode(QString::number(pieces) + QStringLiteral("°°") + code);
        sale.receipt().paid = 10000;
        return sale.UlozUcte();
    }
};

// prodej.ini for the command-line sender.
QString writeIni(const QString &folder, const EetSettings &eet)
{
    const ConnectionSettings db = testdb::settings();
    const QString path = folder + QStringLiteral("/prodej.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[LogON]\nIP=%1\nSQLport=%2\nUser=%3\nPassword=%4\nCisloPC=09\n"
                              "Stredisko=777\n[EET]\nZapnuto=A\nEIC=%5\nIdJednotky=%6\n"
                              "Certifikat=%7\nHeslo=%8\nAdresa=%9\nCA=%10\nCekaniNaOdpoved=2\n"
                              "Prostredi=playground\nCertifikatFS=%11\n")
                   .arg(db.host)
                   .arg(db.port)
                   .arg(db.user, db.password, eet.eic, eet.idJednotky, eet.certificate,
                        eet.password, eet.url.toString(), eet.caFile, eet.answerAuthority)
                   .toUtf8());
    return path;
}

std::shared_ptr<const EetSigner> signerOf(const EetSettings &eet)
{
    return EetSigner::load(eet.certificate, eet.password);
}

int poksFor(const QList<EetTestService::Request> &requests, const QString &identity)
{
    int n = 0;
    for (const auto &r : requests)
        n += r.identity == identity && r.verdict.startsWith(QLatin1String("POK"));
    return n;
}

} // namespace

class TestEetSending : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        testdb::reset();
        fixture::addRollAndBeer();
    }

    // Sale, correction (storno and new receipt), refund and a table's payment each
    // write their registration in the commit; no service is needed for that.
    void recordsWrittenInCommit()
    {
        EetTestService service;
        EetSettings eet = service.settings();
        eet.url = QUrl(QStringLiteral("https://localhost:1/")); // nobody there
        Till till(eet, std::nullopt);
        const qint64 sale = till.sell(kBeer, 2);
        till.sale.loadForCorrection(sale);
        till.sale.enterCode(QStringLiteral("1°°") + kRoll);
        till.sale.receipt().paid = 10000;
        const qint64 corrected = till.sale.UlozUcte();
        till.sale.copyForRefund(corrected);
        const qint64 refund = till.sale.refund();

        Station station;
        DbSession tableSession;
        TableSale tables(station, tableSession);
        Config c = testdb::config(QStringLiteral("02"));
        c.eet = eet;
        tables.setRegistrationSender(std::nullopt);
        tables.start(c);
        tables.setCurrentTable(QStringLiteral("S1"));
        tables.enterCode(QStringLiteral("3°°") + kRoll);
        tables.receipt().paid = 100;
        const qint64 table = tables.UlozUcte();

        const QList<Record> r = records();
        QCOMPARE(r.size(), 5);
        const QList<QPair<qint64, QString>> expected{{sale, QStringLiteral("45.00")},
                                                     {corrected, QStringLiteral("58.00")},
                                                     {corrected + 1, QStringLiteral("-45.00")},
                                                     {refund, QStringLiteral("-58.00")},
                                                     {table, QStringLiteral("38.00")}};
        const QRegularExpression time(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+0[12]:00$"));
        for (int i = 0; i < r.size(); ++i) {
            QCOMPARE(r[i].number, expected[i].first);
            QCOMPARE(r[i].amount, expected[i].second);
            QCOMPARE(r[i].poradCis, QString::number(r[i].number));
            QVERIFY2(time.match(r[i].datTrzby).hasMatch(), qPrintable(r[i].datTrzby));
            QCOMPARE(r[i].state, QStringLiteral("C"));
            QCOMPARE(r[i].attempts, 0);
        }
    }

    // The close counts what of its receipts is registered and what waits; together
    // they are its takings.
    void closeCountsRegistrations()
    {
        EetTestService service;
        Till till(service.settings(), std::nullopt);
        const qint64 first = till.sell(kBeer, 2);
        till.sell(kRoll, 1);
        const qint64 refund = [&] {
            till.sale.copyForRefund(first);
            return till.sale.refund();
        }();
        testdb::rootSql(
            QStringLiteral("UPDATE eet_trzby SET stav = 'P' WHERE cisuctenky = %1").arg(first));
        Config config = testdb::config(QStringLiteral("01"));
        config.eet = service.settings();
        const CloseFigures f =
            readCloseFigures(till.session, config, QStringLiteral("01"), QStringLiteral("777"));
        QVERIFY(f.registration);
        QCOMPARE(f.registered.count, 1);
        QCOMPARE(f.registered.amount, 45.0);
        QCOMPARE(f.unregistered.count, 2);
        QCOMPARE(f.unregistered.amount, 13.0 - 45.0);
        QCOMPARE(f.registered.amount + f.unregistered.amount, f.total);
        QVERIFY(refund > first);
        const CloseFigures back = CloseFigures::fromJson(f.toJson());
        QCOMPARE(back.unregistered.amount, f.unregistered.amount);
        QStringList lines;
        for (const QSqlRecord &r : closeLines(f))
            lines << r.value(QStringLiteral("popis")).toString();
        QVERIFY(lines.contains(QStringLiteral("Čeká na evidenci")));
    }

    // The service's answers, kept as they came: a POK (with warnings), a temporary
    // failure or a dropped connection or a slow reply (kept waiting, paused), a
    // critical error (kept, not sent again until asked), verification mode, a
    // service whose TLS name is not its address.
    void answers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("verification");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error"); // a part of it
        QTest::addColumn<QVariant>("code");
        QTest::newRow("pok") << "pok"
                             << "server" << false << "P"
                             << "" << QVariant();
        QTest::newRow("warnings") << "varovani"
                                  << "server" << false << "P"
                                  << "" << QVariant();
        QTest::newRow("temporary") << "docasna"
                                   << "server" << false << "C"
                                   << "-1: Docasna" << QVariant(-1);
        QTest::newRow("dropped") << "zahodit"
                                 << "server" << false << "C"
                                 << "ukončila spojení" << QVariant();
        QTest::newRow("slow") << "pomalu:4000"
                              << "server" << false << "C"
                              << "neodpověděla do 2 s" << QVariant();
        QTest::newRow("signature refused") << "kriticka:4"
                                           << "server" << false << "K"
                                           << "4: Kriticka chyba 4" << QVariant(4);
        QTest::newRow("too big") << "kriticka:7"
                                 << "server" << false << "K"
                                 << "7:" << QVariant(7);
        QTest::newRow("technical, tried again") << "kriticka:8"
                                                << "server" << false << "C"
                                                << "8:" << QVariant(8);
        QTest::newRow("answer signed wrongly")
            << "spatnypodpis"
            << "server" << false << "C"
            << "POK neuložen: podpis odpovědi nesouhlasí" << QVariant();
        QTest::newRow("forged confirmation beside the signed one") << "dvakrat"
                                                                   << "server" << false << "C"
                                                                   << "tělo" << QVariant();
        QTest::newRow("refusal of another message") << "cizi-uuid:4"
                                                    << "server" << false << "C"
                                                    << "patří jiné zprávě" << QVariant();
        QTest::newRow("refusal naming no message") << "bez-uuid:3"
                                                   << "server" << false << "C"
                                                   << "nejmenuje zprávu" << QVariant();
        QTest::newRow("verification's answer to a live message")
            << "kod0"
            << "server" << false << "C"
            << "ověřovacího režimu na ostrou" << QVariant(0);
        QTest::newRow("verification") << "pok"
                                      << "server" << true << "O"
                                      << "overovacim modu" << QVariant(0);
        QTest::newRow("tls name") << "pok"
                                  << "wrongname" << false << "C"
                                  << "certifikát služby nelze ověřit" << QVariant();
    }
    void answers()
    {
        QFETCH(QString, mode);
        QFETCH(QString, tls);
        QFETCH(bool, verification);
        QFETCH(QString, state);
        QFETCH(QString, error);
        QFETCH(QVariant, code);
        EetTestService service(tls);
        service.setMode(mode);
        EetSettings eet = service.settings();
        eet.overeni = verification;
        Till till(eet, std::nullopt);
        const qint64 number = till.sell(kBeer, 1);

        const auto signer = signerOf(eet);
        EetSender sender(eet, signer, testdb::settings(), kQuick);
        QSignalSpy progressed(&sender, &EetSender::progressed);
        sender.start();
        QTRY_VERIFY_WITH_TIMEOUT(progressed.size() >= 1, 10000);
        sender.stop();

        const Record r = records().value(0);
        QCOMPARE(r.state, state);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(r.code.isNull(), code.isNull());
        if (!code.isNull())
            QCOMPARE(r.code.toInt(), code.toInt());
        QCOMPARE(r.attempts, 1);
        if (state == QLatin1String("P")) {
            QVERIFY(eet::isValidPok(r.pok));
            const eet::ReceiptRegistration reg =
                eet::readRegistration(till.session, QStringLiteral("777"), number);
            QCOMPARE(reg.pok, r.pok);
            QVERIFY(reg.test);
        }
        // One message; a connection dropped before the answer may make Qt's HTTP
        // client send that same message again (the same id: the same attempt).
        const auto requests = service.requests();
        if (tls != QLatin1String("server"))
            QCOMPARE(requests.size(), 0); // nothing goes to a service of another name
        else if (mode == QLatin1String("zahodit"))
            QVERIFY(!requests.isEmpty() && requests.size() <= 4);
        else
            QCOMPARE(requests.size(), 1);
        for (const auto &request : requests)
            QCOMPARE(request.uuid, requests.first().uuid);
        if (tls != QLatin1String("server"))
            return;

        // A refused or verified record is not sent again by the same settings; a
        // waiting one is, after its pause; "Odeslat znovu" sends either at once.
        service.setMode(QStringLiteral("pok"));
        EetSender again(eet, signer, testdb::settings(), kQuick);
        QSignalSpy idle(&again, &EetSender::idle);
        again.start();
        if (state == QLatin1String("K") || state == QLatin1String("O")) {
            QTRY_VERIFY(idle.size() >= 1);
            QCOMPARE(records().value(0).state, state);
            eet::requestResend(till.session, 1);
            again.wake();
        }
        if (state != QLatin1String("P") && !verification)
            QTRY_COMPARE_WITH_TIMEOUT(records().value(0).state, QStringLiteral("P"), 10000);
        again.stop();
    }

    // Critical errors are sent again once the settings change (here: the mode).
    void criticalSentAgainAfterSettingsChange()
    {
        EetTestService service;
        service.setMode(QStringLiteral("kriticka:6"));
        EetSettings eet = service.settings();
        Till till(eet, std::nullopt);
        till.sell(kBeer, 1);
        const auto signer = signerOf(eet);
        {
            EetSender sender(eet, signer, testdb::settings(), kQuick);
            sender.start();
            QTRY_COMPARE(records().value(0).state, QStringLiteral("K"));
        }
        service.setMode(QStringLiteral("pok"));
        eet.overeni = true;
        EetSender changed(eet, signer, testdb::settings(), kQuick);
        changed.start();
        QTRY_COMPARE(records().value(0).state, QStringLiteral("O"));
        QCOMPARE(service.requests().size(), 2);
    }

    // A refusal with three tills' senders running: the record is its till's; the
    // others do not send it (their settings always differ: their own till number).
    // Its own till sends it once more after each change of its settings.
    void refusedSentOnceByItsOwnTill()
    {
        EetTestService service;
        const EetSettings eet = service.settings();
        Till till(eet, std::nullopt);
        const qint64 refused = till.sell(kBeer, 1);
        service.setMode(QStringLiteral("kriticka:6:%1").arg(refused));
        const auto signer = signerOf(eet);
        const auto senderOf = [&](const QString &pc, bool verification) {
            EetSettings s = eet;
            s.idPokl = s.cisloPC = pc;
            s.overeni = verification;
            auto sender = std::make_unique<EetSender>(s, signer, testdb::settings(), kQuick);
            sender->start();
            return sender;
        };
        const auto sent = [&] {
            int n = 0;
            for (const auto &r : service.requests())
                n += r.identity.section(QLatin1Char('|'), 3, 3) == QString::number(refused);
            return n;
        };
        {
            auto one = senderOf(QStringLiteral("01"), false);
            auto two = senderOf(QStringLiteral("02"), false);
            auto three = senderOf(QStringLiteral("03"), false);
            for (int i = 2; i <= 4; ++i)
                till.sell(kRoll, i);
            QTRY_COMPARE_WITH_TIMEOUT(countState(QStringLiteral("P")), 3, 10000);
            QTest::qWait(3000); // six polls of each, events handled
            QCOMPARE(records().value(0).state, QStringLiteral("K"));
            QCOMPARE(sent(), 1);
        }
        // Till 01 in verification mode: sent once more, by it alone.
        service.setMode(QStringLiteral("pok"));
        {
            auto one = senderOf(QStringLiteral("01"), true);
            auto two = senderOf(QStringLiteral("02"), false);
            auto three = senderOf(QStringLiteral("03"), false);
            QTRY_COMPARE(records().value(0).state, QStringLiteral("O"));
            QTest::qWait(3000);
            QCOMPARE(sent(), 2);
        }
        // Live again: registered, as a repeated sending (it went out live before).
        auto one = senderOf(QStringLiteral("01"), false);
        QTRY_COMPARE(records().value(0).state, QStringLiteral("P"));
        QCOMPARE(sent(), 3);
        QVERIFY(!service.requests().last().first);
        QCOMPARE(records().value(0).attempts, 3);
    }

    // A till set to production that gets a test answer (a playground behind a wrong
    // address) says so and keeps no test POK; one that cannot check the answers'
    // signatures sends nothing.
    void productionRefusesATestAnswer()
    {
        EetTestService service;
        EetSettings eet = service.settings();
        eet.production = true;
        Till till(eet, std::nullopt);
        till.sell(kBeer, 1);
        const auto signer = signerOf(eet);
        EetSender sender(eet, signer, testdb::settings(), kQuick);
        sender.start();
        QTRY_COMPARE(records().value(0).state, QStringLiteral("K"));
        QVERIFY2(records().value(0).error.startsWith(QStringLiteral("odpověď testovacího "
                                                                    "prostředí")),
                 qPrintable(records().value(0).error));
        QCOMPARE(records().value(0).pok, QString());
        sender.stop();

        eet::requestResend(till.session, 1);
        eet.answerAuthority.clear();
        QVERIFY(!eet.sendingBlockedReason().isEmpty());
        QVERIFY(certificateWarnings(*signer, eet, QDateTime::currentDateTimeUtc())
                    .first()
                    .text.contains(QStringLiteral("CertifikatFS")));
        EetSender blind(eet, signer, testdb::settings(), kQuick);
        blind.start();
        blind.wake();
        QTest::qWait(1500); // three polls
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(records().value(0).state, QStringLiteral("C"));
    }

    // Verification mode registers nothing: the first live message is a first sending.
    void verifiedThenLiveIsAFirstSending()
    {
        EetTestService service;
        EetSettings eet = service.settings();
        Till till(eet, std::nullopt);
        till.sell(kBeer, 1);
        const auto signer = signerOf(eet);
        for (const bool verification : {true, true, false}) {
            eet.overeni = verification;
            EetSender sender(eet, signer, testdb::settings(), kQuick);
            sender.start();
            if (verification) {
                QTRY_COMPARE(records().value(0).state, QStringLiteral("O"));
                eet::requestResend(till.session, 1); // and once more in that mode
            } else {
                QTRY_COMPARE(records().value(0).state, QStringLiteral("P"));
            }
        }
        const auto requests = service.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[0].verification && requests[1].verification);
        QVERIFY(!requests[2].verification);
        QVERIFY(requests[2].first);
    }

    // A corrected EIČ: the till's records no service can have registered (refused,
    // waiting) are sent with it; one that may have been registered keeps the EIČ it
    // went out with, and the new settings do not send it.
    void correctedEicAppliesToUnregisteredRecords()
    {
        EetTestService service;
        EetSettings wrong = service.settings();
        wrong.eic = QStringLiteral("CZ00000027");
        Till till(wrong, std::nullopt);
        const qint64 refused = till.sell(kBeer, 1);
        const auto signer = signerOf(wrong);
        service.setMode(QStringLiteral("kriticka:6"));
        {
            EetSender sender(wrong, signer, testdb::settings(), kQuick);
            sender.start();
            QTRY_COMPARE(records().value(0).state, QStringLiteral("K"));
        }
        const qint64 waiting = till.sell(kRoll, 2);
        // Sent live, and its answer lost.
        const qint64 maybe = till.sell(kRoll, 3);
        till.session.exec(QStringLiteral("UPDATE eet_trzby SET ostre_odeslano = 1, pokusy = 1 "
                                         "WHERE cisuctenky = %1")
                              .arg(maybe));
        QCOMPARE(service.requests().size(), 1);
        const EetSettings corrected = service.settings();
        service.setMode(QStringLiteral("pok"));
        EetSender sender(corrected, signer, testdb::settings(), kQuick);
        QSignalSpy idle(&sender, &EetSender::idle);
        sender.start();
        QTRY_COMPARE_WITH_TIMEOUT(countState(QStringLiteral("P")), 2, 10000);
        QTRY_VERIFY(idle.size() >= 1);
        QStringList eics;
        for (const auto &r : service.requests().mid(1))
            eics << r.identity.section(QLatin1Char('|'), 0, 0) + QLatin1Char('/') +
                        r.identity.section(QLatin1Char('|'), 3, 3);
        QCOMPARE(eics, (QStringList{QStringLiteral("CZ00000019/%1").arg(refused),
                                    QStringLiteral("CZ00000019/%1").arg(waiting)}));
        QCOMPARE(till.session
                     .scalar(QStringLiteral("SELECT CONCAT(eic_popl, '/', stav) FROM eet_trzby "
                                            "WHERE cisuctenky = %1")
                                 .arg(maybe))
                     .toString(),
                 QStringLiteral("CZ00000027/C"));
    }

    // Code 8 (a technical or data error) is answered four times, with growing
    // pauses between, before it is kept as refused (temporary failures before do not
    // count, and the service answering other payments meanwhile does not shorten
    // the pauses); it is not sent again by the same settings, and "Odeslat znovu"
    // gives it four answers again.
    void technicalErrorTriedAgain()
    {
        EetTestService service;
        service.setMode(QStringLiteral("docasna"));
        const EetSettings eet = service.settings();
        Till till(eet, std::nullopt);
        const qint64 technical = till.sell(kBeer, 1);
        const auto signer = signerOf(eet);
        const auto answersOf = [&](const QString &verdict) {
            int n = 0;
            for (const auto &r : service.requests())
                n += r.identity.section(QLatin1Char('|'), 3, 3) == QString::number(technical) &&
                     r.verdict == verdict;
            return n;
        };
        EetSender sender(eet, signer, testdb::settings(), kQuick);
        sender.start();
        QTRY_COMPARE_WITH_TIMEOUT(answersOf(QStringLiteral("chyba -1")), 2, 10000);
        service.setMode(QStringLiteral("kriticka:8:%1").arg(technical));
        // Others are confirmed while it pauses.
        till.sell(kRoll, 2);
        till.sell(kRoll, 3);
        QTRY_COMPARE_WITH_TIMEOUT(records().value(0).state, QStringLiteral("K"), 15000);
        QCOMPARE(answersOf(QStringLiteral("chyba 8")), 4);
        QTRY_COMPARE(countState(QStringLiteral("P")), 2);
        const auto requests = service.requests();
        for (int i = 0; i < requests.size(); ++i) {
            if (requests[i].identity.section(QLatin1Char('|'), 3, 3) == QString::number(technical))
                QCOMPARE(requests[i].first, i == 0);
        }
        QTest::qWait(1500);
        QCOMPARE(answersOf(QStringLiteral("chyba 8")), 4);

        eet::requestResend(till.session, 1);
        sender.wake();
        QTRY_COMPARE_WITH_TIMEOUT(answersOf(QStringLiteral("chyba 8")), 8, 15000);
        QTRY_COMPARE(records().value(0).state, QStringLiteral("K"));
    }

    // A refusal by another till's sender is kept with the settings of the till
    // whose record it is: that till sends it again only once its settings change.
    void refusalByAnotherTillKeptWithTheOwnSettings()
    {
        EetTestService service;
        const EetSettings own = service.settings(); // till 01
        EetSettings other = own;
        other.idPokl = other.cisloPC = QStringLiteral("02");
        const auto signer = signerOf(own);
        {
            EetSender first(own, signer, testdb::settings(), kQuick);
            QSignalSpy idle(&first, &EetSender::idle);
            first.start();
            QTRY_VERIFY(idle.size() >= 1); // its settings known, nothing to send
        }
        Till till(own, std::nullopt);
        till.sell(kBeer, 1);
        service.setMode(QStringLiteral("kriticka:6"));
        {
            EetSender sender(other, signer, testdb::settings(), kQuick);
            sender.start();
            QTRY_COMPARE(records().value(0).state, QStringLiteral("K"));
        }
        service.setMode(QStringLiteral("pok"));
        {
            EetSender sender(own, signer, testdb::settings(), kQuick);
            QSignalSpy idle(&sender, &EetSender::idle);
            sender.start();
            QTRY_VERIFY(idle.size() >= 2);
        }
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(records().value(0).state, QStringLiteral("K"));
        EetSettings changed = own;
        changed.overeni = true;
        EetSender sender(changed, signer, testdb::settings(), kQuick);
        sender.start();
        QTRY_COMPARE(records().value(0).state, QStringLiteral("O"));
        QCOMPARE(service.requests().size(), 2);
    }

    // A message that never left the machine (the service's port closed) leaves the
    // next one a first sending.
    void unsentMessageLeavesAFirstSending()
    {
        EetTestService service;
        const EetSettings eet = service.settings();
        Till till(eet, std::nullopt);
        till.sell(kBeer, 1);
        service.stop();
        const auto signer = signerOf(eet);
        EetSender sender(eet, signer, testdb::settings(), kQuick);
        sender.start();
        QTRY_VERIFY_WITH_TIMEOUT(records().value(0).attempts >= 2, 10000);
        QVERIFY2(records().value(0).error.contains(QStringLiteral("odmítla spojení")),
                 qPrintable(records().value(0).error));
        service.start();
        QTRY_COMPARE_WITH_TIMEOUT(records().value(0).state, QStringLiteral("P"), 10000);
        const auto requests = service.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().first);
    }

    // An answer that trickles in is ended at the reply's time: two senders never
    // send one payment at once, however long the answer would take.
    void tricklingAnswerEndsInTime()
    {
        EetTestService service;
        service.setMode(QStringLiteral("po-bajtech:300"));
        const EetSettings eet = service.settings(); // 2 s for a reply
        Till till(eet, std::nullopt);
        till.sell(kBeer, 1);
        const auto signer = signerOf(eet);
        EetSender one(eet, signer, testdb::settings(), kQuick);
        EetSender two(eet, signer, testdb::settings(), kQuick);
        one.start();
        two.start();
        // Past the lease (the reply's time and 5 s) of the first attempt.
        QTRY_VERIFY_WITH_TIMEOUT(service.requests().size() >= 4, 20000);
        one.stop();
        two.stop();
        for (const auto &r : service.requests())
            QVERIFY2(!r.concurrent, qPrintable(r.verdict));
        const Record r = records().value(0);
        QCOMPARE(r.state, QStringLiteral("C"));
        QVERIFY2(r.error.contains(QStringLiteral("neodpověděla do 2 s")), qPrintable(r.error));
    }

    // A day of receipts with the service away in the middle: every payment is
    // registered exactly once, in order, the late ones as repeated sendings; the
    // receipts never waited longer than the configured wait.
    void dayWithOutage()
    {
        EetTestService service;
        EetSettings eet = service.settings();
        eet.waitMs = 1000;
        Till till(eet, kQuick);
        QList<qint64> numbers;
        QList<bool> withPok;
        qint64 longestWait = 0;
        const auto sell = [&](int pieces) {
            const qint64 n = till.sell(pieces % 2 ? kBeer : kRoll, pieces);
            QElapsedTimer wait;
            wait.start();
            const auto reg = till.sale.registrationForPrint(n, true);
            longestWait = std::max(longestWait, wait.elapsed());
            numbers << n;
            withPok << !reg.pok.isEmpty();
        };
        for (int i = 1; i <= 4; ++i)
            sell(i);
        service.stop(); // the line is down
        for (int i = 5; i <= 7; ++i)
            sell(i);
        service.start();
        service.setMode(QStringLiteral("docasna")); // back, but not taking yet
        for (int i = 8; i <= 9; ++i)
            sell(i);
        service.setMode(QStringLiteral("pok"));
        QTRY_COMPARE_WITH_TIMEOUT(countState(QStringLiteral("P")), 9, 20000);
        sell(10);
        QCOMPARE(countState(QStringLiteral("P")), 10);

        QVERIFY2(longestWait < eet.waitMs + 500, QByteArray::number(longestWait));
        QCOMPARE(withPok.mid(0, 4), QList<bool>(4, true));
        QCOMPARE(withPok.mid(4, 5), QList<bool>(5, false));
        QVERIFY(withPok.last());
        const QList<EetTestService::Request> requests = service.requests();
        QStringList confirmedOrder;
        for (const auto &r : requests) {
            QVERIFY(!r.concurrent);
            if (r.verdict.startsWith(QLatin1String("POK")))
                confirmedOrder << r.identity.section(QLatin1Char('|'), 3, 3);
        }
        QStringList expectedOrder;
        for (qint64 n : numbers)
            expectedOrder << QString::number(n);
        QCOMPARE(confirmedOrder, expectedOrder);
        for (const Record &r : records()) {
            const bool late = r.number >= numbers[4] && r.number <= numbers[8];
            QCOMPARE(r.attempts > 1, late);
        }
        // A repeated sending exactly when an earlier message of it reached the
        // service (a closed port takes nothing).
        QSet<QString> reached;
        for (const auto &q : requests) {
            QCOMPARE(q.first, !reached.contains(q.identity));
            reached.insert(q.identity);
        }
    }

    // A sender killed while its message is out: another takes the record over once
    // the hold runs out and sends the same payment with a new message id.
    void killedSenderMidSend()
    {
        EetTestService service;
        service.setMode(QStringLiteral("pomalu:5000"));
        const EetSettings eet = service.settings();
        {
            Till till(eet, std::nullopt);
            till.sell(kBeer, 3);
        }
        QTemporaryDir folder;
        const QString ini = writeIni(folder.path(), eet);
        QProcess first;
        first.start(QStringLiteral(PRODEJ_EET_SENDER),
                    {QStringLiteral("--drzeni"), QStringLiteral("1"), ini});
        QTRY_COMPARE_WITH_TIMEOUT(service.requests().size(), 1, 10000);
        first.kill();
        first.waitForFinished();
        service.setMode(QStringLiteral("pok"));

        QProcess second;
        second.start(
            QStringLiteral(PRODEJ_EET_SENDER),
            {QStringLiteral("--jednou"), QStringLiteral("--drzeni"), QStringLiteral("1"), ini});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        const auto requests = service.requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].first);
        QVERIFY(!requests[1].first);
        QVERIFY(requests[0].uuid != requests[1].uuid);
        QCOMPARE(requests[0].identity, requests[1].identity);
        QVERIFY(requests[1].verdict.startsWith(QLatin1String("POK")));
        const Record r = records().value(0);
        QCOMPARE(r.state, QStringLiteral("P"));
        QCOMPARE(r.attempts, 2);
    }

    // Three senders (two command-line ones and a till's) over one set of records:
    // none is sent by two at once, none is left, each is confirmed once.
    void sendersNeverOverlap()
    {
        EetTestService service;
        service.setMode(QStringLiteral("pomalu:30"));
        const EetSettings eet = service.settings();
        QStringList identities;
        {
            Till till(eet, std::nullopt);
            for (int i = 1; i <= 24; ++i)
                till.sell(i % 2 ? kBeer : kRoll, i);
        }
        QTemporaryDir folder;
        const QString ini = writeIni(folder.path(), eet);
        QList<std::shared_ptr<QProcess>> senders;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_shared<QProcess>();
            p->start(QStringLiteral(PRODEJ_EET_SENDER), {QStringLiteral("--jednou"), ini});
            senders << p;
        }
        Till till(eet, kQuick, QStringLiteral("03"));
        QTRY_COMPARE_WITH_TIMEOUT(countState(QStringLiteral("P")), 24, 30000);
        // Each ends by itself, nothing left to send (it may have ended already: then
        // waitForFinished() says false).
        for (const auto &p : senders) {
            if (p->state() != QProcess::NotRunning)
                QVERIFY2(p->waitForFinished(20000), p->readAllStandardError().constData());
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const auto requests = service.requests();
        for (const auto &r : requests)
            QVERIFY2(!r.concurrent, qPrintable(r.identity));
        for (const Record &r : records()) {
            const QString identity = QStringList{eet.eic,    eet.idJednotky, QStringLiteral("01"),
                                                 r.poradCis, r.datTrzby,     r.amount}
                                         .join(QLatin1Char('|'));
            QCOMPARE(poksFor(requests, identity), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestEetSending)
#include "test_eet_sending.moc"
