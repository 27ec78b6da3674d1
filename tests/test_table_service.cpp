/*
 * Tests table service against a freshly reset test database. An open order is the set of tmp01uct
 * rows sharing one stul value. commitTableOrder turns one order into a uctenky receipt, TableMove
 * moves quantities between two orders, and tablemap checks typed order names and the captions on
 * the table map. Each test starts from init(), and the fixture rows, the order() and total()
 * readers and the code under test all share the one m_db session. A TableMove needs open(), then
 * moveLine() calls, then done() before anything of the move shows in tmp01uct.
 */
#include "sale/receipt_commit.h"
#include "sale/receipt_lines.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/work_tables.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/table_map.h"
#include "tables/table_move.h"
#include "text/user_error.h"

#include <QTemporaryDir>
#include <QtTest>

using fixture::WorkLine;

// Open orders of table service: paying one order, and moving lines between orders.
class TestTableService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void tableLineWrite();
    void payingOneSeatLeavesTheOther();
    void refundKeepsThePaymentType_data();
    void refundKeepsThePaymentType();
    void failedCommitKeepsEveryOrder();
    void moves_data();
    void moves();
    void movesOfAStornoCopy();
    void goingBackChangesNothing();
    void failedMoveCanBeDoneAgain();
    void names_data();
    void names();
    void mapCaptions();

private:
    // Reads an order as "jkpov mnoz cenar" strings in id2 order, so tests check both content and
    // the order of lines; numbers go through QString::arg(double), so 3.0 prints as "3" and 0.5 as
    // "0.5".
    QStringList order(const QString &stul);
    // Sum of cenar over one order; an order with no lines gives a null sum, which converts to 0.0,
    // so an empty target counts as nothing.
    double total(const QString &stul);
    // Uses PC "01" and branch "777", the same values every fixture line here carries, with cash as
    // the default payment mode.
    CommitInput input(PaymentMode mode = PaymentMode::Cash) const;

    TemporaryWorkingFolder m_dir; // trace files land here
    // Recreated in init(), so each test works through its own session on the reset database.
    std::unique_ptr<DbSession> m_db;
};

void TestTableService::init()
{
    // Resetting before opening means the session never sees orders left by an earlier test.
    testdb::reset();
    m_db = std::make_unique<DbSession>();
    m_db->open(testdb::settings());
    // Prepares the "01" work tables, tmp01uct among them, which the fixture lines, order(),
    // total() and the code under test all read and write.
    WorkTables(QStringLiteral("01")).ensureForTableService(*m_db);
}

CommitInput TestTableService::input(PaymentMode mode) const
{
    CommitInput in;
    in.cisloPC = QStringLiteral("01");
    in.stredisko = QStringLiteral("777");
    in.paymentMode = mode;
    return in;
}

QStringList TestTableService::order(const QString &stul)
{
    QStringList lines;
    QSqlQuery q = m_db->query(
        QStringLiteral("select jkpov, mnoz, cenar from tmp01uct where stul='%1' order by id2")
            .arg(stul));
    while (q.next())
        lines << QStringLiteral("%1 %2 %3")
                     .arg(q.value(0).toString())
                     .arg(q.value(1).toDouble())
                     .arg(q.value(2).toDouble());
    return lines;
}

double TestTableService::total(const QString &stul)
{
    return m_db->scalar(QStringLiteral("select sum(cenar) from tmp01uct where stul='%1'").arg(stul))
        .toDouble();
}

