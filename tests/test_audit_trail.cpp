/*
 * Each test starts from emptied databases holding branch 777's roll and beer, with a CounterSale
 * started as workstation 01. It drives the sale through its public actions and then reads the
 * udalosti table. events() turns the rows of one kind into comparable "field=value" texts, and
 * sell() sets the payment and stores the receipt. The failure cases install a refusing trigger as
 * root, so that the action or the writing of its event fails inside the transaction, and then
 * check that neither the event nor the action remains. The permission cases run statements as the
 * program's own user and expect error 1142.
 */
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/audit_trail.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/table_sale.h"

#include <QtTest>

#include <memory>

// The audit trail: every event written once, with its figures, in the same
// transaction as its action; none when the action is rolled back, and no action
// when its event cannot be written; the program's user only appends.
class TestAuditTrail : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lineEventsCarryTheirFigures();
    void receiptEventsCarryTheirNumbers();
    void tableServiceEvents();
    void startEndPaymentAndDrawer();
    void linesLeavingWithoutACommand();
    void rolledBackActionLeavesNoEvent_data();
    void rolledBackActionLeavesNoEvent();
    void userOnlyAppends_data();
    void userOnlyAppends();

private:
    // The events of a kind, oldest first, as "field=value" texts of `columns`.
    QStringList events(const QString &kind, const QString &columns);
    // Enters each code, sets the payment mode and stores the receipt. Cash pays 1000 so that any
    // receipt here is covered; other modes pay 0. It returns what UlozUcte returns, which the
    // tests use as the receipt number.
    qint64 sell(const QStringList &codes, PaymentMode mode = PaymentMode::Cash);

    TemporaryWorkingFolder m_dir; // trace files land here
    // The counter sale and the TableSale in tableServiceEvents both use this station.
    Station m_station;
    std::unique_ptr<DbSession> m_db;
    std::unique_ptr<CounterSale> m_sale;
};

namespace {

const QString kRoll = QStringLiteral("8590000000011"); // P1, 12.50
const QString kBeer = QStringLiteral("8590000000028"); // P2, 22.50

} // namespace

void TestAuditTrail::init()
{
    // Every test starts from emptied databases, so the only event before the test body is the
    // program start written by the start() below, which userOnlyAppends counts as its one row.
    testdb::reset();
    fixture::addRollAndBeer();
    m_db = std::make_unique<DbSession>();
    m_sale = std::make_unique<CounterSale>(m_station, *m_db);
    // Workstation 01 has the work receipt tmp01uct, the table that the triggers and counts below
    // name.
    m_sale->start(testdb::config(QStringLiteral("01")));
}

void TestAuditTrail::cleanup()
{
    // The sale is destroyed before the session it was built on.
    m_sale.reset();
    m_db.reset();
}

QStringList TestAuditTrail::events(const QString &kind, const QString &columns)
{
    // A connection of its own rather than m_db, so the events are read as another client sees
    // them.
    DbSession db;
    db.open(testdb::settings());
    // kind and columns are pasted into the SQL as given; the callers pass audit:: kinds and fixed
    // column lists.
    QSqlQuery q = db.query(QStringLiteral("select ") + columns +
                           QStringLiteral(" from udalosti where druh='") + kind +
                           QStringLiteral("' order by id"));
    QStringList out;
    while (q.next()) {
        QStringList fields;
        // Field names are taken from the result, so the columns "jkpov, mnoz" give a text such as
        // "jkpov=P1 mnoz=2.000".
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.record().fieldName(i) + QLatin1Char('=') + q.value(i).toString();
        out << fields.join(QLatin1Char(' '));
    }
    return out;
}

qint64 TestAuditTrail::sell(const QStringList &codes, PaymentMode mode)
{
    for (const QString &code : codes)
        m_sale->enterCode(code);
    m_sale->receipt().paymentMode = mode;
    m_sale->receipt().paid = mode == PaymentMode::Cash ? 1000 : 0;
    return m_sale->UlozUcte();
}

