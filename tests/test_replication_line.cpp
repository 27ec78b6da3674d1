/*
 * Tests line::stateOf, which turns the server's replication connections, the branch's upstream
 * position and receipt gaps into a chain flag, a level of Fine, Amber or Red and one status text.
 * Each row builds its inputs from fixed values around kNow, so every time and date in the expected
 * text stays stable. In the branch rows there is one connection named centre plus upstream data;
 * in the centre rows there is one connection per branch, named b and the branch number, and a
 * default Upstream. Each row also requires the details to keep every connection's SQL error or
 * name.
 */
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

// io and sql are the thread states as text; a non-zero ioErrno also gets an error text, a non-zero
// sqlErrno gets a fixed duplicate-entry message, and the lag is 0 only while io is Yes, -1
// otherwise.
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

// The fixed clock from which the expected texts' times and dates are computed.
const QDateTime kNow(QDate(2026, 12, 14), QTime(11, 0));

} // namespace

// Registering these types lets them be QTest columns read with QFETCH.
Q_DECLARE_METATYPE(QList<line::Connection>)
Q_DECLARE_METATYPE(line::Upstream)
Q_DECLARE_METATYPE(QList<line::Gap>)

void TestReplicationLine::states_data()
{
    QTest::addColumn<QList<line::Connection>>("connections");
    QTest::addColumn<line::Upstream>("upstream");
    QTest::addColumn<QList<line::Gap>>("gaps");
    QTest::addColumn<bool>("chain");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");

    const QString c = QStringLiteral("centre");
    // The branch's server beats every half minute; the centre has applied the
    // beat `had` and lacks `pending` of the branch's transactions.
    const auto upstream = [](qint64 pending, const QDateTime &had) {
        line::Upstream up;
        up.known = true;
        up.pending = pending;
        up.now = kNow;
        up.beatsSince = kNow.addDays(-40);
        up.lastBeat = kNow.addSecs(-10);
        up.centreHas = had;
        up.binlogSeconds = 30 * 86400;
        return up;
    };
    const line::Upstream none = upstream(0, kNow.addSecs(-30));
    // 153 changes waiting since 10:32, 28 minutes before now: Amber when the line is cut, Red
    // while connected, because a live line is not delivering them.
    const line::Upstream waitingSinceTen = upstream(153, QDateTime(kNow.date(), QTime(10, 32)));
    // Four changes waiting, but the centre had a beat 20 s ago: still Fine, shown as passing.
    const line::Upstream justNow = upstream(4, kNow.addSecs(-20));
    // The centre's last change is from the day before now, so the text shows the day as well as
    // the time.
    const line::Upstream yesterday = upstream(3, QDateTime(kNow.date().addDays(-1), QTime(18, 5)));
    // A single change, which the text words in the singular, unlike 3 and 153.
    const line::Upstream one = upstream(1, QDateTime(kNow.date(), QTime(10, 59)));
    // A sale after ten quiet minutes: the beats kept the centre's copy fresh.
    const line::Upstream firstAfterIdle = upstream(1, kNow.addSecs(-25));
    // The centre's connection reads another domain: it never echoed a beat.
    line::Upstream neverConfirmed = upstream(40, {});
    // With no echoed beat, beats running for 15 minutes give Red while justSetUp's 60 s give Fine;
    // only the time the beats have had to arrive differs.
    neverConfirmed.beatsSince = kNow.addSecs(-15 * 60);
    line::Upstream justSetUp = neverConfirmed;
    justSetUp.beatsSince = kNow.addSecs(-60);
    line::Upstream noBeat = none;
    // A last beat 10 minutes old gives Red even with nothing pending.
    noBeat.lastBeat = kNow.addSecs(-10 * 60);
    // 16 days behind is more than half of the 30 days kept, so a cut line turns Red and the text
    // gives the moment 16 days back.
    const line::Upstream halfTheLogs = upstream(5000, kNow.addDays(-16));
    const QList<line::Gap> noGaps;
    // Branch 777 lacks receipts 14 and 15 on the day before now; the last field is not part of any
    // expected text.
    const QList<line::Gap> missing{{QStringLiteral("777"), kNow.date().addDays(-1),
                                    QStringLiteral("14, 15"), QStringLiteral("účtenek 4 z 6")}};
    const auto yes = QStringLiteral("Yes");
    const auto connected = QList{connection(c, yes, yes)};
    // A cut line: io still Connecting with the line-cut error, sql Yes.
    const auto cut = QList{connection(c, QStringLiteral("Connecting"), yes, 2003)};

    // No connections at all give no chain, level 0 and no text.
    QTest::newRow("no chain") << QList<line::Connection>{} << line::Upstream{} << noGaps << false
                              << 0 << QString();
    QTest::newRow("branch caught up")
        << connected << none << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Centrála: spojeno, vše předáno");
    QTest::newRow("branch passing its last sale")
        << connected << justNow << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Centrála: spojeno, předává se");
    QTest::newRow("first sale after ten idle minutes")
        << connected << firstAfterIdle << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Centrála: spojeno, předává se");
    QTest::newRow("line cut") << cut << waitingSinceTen << noGaps << true << int(line::State::Amber)
                              << QStringLiteral(
                                     "Centrála nedostupná, prodává se dál; čeká 153 změn od 10:32");
    QTest::newRow("line cut since yesterday")
        << QList{connection(c, QStringLiteral("Connecting"), yes, 2013)} << yesterday << noGaps
        << true << int(line::State::Amber)
        << QStringLiteral("Centrála nedostupná, prodává se dál; čekají 3 změny od 13. 12. 18:05");
    QTest::newRow("line cut after one sale")
        << cut << one << noGaps << true << int(line::State::Amber)
        << QStringLiteral("Centrála nedostupná, prodává se dál; čeká 1 změna od 10:59");
    QTest::newRow("line cut for half the time the binary logs are kept")
        << cut << halfTheLogs << noGaps << true << int(line::State::Red)
        << QStringLiteral("Centrála nemá data pobočky od 28. 11. 11:00, server je drží jen 30 "
                          "dní – volejte technika");
    // Both threads No with no error count as switched off on purpose: Amber, not Red.
    QTest::newRow("stopped by hand")
        << QList{connection(c, QStringLiteral("No"), QStringLiteral("No"))} << none << noGaps
        << true << int(line::State::Amber)
        << QStringLiteral("Centrála: spojení vypnuto, prodává se dál");
    QTest::newRow("a wrong password, tried again and again")
        << QList{connection(c, QStringLiteral("Connecting"), yes, 1045)} << none << noGaps << true
        << int(line::State::Red)
        << QStringLiteral("Centrála: spojení odmítnuto (chyba 1045), prodává se dál – volejte "
                          "technika");
    // A running io thread outweighs a leftover refusal code: Fine.
    QTest::newRow("connected again after a refusal")
        << QList{connection(c, yes, yes, 1045)} << none << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Centrála: spojeno, vše předáno");
    // An SQL error with the sql thread stopped is Red even though io runs.
    QTest::newRow("a change the branch cannot apply")
        << QList{connection(c, yes, QStringLiteral("No"), 0, 1062)} << none << noGaps << true
        << int(line::State::Red)
        << QStringLiteral("Centrála: replikace zastavena (chyba 1062), prodává se dál – volejte "
                          "technika");
    QTest::newRow("centre refuses the position")
        << QList{connection(c, QStringLiteral("No"), yes, 1236)} << none << noGaps << true
        << int(line::State::Red)
        << QStringLiteral("Centrála: spojení odmítnuto (chyba 1236), prodává se dál – volejte "
                          "technika");
    QTest::newRow("connected, the centre takes nothing")
        << connected << waitingSinceTen << noGaps << true << int(line::State::Red)
        << QStringLiteral("Centrála nepřijímá data pobočky: čeká 153 změn od 10:32 – volejte "
                          "technika");
    QTest::newRow("connected, the centre never confirmed anything")
        << connected << neverConfirmed << noGaps << true << int(line::State::Red)
        << QStringLiteral("Centrála nepřijímá data pobočky: čeká 40 změn – volejte technika");
    QTest::newRow("just set up, nothing confirmed yet")
        << connected << justSetUp << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Centrála: spojeno, předává se");
    QTest::newRow("the branch's heartbeat stopped")
        << connected << noBeat << noGaps << true << int(line::State::Red)
        << QStringLiteral("Server pobočky nezapisuje stav pro centrálu (plánovač událostí) – "
                          "volejte technika");
    // Gaps give Red even when every change has been confirmed.
    QTest::newRow("receipts missing at the centre, all confirmed")
        << connected << none << missing << true << int(line::State::Red)
        << QStringLiteral("Centrála nemá vše z pobočky: 13. 12. chybí účtenky 14, 15 – volejte "
                          "technika");
    // At the centre each branch is named by its number without the b, and a default Upstream is
    // passed.
    QTest::newRow("centre, all branches")
        << QList{connection(QStringLiteral("b777"), yes, yes),
                 connection(QStringLiteral("b778"), yes, yes)}
        << line::Upstream{} << noGaps << true << int(line::State::Fine)
        << QStringLiteral("Pobočky: vše spojeno");
    // Each failing branch is listed in order, and the 1062 stop makes the whole state Red.
    QTest::newRow("centre, one cut, one stopped")
        << QList{connection(QStringLiteral("b777"), QStringLiteral("Connecting"), yes, 2003),
                 connection(QStringLiteral("b778"), yes, QStringLiteral("No"), 0, 1062)}
        << line::Upstream{} << noGaps << true << int(line::State::Red)
        << QStringLiteral("Pobočky: 777 nedostupná; 778 replikace zastavena (chyba 1062)");
    QTest::newRow("centre, one stopped by hand")
        << QList{connection(QStringLiteral("b777"), QStringLiteral("No"), QStringLiteral("No")),
                 connection(QStringLiteral("b778"), yes, yes)}
        << line::Upstream{} << noGaps << true << int(line::State::Amber)
        << QStringLiteral("Pobočky: 777 vypnuta");
    QTest::newRow("centre, a branch's receipts missing")
        << QList{connection(QStringLiteral("b777"), yes, yes)} << line::Upstream{} << missing
        << true << int(line::State::Red)
        << QStringLiteral("Pobočky: 777 13. 12. chybí účtenky 14, 15 – volejte technika");
}

void TestReplicationLine::states()
{
    QFETCH(QList<line::Connection>, connections);
    QFETCH(line::Upstream, upstream);
    QFETCH(QList<line::Gap>, gaps);
    QFETCH(bool, chain);
    QFETCH(int, level);
    QFETCH(QString, text);
    const line::State s = line::stateOf(connections, upstream, gaps);
    QCOMPARE(s.chain, chain);
    QCOMPARE(int(s.level), level);
    QCOMPARE(s.text, text);
    // The server's own words are kept for the technician.
    for (const line::Connection &c : connections)
        QVERIFY(s.details.contains(c.sqlErrno ? c.sqlError : c.name));
}

QTEST_GUILESS_MAIN(TestReplicationLine)
#include "test_replication_line.moc"
