#include "reports/day_close.h"
#include "reports/sales_reports.h"
#include "sale/counter_sale.h"
#include "staff/staff_directory.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/eet_service.h"
#include "support/receipt_fixture.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/table_move.h"
#include "tables/table_sale.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Runs a till's action until a node answers (the first may find its node gone).
template <typename Action> auto onAnyNode(Action action)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            return action();
        } catch (const DbError &) {
            if (clock.elapsed() > 20000)
                throw;
            QTest::qWait(100);
        }
    }
}

// The program's user's login on one node (0, 1, 2) of PRODEJ_DB_HOSTS.
ConnectionSettings onNode(int node)
{
    ConnectionSettings s = testdb::settings();
    s.host = s.hosts().value(node);
    return s;
}

// Runs `work` on a connection of its own to each of the first two nodes, both at
// once; what failed, one text per node (empty: nothing).
std::array<QString, 2> onTwoNodesAtOnce(const std::function<void(DbSession &, int node)> &work)
{
    std::array<QString, 2> failures;
    std::vector<std::thread> tills;
    for (int node = 0; node < 2; ++node) {
        tills.emplace_back([&, node] {
            try {
                DbSession till;
                till.open(onNode(node));
                work(till, node);
            } catch (const DbError &e) {
                failures[node] = e.text();
            }
        });
    }
    for (std::thread &t : tills)
        t.join();
    return failures;
}

} // namespace

// A restaurant's open orders on a three-node cluster (PRODEJ_DB_HOSTS) when the
// node the waiter's till works on is killed: the till goes on on another node
// with every order, and the node rejoins with the same orders.
class TestCluster : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openOrdersSurviveANodeKill();
    void movesAndReportsOnANode();
    void registrationsSurviveANodeKill();
    void staffAcrossNodes();
    void aloneStatementsOnTwoNodesAllCount();

private:
    TemporaryWorkingFolder m_dir;
};

void TestCluster::init()
{
    testdb::reset();
    fixture::addRollAndBeer();
}

void TestCluster::openOrdersSurviveANodeKill()
{
    // The waiter's till begins on the second node.
    Config config = testdb::config(QStringLiteral("02"));
    QStringList hosts = config.connection().hosts();
    QVERIFY2(hosts.size() == 3, "PRODEJ_DB_HOSTS names the three nodes");
    std::rotate(hosts.begin(), hosts.begin() + 1, hosts.end());
    config.ip = hosts.join(QLatin1Char(','));
    Station station;
    DbSession session;
    TableSale sale(station, session);
    sale.start(config);
    QCOMPARE(session.currentHost(), hosts.first());
    sale.setCurrentTable(QStringLiteral("1z1"));
    sale.enterCode(QStringLiteral("2°°8590000000011"));
    sale.setCurrentTable(QStringLiteral("2z1"));
    sale.enterCode(QStringLiteral("1°°8590000000028"));

    testdb::cluster({QStringLiteral("kill"), QStringLiteral("2")});
    QElapsedTimer clock;
    clock.start();
    // The waiter's next action: the first may find the connection gone.
    sale.setCurrentTable(QStringLiteral("1z1"));
    const double total = onAnyNode([&] { return sale.SpoctiSoucet(); });
    qInfo("the till went on on %s after %lld ms", qPrintable(session.currentHost()),
          clock.elapsed());
    QCOMPARE(total, 25.0);
    QVERIFY(session.currentHost() != hosts.first());
    sale.receipt().paid = 1000;
    QVERIFY(onAnyNode([&] { return sale.UlozUcte(); }) > 0);
    sale.setCurrentTable(QStringLiteral("2z1"));
    QCOMPARE(sale.SpoctiSoucet(), 22.5);

    // Rejoined, the node holds the open order and the receipt as the others do.
    testdb::cluster({QStringLiteral("join"), QStringLiteral("2")});
    for (const QString &host : hosts) {
        ConnectionSettings one = testdb::settings();
        one.host = host;
        DbSession node;
        node.open(one);
        QCOMPARE(node.scalar(QStringLiteral("select concat(group_concat(stul, ':', cenar order by "
                                            "stul), '/', (select sum(cenar) from uctenky)) from "
                                            "tmp02uct"))
                     .toString(),
                 QStringLiteral("2z1:22.50/25.00"));
    }
    sale.close();
}