void TestAuditTrail::lineEventsCarryTheirFigures()
{
    // The number before the code is the quantity, so the lines hold 2 rolls, 1 beer and 3 beers,
    // in that order.
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_sale->enterCode(QStringLiteral("3°°") + kBeer);
    const QString columns = QStringLiteral("stredisko, cislopc, jkpov, mnoz, castka, popis");

    // F8 on the first beer.
    m_sale->deleteLine(2);
    QCOMPARE(events(audit::kLineDeleted, columns),
             QStringList{QStringLiteral("stredisko=777 cislopc=01 jkpov=P2 mnoz=1.000 "
                                        "castka=22.50 popis=")});

    // The rolls from 12.50 to 10.00 with 20 %: the line goes down by 5.00.
    m_sale->changePrice(1, 10.0, 20, 2.5);
    // castka is the drop over the whole line: 2 × (12.50 − 10.00) = 5.00.
    QCOMPARE(events(audit::kPriceChanged, QStringLiteral("jkpov, mnoz, puvodnicena, novacena, "
                                                         "slevaproc, castka")),
             QStringList{QStringLiteral("jkpov=P1 mnoz=2.000 puvodnicena=12.50 novacena=10.00 "
                                        "slevaproc=20.00 castka=5.00")});

    // Ctrl+F8: one event for each line still there.
    m_sale->deleteAllLines();
    // The first event is the one deleteLine wrote earlier. The rolls now carry their changed
    // price, 2 × 10.00 = 20.00, and the beers 3 × 22.50 = 67.50.
    QCOMPARE(events(audit::kLineDeleted, QStringLiteral("jkpov, mnoz, castka, popis")),
             (QStringList{QStringLiteral("jkpov=P2 mnoz=1.000 castka=22.50 popis="),
                          QStringLiteral("jkpov=P1 mnoz=2.000 castka=20.00 popis=všechny řádky"),
                          QStringLiteral("jkpov=P2 mnoz=3.000 castka=67.50 popis=všechny řádky")}));
    // An empty receipt: nothing deleted, nothing recorded.
    m_sale->deleteAllLines();
    QCOMPARE(events(audit::kLineDeleted, QStringLiteral("id")).size(), 3);
}

void TestAuditTrail::receiptEventsCarryTheirNumbers()
{
    // The first receipt holds 2 rolls and 1 beer: 2 × 12.50 + 22.50 = 47.50.
    const qint64 first = sell({QStringLiteral("2°°") + kRoll, QStringLiteral("1°°") + kBeer});

    // A correction: the lines entered meanwhile are recorded as replaced.
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    // The beer entered just before is replaced by the loaded receipt, and popis names that
    // receipt's number.
    m_sale->loadForCorrection(first);
    QCOMPARE(events(audit::kLineDeleted, QStringLiteral("jkpov, popis")),
             QStringList{QStringLiteral("jkpov=P2 popis=nahrazeno účtenkou %1").arg(first)});
    m_sale->deleteLine(2);
    const qint64 corrected = m_sale->UlozUcte();
    // The correction takes the next number and its storno the one after it, as the expected event
    // shows.
    QCOMPARE(corrected, first + 1);
    QCOMPARE(
        events(audit::kCorrection, QStringLiteral("cisuctenky, cisstorna, cispuvodni, castka")),
        QStringList{QStringLiteral("cisuctenky=%1 cisstorna=%2 cispuvodni=%3 castka=-48.00")
                        .arg(corrected)
                        .arg(corrected + 1)
                        .arg(first)});

    // A refund of a copied receipt, and one typed in.
    m_sale->copyForRefund(corrected);
    // refund() returns the new receipt's number. The typed-in refund stored by sell() gets the
    // next one, refund + 1, and has cispuvodni 0 because it copies no receipt.
    const qint64 refund = m_sale->refund();
    sell({QStringLiteral("1°°") + kBeer}, PaymentMode::Refund);
    QCOMPARE(
        events(audit::kRefund, QStringLiteral("cisuctenky, cispuvodni, castka")),
        (QStringList{
            QStringLiteral("cisuctenky=%1 cispuvodni=%2 castka=-25.00").arg(refund).arg(corrected),
            QStringLiteral("cisuctenky=%1 cispuvodni=0 castka=-23.00").arg(refund + 1)}));
    // A plain sale records nothing of these.
    sell({kRoll});
    QCOMPARE(events(audit::kCorrection, QStringLiteral("id")).size(), 1);
    QCOMPARE(events(audit::kRefund, QStringLiteral("id")).size(), 2);
}

