#include "reports/sales_reports.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/table_move.h"
#include "tables/table_sale.h"

#include <QElapsedTimer>
#include <QtTest>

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
    double total = -1;
    while (total < 0 && clock.elapsed() < 20000) {
        try {
            total = sale.SpoctiSoucet();
        } catch (const DbError &) {
            QTest::qWait(100);
        }
    }
    qInfo("the till went on on %s after %lld ms", qPrintable(session.currentHost()),
          clock.elapsed());
    QCOMPARE(total, 25.0);
    QVERIFY(session.currentHost() != hosts.first());
    sale.receipt().paid = 1000;
    qint64 number = 0;
    while (number == 0 && clock.elapsed() < 20000) {
        try {
            number = sale.UlozUcte();
        } catch (const DbError &) {
            QTest::qWait(100);
        }
    }
    QVERIFY(number > 0);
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

QTEST_GUILESS_MAIN(TestCluster)
#include "test_cluster.moc"
