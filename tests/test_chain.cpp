#include "fiscal/eet_outbox.h"
#include "fiscal/eet_sender.h"
#include "fiscal/eet_signer.h"
#include "reports/day_close.h"
#include "reports/sales_reports.h"
#include "sale/counter_sale.h"
#include "staff/pin_hash.h"
#include "staff/staff_admin.h"
#include "staff/staff_directory.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "store/chain_server.h"
#include "store/db_error.h"
#include "store/replication_line.h"
#include "support/eet_service.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "text/user_error.h"

#include <QElapsedTimer>
#include <QSqlRecord>
#include <QtTest>

// A chain on this machine (scripts/chain.sh: a centre and the branch servers 777
// and 778, each branch on a line of its own): the branch sells while its line is
// cut, the centre changes the catalogue meanwhile, and once joined each side has
// the other's rows exactly once.
namespace {

const QString kBranch = QStringLiteral("777");
const QString kOther = QStringLiteral("778");
const QString kCentre = QStringLiteral("centre");

QString chain(const QStringList &args)
{
    return testdb::chain(args).trimmed();
}

// SQL as root on a server of the chain; its rows as tab-separated lines.
QStringList rootRows(const QString &server, const QString &sql)
{
    const QString out =
        chain({QStringLiteral("client"), server, QStringLiteral("prodej"), QStringLiteral("-N"),
               QStringLiteral("-B"), QStringLiteral("-e"), sql});
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QString rootValue(const QString &server, const QString &sql)
{
    return rootRows(server, sql).value(0);
}

ConnectionSettings serverSettings(const QString &server)
{
    ConnectionSettings s = testdb::settings();
    s.host = QStringLiteral("127.0.0.1");
    s.port = chain({QStringLiteral("port"), server}).toInt();
    return s;
}

Config tillConfig(const QString &server, const QString &cisloPC)
{
    Config c = testdb::config(cisloPC, server);
    const ConnectionSettings s = serverSettings(server);
    c.ip = s.host;
    c.sqlPort = s.port;
    return c;
}

// What a branch's day leaves in the tables that go up, row by row in key order.
const struct
{
    const char *table;
    const char *key;
} kUpTables[] = {{"uctenky", "id"},           {"udalosti", "id"},
                 {"uzaverky", "id"},          {"eet_trzby", "id"},
                 {"qr_platby", "cisuctenky"}, {"uctenky_obsluha", "cisuctenky"},
                 {"cislovani", "rok"},        {"kordan.pokladna", "id"}};

QStringList upRows(const QString &server, const char *table, const char *key, const QString &branch)
{
    return rootRows(server, QStringLiteral("SELECT * FROM %1 WHERE stredisko = '%2' ORDER BY %3")
                                .arg(QLatin1String(table), branch, QLatin1String(key)));
}

// Every up table of `branch` holds at the centre exactly the branch's rows.
void compareWithCentre(const QString &branch)
{
    for (const auto &t : kUpTables) {
        const QStringList atBranch = upRows(branch, t.table, t.key, branch);
        const QStringList atCentre = upRows(kCentre, t.table, t.key, branch);
        QVERIFY2(atBranch == atCentre, qPrintable(QStringLiteral("%1: %2 rows at the branch, %3 "
                                                                 "at the centre")
                                                      .arg(QLatin1String(t.table))
                                                      .arg(atBranch.size())
                                                      .arg(atCentre.size())));
    }
}

int receiptsAt(const QString &server, const QString &branch)
{
    return rootValue(server, QStringLiteral("SELECT COUNT(DISTINCT cisuctenky) FROM uctenky WHERE "
                                            "stredisko = '%1'")
                                 .arg(branch))
        .toInt();
}

struct Till
{
    Station station;
    DbSession session;
    CounterSale sale{station, session};
};

// Sells `count` receipts on the tills in turn, each a few rolls or beers.
void sell(std::vector<std::unique_ptr<Till>> &tills, int count, int first = 0)
{
    for (int i = first; i < first + count; ++i) {
        Till &t = *tills[i % tills.size()];
        t.sale.enterCode(QString::number(1 + i % 3) + (i % 2 ? QStringLiteral("°°8590000000011")
                                                             : QStringLiteral("°°8590000000028")));
        // Every tenth paid by a QR code.
        const bool qr = i % 10 == 0;
        t.sale.receipt().paymentMode = qr ? PaymentMode::Qr : PaymentMode::Cash;
        t.sale.receipt().qrSymbol = qr ? t.sale.qrSymbol() : 0;
        t.sale.receipt().paid = 1000;
        QVERIFY(t.sale.UlozUcte() > 0);
    }
}

// One till of the branch, as a list for sell().
std::vector<std::unique_ptr<Till>> oneTill(const QString &branch, const QString &cisloPC)
{
    std::vector<std::unique_ptr<Till>> tills;
    tills.push_back(std::make_unique<Till>());
    tills.back()->sale.start(tillConfig(branch, cisloPC));
    return tills;
}

// The comparison's day at both servers, as the branch's event and the centre's
// check do it every half minute: at once.
void compareNow(const QString &branch)
{
    rootRows(branch, QStringLiteral("CALL pobocka_souhrn_dny(CURDATE() - INTERVAL 1 DAY, "
                                    "CURDATE())"));
    chain({QStringLiteral("sync")});
    rootRows(kCentre, QStringLiteral("CALL centrala_kontrola()"));
    chain({QStringLiteral("sync")});
}

} // namespace

class TestChain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sellsCutOffAndJoinsExactlyOnce();
    void branchKilledWhileCatchingUp();
    void centreKilledAndRestarted();
    void chainReportsAddUp();
    void conflictStopsTheLineVisibly();
    void upgradeStaysOnItsServer();
    void eachServerSendsItsOwnPayments();
    void staffComesFromTheCentreOnly();
    void tillOfAnotherBranchRefused();
    void lostTransactionsFoundAndNamed();
    void lineTellsWhatTheCentreLacks();
    void recountKeepsOtherBranchesStock();

private:
    TemporaryWorkingFolder m_dir;
};

