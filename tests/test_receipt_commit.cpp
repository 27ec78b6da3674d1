/*
 * Drives the receipt commit against a real test database. Each test fills a workstation's work
 * table tmp<pc>uct through the fixture, and sometimes also stored receipts, products, delivery
 * notes or a storno table. It then calls UlozUcte or one of the script builders and reads uctenky,
 * seznam, dlterm and the work tables back. Receipt numbers are the year's last two digits, the
 * branch and a five-digit sequence: 2015 in branch 777 starts at 1577700001. Later tests add
 * failures on purpose: a trigger that aborts the insert, a held lock, a killed connection and four
 * tills committing at once.
 */
#include "sale/receipt_commit.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "store/work_tables.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "text/user_error.h"

#include <QtTest>

#include <atomic>
#include <thread>

using fixture::WorkLine;

// The commit of a work receipt into uctenky, checked in the database.
class TestReceiptCommit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scriptText();
    // Each _data slot supplies the rows for the test of the same name, as QtTest pairs them by
    // name.
    void numbering_data();
    void numbering();
    void turnOfTheYear();
    void vatSplit();
    void configuredVatRates();
    void cardDiscount();
    void refundRaisesStock();
    void stockControl_data();
    void stockControl();
    void correctionPair();
    void correctedOnlyOnce();
    void deliveryNotesRemoved();
    void emptyReceipt();
    void usedUpNumbers_data();
    void usedUpNumbers();
    void failureLeavesEverythingAsItWas();
    void lockWaitIsRetried();
    void lostAnswer_data();
    void lostAnswer();
    void concurrentWorkstations();

private:
    // A commit for workstation cisloPC in branch 777, with every other field at its default;
    // scriptText shows this yields a cash payment (typplatby H) with no stock, storno,
    // delivery-note or card work.
    CommitInput input(const QString &cisloPC = QStringLiteral("01")) const;
    // The storno table of a correction of `number`, as loading it prepares it.
    void prepareStorno(const QString &cisloPC, qint64 number);
    // Reads one column of line id2 of a stored receipt; column is pasted into the SQL as it is, so
    // an expression works as well as a name.
    QVariant stored(const QString &column, qint64 cisuctenky, int id2 = 1);

    TemporaryWorkingFolder m_dir; // trace files land here
    // Recreated by init for every test; the threads of the lock and concurrency tests open
    // sessions of their own instead of sharing this one.
    std::unique_ptr<DbSession> m_db;
};

// Runs before every test function, so each starts from a reset database, a fresh session and empty
// work tables of workstation 01.
void TestReceiptCommit::init()
{
    testdb::reset();
    m_db = std::make_unique<DbSession>();
    m_db->open(testdb::settings());
    // Only workstation 01 gets work tables here; tests with a second till create that till's
    // tables themselves.
    WorkTables(QStringLiteral("01")).createForCounterSale(*m_db);
}

CommitInput TestReceiptCommit::input(const QString &cisloPC) const
{
    CommitInput in;
    in.cisloPC = cisloPC;
    in.stredisko = QStringLiteral("777");
    return in;
}

void TestReceiptCommit::prepareStorno(const QString &cisloPC, qint64 number)
{
    // create or replace drops whatever storno table an earlier step left, then copies each stored
    // line of the receipt into it.
    m_db->exec(QStringLiteral("create or replace table tmp%1uct4 ENGINE=InnoDB (select * from "
                              "uctenky where cisuctenky=%2)")
                   .arg(cisloPC)
                   .arg(number));
    // Negates quantities and the money columns so the storno cancels the original: cenar 50
    // becomes -50 and z1 3 becomes -3, as correctionPair checks; other columns, the payment type
    // among them, stay as stored.
    m_db->exec(
        QStringLiteral("update tmp%1uct4 set id=0, mnoz=-mnoz, pocet=-pocet, cenar=-cenar, "
                       "soucetu=-soucetu, z23=-z23, d23=-d23, z1=-z1, d1=-d1, cenar0=-cenar0")
            .arg(cisloPC));
}