// What a waiter and a manager do with scratch tables of their own (MyISAM and
// MEMORY, not replicated; their DDL is) works on any node.
void TestCluster::movesAndReportsOnANode()
{
    Config config = testdb::config(QStringLiteral("03"));
    Station station;
    DbSession session;
    TableSale sale(station, session);
    sale.start(config);
    sale.setCurrentTable(QStringLiteral("1z1"));
    sale.enterCode(QStringLiteral("3°°8590000000011"));
    TableMove move(session, QStringLiteral("03"), QStringLiteral("1z1"), QStringLiteral("2z1"));
    move.open();
    move.moveLine(
        session.scalar(QStringLiteral("select id2 from tmp03uct where stul='1z1'")).toInt(), 1);
    move.done();
    sale.setCurrentTable(QStringLiteral("2z1"));
    QCOMPARE(sale.SpoctiSoucet(), 12.5);
    sale.receipt().paid = 1000;
    sale.UlozUcte();
    sale.close();

    for (int kind = 0; kind < salesReportKinds().size(); ++kind) {
        SalesReportRequest r;
        r.kind = kind;
        r.from = r.to = QDate::currentDate();
        r.cisloPC = QStringLiteral("03");
        QSqlQuery rows = querySalesReport(session, r);
        int count = 0;
        while (rows.next())
            ++count;
        if (kind == 0) // the day's takings: the one receipt
            QCOMPARE(count, 1);
    }
}