void TestChain::initTestCase()
{
    // The catalogue and the branches are the centre's: made there, they come down.
    rootRows(
        kCentre,
        QStringLiteral("INSERT INTO strediska (stredisko) VALUES ('777'), ('778');"
                       "INSERT INTO seznam (stredisko, jkpov, nazev, ean, povaha, mj, pcsd, "
                       "dph, stav, aktivni) VALUES "
                       "('777', 'P1', 'Rohlík', '8590000000011', 'K', 'ks', 12.5, 21, 1000, 'A'),"
                       "('777', 'P2', 'Pivo', '8590000000028', 'K', 'ks', 22.5, 21, 1000, 'A'),"
                       "('778', 'P1', 'Rohlík', '8590000000011', 'K', 'ks', 12.5, 21, 1000, 'A'),"
                       "('778', 'P2', 'Pivo', '8590000000028', 'K', 'ks', 22.5, 21, 1000, 'A')"));
    DbSession centre;
    centre.open(serverSettings(kCentre));
    staff::ensureDefaultRoles(centre);
    rootRows(kCentre, QStringLiteral("INSERT INTO obsluha (jmeno, role, pin) VALUES ('Eva', "
                                     "'Pokladní', '%1')")
                          .arg(pin::hash(QStringLiteral("1234"))));
    chain({QStringLiteral("sync")});
    QCOMPARE(rootValue(kBranch, QStringLiteral("SELECT COUNT(*) FROM seznam WHERE stredisko = "
                                               "'777'")),
             QStringLiteral("2"));
}