QVariant TestReceiptCommit::stored(const QString &column, qint64 cisuctenky, int id2)
{
    return m_db->scalar(
        QStringLiteral("select ") + column + QStringLiteral(" from uctenky where cisuctenky=") +
        QString::number(cisuctenky) + QStringLiteral(" and id2=") + QString::number(id2));
}

void TestReceiptCommit::scriptText()
{
    // receiptYear fixes the year the script numbers in, so the range text can be compared exactly:
    // 2026 with branch 777 gives 2677700000 to 2677799999.
    CommitInput in = input();
    in.receiptYear = 2026;
    in.paid = 500;
    const QStringList s = counterSaleCommitScript(in);
    QCOMPARE(s.first(), QStringLiteral("START TRANSACTION;"));
    QCOMPARE(s.last(), QStringLiteral("commit;"));
    QVERIFY(s.contains(QStringLiteral(
        " where stredisko = '777' AND cisuctenky BETWEEN 2677700000 AND 2677799999")));
    // The next number is the range's first when the range is empty, the one after the highest
    // while that is below the range's end, and NULL once the end is taken, which usedUpNumbers
    // depends on.
    QVERIFY(s.contains(QStringLiteral(
        "SET @CiUc = IF(@PoDoU is NULL,2677700001,IF(@PoDoU<2677799999,@PoDoU+1,NULL));")));
    QVERIFY(s.contains(QStringLiteral("typplatby=\"H\",")));
    QVERIFY(s.contains(QStringLiteral("id=0, platil=500;")));
    QVERIFY(s.contains(QStringLiteral("INSERT into uctenky select * from tmp01uct;")));
    // Nothing that the input does not ask for.
    QVERIFY(!s.join(QLatin1Char('\n')).contains(QStringLiteral("seznam")));
    // uct4 is the storno table of a correction, dlterm holds delivery notes, seznam the stock and
    // cislokarty the card number; each may appear only when the input asks for it.
    QVERIFY(!s.join(QLatin1Char('\n')).contains(QStringLiteral("uct4")));
    QVERIFY(!s.join(QLatin1Char('\n')).contains(QStringLiteral("dlterm")));
    QVERIFY(!s.join(QLatin1Char('\n')).contains(QStringLiteral("cislokarty")));
}

void TestReceiptCommit::numbering_data()
{
    // branch and datum go to both the stored lines and the work line; existing lists numbers
    // already stored, expected the number the commit must return.
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("datum");
    QTest::addColumn<QList<qint64>>("existing");
    QTest::addColumn<qint64>("expected");
    const QString d2015 = QStringLiteral("2015-03-10 10:00:00");
    // 15 for the year, 777 for the branch, then sequence 00001.
    QTest::newRow("first of 2015")
        << QStringLiteral("777") << d2015 << QList<qint64>{} << 1577700001LL;
    QTest::newRow("next") << QStringLiteral("777") << d2015 << QList<qint64>{1577700001LL}
                          << 1577700002LL;
    // A two-digit branch makes the number shorter: 15, 12, 00001 gives 151200001.
    QTest::newRow("branch 12") << QStringLiteral("12") << d2015 << QList<qint64>{} << 151200001LL;
    // 2677700001 is above the 32-bit maximum 2147483647, so the number has to travel as qint64
    // throughout.
    QTest::newRow("2026 in 777 needs 64 bits")
        << QStringLiteral("777") << QStringLiteral("2026-02-01 08:00:00") << QList<qint64>{}
        << 2677700001LL;
    // 2009 contributes the single digit 9, with no leading zero.
    QTest::newRow("2009") << QStringLiteral("777") << QStringLiteral("2009-05-05 12:00:00")
                          << QList<qint64>{} << 977700001LL;
    // Numbers of 2014 and 2016 in the same branch lie outside the 2015 range and do not move its
    // sequence.
    QTest::newRow("other years do not count")
        << QStringLiteral("777") << d2015 << QList<qint64>{1477700077LL, 1677700003LL}
        << 1577700001LL;
}