// Two tills on two nodes register their payments while the service answers slowly,
// and the node of the second till (and of its sender) is killed: no payment is
// sent by two senders at once, and every one ends with a POK.
void TestCluster::registrationsSurviveANodeKill()
{
    EetTestService service;
    service.setMode(QStringLiteral("pomalu:150"));
    const EetSenderOptions quick{
        .leaseSeconds = 1, .firstPauseMs = 300, .longestPauseMs = 1200, .pollMs = 500};
    QStringList hosts = testdb::config(QStringLiteral("01")).connection().hosts();
    QVERIFY2(hosts.size() == 3, "PRODEJ_DB_HOSTS names the three nodes");
    struct Till
    {
        Station station;
        DbSession session;
        CounterSale sale{station, session};
    };
    std::array<Till, 2> tills;
    for (int i = 0; i < 2; ++i) {
        const QString pc = QStringLiteral("0%1").arg(i + 1);
        Config c = testdb::config(pc);
        std::rotate(hosts.begin(), hosts.begin() + i, hosts.end());
        c.ip = hosts.join(QLatin1Char(','));
        c.eet = service.settings();
        c.eet.idPokl = pc;
        tills[i].sale.setRegistrationSender(quick);
        tills[i].sale.start(c);
    }
    const QString killed = tills[1].session.currentHost();
    const auto sellRound = [&tills](int pieces) {
        for (Till &t : tills) {
            onAnyNode([&] {
                t.sale.SpoctiSoucet();
                return 0;
            });
            t.sale.enterCode(QString::number(pieces) + QStringLiteral("°°8590000000028"));
            t.sale.receipt().paid = 10000;
            QVERIFY(onAnyNode([&] { return t.sale.UlozUcte(); }) > 0);
        }
    };
    for (int pieces = 1; pieces <= 6; ++pieces)
        sellRound(pieces);
    testdb::cluster({QStringLiteral("kill"), QStringLiteral("2")});
    for (int pieces = 7; pieces <= 12; ++pieces)
        sellRound(pieces);
    QVERIFY(tills[1].session.currentHost() != killed);

    DbSession db;
    db.open(tills[0].session.settings().value());
    const auto confirmed = [&db] {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM eet_trzby WHERE stav = 'P'")).toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(confirmed(), 24, 60000);
    for (Till &t : tills)
        t.sale.close();
    testdb::cluster({QStringLiteral("join"), QStringLiteral("2")});

    const auto requests = service.requests();
    QSqlQuery q = db.query(QStringLiteral(
        "SELECT CONCAT_WS('|', eic_popl, id_jednotky, id_pokl, porad_cis, dat_trzby, "
        "celk_trzba) FROM eet_trzby"));
    int payments = 0;
    while (q.next()) {
        ++payments;
        int poks = 0;
        for (const auto &r : requests) {
            QVERIFY2(!r.concurrent, qPrintable(r.identity));
            poks +=
                r.identity == q.value(0).toString() && r.verdict.startsWith(QLatin1String("POK"));
        }
        // A POK lost with its node is asked for again: the same payment.
        QVERIFY2(poks >= 1, qPrintable(q.value(0).toString()));
    }
    QCOMPARE(payments, 24);
}

// Staff on three nodes: the shipped roles set up by two tills at once; a
// person's wrong PINs typed at once on tills of two nodes all count, and the
// fifth, on the third node, locks the person on every node; the receipts the
// person takes on two nodes carry the person on each node, and the close per
// person adds up to the close.
void TestCluster::staffAcrossNodes()
{
    QVERIFY2(testdb::settings().hosts().size() == 3, "PRODEJ_DB_HOSTS names the three nodes");
    for (const QString &failure :
         onTwoNodesAtOnce([](DbSession &till, int) { staff::ensureDefaultRoles(till); }))
        QCOMPARE(failure, QString());
    const int eva =
        addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));

    // Two wrong PINs on each of two nodes, at the same time.
    std::array<QStringList, 2> answers;
    const auto failures = onTwoNodesAtOnce([&](DbSession &till, int node) {
        for (int i = 0; i < 2; ++i) {
            const staff::SignIn s =
                staff::signIn(till, eva, QStringLiteral("0000"),
                              QStringLiteral("0%1").arg(node + 1), QStringLiteral("777"));
            answers[node] << (s.result == staff::SignIn::Result::WrongPin ? QStringLiteral("wrong")
                                                                          : s.message());
        }
    });
    for (int node = 0; node < 2; ++node) {
        QCOMPARE(failures[node], QString());
        QCOMPARE(answers[node], QStringList(2, QStringLiteral("wrong")));
    }
    DbSession third;
    third.open(onNode(2));
    const staff::SignIn fifth = staff::signIn(third, eva, QStringLiteral("0000"),
                                              QStringLiteral("03"), QStringLiteral("777"));
    QCOMPARE(fifth.result, staff::SignIn::Result::Locked);
    for (int node = 0; node < 3; ++node) {
        DbSession till;
        till.open(onNode(node));
        QCOMPARE(staff::signIn(till, eva, QStringLiteral("1234"), QStringLiteral("01"),
                               QStringLiteral("777"))
                     .result,
                 staff::SignIn::Result::Locked);
    }
    QCOMPARE(third
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM udalosti WHERE obsluha = %1 AND "
                                        "druh IN ('spatny_pin', 'zamceni_obsluhy')")
                             .arg(eva))
                 .toInt(),
             5);

    // The lock over, Eva takes money on two nodes.
    testdb::rootSql(
        QStringLiteral("UPDATE prodej.obsluha SET zamceno_do = NULL WHERE id = %1").arg(eva));
    for (int node = 0; node < 2; ++node) {
        Config c = testdb::config(QStringLiteral("0%1").arg(node + 1));
        c.ip = onNode(node).host;
        c.staffSignIn = true;
        Station station;
        DbSession session;
        CounterSale sale(station, session);
        sale.start(c);
        const staff::SignIn in =
            staff::signIn(session, eva, QStringLiteral("1234"), station.cisloPC, station.stredisko);
        QCOMPARE(in.result, staff::SignIn::Result::SignedIn);
        sale.gate().setPerson(in.person);
        for (int pieces = 1; pieces <= 3; ++pieces) {
            sale.enterCode(QString::number(pieces) + QStringLiteral("°°8590000000028"));
            sale.receipt().paid = 1000;
            QVERIFY(sale.UlozUcte() > 0);
        }
        sale.close();
    }
    for (int node = 0; node < 3; ++node) {
        DbSession db;
        db.open(onNode(node));
        QCOMPARE(db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), '/', SUM(o.obsluha = %1)) FROM "
                                          "(SELECT DISTINCT stredisko, cisuctenky FROM uctenky) r "
                                          "LEFT JOIN uctenky_obsluha o USING (stredisko, "
                                          "cisuctenky)")
                               .arg(eva))
                     .toString(),
                 QStringLiteral("6/6"));
    }
    Config closing = testdb::config(QStringLiteral("03"));
    closing.staffSignIn = true;
    const CloseFigures close =
        closeDay(third, closing, QStringLiteral("03"), QStringLiteral("777"), 0, 0);
    QCOMPARE(close.receipts, 6);
    QCOMPARE(close.people.size(), 1);
    QCOMPARE(close.people.first().name, QStringLiteral("Eva"));
    QCOMPARE(close.people.first().receipts, 6);
    QCOMPARE(close.people.first().total, close.total);
}

// Two tills on two nodes counting the same row at once (as wrong PINs of one
// person are): on a cluster one of two such writes loses; run alone, each is run
// again and every one counts.
void TestCluster::aloneStatementsOnTwoNodesAllCount()
{
    const int eva =
        addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1234"));
    constexpr int kEach = 150;
    const auto failures = onTwoNodesAtOnce([eva](DbSession &till, int) {
        for (int i = 0; i < kEach; ++i) {
            QThread::msleep(QRandomGenerator::global()->bounded(4));
            till.execAlone(
                QStringLiteral("UPDATE obsluha SET spatne_pokusy = spatne_pokusy + 1 WHERE id = %1")
                    .arg(eva));
        }
    });
    for (const QString &failure : failures)
        QCOMPARE(failure, QString());
    DbSession db;
    db.open(onNode(2));
    QCOMPARE(db.scalar(QStringLiteral("SELECT spatne_pokusy FROM obsluha WHERE id = %1").arg(eva))
                 .toInt(),
             2 * kEach);
}

QTEST_GUILESS_MAIN(TestCluster)
#include "test_cluster.moc"