// Two tills of the branch sell 500 receipts with their payments registered while
// the branch's line is cut for the whole day; the centre changes a price, adds a
// product and renames a person meanwhile; the branch closes its day. Joined, each
// side has the other's changes, every row once; joined again, nothing doubles.
void TestChain::sellsCutOffAndJoinsExactlyOnce()
{
    EetTestService service;
    const EetSenderOptions quick{
        .leaseSeconds = 2, .firstPauseMs = 200, .longestPauseMs = 1000, .pollMs = 300};
    chain({QStringLiteral("cut"), kBranch});
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < 2; ++i) {
        Config c = tillConfig(kBranch, QStringLiteral("0%1").arg(i + 1));
        c.eet = service.settings();
        c.eet.idPokl = c.cisloPC;
        c.staffSignIn = i == 0;
        tills.push_back(std::make_unique<Till>());
        tills.back()->sale.setRegistrationSender(quick);
        tills.back()->sale.start(c);
    }
    Till &first = *tills.front();
    const int eva =
        rootValue(kBranch, QStringLiteral("SELECT id FROM obsluha WHERE jmeno = 'Eva'")).toInt();
    QCOMPARE(
        staff::signIn(first.session, eva, QStringLiteral("0000"), QStringLiteral("01"), kBranch)
            .result,
        staff::SignIn::Result::WrongPin);
    const staff::SignIn in =
        staff::signIn(first.session, eva, QStringLiteral("1234"), QStringLiteral("01"), kBranch);
    QCOMPARE(in.result, staff::SignIn::Result::SignedIn);
    first.sale.gate().setPerson(in.person);

    sell(tills, 250);
    // The centre's changes while the branch cannot hear them.
    rootRows(kCentre, QStringLiteral(
                          "UPDATE seznam SET pcsd = 13.5 WHERE stredisko = '777' AND jkpov = 'P1';"
                          "INSERT INTO seznam (stredisko, jkpov, nazev, ean, povaha, mj, pcsd, "
                          "dph, stav) VALUES ('777', 'P3', 'Koláč', '8590000000035', 'K', 'ks', "
                          "18, 12, 50);"
                          "UPDATE obsluha SET jmeno = 'Eva Nová' WHERE jmeno = 'Eva'"));
    sell(tills, 250, 250);
    // The branch's back office books the day's takings out of the cash book.
    rootRows(kBranch, QStringLiteral("INSERT INTO kordan.pokladna (datum, stredisko, pohyb, kc, "
                                     "text) VALUES (CURDATE(), '777', 'V', 5000, 'odvod')"));
    QCOMPARE(
        rootValue(kBranch, QStringLiteral("SELECT pcsd FROM seznam WHERE stredisko = '777' AND "
                                          "jkpov = 'P1'")),
        QStringLiteral("12.5000"));
    QCOMPARE(receiptsAt(kCentre, kBranch), 0);

    const line::State cut = line::read(first.session);
    QVERIFY(cut.chain);
    QCOMPARE(cut.level, line::State::Amber);
    QVERIFY2(cut.text.startsWith(QStringLiteral("Centrála nedostupná, prodává se dál; čeká ")),
             qPrintable(cut.text));
    // A till at the centre sees which branch is away.
    DbSession centre;
    centre.open(serverSettings(kCentre));
    QCOMPARE(line::read(centre).text, QStringLiteral("Pobočky: 777 nedostupná"));
    Config closing = tillConfig(kBranch, QStringLiteral("01"));
    closing.eet = service.settings();
    closing.staffSignIn = true;
    // Every registration confirmed first: the close then counts all of them.
    QTRY_COMPARE_WITH_TIMEOUT(rootValue(kBranch, QStringLiteral("SELECT COUNT(*) FROM eet_trzby "
                                                                "WHERE stav = 'P'"))
                                  .toInt(),
                              500, 120000);
    const CloseFigures close =
        closeDay(first.session, closing, QStringLiteral("01"), kBranch, 0, 0);
    QCOMPARE(close.receipts, 500);
    QCOMPARE(close.registered.count, 500);
    QVERIFY2(close.centreLine.startsWith(QStringLiteral("Centrála nedostupná")),
             qPrintable(close.centreLine));
    for (auto &t : tills)
        t->sale.close();

    QElapsedTimer clock;
    clock.start();
    chain({QStringLiteral("join"), kBranch});
    qInfo("500 receipts, their registrations and the close at the centre %lld ms after the join",
          clock.elapsed());
    compareWithCentre(kBranch);
    QCOMPARE(receiptsAt(kCentre, kBranch), 500);
    QCOMPARE(rootValue(kCentre, QStringLiteral("SELECT COUNT(*) FROM qr_platby")),
             QStringLiteral("50"));
    QCOMPARE(rootValue(kCentre, QStringLiteral("SELECT kc FROM kordan.pokladna")),
             QStringLiteral("5000.00"));
    // Both sides' changes of one row: the centre's price and name, the branch's
    // stock and wrong PIN.
    for (const QString &server : {kBranch, kCentre}) {
        QCOMPARE(rootRows(server, QStringLiteral("SELECT jkpov, pcsd, stav FROM seznam WHERE "
                                                 "stredisko = '777' ORDER BY jkpov")),
                 rootRows(kBranch, QStringLiteral("SELECT jkpov, pcsd, stav FROM seznam WHERE "
                                                  "stredisko = '777' ORDER BY jkpov")));
        QCOMPARE(rootValue(server, QStringLiteral("SELECT pcsd FROM seznam WHERE stredisko = "
                                                  "'777' AND jkpov = 'P1'")),
                 QStringLiteral("13.5000"));
        QCOMPARE(rootValue(server, QStringLiteral("SELECT COUNT(*) FROM seznam WHERE stredisko = "
                                                  "'777' AND jkpov = 'P3'")),
                 QStringLiteral("1"));
        QCOMPARE(rootValue(server, QStringLiteral("SELECT CONCAT(jmeno, '/', spatne_pokusy) FROM "
                                                  "obsluha WHERE id = %1")
                                       .arg(eva)),
                 QStringLiteral("Eva Nová/0"));
    }
    const int soldRolls =
        rootValue(kBranch, QStringLiteral("SELECT SUM(mnoz) FROM uctenky WHERE jkpov = 'P1'"))
            .toInt();
    QCOMPARE(rootValue(kCentre, QStringLiteral("SELECT stav FROM seznam WHERE stredisko = '777' "
                                               "AND jkpov = 'P1'"))
                 .toDouble(),
             1000.0 - soldRolls);

    DbSession till;
    till.open(serverSettings(kBranch));
    QCOMPARE(line::read(centre).text, QStringLiteral("Pobočky: vše spojeno"));
    QTRY_COMPARE_WITH_TIMEOUT(line::read(till).text,
                              QStringLiteral("Centrála: spojeno, vše předáno"), 10000);
    // Cut and joined again: nothing comes twice.
    chain({QStringLiteral("cut"), kBranch});
    chain({QStringLiteral("join"), kBranch});
    compareWithCentre(kBranch);
    QCOMPARE(receiptsAt(kCentre, kBranch), 500);
    QCOMPARE(rootValue(kCentre, QStringLiteral("SELECT COUNT(*) FROM uzaverky WHERE stredisko = "
                                               "'777'")),
             QStringLiteral("1"));
}

// The centre's applier of the branch held on the branch's receipt counter (as a
// busy centre may be), so that a catch-up is surely in progress when a server is
// killed: the centre has fetched the branch's day and applied none of it.
class HeldCatchUp
{
public:
    HeldCatchUp()
    {
        m_lock.open(serverSettings(kCentre));
        m_lock.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 120"));
        m_lock.exec(QStringLiteral("BEGIN"));
        m_lock.query(QStringLiteral("SELECT * FROM cislovani WHERE stredisko = '777' FOR UPDATE"));
    }
    void release() { m_lock.exec(QStringLiteral("ROLLBACK")); }

    // Every transaction of the branch is in the centre's relay log.
    static bool fetched()
    {
        DbSession centre;
        centre.open(serverSettings(kCentre));
        QSqlQuery q = centre.query(QStringLiteral("SHOW SLAVE 'b777' STATUS"));
        if (!q.next())
            return false;
        const QString io = q.value(q.record().indexOf(QLatin1String("Gtid_IO_Pos"))).toString();
        const QString written = rootValue(kBranch, QStringLiteral("SELECT @@gtid_binlog_pos"));
        return !written.isEmpty() && io.split(QLatin1Char(',')).contains(written);
    }

private:
    DbSession m_lock;
};