void TestReceiptCommit::numbering()
{
    QFETCH(QString, branch);
    QFETCH(QString, datum);
    QFETCH(QList<qint64>, existing);
    QFETCH(qint64, expected);
    for (qint64 n : existing)
        fixture::addStoredLine(*m_db, n, datum, branch);
    // Tax rate 21, price 10, quantity 1, dated and branched like the test row.
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("1"), 21, 10, 1, datum, branch});
    CommitInput in = input();
    in.stredisko = branch;
    // The returned number, the single stored line, the session variable @CiUc and the emptied work
    // table must all agree on one commit.
    QCOMPARE(UlozUcte(*m_db, in), expected);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky where cisuctenky=") +
                                       QString::number(expected)),
             1);
    QCOMPARE(m_db->scalar(QStringLiteral("select @CiUc")).toLongLong(), expected);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct")), 0);
}

void TestReceiptCommit::turnOfTheYear()
{
    // Receipts of both years exist; a receipt begun on New Year's Eve is paid after midnight.
    fixture::addStoredLine(*m_db, 2577700005LL, QStringLiteral("2025-12-31 22:00:00"));
    fixture::addStoredLine(*m_db, 2677700003LL, QStringLiteral("2026-01-01 00:05:00"));
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("1"), 21, 10, 1, QStringLiteral("2025-12-31 23:59:00")});
    // The number follows the year of the work line's date, not the clock: the line dated before
    // midnight continues the old year's sequence after its ...05, though the new year has receipts
    // already.
    QCOMPARE(UlozUcte(*m_db, input()), 2577700006LL);
    fixture::addWorkLine(*m_db, QStringLiteral("01"),
                         {QStringLiteral("1"), 21, 10, 1, QStringLiteral("2026-01-01 00:10:00")});
    // The line dated after midnight continues the new year's sequence after its ...03.
    QCOMPARE(UlozUcte(*m_db, input()), 2677700004LL);
    QCOMPARE(m_db->scalar(QStringLiteral("select count(distinct cisuctenky) from uctenky")).toInt(),
             4);
}

void TestReceiptCommit::vatSplit()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 121.00, 1});
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("B"), 10, 110.00, 1});
    CommitInput in = input();
    in.paid = 300;
    const qint64 n = UlozUcte(*m_db, in);
    // Each line of a receipt carries the receipt's totals, so both must show the same split: 121
    // at 21 % is 100 plus 21, 110 at 10 % is 100 plus 10, 231 in all.
    for (int id2 : {1, 2}) {
        QCOMPARE(stored(QStringLiteral("z23"), n, id2).toDouble(), 100.0);
        QCOMPARE(stored(QStringLiteral("d23"), n, id2).toDouble(), 21.0);
        QCOMPARE(stored(QStringLiteral("z1"), n, id2).toDouble(), 100.0);
        QCOMPARE(stored(QStringLiteral("d1"), n, id2).toDouble(), 10.0);
        QCOMPARE(stored(QStringLiteral("z0"), n, id2).toDouble(), 0.0);
        QCOMPARE(stored(QStringLiteral("z5"), n, id2).toDouble(), 0.0);
        QCOMPARE(stored(QStringLiteral("soucetu"), n, id2).toDouble(), 231.0);
        QCOMPARE(stored(QStringLiteral("soucetuzao"), n, id2).toDouble(), 231.0);
        QCOMPARE(stored(QStringLiteral("typplatby"), n, id2).toString(), QStringLiteral("H"));
        QCOMPARE(stored(QStringLiteral("platil"), n, id2).toInt(), 300);
        QVERIFY(stored(QStringLiteral("cislokarty"), n, id2).isNull());
        QCOMPARE(stored(QStringLiteral("vydejka"), n, id2).toLongLong(), 0LL);
    }
}