void TestAuditTrail::tableServiceEvents()
{
    // The counter sale of 01 is closed before the table sale starts as 02 on the same station and
    // session.
    m_sale->close();
    TableSale table(m_station, *m_db);
    table.start(testdb::config(QStringLiteral("02")));
    table.setCurrentTable(QStringLiteral("S1"));
    table.enterCode(QStringLiteral("1°°") + kBeer);
    table.setCurrentTable(QStringLiteral("S2"));
    table.enterCode(QStringLiteral("2°°") + kRoll);
    table.enterCode(QStringLiteral("1°°") + kBeer);
    table.deleteAllLines(); // order S2 only
    QCOMPARE(events(audit::kLineDeleted, QStringLiteral("cislopc, stul, jkpov")),
             (QStringList{QStringLiteral("cislopc=02 stul=S2 jkpov=P1"),
                          QStringLiteral("cislopc=02 stul=S2 jkpov=P2")}));
    table.setCurrentTable(QStringLiteral("S1"));
    // Table S1 holds only its one beer, which is paid and then refunded in full. The refund event
    // carries stul=xx, not S1.
    const qint64 paid = table.UlozUcte();
    table.copyForRefund(paid);
    const qint64 refund = table.refund();
    QCOMPARE(events(audit::kRefund, QStringLiteral("stul, cisuctenky, cispuvodni, castka")),
             QStringList{QStringLiteral("stul=xx cisuctenky=%1 cispuvodni=%2 castka=-23.00")
                             .arg(refund)
                             .arg(paid)});
    table.close();
}

void TestAuditTrail::startEndPaymentAndDrawer()
{
    QCOMPARE(events(audit::kProgramStarted, QStringLiteral("cislopc")),
             QStringList{QStringLiteral("cislopc=01")});
    // The payment dialog left with nothing on the receipt is no event.
    m_sale->recordPaymentCancelled();
    // Two beers are on the receipt now, so the second cancellation records 2 × 22.50 = 45.00.
    m_sale->enterCode(QStringLiteral("2°°") + kBeer);
    m_sale->recordPaymentCancelled();
    QCOMPARE(events(audit::kPaymentCancelled, QStringLiteral("castka")),
             QStringList{QStringLiteral("castka=45.00")});
    // No new codes are entered: this stores the two beers already on the receipt and returns its
    // number for the drawer event.
    const qint64 number = sell({});
    m_sale->recordDrawerOpened(number);
    QCOMPARE(events(audit::kDrawerOpened, QStringLiteral("cisuctenky, popis")),
             QStringList{QStringLiteral("cisuctenky=%1 popis=platba").arg(number)});
    m_sale->close();
    QCOMPARE(events(audit::kProgramEnded, QStringLiteral("cislopc")),
             QStringList{QStringLiteral("cislopc=01")});
}

// Lines that leave the receipt with no delete command are deleted lines too: the
// open receipt at the end of the program, the one a crashed run left, and the
// lines a delivery note replaces.
void TestAuditTrail::linesLeavingWithoutACommand()
{
    const QString columns = QStringLiteral("jkpov, popis");
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    // The roll is still on the open receipt when the program ends.
    m_sale->close();
    QCOMPARE(events(audit::kLineDeleted, columns),
             QStringList{QStringLiteral("jkpov=P1 popis=otevřená účtenka při ukončení")});

    // A run that ended without closing (its connection gone with it).
    m_sale->start(testdb::config(QStringLiteral("01")));
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    // Dropping the sale and the session without close() stands for a crashed run, with the beer
    // left on the open receipt.
    m_sale.reset();
    m_db.reset();
    m_db = std::make_unique<DbSession>();
    m_sale = std::make_unique<CounterSale>(m_station, *m_db);
    // start() is retried for up to ten seconds until it no longer throws.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            try {
                m_sale->start(testdb::config(QStringLiteral("01")));
                return true;
            } catch (const std::exception &) {
                return false; // the server frees the workstation a moment later
            }
        }(),
        10000);
    // mid(1) skips the roll's event from the close above.
    QCOMPARE(events(audit::kLineDeleted, columns).mid(1),
             QStringList{QStringLiteral("jkpov=P2 popis=otevřená účtenka při spuštění")});

    testdb::rootSql(QStringLiteral("insert into dlterm set stredisko='777', odberatel='ODB1', "
                                   "jkpov='P2', mnoz=1, pcsd=22.5, dph=21"));
    m_sale->enterCode(QStringLiteral("1°°") + kRoll);
    m_sale->takeOverNote(QStringLiteral("ODB1"));
    // mid(2) skips both earlier events; the note's line replaces the roll entered just before.
    QCOMPARE(events(audit::kLineDeleted, columns).mid(2),
             QStringList{QStringLiteral("jkpov=P1 popis=nahrazeno dodacím listem ODB1")});
}