// The branch's server killed while the centre takes its day: the centre applies
// what it fetched, and once the branch is back, nothing twice.
void TestChain::branchKilledWhileCatchingUp()
{
    chain({QStringLiteral("cut"), kBranch});
    const int before = receiptsAt(kBranch, kBranch);
    {
        auto tills = oneTill(kBranch, QStringLiteral("03"));
        sell(tills, 300);
        tills.front()->sale.close();
    }
    HeldCatchUp held;
    chain({QStringLiteral("join"), kBranch, QStringLiteral("--no-wait")});
    QTRY_VERIFY_WITH_TIMEOUT(HeldCatchUp::fetched(), 30000);
    QCOMPARE(receiptsAt(kCentre, kBranch), before);
    chain({QStringLiteral("kill"), kBranch});
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(receiptsAt(kCentre, kBranch), before + 300, 30000);
    chain({QStringLiteral("restart"), kBranch});
    chain({QStringLiteral("sync")});
    compareWithCentre(kBranch);
    QCOMPARE(receiptsAt(kCentre, kBranch), before + 300);
}

// The centre down: the branch sells on and says so. The centre killed again with
// the branch's day fetched and not applied: restarted, it has all, once.
void TestChain::centreKilledAndRestarted()
{
    chain({QStringLiteral("kill"), kCentre});
    auto tills = oneTill(kBranch, QStringLiteral("04"));
    sell(tills, 50);
    const auto lineText = [&tills] { return line::read(tills.front()->session).text; };
    QTRY_VERIFY2_WITH_TIMEOUT(lineText().startsWith(QStringLiteral("Centrála nedostupná")),
                              qPrintable(lineText()), 15000);
    chain({QStringLiteral("restart"), kCentre});
    chain({QStringLiteral("sync")});
    compareWithCentre(kBranch);

    chain({QStringLiteral("cut"), kBranch});
    sell(tills, 200, 50);
    tills.front()->sale.close();
    const int before = receiptsAt(kCentre, kBranch);
    {
        HeldCatchUp held;
        chain({QStringLiteral("join"), kBranch, QStringLiteral("--no-wait")});
        QTRY_VERIFY_WITH_TIMEOUT(HeldCatchUp::fetched(), 30000);
        QCOMPARE(receiptsAt(kCentre, kBranch), before);
        chain({QStringLiteral("kill"), kCentre});
    }
    chain({QStringLiteral("restart"), kCentre});
    chain({QStringLiteral("sync")});
    compareWithCentre(kBranch);
    QCOMPARE(receiptsAt(kCentre, kBranch), receiptsAt(kBranch, kBranch));
}

// The takings of the whole chain at the centre are the branches' own added up.
void TestChain::chainReportsAddUp()
{
    {
        auto tills = oneTill(kOther, QStringLiteral("01"));
        sell(tills, 30);
        tills.front()->sale.close();
    }
    chain({QStringLiteral("sync")});
    compareWithCentre(kOther);
    const auto report = [](const QString &server, const QString &branch, int kind) {
        DbSession db;
        db.open(serverSettings(server));
        SalesReportRequest r;
        r.kind = kind;
        r.from = r.to = QDate::currentDate();
        r.stredisko = branch;
        r.cisloPC = QStringLiteral("09");
        QSqlQuery q = querySalesReport(db, r);
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    };
    for (int kind : {0, 7}) {
        const QStringList all = report(kCentre, {}, kind);
        const QStringList branches = report(kBranch, kBranch, kind) + report(kOther, kOther, kind);
        QCOMPARE(QSet<QString>(all.begin(), all.end()),
                 QSet<QString>(branches.begin(), branches.end()));
        QCOMPARE(all.size(), branches.size());
    }
}

// A change the branch cannot apply (a product made at the branch, then at the
// centre under the same code) stops the line with the error shown on the till and
// in the close; it is never skipped. Mended as the guide says, the line goes on.
void TestChain::conflictStopsTheLineVisibly()
{
    // Made at the branch outside the chain's rules (unlogged: as a restored backup
    // or another program with the binlog off would).
    rootRows(kBranch, QStringLiteral("SET sql_log_bin = 0; INSERT INTO seznam (stredisko, jkpov, "
                                     "nazev) VALUES ('777', 'X1', 'Z pobočky')"));
    rootRows(kCentre, QStringLiteral("INSERT INTO seznam (stredisko, jkpov, nazev) VALUES "
                                     "('777', 'X1', 'Z centrály');"
                                     "UPDATE seznam SET pcsd = 14 WHERE stredisko = '777' AND "
                                     "jkpov = 'P1'"));
    DbSession till;
    till.open(serverSettings(kBranch));
    QTRY_COMPARE_WITH_TIMEOUT(line::read(till).level, line::State::Red, 15000);
    const line::State stopped = line::read(till);
    QCOMPARE(stopped.text, QStringLiteral("Centrála: replikace zastavena (chyba 1062), prodává se "
                                          "dál – volejte technika"));
    QVERIFY2(stopped.details.contains(QStringLiteral("Duplicate entry")),
             qPrintable(stopped.details));
    Config c = tillConfig(kBranch, QStringLiteral("01"));
    QCOMPARE(readCloseFigures(till, c, QStringLiteral("01"), kBranch).centreLine, stopped.text);
    // Not skipped: the price change behind it waits, and still waits a while later.
    QTest::qWait(1500);
    QCOMPARE(
        rootValue(kBranch, QStringLiteral("SELECT pcsd FROM seznam WHERE stredisko = '777' AND "
                                          "jkpov = 'P1'")),
        QStringLiteral("13.5000"));

    // The guide's way: the branch's own row goes (unlogged), the connection starts again.
    chain({QStringLiteral("client"), kBranch, QStringLiteral("prodej"), QStringLiteral("-e"),
           QStringLiteral("SET sql_log_bin = 0; DELETE FROM seznam WHERE stredisko = '777' AND "
                          "jkpov = 'X1'; START SLAVE 'centre'")});
    chain({QStringLiteral("sync")});
    QCOMPARE(rootValue(kBranch, QStringLiteral("SELECT CONCAT(nazev, '/', (SELECT pcsd FROM seznam "
                                               "WHERE stredisko = '777' AND jkpov = 'P1')) FROM "
                                               "seznam WHERE stredisko = '777' AND jkpov = 'X1'")),
             QStringLiteral("Z centrály/14.0000"));
    QTRY_COMPARE_WITH_TIMEOUT(line::read(till).level, line::State::Fine, 10000);
}