// Builds the insert for one seznam item on order "1z2" and checks its text and its effect. The
// expected line "P1 3 135" fits a quantity of 2 × 1.5 = 3 and a unit price of pcsd 50 less slevakc
// 5, so 3 × 45 = 135.
void TestTableService::tableLineWrite()
{
    testdb::rootSql(QStringLiteral(
        "insert into seznam set stredisko='777', jkpov='P1', nazev='Pivo', zkratka='Pivo', "
        "popis='točené', povaha='K', mj='ks', pc=41.32, pcsd=50, slevakc=5, dph=21, nc=20"));
    QSqlQuery q = m_db->query(QStringLiteral("select * from seznam"));
    QVERIFY(q.next());
    const QString statement =
        tableLineInsertStatement(QStringLiteral("01"), q.record(), 2, 1.5, QStringLiteral("777"),
                                 QStringLiteral("1z2"), QDateTime(QDate(2015, 3, 10), QTime(9, 5)));
    const QStringList lines = statement.split(QLatin1Char('\n'));
    // The statement carries one column per line with a leading comma, so its fourth line must be
    // popis with the diacritics kept.
    QCOMPARE(lines.at(3), QStringLiteral(" ,popis='točené'"));
    // The stul column must come straight after stredisko in the column list.
    QCOMPARE(lines.indexOf(QStringLiteral(" ,stul='1z2'")),
             lines.indexOf(QStringLiteral(" ,stredisko='777'")) + 1);
    // soucetuzao is left out of the insert, so after exec it keeps the column's default, checked
    // below to be 0.
    QVERIFY(!statement.contains(QStringLiteral("soucetuzao")));
    m_db->exec(statement);
    QCOMPARE(order(QStringLiteral("1z2")), QStringList{QStringLiteral("P1 3 135")});
    QCOMPARE(m_db->scalar(QStringLiteral("select soucetuzao from tmp01uct")).toDouble(), 0.0);
}

// Two seats of table 1: "1z1" holds A at 121 including 21 % VAT, "1z2" holds B at 110 including 10
// %; only 1z1 is paid.
void TestTableService::payingOneSeatLeavesTheOther()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("A"), 21, 121, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("1z1")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("B"), 10, 110, 1, QStringLiteral("2015-03-10 10:01:00"),
                          QStringLiteral("777"), QStringLiteral("1z2")});
    CommitInput in = input();
    in.paid = 200;
    // The returned number is the new receipt's cisuctenky, the value the refund test looks the
    // receipt up by.
    const qint64 n = commitTableOrder(*m_db, in, QStringLiteral("1z1"));
    QCOMPARE(n, 1577700001LL);
    QSqlQuery q = m_db->query(
        QStringLiteral("select stul, z23, d23, z1, soucetu, typplatby, platil from uctenky"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("1z1"));
    // A's 121 splits into base z23 100 and VAT d23 21, since 100 × 1.21 = 121.
    QCOMPARE(q.value(1).toDouble(), 100.0);
    QCOMPARE(q.value(2).toDouble(), 21.0);
    QCOMPARE(q.value(3).toDouble(), 0.0); // seat 1z2's 10 % is not on this receipt
    QCOMPARE(q.value(4).toDouble(), 121.0);
    // Cash mode is stored as typplatby "H", and platil keeps the 200 handed over.
    QCOMPARE(q.value(5).toString(), QStringLiteral("H"));
    QCOMPARE(q.value(6).toInt(), 200);
    QVERIFY(!q.next());
    // Only the paid seat's lines leave the work table; the other seat keeps its line, still with
    // cisuctenky 0.
    QCOMPARE(order(QStringLiteral("1z1")), QStringList());
    QCOMPARE(order(QStringLiteral("1z2")), QStringList{QStringLiteral("B 1 110")});
    QCOMPARE(m_db->scalar(QStringLiteral("select cisuctenky from tmp01uct")).toLongLong(), 0LL);
}

// Each row pairs the payment type copied from the refunded receipt with the type expected on the
// refund: card goes back to card, while cash and QR payment both go back in cash.
void TestTableService::refundKeepsThePaymentType_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("paidBack");
    QTest::newRow("card, back to the card") << "K"
                                            << "K";
    QTest::newRow("cash, in cash") << "H"
                                   << "H";
    QTest::newRow("QR payment, in cash") << "Q"
                                         << "H";
}

void TestTableService::refundKeepsThePaymentType()
{
    QFETCH(QString, paid);
    QFETCH(QString, paidBack);
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("A"), 21, 50, 2, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("xx")});
    // As copied from the refunded receipt.
    m_db->exec(QStringLiteral("update tmp01uct set typplatby='%1'").arg(paid));
    // In refund mode quantity and amount are negated: 2 × 50 = 100 gives soucetu -100 and mnoz -2
    // on the new receipt.
    const qint64 n = commitTableOrder(*m_db, input(PaymentMode::Refund), QStringLiteral("xx"));
    QCOMPARE(
        m_db->scalar(QStringLiteral("select typplatby from uctenky where cisuctenky=%1").arg(n))
            .toString(),
        paidBack);
    QCOMPARE(m_db->scalar(QStringLiteral("select soucetu from uctenky where cisuctenky=%1").arg(n))
                 .toDouble(),
             -100.0);
    QCOMPARE(m_db->scalar(QStringLiteral("select mnoz from uctenky where cisuctenky=%1").arg(n))
                 .toDouble(),
             -2.0);
}

