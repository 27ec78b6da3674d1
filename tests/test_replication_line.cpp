#include "store/replication_line.h"

#include <QtTest>

// What the sale screen and the close say of a chain's line, from the server's
// own state of its replication connections.
class TestReplicationLine : public QObject
{
    Q_OBJECT
private slots:
    void states_data();
    void states();
};

namespace {

line::Connection connection(const QString &name, const QString &io, const QString &sql,
                            int ioErrno = 0, int sqlErrno = 0)
{
    line::Connection c;
    c.name = name;
    c.io = io;
    c.sql = sql;
    c.ioErrno = ioErrno;
    c.ioError = ioErrno ? QStringLiteral("error %1").arg(ioErrno) : QString();
    c.sqlErrno = sqlErrno;
    c.sqlError = sqlErrno ? QStringLiteral("Duplicate entry '777-X1'") : QString();
    c.secondsBehind = io == QLatin1String("Yes") ? 0 : -1;
    return c;
}

const QDateTime kNow(QDate(2026, 12, 14), QTime(11, 0));

} // namespace

Q_DECLARE_METATYPE(QList<line::Connection>)
Q_DECLARE_METATYPE(line::Upstream)

void TestReplicationLine::states_data()
{
    QTest::addColumn<QList<line::Connection>>("connections");
    QTest::addColumn<line::Upstream>("upstream");
    QTest::addColumn<bool>("chain");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");

    const QString c = QStringLiteral("centre");
    const line::Upstream none{true, 0, kNow.addSecs(-30)};
    const line::Upstream waitingSinceTen{true, 153, QDateTime(kNow.date(), QTime(10, 32))};
    const line::Upstream justNow{true, 4, kNow.addSecs(-20)};
    const line::Upstream yesterday{true, 3, QDateTime(kNow.date().addDays(-1), QTime(18, 5))};
    const line::Upstream one{true, 1, QDateTime(kNow.date(), QTime(10, 59))};

    QTest::newRow("no chain") << QList<line::Connection>{} << line::Upstream{} << false << 0
                              << QString();
    QTest::newRow("branch caught up")
        << QList{connection(c, QStringLiteral("Yes"), QStringLiteral("Yes"))} << none << true
        << int(line::State::Fine) << QStringLiteral("Centrála: spojeno, vše předáno");
    QTest::newRow("branch passing its last sale")
        << QList{connection(c, QStringLiteral("Yes"), QStringLiteral("Yes"))} << justNow << true
        << int(line::State::Fine) << QStringLiteral("Centrála: spojeno, předává se");
    QTest::newRow("line cut")
        << QList{connection(c, QStringLiteral("Connecting"), QStringLiteral("Yes"), 2003)}
        << waitingSinceTen << true << int(line::State::Amber)
        << QStringLiteral("Centrála nedostupná, prodává se dál; čeká 153 změn od 10:32");
    QTest::newRow("line cut since yesterday")
        << QList{connection(c, QStringLiteral("Connecting"), QStringLiteral("Yes"), 2013)}
        << yesterday << true << int(line::State::Amber)
        << QStringLiteral("Centrála nedostupná, prodává se dál; čekají 3 změny od 13. 12. 18:05");
    QTest::newRow("line cut after one sale")
        << QList{connection(c, QStringLiteral("Connecting"), QStringLiteral("Yes"), 2003)} << one
        << true << int(line::State::Amber)
        << QStringLiteral("Centrála nedostupná, prodává se dál; čeká 1 změna od 10:59");
    QTest::newRow("stopped by hand")
        << QList{connection(c, QStringLiteral("No"), QStringLiteral("No"))} << none << true
        << int(line::State::Amber) << QStringLiteral("Centrála: spojení vypnuto, prodává se dál");
    QTest::newRow("a wrong password, tried again and again")
        << QList{connection(c, QStringLiteral("Connecting"), QStringLiteral("Yes"), 1045)} << none
        << true << int(line::State::Red)
        << QStringLiteral("Centrála: spojení odmítnuto (chyba 1045), prodává se dál – volejte "
                          "technika");
    QTest::newRow("connected again after a refusal")
        << QList{connection(c, QStringLiteral("Yes"), QStringLiteral("Yes"), 1045)} << none << true
        << int(line::State::Fine) << QStringLiteral("Centrála: spojeno, vše předáno");
    QTest::newRow("a change the branch cannot apply")
        << QList{connection(c, QStringLiteral("Yes"), QStringLiteral("No"), 0, 1062)} << none
        << true << int(line::State::Red)
        << QStringLiteral("Centrála: replikace zastavena (chyba 1062), prodává se dál – volejte "
                          "technika");
    QTest::newRow("centre refuses the position")
        << QList{connection(c, QStringLiteral("No"), QStringLiteral("Yes"), 1236)} << none << true
        << int(line::State::Red)
        << QStringLiteral("Centrála: spojení odmítnuto (chyba 1236), prodává se dál – volejte "
                          "technika");
    QTest::newRow("connected, the centre takes nothing")
        << QList{connection(c, QStringLiteral("Yes"), QStringLiteral("Yes"))} << waitingSinceTen
        << true << int(line::State::Red)
        << QStringLiteral("Centrála nepřijímá data pobočky: čeká 153 změn od 10:32 – volejte "
                          "technika");
    QTest::newRow("centre, all branches")
        << QList{connection(QStringLiteral("b777"), QStringLiteral("Yes"), QStringLiteral("Yes")),
                 connection(QStringLiteral("b778"), QStringLiteral("Yes"), QStringLiteral("Yes"))}
        << line::Upstream{} << true << int(line::State::Fine)
        << QStringLiteral("Pobočky: vše spojeno");
    QTest::newRow("centre, one cut, one stopped")
        << QList{connection(QStringLiteral("b777"), QStringLiteral("Connecting"),
                            QStringLiteral("Yes"), 2003),
                 connection(QStringLiteral("b778"), QStringLiteral("Yes"), QStringLiteral("No"), 0,
                            1062)}
        << line::Upstream{} << true << int(line::State::Red)
        << QStringLiteral("Pobočky: 777 nedostupná; 778 replikace zastavena (chyba 1062)");
    QTest::newRow("centre, one stopped by hand")
        << QList{connection(QStringLiteral("b777"), QStringLiteral("No"), QStringLiteral("No")),
                 connection(QStringLiteral("b778"), QStringLiteral("Yes"), QStringLiteral("Yes"))}
        << line::Upstream{} << true << int(line::State::Amber)
        << QStringLiteral("Pobočky: 777 vypnuta");
}

void TestReplicationLine::states()
{
    QFETCH(QList<line::Connection>, connections);
    QFETCH(line::Upstream, upstream);
    QFETCH(bool, chain);
    QFETCH(int, level);
    QFETCH(QString, text);
    const line::State s = line::stateOf(connections, upstream, kNow);
    QCOMPARE(s.chain, chain);
    QCOMPARE(int(s.level), level);
    QCOMPARE(s.text, text);
    // The server's own words are kept for the technician.
    for (const line::Connection &c : connections)
        QVERIFY(s.details.contains(c.sqlErrno ? c.sqlError : c.name));
}

QTEST_GUILESS_MAIN(TestReplicationLine)
#include "test_replication_line.moc"