// The database of each server is upgraded by itself (upgrade-db.sh --no-binlog):
// what it changes at the branch is not sent to the centre, where the same change
// would meet itself and stop the line.
void TestChain::upgradeStaysOnItsServer()
{
    rootRows(kBranch,
             QStringLiteral("SET sql_log_bin = 0; ALTER TABLE seznam DROP KEY seznam_ean"));
    // Where the branch's binary log stands: what comes after it (the server's own
    // events write there every half minute) must hold no change of the tables.
    const QStringList logged =
        rootValue(kBranch, QStringLiteral("SHOW MASTER STATUS")).split(QLatin1Char('\t'));
    QProcess upgrade;
    upgrade.setProcessChannelMode(QProcess::MergedChannels);
    upgrade.start(QStringLiteral("bash"),
                  {QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/upgrade-db.sh"),
                   QStringLiteral("--apply"), QStringLiteral("--no-binlog"),
                   QStringLiteral("--backup-dir"), m_dir.path()});
    QVERIFY(upgrade.waitForFinished(60000));
    QVERIFY2(upgrade.exitCode() == 0, upgrade.readAll().constData());
    QCOMPARE(rootValue(kBranch, QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics "
                                               "WHERE table_schema = 'prodej' AND index_name = "
                                               "'seznam_ean' AND seq_in_index = 1")),
             QStringLiteral("1"));
    const QStringList after = rootRows(
        kBranch,
        QStringLiteral("SHOW BINLOG EVENTS IN '%1' FROM %2").arg(logged.value(0), logged.value(1)));
    for (const QString &event : after)
        QVERIFY2(!event.contains(QLatin1String("ALTER"), Qt::CaseInsensitive), qPrintable(event));
    chain({QStringLiteral("sync")});
    DbSession till;
    till.open(serverSettings(kBranch));
    QCOMPARE(line::read(till).level, line::State::Fine);
}

// A payment waiting at a branch reaches the centre and a seeded branch; only the
// branch's own server sends it, each other server sends its own: one sending each.
void TestChain::eachServerSendsItsOwnPayments()
{
    EetTestService service;
    // The centre sells as branch 700 of its own.
    rootRows(kCentre, QStringLiteral("SET sql_log_bin = 0; INSERT INTO retezec_server (stredisko, "
                                     "role) VALUES ('700', 'C')"));
    // 777's payment waits: the branch cannot reach the service.
    qint64 number = 0;
    {
        Config c = tillConfig(kBranch, QStringLiteral("05"));
        c.eet = service.settings();
        c.eet.idPokl = c.cisloPC;
        c.eet.url = QUrl(QStringLiteral("https://127.0.0.1:9/eet"));
        Till till;
        till.sale.start(c);
        till.sale.enterCode(QStringLiteral("1°°8590000000028"));
        till.sale.receipt().paid = 100;
        number = till.sale.UlozUcte();
        QVERIFY(number > 0);
        till.sale.close();
    }
    chain({QStringLiteral("sync")});
    const QString fields = QStringLiteral("cislopc, cisuctenky, eic_popl, id_jednotky, id_pokl, "
                                          "porad_cis, dat_trzby, celk_trzba");
    const QString waiting =
        QStringLiteral("SELECT CONCAT(stav, '/', pokusy, '/', drzitel) FROM eet_trzby WHERE "
                       "stredisko = '777' AND cisuctenky = %1")
            .arg(number);
    // The branch's record as it came up: the other servers leave it so.
    const QString branchsRecord = rootValue(kCentre, waiting);
    QVERIFY2(branchsRecord.startsWith(QLatin1String("C/")), qPrintable(branchsRecord));
    // The centre's own payment, and 777's as a branch seeded from the centre holds it.
    rootRows(kCentre, QStringLiteral("INSERT INTO eet_trzby (stredisko, %1) SELECT '700', %1 "
                                     "FROM eet_trzby WHERE stredisko = '777' AND cisuctenky = %2")
                          .arg(fields)
                          .arg(number));
    const QString values =
        rootValue(kCentre, QStringLiteral("SELECT CONCAT_WS(',', %1) FROM (SELECT QUOTE(cislopc) "
                                          "a, cisuctenky b, QUOTE(eic_popl) c, QUOTE(id_jednotky) "
                                          "d, QUOTE(id_pokl) e, QUOTE(porad_cis) f, "
                                          "QUOTE(dat_trzby) g, celk_trzba h FROM eet_trzby WHERE "
                                          "stredisko = '777' AND cisuctenky = %2) x")
                               .arg(QStringLiteral("a, b, c, d, e, f, g, h"))
                               .arg(number));
    rootRows(kOther, QStringLiteral("SET sql_log_bin = 0; INSERT INTO eet_trzby (stredisko, %1) "
                                    "VALUES ('777', %2)")
                         .arg(fields, values));

    const EetSenderOptions quick{
        .leaseSeconds = 2, .firstPauseMs = 200, .longestPauseMs = 1000, .pollMs = 200};
    const auto senderAt = [&](const QString &server, const QString &branch) {
        EetSettings eet = service.settings();
        eet.stredisko = branch;
        eet.idPokl = eet.cisloPC = QStringLiteral("01");
        return std::make_unique<EetSender>(eet, EetSigner::load(eet.certificate, eet.password),
                                           serverSettings(server), quick);
    };
    auto atCentre = senderAt(kCentre, QStringLiteral("700"));
    auto atOther = senderAt(kOther, kOther);
    QSignalSpy centreIdle(atCentre.get(), &EetSender::idle);
    QSignalSpy otherIdle(atOther.get(), &EetSender::idle);
    atCentre->start();
    atOther->start();
    QTRY_COMPARE_WITH_TIMEOUT(rootValue(kCentre, QStringLiteral("SELECT stav FROM eet_trzby "
                                                                "WHERE stredisko = '700'")),
                              QStringLiteral("P"), 20000);
    QTRY_VERIFY(centreIdle.size() >= 3 && otherIdle.size() >= 3);
    atCentre->stop();
    atOther->stop();
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(rootValue(kCentre, waiting), branchsRecord);
    QCOMPARE(rootValue(kOther, waiting), QStringLiteral("C/0/"));

    // The branch's own sender, once its service is back ("Odeslat znovu").
    DbSession branch;
    branch.open(serverSettings(kBranch));
    eet::requestResend(branch, rootValue(kBranch, QStringLiteral("SELECT id FROM eet_trzby WHERE "
                                                                 "stredisko = '777' AND "
                                                                 "cisuctenky = %1")
                                                      .arg(number))
                                   .toLongLong());
    auto atBranch = senderAt(kBranch, kBranch);
    atBranch->start();
    QTRY_COMPARE_WITH_TIMEOUT(rootValue(kBranch, waiting).left(1), QStringLiteral("P"), 20000);
    atBranch->stop();
    QCOMPARE(service.requests().size(), 2);
    chain({QStringLiteral("sync")});
    QCOMPARE(rootValue(kCentre, waiting).left(1), QStringLiteral("P"));

    rootRows(kCentre, QStringLiteral("SET sql_log_bin = 0; DELETE FROM retezec_server WHERE "
                                     "stredisko = '700'; DELETE FROM eet_trzby WHERE stredisko = "
                                     "'700'"));
    rootRows(kOther, QStringLiteral("SET sql_log_bin = 0; DELETE FROM eet_trzby WHERE stredisko = "
                                    "'777'"));
}