// A trigger makes every insert into uctenky fail, so the commit throws DbError. Both orders must
// then come back whole, and no work-table line may keep a receipt number or a z23 amount.
void TestTableService::failedCommitKeepsEveryOrder()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("A"), 21, 121, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("B"), 10, 110, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("3")});
    testdb::rootSql(QStringLiteral("CREATE TRIGGER porucha BEFORE INSERT ON uctenky FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Porucha disku'"));
    QVERIFY_THROWS_EXCEPTION(
        DbError, commitTableOrder(*m_db, input(PaymentMode::Refund), QStringLiteral("2")));
    QCOMPARE(order(QStringLiteral("2")), QStringList{QStringLiteral("A 1 121")});
    QCOMPARE(order(QStringLiteral("3")), QStringList{QStringLiteral("B 1 110")});
    QCOMPARE(
        m_db->scalar(QStringLiteral("select count(*) from tmp01uct where cisuctenky<>0 or z23<>0"))
            .toInt(),
        0);
}

// Every row starts from order 2z1 holding K at 3 × 10 and M at 1 × 5, and moves the listed
// quantities one after another out of its first line.
void TestTableService::moves_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<double>>("quantities"); // moved from the first line, in turn
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("targetLines");
    QTest::addColumn<bool>("lastRefused"); // the last quantity refused, nothing of it moved
    QTest::newRow("whole line") << "2z2" << QList<double>{3} << QStringList{QStringLiteral("M 1 5")}
                                << QStringList{QStringLiteral("K 3 30")} << false;
    // Moving part of a line splits it: 2 stay on the source at 20 and 1 goes over at 10.
    QTest::newRow("1 of 3") << "2z2" << QList<double>{1}
                            << QStringList{QStringLiteral("K 2 20"), QStringLiteral("M 1 5")}
                            << QStringList{QStringLiteral("K 1 10")} << false;
    // Each move adds its own target line, so moving 1 and then 1.5 gives two K lines and leaves
    // 0.5 on the source.
    QTest::newRow("twice from one line")
        << "2z2" << QList<double>{1, 1.5}
        << QStringList{QStringLiteral("K 0.5 5"), QStringLiteral("M 1 5")}
        << QStringList{QStringLiteral("K 1 10"), QStringLiteral("K 1.5 15")} << false;
    // A quantity above what the line holds is refused with UserError and moves nothing.
    QTest::newRow("more than the line")
        << "2z2" << QList<double>{5}
        << QStringList{QStringLiteral("K 3 30"), QStringLiteral("M 1 5")} << QStringList() << true;
    // After 2 are moved only 1 is left, so 1.5 is refused while the first move still stands.
    QTest::newRow("more than is left")
        << "2z2" << QList<double>{2, 1.5}
        << QStringList{QStringLiteral("K 1 10"), QStringLiteral("M 1 5")}
        << QStringList{QStringLiteral("K 2 20")} << true;
    QTest::newRow("negative") << "2z2" << QList<double>{-1}
                              << QStringList{QStringLiteral("K 3 30"), QStringLiteral("M 1 5")}
                              << QStringList() << true;
    // Zero is not refused, but nothing moves and the target gets no empty line.
    QTest::newRow("nothing") << "2z2" << QList<double>{0}
                             << QStringList{QStringLiteral("K 3 30"), QStringLiteral("M 1 5")}
                             << QStringList() << false;
    // With the source as its own target, the moved part becomes a new line at the end of the same
    // order, and the total stays 35.
    QTest::newRow("onto itself") << "2z1" << QList<double>{1}
                                 << QStringList{QStringLiteral("K 2 20"), QStringLiteral("M 1 5"),
                                                QStringLiteral("K 1 10")}
                                 << QStringList{QStringLiteral("K 2 20"), QStringLiteral("M 1 5"),
                                                QStringLiteral("K 1 10")}
                                 << false;
}