void TestReceiptCommit::configuredVatRates()
{
    // Today's Czech rates: 12 % in the pair that held 10 %.
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 12, 112.00, 1});
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("B"), 21, 121.00, 1});
    CommitInput in = input();
    // vat.z1 sets the rate of the z1/d1 pair: the 112 line splits into 100 plus 12, the 21 % pair
    // is unchanged, and the total is 233.
    in.vat.z1 = 12;
    const qint64 n = UlozUcte(*m_db, in);
    QCOMPARE(stored(QStringLiteral("z1"), n, 1).toDouble(), 100.0);
    QCOMPARE(stored(QStringLiteral("d1"), n, 1).toDouble(), 12.0);
    QCOMPARE(stored(QStringLiteral("z23"), n, 1).toDouble(), 100.0);
    QCOMPARE(stored(QStringLiteral("d23"), n, 1).toDouble(), 21.0);
    QCOMPARE(stored(QStringLiteral("z5"), n, 1).toDouble(), 0.0);
    QCOMPARE(stored(QStringLiteral("soucetu"), n, 1).toDouble(), 233.0);
    // The variable keeps the name @s10 while summing the lines at the configured rate, and the
    // table script divides by 1.12 for the base.
    QVERIFY(counterSaleCommitScript(in)
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("@s10:=sum(IF(dph=12,cenar,0))")));
    QVERIFY(tableCommitScript(in, QStringLiteral("1"))
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("z1=@s10/1.12")));
}

void TestReceiptCommit::cardDiscount()
{
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 100, 2});
    CommitInput in = input();
    in.paymentMode = PaymentMode::Card;
    // A 10 % card discount lowers the unit price 100 to 90 in pcsd; two pieces give cenar 180 and
    // a recorded sleva of 20.
    in.cardDiscount = 10;
    in.cardNumber = QStringLiteral("2001");
    const qint64 n = UlozUcte(*m_db, in);
    QCOMPARE(stored(QStringLiteral("pcsd"), n).toDouble(), 90.0);
    QCOMPARE(stored(QStringLiteral("cenar"), n).toDouble(), 180.0);
    QCOMPARE(stored(QStringLiteral("sleva"), n).toDouble(), 20.0);
    QCOMPARE(stored(QStringLiteral("cislokarty"), n).toString(), QStringLiteral("2001"));
    QCOMPARE(stored(QStringLiteral("typplatby"), n).toString(), QStringLiteral("K"));
    QCOMPARE(stored(QStringLiteral("soucetu"), n).toDouble(), 180.0);
    // A card payment stores platil 0 and payment type K with the card number.
    QCOMPARE(stored(QStringLiteral("platil"), n).toInt(), 0);
}

void TestReceiptCommit::refundRaisesStock()
{
    fixture::addProduct(QStringLiteral("P1"), 10);
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("P1"), 21, 25, 2});
    CommitInput in = input();
    // A refund stores the line negated and, with stock control on, puts the two pieces back: stock
    // 10 becomes 12.
    in.paymentMode = PaymentMode::Refund;
    in.stockControl = true;
    const qint64 n = UlozUcte(*m_db, in);
    QCOMPARE(m_db->scalar(QStringLiteral("select stav from seznam where jkpov='P1'")).toDouble(),
             12.0);
    QCOMPARE(stored(QStringLiteral("pocet"), n).toInt(), -1);
    QCOMPARE(stored(QStringLiteral("mnoz"), n).toDouble(), -2.0);
    QCOMPARE(stored(QStringLiteral("cenar"), n).toDouble(), -50.0);
    QCOMPARE(stored(QStringLiteral("cenar0"), n).toDouble(), -50.0);
    // Base and VAT are split from the negated price: 50 / 1.21 = 41.32, leaving 8.68 of VAT.
    QCOMPARE(stored(QStringLiteral("z23"), n).toDouble(), -41.32);
    QCOMPARE(stored(QStringLiteral("d23"), n).toDouble(), -8.68);
    QCOMPARE(stored(QStringLiteral("soucetu"), n).toDouble(), -50.0);
    QCOMPARE(stored(QStringLiteral("typplatby"), n).toString(), QStringLiteral("H"));
}

void TestReceiptCommit::stockControl_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<double>("stock");
    // With control on, the two lines of 2 and 0.5 pieces take 2.5 off the stock of 10.
    QTest::newRow("on lowers") << true << 7.5;
    QTest::newRow("off leaves") << false << 10.0;
}