void TestAuditTrail::rolledBackActionLeavesNoEvent_data()
{
    // action picks the call in the switch below: 0 deleteLine, 1 deleteAllLines, 2 changePrice, 3
    // refund, 4 storing a loaded correction. trigger is the timing and table of a trigger that
    // signals SQLSTATE 45000 with the text "refused".
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("kind");
    // The action fails after its event was written ...
    QTest::newRow("line deleted") << QStringLiteral("BEFORE DELETE ON tmp01uct") << 0
                                  << audit::kLineDeleted;
    QTest::newRow("all lines deleted")
        << QStringLiteral("BEFORE DELETE ON tmp01uct") << 1 << audit::kLineDeleted;
    QTest::newRow("price change") << QStringLiteral("BEFORE UPDATE ON tmp01uct") << 2
                                  << audit::kPriceChanged;
    QTest::newRow("refund") << QStringLiteral("AFTER INSERT ON uctenky") << 3 << audit::kRefund;
    QTest::newRow("correction") << QStringLiteral("AFTER INSERT ON uctenky") << 4
                                << audit::kCorrection;
    // ... or its event cannot be written.
    QTest::newRow("event refused, line stays")
        << QStringLiteral("BEFORE INSERT ON udalosti") << 0 << audit::kLineDeleted;
    QTest::newRow("event refused, refund not stored")
        << QStringLiteral("BEFORE INSERT ON udalosti") << 3 << audit::kRefund;
}

void TestAuditTrail::rolledBackActionLeavesNoEvent()
{
    QFETCH(QString, trigger);
    QFETCH(int, action);
    QFETCH(QString, kind);
    // One roll is stored first, so that a refund or a correction has a receipt to work on. The
    // work receipt then holds that roll loaded back (action 4) or two new beers (every other
    // action).
    const qint64 stored = sell({QStringLiteral("1°°") + kRoll});
    if (action == 4)
        m_sale->loadForCorrection(stored);
    else
        m_sale->enterCode(QStringLiteral("2°°") + kBeer);
    // Counted before the trigger exists, to show afterwards that no receipt row was kept.
    const int receipts = fixture::count(*m_db, QStringLiteral("from uctenky"));
    testdb::rootSql(QStringLiteral("CREATE TRIGGER refuse ") + trigger +
                    QStringLiteral(" FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                   "'refused'"));
    // The first line of the work receipt, the target of both deleteLine and changePrice.
    const int line = m_db->scalar(QStringLiteral("select min(id2) from tmp01uct")).toInt();
    try {
        switch (action) {
        case 0:
            m_sale->deleteLine(line);
            break;
        case 1:
            m_sale->deleteAllLines();
            break;
        case 2:
            m_sale->changePrice(line, 20.0, 0, 0);
            break;
        case 3:
            m_sale->refund();
            break;
        case 4:
            m_sale->UlozUcte();
            break;
        }
        // Reached only when the action threw no DbError.
        QFAIL("the action went through");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(QLatin1String("refused")), qPrintable(e.text()));
    }
    // The trigger is dropped before the checks, so nothing written after this point meets it.
    testdb::rootSql(QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(events(kind, QStringLiteral("id")), QStringList());
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uctenky")), receipts);
    // The work receipt is unchanged: one line, totalling 12.50 for the loaded roll or 2 × 22.50 =
    // 45.00 for the beers.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from tmp01uct")), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("select sum(cenar) from tmp01uct")).toDouble(),
             action == 4 ? 12.5 : 45.0);
}

void TestAuditTrail::userOnlyAppends_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update event") << QStringLiteral("update udalosti set castka = 0");
    QTest::newRow("delete event") << QStringLiteral("delete from udalosti");
    QTest::newRow("empty events") << QStringLiteral("truncate table udalosti");
    QTest::newRow("update close") << QStringLiteral("update uzaverky set celkem = 0");
    QTest::newRow("delete close") << QStringLiteral("delete from uzaverky");
    QTest::newRow("drop closes") << QStringLiteral("drop table uzaverky");
}

void TestAuditTrail::userOnlyAppends()
{
    QFETCH(QString, statement);
    // A close row is put in as root, so the statements on uzaverky have a row to change or remove.
    testdb::rootSql(QStringLiteral("insert into uzaverky (stredisko, cislo, udaje) values "
                                   "('777', 1, '{}')"));
    try {
        m_db->exec(statement);
        QFAIL("the program's user changed the trail");
    } catch (const DbError &e) {
        QVERIFY2(e.code() == 1142, qPrintable(e.text())); // command denied
    }
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from udalosti")), 1); // the start
    // Still only the one row inserted above.
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uzaverky")), 1);
}

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "test_audit_trail.moc"