void TestTableService::moves()
{
    QFETCH(QString, target);
    QFETCH(QList<double>, quantities);
    QFETCH(QStringList, source);
    QFETCH(QStringList, targetLines);
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("K"), 21, 10, 3, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2z1")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("M"), 21, 5, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2z1")});
    const double before =
        total(QStringLiteral("2z1")) + (target == QLatin1String("2z1") ? 0 : total(target));
    TableMove move(*m_db, QStringLiteral("01"), QStringLiteral("2z1"), target);
    move.open();
    QFETCH(bool, lastRefused);
    for (qsizetype i = 0; i < quantities.size(); ++i) {
        // Only the last quantity of a refused row is expected to throw; the earlier ones must go
        // through.
        if (lastRefused && i == quantities.size() - 1)
            QVERIFY_THROWS_EXCEPTION(UserError, move.moveLine(1, quantities[i]));
        else
            move.moveLine(1, quantities[i]);
    }
    move.done();
    QCOMPARE(order(QStringLiteral("2z1")), source);
    if (target != QLatin1String("2z1"))
        QCOMPARE(order(target), targetLines);
    QCOMPARE(total(QStringLiteral("2z1")) + (target == QLatin1String("2z1") ? 0 : total(target)),
             before);
    // The move writes its trace file ax.txt into the working folder held by m_dir, and the file
    // must show that a transaction was started.
    QFile ax(QStringLiteral("ax.txt"));
    QVERIFY(ax.open(QIODevice::ReadOnly));
    QVERIFY(ax.readAll().contains("START TRANSACTION;"));
}

void TestTableService::movesOfAStornoCopy()
{
    // Lines copied from committed receipts carry their `id`; each part still gets its own.
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("K"), 21, 10, 3, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("xx")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("M"), 21, 5, 2, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("xx")});
    // Sets id apart from id2 on every line, which is the case the comment above describes.
    m_db->exec(QStringLiteral("update tmp01uct set id=id2+5000"));
    TableMove move(*m_db, QStringLiteral("01"), QStringLiteral("xx"), QStringLiteral("Novák"));
    move.open();
    // Moves 1 of M's 2 (5) and then 2 of K's 3 (20), so movedTotal is 25 and 10 + 5 = 15 stays on
    // the source. The target lists its lines in the order they were moved.
    move.moveLine(2, 1);
    move.moveLine(1, 2);
    QCOMPARE(move.movedTotal(), 25.0);
    move.done();
    QCOMPARE(order(QStringLiteral("xx")),
             (QStringList{QStringLiteral("K 1 10"), QStringLiteral("M 1 5")}));
    QCOMPARE(order(QStringLiteral("Novák")),
             (QStringList{QStringLiteral("M 1 5"), QStringLiteral("K 2 20")}));
    QCOMPARE(move.sourceTotalAfterMove(), 15.0);
}

// Two moves are made but done() is never called, so tmp01uct must show neither of them on either
// order.
void TestTableService::goingBackChangesNothing()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("K"), 21, 10, 3, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2z1")});
    const QStringList before = order(QStringLiteral("2z1"));
    TableMove move(*m_db, QStringLiteral("01"), QStringLiteral("2z1"), QStringLiteral("3"));
    move.open();
    move.moveLine(1, 1);
    move.moveLine(1, 1);
    // "ZPĚT": the dialog closes without done().
    QCOMPARE(order(QStringLiteral("2z1")), before);
    QCOMPARE(order(QStringLiteral("3")), QStringList());
}

void TestTableService::failedMoveCanBeDoneAgain()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("K"), 21, 10, 3, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2z1")});
    TableMove move(*m_db, QStringLiteral("01"), QStringLiteral("2z1"), QStringLiteral("3"));
    move.open();
    move.moveLine(1, 1);
    // From here every insert into tmp01uct fails, so done() throws DbError and both orders must
    // stay exactly as they were.
    testdb::rootSql(QStringLiteral("CREATE TRIGGER porucha BEFORE INSERT ON tmp01uct FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Porucha disku'"));
    QVERIFY_THROWS_EXCEPTION(DbError, move.done());
    testdb::rootSql(QStringLiteral("DROP TRIGGER porucha"));
    QCOMPARE(order(QStringLiteral("2z1")), QStringList{QStringLiteral("K 3 30")});
    QCOMPARE(order(QStringLiteral("3")), QStringList());

    // The scratch tables are ready for the orders now: no more parts, only HOTOVO again.
    QVERIFY(!move.canMoveLines());
    // With the trigger dropped, done() on the same object applies the move made before the
    // failure: 2 stay on 2z1 and 1 goes to order 3.
    move.done();
    QCOMPARE(order(QStringLiteral("2z1")), QStringList{QStringLiteral("K 2 20")});
    QCOMPARE(order(QStringLiteral("3")), QStringList{QStringLiteral("K 1 10")});
}