// Staff, roles and badges are made at the centre and reach every branch; a branch's
// till can make none of them, by the program and by its rights.
void TestChain::staffComesFromTheCentreOnly()
{
    DbSession branch;
    branch.open(serverSettings(kBranch));
    QCOMPARE(readChainServer(branch).role, ChainServer::Branch);
    const audit::Source who{QStringLiteral("01"), kBranch, {}, 1, 0};
    const int eva =
        rootValue(kBranch, QStringLiteral("SELECT id FROM obsluha WHERE jmeno LIKE 'Eva%'"))
            .toInt();
    QVERIFY_THROWS_EXCEPTION(
        UserError,
        staff::savePerson(branch, who, {0, QStringLiteral("Petr"), QStringLiteral("Pokladní")},
                          QStringLiteral("4321")));
    QVERIFY_THROWS_EXCEPTION(UserError,
                             staff::setBadge(branch, who, eva, QStringLiteral("0004242")));
    QVERIFY_THROWS_EXCEPTION(UserError,
                             staff::saveRole(branch, who, staff::defaultRoles().front()));
    // Around the program: the till's user has no right to them at a branch.
    for (const QString &sql :
         {QStringLiteral("INSERT INTO obsluha_role (role) VALUES ('Brigádník')"),
          QStringLiteral("INSERT INTO obsluha (jmeno, role) VALUES ('Petr', 'Pokladní')"),
          QStringLiteral("UPDATE obsluha SET role = 'Vedoucí' WHERE id = %1").arg(eva),
          QStringLiteral("CALL obsluha_nastav_kartu(0, %1, '', '01', '777')").arg(eva)})
        QVERIFY_THROWS_EXCEPTION(DbError, branch.exec(sql));

    // Roles made by a till's start (from nothing): none at a branch, where two
    // branches making them would stop the centre's lines.
    const QStringList roles =
        rootRows(kCentre, QStringLiteral("SELECT CONCAT_WS(',', QUOTE(role), QUOTE(prava), "
                                         "max_sleva) FROM obsluha_role"));
    QVERIFY(!roles.isEmpty());
    rootRows(kBranch, QStringLiteral("SET sql_log_bin = 0; DELETE FROM obsluha_role"));
    staff::ensureDefaultRoles(branch);
    QCOMPARE(rootValue(kBranch, QStringLiteral("SELECT COUNT(*) FROM obsluha_role")),
             QStringLiteral("0"));
    rootRows(kBranch, QStringLiteral("SET sql_log_bin = 0; INSERT INTO obsluha_role (role, prava, "
                                     "max_sleva) VALUES (%1)")
                          .arg(roles.join(QStringLiteral("), ("))));

    // A person and a badge made at the centre open every branch; the badge taken
    // away there opens none.
    DbSession centre;
    centre.open(serverSettings(kCentre));
    const audit::Source admin{QStringLiteral("09"), QString(), {}, 0, 0};
    const int petr =
        staff::savePerson(centre, admin, {0, QStringLiteral("Petr"), QStringLiteral("Pokladní")},
                          QStringLiteral("4321"));
    rootRows(kCentre, QStringLiteral("CALL obsluha_nastav_kartu(0, %1, '%2', '09', '')")
                          .arg(petr)
                          .arg(pin::badgeDigest(QStringLiteral("0004242"))));
    chain({QStringLiteral("sync")});
    const auto badgeOpens = [](const QString &server) {
        DbSession db;
        db.open(serverSettings(server));
        return staff::signInByBadge(db, QStringLiteral("0004242"), QStringLiteral("01"), server)
                   .result == staff::SignIn::Result::SignedIn;
    };
    QVERIFY(badgeOpens(kBranch));
    QVERIFY(badgeOpens(kOther));
    rootRows(kCentre, QStringLiteral("CALL obsluha_nastav_kartu(0, %1, '', '09', '')").arg(petr));
    chain({QStringLiteral("sync")});
    QVERIFY(!badgeOpens(kBranch));
    QVERIFY(!badgeOpens(kOther));
}