void TestReceiptCommit::stockControl()
{
    QFETCH(bool, on);
    QFETCH(double, stock);
    fixture::addProduct(QStringLiteral("P1"), 10);
    fixture::addProduct(QStringLiteral("P1"), 10, QStringLiteral("12")); // another branch's
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("P1"), 21, 10, 2});
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("P1"), 21, 10, 0.5});
    CommitInput in = input();
    in.stockControl = on;
    UlozUcte(*m_db, in);
    QCOMPARE(
        m_db->scalar(QStringLiteral("select stav from seznam where jkpov='P1' and stredisko='777'"))
            .toDouble(),
        stock);
    // The same product code in branch 12 keeps its stock whether control is on or off.
    QCOMPARE(
        m_db->scalar(QStringLiteral("select stav from seznam where jkpov='P1' and stredisko='12'"))
            .toDouble(),
        10.0);
}

void TestReceiptCommit::correctionPair()
{
    // Receipt 1577700005 of two lines; the highest number so far is ...08.
    for (int id2 : {1, 2}) {
        // Two stored lines of one card-paid receipt, carrying its totals.
        m_db->exec(
            QStringLiteral(
                "insert into uctenky set cisuctenky=1577700005, id2=%1, datum='2015-03-01 "
                "09:00:00', "
                "stredisko='777', nazev='x', mnoz=1, pocet=1, cenar=50, cenar0=50, soucetu=100, "
                "z23=82.64, d23=17.36, z1=3, d1=0.3, typplatby='K'")
                .arg(id2));
    }
    fixture::addStoredLine(*m_db, 1577700008LL, QStringLiteral("2015-03-02 09:00:00"));
    prepareStorno(QStringLiteral("01"), 1577700005LL);
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 40, 1});
    CommitInput in = input();
    in.correctedReceipt = 1577700005LL;
    // The new receipt takes the number after the highest, ...09, and its storno the next, ...10.
    const qint64 n = UlozUcte(*m_db, in);
    QCOMPARE(n, 1577700009LL);
    QCOMPARE(stored(QStringLiteral("vydejka"), n).toLongLong(), 0LL);
    // The storno's two lines and the original's two lines point at each other through vydejka,
    // while the new receipt keeps vydejka 0.
    QCOMPARE(fixture::count(
                 *m_db,
                 QStringLiteral("from uctenky where cisuctenky=1577700010 and vydejka=1577700005")),
             2);
    QCOMPARE(fixture::count(
                 *m_db,
                 QStringLiteral("from uctenky where cisuctenky=1577700005 and vydejka=1577700010")),
             2);
    QCOMPARE(stored(QStringLiteral("cenar"), 1577700010LL).toDouble(), -50.0);
    QCOMPARE(stored(QStringLiteral("z1"), 1577700010LL).toDouble(), -3.0);
    // The storno keeps the original's payment type K rather than the default H.
    QCOMPARE(stored(QStringLiteral("typplatby"), 1577700010LL).toString(), QStringLiteral("K"));
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct4")), 0);
}

// Two tills load one receipt for correction; the second to commit is refused
// in its transaction and keeps its receipt: one storno only.
void TestReceiptCommit::correctedOnlyOnce()
{
    fixture::addStoredLine(*m_db, 1577700005LL, QStringLiteral("2015-03-01 09:00:00"));
    // Workstation 02 needs its own work tables to load the same receipt.
    WorkTables(QStringLiteral("02")).createForCounterSale(*m_db);
    for (const QString &pc : {QStringLiteral("01"), QStringLiteral("02")}) {
        prepareStorno(pc, 1577700005LL);
        fixture::addWorkLine(*m_db, pc, {QStringLiteral("A"), 21, 40, 1});
    }
    CommitInput first = input();
    first.correctedReceipt = 1577700005LL;
    // The first correction takes ...06 and its storno ...07.
    QCOMPARE(UlozUcte(*m_db, first), 1577700006LL);
    CommitInput second = input(QStringLiteral("02"));
    second.correctedReceipt = 1577700005LL;
    try {
        UlozUcte(*m_db, second);
        QFAIL("corrected twice");
    } catch (const UserError &e) {
        // The refusal names the receipt and the storno ...07 that already cancels it.
        QCOMPARE(e.message(), kReceiptAlreadyCorrected.arg(1577700005LL).arg(1577700007LL));
    }
    // One storno only, three stored lines in all, and the second till's work and storno tables
    // still hold their lines.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky where vydejka=1577700005")), 1);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky")), 3);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp02uct")), 1);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp02uct4")), 1);
}