// Each row pairs typed text with the table id nameChoice gives and its refusal text: a refused
// name has an empty id, and an accepted one has an empty refusal.
void TestTableService::names_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tableId");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a name") << "Novák"
                            << "Novák"
                            << "";
    // Only the first 10 characters are kept as the table id.
    QTest::newRow("15 characters cut to 10") << "Svatební hostina"
                                             << "Svatební h"
                                             << "";
    QTest::newRow("digit first") << "7 trpaslíků"
                                 << "" << tablemap::kDigitFirst;
    // Only a digit in first place is refused; a leading space avoids that, and the space is kept
    // and counts toward the 10 characters.
    QTest::newRow("space then digit") << " 7 trpaslíků"
                                      << " 7 trpaslí"
                                      << "";
    QTest::newRow("digit later") << "a1"
                                 << "a1"
                                 << "";
    QTest::newRow("empty") << ""
                           << "" << tablemap::kEmptyName;
    // "xx" is refused in any letter case, but only as the whole name, as the "xxl" row shows.
    QTest::newRow("the refund copy's order") << "xx"
                                             << "" << tablemap::kReservedName;
    QTest::newRow("the refund copy's order, capitals") << "XX"
                                                       << "" << tablemap::kReservedName;
    QTest::newRow("xx within a name") << "xxl"
                                      << "xxl"
                                      << "";
}

void TestTableService::names()
{
    QFETCH(QString, typed);
    QFETCH(QString, tableId);
    QFETCH(QString, refusal);
    const tablemap::NameChoice choice = tablemap::nameChoice(typed);
    QCOMPARE(choice.tableId, tableId);
    QCOMPARE(choice.refusal, refusal);
}

// panelOf gives "s" plus the id for "2z3" and "4", and nothing for "Bar". With a non-zero total,
// captionWhenLeft shows the formatted total, but "Bar" with 20 shows its own name instead. At
// zero, "1z2" shows "2", "1" shows "1" and "Bar" shows nothing.
void TestTableService::mapCaptions()
{
    QCOMPARE(tablemap::panelOf(QStringLiteral("2z3")), QStringLiteral("s2z3"));
    QCOMPARE(tablemap::panelOf(QStringLiteral("4")), QStringLiteral("s4"));
    QCOMPARE(tablemap::panelOf(QStringLiteral("Bar")), QString());
    QCOMPARE(tablemap::captionWhenLeft(QStringLiteral("1z2"), 150.5, QStringLiteral(" 150,50")),
             QStringLiteral(" 150,50"));
    QCOMPARE(tablemap::captionWhenLeft(QStringLiteral("1z2"), 0, QStringLiteral(" ,00")),
             QStringLiteral("2"));
    QCOMPARE(tablemap::captionWhenLeft(QStringLiteral("1"), 0, QStringLiteral(" ,00")),
             QStringLiteral("1"));
    QCOMPARE(tablemap::captionWhenLeft(QStringLiteral("Bar"), 0, QStringLiteral(" ,00")),
             QString());
    QCOMPARE(tablemap::captionWhenLeft(QStringLiteral("Bar"), 20, QStringLiteral(" 20,00")),
             QStringLiteral("Bar"));

    // The open orders survive a restart of the screen: the work table is kept.
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("A"), 21, 150.5, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("1z2")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("B"), 21, 1200, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("3")});
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("C"), 21, 10, 1, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("Bar")});
    // Called again with lines already in tmp01uct, it returns false and must keep them, so
    // openOrders still finds all three orders.
    QCOMPARE(WorkTables(QStringLiteral("01")).ensureForTableService(*m_db), false);
    QStringList seen;
    // openOrders gives one entry per order with its total; sorting makes the check independent of
    // the order they come back in.
    for (const tablemap::OpenOrder &o : tablemap::openOrders(*m_db, QStringLiteral("01")))
        seen << QStringLiteral("%1=%2").arg(o.tableId).arg(o.total);
    seen.sort();
    QCOMPARE(seen, (QStringList{QStringLiteral("1z2=150.5"), QStringLiteral("3=1200"),
                                QStringLiteral("Bar=10")}));
}

QTEST_GUILESS_MAIN(TestTableService)
#include "test_table_service.moc"