// A till set to another branch than its server holds would store receipts that no
// server sends on for that branch: it does not start.
void TestChain::tillOfAnotherBranchRefused()
{
    Till till;
    Config c = tillConfig(kBranch, QStringLiteral("06"));
    c.stredisko = kOther;
    try {
        till.sale.start(c);
        QFAIL("a till of 778 started on 777's server");
    } catch (const UserError &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Server v IP= patří pobočce 777; pokladna střediska 778 na něm "
                                "prodávat nemůže. Nastavte v prodej.ini IP= serveru své pobočky "
                                "nebo správné Stredisko=."));
    }
}

// The branch's server killed while cut off, and its binary log cut back as a power
// cut does to one that is not durable: the receipts it lost from the log never
// reach the centre, and the numbers it gives again are not theirs. The comparison
// names them, red on both servers' tills; resent, they are there.
void TestChain::lostTransactionsFoundAndNamed()
{
    chain({QStringLiteral("cut"), kBranch});
    auto tills = oneTill(kBranch, QStringLiteral("07"));
    sell(tills, 1);
    const auto position = [] {
        return rootValue(kBranch, QStringLiteral("SELECT @@gtid_binlog_pos"))
            .section(QLatin1Char('-'), 2)
            .toInt();
    };
    const int before = position();
    sell(tills, 2, 1);
    const QStringList lost = rootRows(
        kBranch, QStringLiteral("SELECT MOD(cisuctenky, 100000) FROM uctenky WHERE stredisko = "
                                "'777' GROUP BY cisuctenky ORDER BY cisuctenky DESC LIMIT 2"));
    tills.front()->sale.close();
    tills.clear();
    chain({QStringLiteral("lose"), kBranch, QString::number(position() - before)});
    chain({QStringLiteral("restart"), kBranch});
    // The receipts stayed in the tables; their transactions are gone from the log.
    QCOMPARE(rootValue(kBranch, QStringLiteral("SELECT COUNT(*) FROM uctenky WHERE stredisko = "
                                               "'777' AND MOD(cisuctenky, 100000) IN (%1)")
                                    .arg(lost.join(QLatin1Char(','))))
                     .toInt() > 0,
             true);
    tills = oneTill(kBranch, QStringLiteral("07"));
    sell(tills, 1, 3);
    tills.front()->sale.close();
    chain({QStringLiteral("join"), kBranch});
    // As the servers' own events do it, a half minute later at most.
    compareNow(kBranch);
    const QString missing = lost.value(1) + QStringLiteral(", ") + lost.value(0);
    DbSession till;
    till.open(serverSettings(kBranch));
    const line::State atBranch = line::read(till);
    QCOMPARE(atBranch.level, line::State::Red);
    QVERIFY2(atBranch.text.contains(QStringLiteral("chybí účtenky ") + missing),
             qPrintable(atBranch.text));
    DbSession centre;
    centre.open(serverSettings(kCentre));
    const line::State atCentre = line::read(centre);
    QCOMPARE(atCentre.level, line::State::Red);
    QVERIFY2(atCentre.text.contains(QStringLiteral("777 ")), qPrintable(atCentre.text));

    // The guide's way: the branch's day sent again; the next comparison agrees.
    QProcess resend;
    resend.setProcessChannelMode(QProcess::MergedChannels);
    const QString dir = qEnvironmentVariable("PRODEJ_CHAIN_DIR");
    resend.start(
        QStringLiteral("bash"),
        {QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/chain-setup.sh"), QStringLiteral("resend"),
         kBranch, QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--"),
         QStringLiteral("--no-defaults"), QStringLiteral("--socket=%1/777/mysqld.sock").arg(dir),
         QStringLiteral("-uroot"), QStringLiteral("--"), QStringLiteral("--no-defaults"),
         QStringLiteral("--socket=%1/centre/mysqld.sock").arg(dir), QStringLiteral("-uroot")});
    QVERIFY(resend.waitForFinished(60000));
    QVERIFY2(resend.exitCode() == 0, resend.readAll().constData());
    compareNow(kBranch);
    compareWithCentre(kBranch);
    QTRY_VERIFY2_WITH_TIMEOUT(
        line::read(till).level == line::State::Fine,
        qPrintable(line::read(till).text + QLatin1Char('\n') + line::read(till).details), 30000);
    QCOMPARE(line::read(centre).text, QStringLiteral("Pobočky: vše spojeno"));
}