void TestReceiptCommit::deliveryNotesRemoved()
{
    for (const char *who : {"ODB1", "ODB1", "ODB2"})
        testdb::rootSql(QStringLiteral("insert into dlterm set stredisko='777', odberatel='%1'")
                            .arg(QLatin1String(who)));
    testdb::rootSql(QStringLiteral("insert into dlterm set stredisko='12', odberatel='ODB1'"));
    // The highest note of ODB1 in branch 777 at the moment of the take-over; deliveryLastLine
    // bounds what the commit deletes.
    const qint64 takenOver =
        m_db->scalar(QStringLiteral("select max(id) from dlterm where stredisko='777' and "
                                    "odberatel='ODB1'"))
            .toLongLong();
    // Uploaded by the terminal after the take-over: not billed, not deleted.
    testdb::rootSql(QStringLiteral("insert into dlterm set stredisko='777', odberatel='ODB1', "
                                   "jkpov='pozdě'"));
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 10, 1});
    CommitInput in = input();
    in.deliveryCustomer = QStringLiteral("ODB1");
    in.deliveryLastLine = takenOver;
    UlozUcte(*m_db, in);
    // Only ODB1's notes of branch 777 up to that id go: of the four in 777, ODB2's note and the
    // later one remain, and branch 12's note is untouched.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from dlterm where stredisko='777'")), 2);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from dlterm where odberatel='ODB1' and "
                                                  "jkpov='pozdě'")),
             1);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from dlterm where stredisko='12'")), 1);
}

void TestReceiptCommit::emptyReceipt()
{
    // With no work lines the commit still returns a number, the first of the current year in the
    // branch, and stores nothing.
    const qint64 n = UlozUcte(*m_db, input());
    QCOMPARE(n, firstReceiptNumber(QDate::currentDate().year(), QStringLiteral("777")));
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky")), 0);
}

void TestReceiptCommit::usedUpNumbers_data()
{
    QTest::addColumn<bool>("nullable");
    QTest::addColumn<qint64>("highest");
    QTest::addColumn<bool>("correction");
    // 1577799999 is the last number of 2015's range in branch 777, so nothing is left to give.
    QTest::newRow("number column NOT NULL") << false << 1577799999LL << false;
    // A shop's table may take NULL: the receipt must still not be stored unnumbered.
    QTest::newRow("number column nullable") << true << 1577799999LL << false;
    // A correction's storno takes the number after the receipt's: there is none.
    QTest::newRow("correction at the range's last number") << false << 1577799998LL << true;
}

void TestReceiptCommit::usedUpNumbers()
{
    QFETCH(bool, nullable);
    QFETCH(qint64, highest);
    QFETCH(bool, correction);
    if (nullable)
        testdb::rootSql(QStringLiteral("alter table uctenky modify cisuctenky BIGINT NULL;"
                                       "alter table tmp01uct modify cisuctenky BIGINT NULL;"));
    fixture::addStoredLine(*m_db, highest, QStringLiteral("2015-12-30 10:00:00"));
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 10, 1});
    CommitInput in = input();
    if (correction) {
        prepareStorno(QStringLiteral("01"), highest);
        in.correctedReceipt = highest;
    }
    // The commit must refuse with a UserError; the one stored line stays alone and the work line
    // keeps no number, NULL or 0.
    QVERIFY_THROWS_EXCEPTION(UserError, UlozUcte(*m_db, in));
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky")), 1);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct where ifnull(cisuctenky, 0)=0")),
             1);
}

void TestReceiptCommit::failureLeavesEverythingAsItWas()
{
    fixture::addProduct(QStringLiteral("P1"), 10);
    testdb::rootSql(QStringLiteral("insert into dlterm set stredisko='777', odberatel='ODB1'"));
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("P1"), 21, 100, 2});
    // Takes the work lines' price, card and total columns, the stock, the delivery-note count and
    // the stored-line count, all of which this commit's options make it change.
    const auto snapshot = [this] {
        QStringList s;
        QSqlQuery q = m_db->query(
            QStringLiteral("select id2, pc, pcsd, cenar, sleva, cisuctenky, cislokarty, z23, "
                           "soucetu from tmp01uct order by id2"));
        while (q.next()) {
            for (int i = 0; i < 9; ++i)
                s << q.value(i).toString();
        }
        s << m_db->scalar(QStringLiteral("select stav from seznam")).toString()
          << m_db->scalar(QStringLiteral("select count(*) from dlterm")).toString()
          << m_db->scalar(QStringLiteral("select count(*) from uctenky")).toString();
        return s;
    };
    const QStringList before = snapshot();
    CommitInput in = input();
    in.stockControl = true;
    in.cardDiscount = 10;
    in.cardNumber = QStringLiteral("2001");
    in.deliveryCustomer = QStringLiteral("ODB1");
    in.deliveryLastLine = m_db->scalar(QStringLiteral("select max(id) from dlterm")).toLongLong();

    // The disk fails as the lines are copied into uctenky.
    testdb::rootSql(QStringLiteral("CREATE TRIGGER porucha BEFORE INSERT ON uctenky FOR EACH ROW "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Porucha disku'"));
    try {
        UlozUcte(*m_db, in);
        QFAIL("committed");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), QStringLiteral("Porucha disku"));
    }
    // Equal snapshots mean the discount, the stock and the delivery notes were all rolled back
    // with the failed insert.
    QCOMPARE(snapshot(), before);

    testdb::rootSql(QStringLiteral("DROP TRIGGER porucha"));
    // Without the trigger the same input commits: pcsd 90 rather than 81 shows the failed try left
    // no discount behind; stock 10 less 2 is 8, and the note is gone.
    const qint64 n = UlozUcte(*m_db, in);
    QCOMPARE(stored(QStringLiteral("pcsd"), n).toDouble(), 90.0); // the discount once
    QCOMPARE(stored(QStringLiteral("cenar"), n).toDouble(), 180.0);
    QCOMPARE(m_db->scalar(QStringLiteral("select stav from seznam")).toDouble(), 8.0);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from dlterm")), 0);
}

void TestReceiptCommit::lockWaitIsRetried()
{
    fixture::addStoredLine(*m_db, 1577700001LL, QStringLiteral("2015-01-02 10:00:00"));
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 10, 1});
    // With a one-second lock wait every blocked attempt of this session ends quickly with error
    // 1205.
    m_db->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));

    // Another workstation holds the numbering lock for a while.
    auto holdLock = [](int ms, std::atomic<bool> &locked) {
        DbSession other;
        other.open(testdb::settings());
        other.exec(QStringLiteral("START TRANSACTION"));
        other.query(QStringLiteral(
            "select max(cisuctenky) from uctenky where stredisko='777' and cisuctenky "
            "between 1577700000 and 1577799999 for update"));
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        other.exec(QStringLiteral("commit"));
    };

    std::atomic<bool> locked = false;
    std::thread longHolder(holdLock, 4000, std::ref(locked));
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
        // Two one-second waits end while the lock is still held for four seconds, so the last 1205
        // reaches the caller.
        UlozUcte(*m_db, input(), 2); // gives up after two waits
        QFAIL("committed through the lock");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), 1205);
    }
    longHolder.join();
    // The work line is left unnumbered for a later attempt.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct where ifnull(cisuctenky, 0)=0")),
             1);

    locked = false;
    std::thread shortHolder(holdLock, 1500, std::ref(locked));
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A 1.5 s hold is outlasted by the default number of attempts, so the commit waits it out and
    // takes ...02 after the stored ...01.
    QCOMPARE(UlozUcte(*m_db, input()), 1577700002LL);
    shortHolder.join();
}