// What the line says comes from the branch's own clock and positions: the centre's
// connection reading another domain is red, not green; a sale after a quiet while
// is green; a cut longer than half the time the binary logs are kept is red.
void TestChain::lineTellsWhatTheCentreLacks()
{
    DbSession till;
    till.open(serverSettings(kOther));
    QCOMPARE(line::read(till).level, line::State::Fine);
    // The centre's copy of 778's beat frozen a quarter of an hour back, as a
    // connection that applies nothing of 778 leaves it. What 778 writes meanwhile
    // is skipped, the connection's position moving on all the same.
    chain({QStringLiteral("client"), kCentre, QStringLiteral("-e"),
           QStringLiteral("STOP SLAVE 'b778'; CHANGE MASTER 'b778' TO do_domain_ids = (99); START "
                          "SLAVE 'b778'")});
    rootRows(kCentre, QStringLiteral("SET sql_log_bin = 0; UPDATE pobocka_tep SET cas = NOW(6) - "
                                     "INTERVAL 15 MINUTE WHERE domena = 12"));
    QTRY_VERIFY_WITH_TIMEOUT(
        line::read(till).text.startsWith(QStringLiteral("Centrála nepřijímá data pobočky")), 20000);
    QCOMPARE(line::read(till).level, line::State::Red);
    {
        auto tills = oneTill(kOther, QStringLiteral("02"));
        sell(tills, 1);
        tills.front()->sale.close();
    }
    compareNow(kOther);
    // Mended as the guide says: the domain, and the position back to where the
    // connection stopped before it was changed, as the centre's log tells it (the
    // other connections stopped meanwhile, so that their positions stay). The
    // skipped transactions then come in order: a summary row first written
    // meanwhile is there before it is updated.
    QProcess log;
    log.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("grep \"Master 'b778': Slave SQL thread exiting\" \"$1\"/centre/error.log "
                        "| tail -1 | grep -o \"GTID position '[^']*'\" | tr \"',\" '\\n\\n' "
                        "| grep '^12-'"),
         QStringLiteral("log"), qEnvironmentVariable("PRODEJ_CHAIN_DIR")});
    QVERIFY(log.waitForFinished(60000));
    const QString stoppedAt = QString::fromLatin1(log.readAllStandardOutput()).trimmed();
    QVERIFY2(stoppedAt.startsWith(QStringLiteral("12-")), log.readAllStandardError().constData());
    chain({QStringLiteral("client"), kCentre, QStringLiteral("-e"),
           QStringLiteral("STOP ALL SLAVES")});
    QStringList positions = rootValue(kCentre, QStringLiteral("SELECT @@gtid_slave_pos"))
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
    positions.replaceInStrings(QRegularExpression(QStringLiteral("^12-.*")), stoppedAt);
    chain({QStringLiteral("client"), kCentre, QStringLiteral("-e"),
           QStringLiteral("SET GLOBAL gtid_slave_pos = '%1'; CHANGE MASTER 'b778' TO "
                          "do_domain_ids = (12); START ALL SLAVES")
               .arg(positions.join(QLatin1Char(',')))});
    chain({QStringLiteral("sync")});
    compareWithCentre(kOther);
    QTRY_COMPARE_WITH_TIMEOUT(line::read(till).level, line::State::Fine, 60000);

    // Ten quiet minutes, as the centre's last confirmation tells them, then a sale.
    rootRows(
        kCentre,
        QStringLiteral(
            "UPDATE centrala_prijem SET zmeneno = NOW(6) - INTERVAL 15 MINUTE WHERE domena = 12"));
    chain({QStringLiteral("sync")});
    {
        auto tills = oneTill(kOther, QStringLiteral("02"));
        sell(tills, 1);
        tills.front()->sale.close();
    }
    QCOMPARE(line::read(till).level, line::State::Fine);

    // The branch keeps its binary logs a minute only: cut for half of it, red.
    rootRows(kOther, QStringLiteral("SET GLOBAL binlog_expire_logs_seconds = 60"));
    chain({QStringLiteral("cut"), kOther});
    QTRY_VERIFY_WITH_TIMEOUT(
        line::read(till).text.startsWith(QStringLiteral("Centrála nemá data pobočky od ")), 60000);
    QCOMPARE(line::read(till).level, line::State::Red);
    rootRows(kOther, QStringLiteral("SET GLOBAL binlog_expire_logs_seconds = 30 * 86400"));
    chain({QStringLiteral("join"), kOther});
}

// A recount of the stock at one branch's server recounts that branch only: the
// other branch's stock at the centre stays as its own server wrote it.
void TestChain::recountKeepsOtherBranchesStock()
{
    rootRows(kOther, QStringLiteral(
                         "UPDATE seznam SET stav = 997 WHERE stredisko = '778' AND jkpov = 'P1'"));
    chain({QStringLiteral("sync")});
    DbSession till;
    till.open(serverSettings(kBranch));
    till.exec(QStringLiteral("call seznam_stav()"));
    chain({QStringLiteral("sync")});
    for (const QString &server : {kCentre, kOther})
        QCOMPARE(rootValue(server,
                           QStringLiteral(
                               "SELECT stav FROM seznam WHERE stredisko = '778' AND jkpov = 'P1'"))
                     .toDouble(),
                 997.0);
    const double sold =
        rootValue(kBranch,
                  QStringLiteral(
                      "SELECT SUM(mnoz) FROM uctenky WHERE stredisko = '777' AND jkpov = 'P1'"))
            .toDouble();
    QCOMPARE(rootValue(
                 kCentre,
                 QStringLiteral("SELECT stav FROM seznam WHERE stredisko = '777' AND jkpov = 'P1'"))
                 .toDouble(),
             -sold);
}

QTEST_GUILESS_MAIN(TestChain)
#include "test_chain.moc"