void TestReceiptCommit::lostAnswer_data()
{
    QTest::addColumn<QString>("after"); // the statement whose answer is lost
    // Killed after commit, the receipt is stored and only the reply is missing; killed after the
    // insert, the open transaction dies with the connection and nothing is stored.
    QTest::newRow("the commit stored, its answer lost") << "commit";
    QTest::newRow("lost within the transaction") << "INSERT into uctenky";
}

// The connection goes with a statement's answer: the receipt is stored once,
// whether the commit had gone through or not, and its number is known.
void TestReceiptCommit::lostAnswer()
{
    QFETCH(QString, after);
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("A"), 21, 10, 1});
    fixture::addWorkLine(*m_db, QStringLiteral("01"), {QStringLiteral("B"), 21, 20, 2});
    const qint64 connection = m_db->connectionId();
    bool lost = false;
    // Runs after each statement; on the first that starts with `after` it kills this session's
    // connection from the root connection and throws error 2013 as a dropped connection would.
    // lost keeps the retry from being killed too.
    m_db->setStatementRan([&](const QString &statement) {
        if (lost || !statement.trimmed().startsWith(after))
            return;
        lost = true;
        testdb::rootSql(QStringLiteral("KILL CONNECTION %1").arg(connection));
        throw DbError(QStringLiteral("Lost connection to server during query"), 2013);
    });
    // Either way the commit has to end with the receipt stored once under ...01 on a new
    // connection.
    const qint64 n = UlozUcte(*m_db, input());
    QVERIFY(lost);
    QVERIFY(m_db->connectionId() != connection);
    QCOMPARE(n, 1577700001LL);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky where cisuctenky=1577700001")), 2);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky")), 2);
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct")), 0);
    // @CiUc is a session variable, so it has to be set again on the new connection.
    QCOMPARE(m_db->scalar(QStringLiteral("select @CiUc")).toLongLong(), n); // for the print
}

void TestReceiptCommit::concurrentWorkstations()
{
    // Four tills of one branch, each commit tried at most the usual three times:
    // they queue on the branch instead of deadlocking on the number range.
    testdb::rootSql(QStringLiteral("insert into strediska set stredisko='777', nazev='Prodejna'"));
    constexpr int perStation = 25;
    const QStringList stations{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                               QStringLiteral("04")};
    std::atomic<int> ready = 0;
    std::atomic<int> failures = 0;
    // Each till uses its own session and work tables; ready is a barrier so that all four start
    // committing together.
    auto station = [&](const QString &pc) {
        DbSession s;
        s.open(testdb::settings());
        WorkTables(pc).createForCounterSale(s);
        ++ready;
        while (ready < stations.size())
            std::this_thread::yield();
        for (int i = 0; i < perStation; ++i) {
            try {
                // A line is added only when the previous commit left none, so a failed commit's
                // line is tried again rather than doubled.
                if (!WorkTables(pc).receiptHasLines(s))
                    fixture::addWorkLine(s, pc,
                                         {pc, 21, 10, 1, QStringLiteral("2015-06-01 10:00:00")});
                CommitInput in;
                in.cisloPC = pc;
                in.stredisko = QStringLiteral("777");
                UlozUcte(s, in);
            } catch (const std::exception &e) {
                qWarning("%s: %s", qPrintable(pc), e.what());
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (const QString &pc : stations)
        threads.emplace_back(station, pc);
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    // Numbers must run gap-free from 1577700001 with one line each, so 100 receipts end at
    // 1577700100.
    QSqlQuery q = m_db->query(
        QStringLiteral("select cisuctenky, count(*) from uctenky group by cisuctenky order by 1"));
    qint64 expected = 1577700001LL;
    while (q.next()) {
        QCOMPARE(q.value(0).toLongLong(), expected++);
        QCOMPARE(q.value(1).toInt(), 1);
    }
    QCOMPARE(expected, 1577700001LL + stations.size() * perStation);
}

QTEST_GUILESS_MAIN(TestReceiptCommit)
#include "test_receipt_commit.moc"
