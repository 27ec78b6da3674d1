#include "reports/day_close.h"
#include "reports/sales_reports.h"
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/db_error.h"
#include "store/db_session.h"
#include "support/receipt_fixture.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"

#include <QtTest>

#include <memory>
#include <thread>

// Daily close and the interim X report: the figures of the branch's receipts
// since its last close, equal to the takings reports of the same receipts; the
// audit counts; closes numbered in a row, each covering only what came after the
// one before; a stored close prints again as it was.
class TestDayClose : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void figuresEqualTheTakingsReports();
    void twoClosesInARow();
    void eventJustBeforeTheCloseIsItsOwn();
    void cashLeftForTheNextDay();
    void firstCloseStartsWithToday();
    void simultaneousClosesTakeOneNumberEach();
    void peopleAddUpToTheClose();
    void madeUpClosesRefused_data();
    void madeUpClosesRefused();

private:
    qint64 sell(const QStringList &codes, PaymentMode mode = PaymentMode::Cash, int discount = 0);
    QList<QSqlRecord> report(int kind);
    int lastLine(); // id2 of the work receipt's last line

    TemporaryWorkingFolder m_dir;
    Station m_station;
    Config m_config;
    std::unique_ptr<DbSession> m_db;
    std::unique_ptr<CounterSale> m_sale;
};

namespace {

const QString kRoll = QStringLiteral("8590000000011"); // 12.50
const QString kBeer = QStringLiteral("8590000000028"); // 22.50

// A close's printed lines as text, for comparing two of them.
QStringList printed(const CloseFigures &f)
{
    QStringList out;
    for (const QSqlRecord &r : closeLines(f)) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i)
            cells << r.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

void TestDayClose::init()
{
    testdb::reset();
    fixture::addRollAndBeer();
    m_db = std::make_unique<DbSession>();
    m_sale = std::make_unique<CounterSale>(m_station, *m_db);
    m_config = testdb::config(QStringLiteral("01"));
    m_sale->start(m_config);
}

void TestDayClose::cleanup()
{
    m_sale.reset();
    m_db.reset();
}

qint64 TestDayClose::sell(const QStringList &codes, PaymentMode mode, int discount)
{
    for (const QString &code : codes)
        m_sale->enterCode(code);
    ReceiptState &r = m_sale->receipt();
    r.paymentMode = mode;
    r.paid = mode == PaymentMode::Cash ? 1000 : 0;
    r.cardDiscount = discount;
    r.cardNumber = discount > 0 ? QStringLiteral("777001") : QString();
    const qint64 number = m_sale->UlozUcte();
    r.cardDiscount = 0;
    r.cardNumber.clear();
    return number;
}

int TestDayClose::lastLine()
{
    return m_db->scalar(QStringLiteral("select max(id2) from tmp01uct")).toInt();
}

QList<QSqlRecord> TestDayClose::report(int kind)
{
    SalesReportRequest r;
    r.kind = kind;
    r.from = r.to = QDate::currentDate();
    r.stredisko = QStringLiteral("777");
    r.cisloPC = QStringLiteral("01");
    QSqlQuery q = querySalesReport(*m_db, r);
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

void TestDayClose::figuresEqualTheTakingsReports()
{
    testdb::rootSql(QStringLiteral("insert into kordan.pokladna (stredisko, pohyb, kc) values "
                                   "('777', 'P', 500), ('777', 'V', 120), ('12', 'P', 9999)"));
    m_config.pokladnaStredisko = QStringLiteral("777");
    const qint64 first = sell({QStringLiteral("2°°") + kRoll, QStringLiteral("1°°") + kBeer});
    sell({QStringLiteral("3°°") + kBeer}, PaymentMode::Card, 10);
    sell({QStringLiteral("1°°") + kBeer}, PaymentMode::Refund);
    m_sale->loadForCorrection(first);
    m_sale->deleteLine(2);            // the beer
    const qint64 last = sell({}) + 1; // the corrected receipt, then its storno
    // Another branch's receipt today is not this branch's.
    fixture::addStoredLine(
        *m_db, 2612000001,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("12"));
    // Audit figures: a price change, a cancelled payment.
    m_sale->enterCode(QStringLiteral("2°°") + kRoll);
    m_sale->changePrice(lastLine(), 10, 20, 2.5);
    m_sale->recordPaymentCancelled();

    const CloseFigures x =
        readCloseFigures(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"));
    QCOMPARE(fixture::count(*m_db, QStringLiteral("from uzaverky")), 0);
    const CloseFigures z = closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"),
                                    500.0, 0, {{200, 2}, {100, 1}});
    QCOMPARE(z.number, 1);
    QCOMPARE(x.number, 0);

    for (const CloseFigures &f : {x, z}) {
        QCOMPARE(f.receipts, 5);
        QCOMPARE(f.firstReceipt, first);
        QCOMPARE(f.lastReceipt, last);
        // Kind 0: takings by payment type, with the VAT columns.
        const QList<QSqlRecord> byType = report(0);
        QCOMPARE(byType.size(), f.payments.size());
        double vat[7] = {};
        QMap<QString, double> byTypeFigures, byTypeReport;
        for (const PaymentTotal &p : f.payments)
            byTypeFigures.insert(p.type, p.amount);
        for (int i = 0; i < byType.size(); ++i) {
            byTypeReport.insert(byType.at(i).value(QLatin1String("typplatby")).toString(),
                                byType.at(i).value(QLatin1String("soucet")).toDouble());
            const char *columns[] = {"zakl0", "zakl1", "dph1", "zakl5", "dph5", "zakl23", "dph23"};
            for (int c = 0; c < 7; ++c)
                vat[c] += byType.at(i).value(QLatin1String(columns[c])).toDouble();
        }
        QCOMPARE(byTypeFigures, byTypeReport);
        const double figures[] = {f.z0, f.z1, f.d1, f.z5, f.d5, f.z23, f.d23};
        for (int c = 0; c < 7; ++c)
            QVERIFY2(qAbs(figures[c] - vat[c]) < 0.005, qPrintable(QString::number(c)));
        // Kind 7: the day's numbers and its exact and rounded totals.
        const QList<QSqlRecord> recap = report(7);
        QCOMPARE(recap.size(), 1);
        QCOMPARE(recap.first().value(QLatin1String("cisuod")).toLongLong(), first);
        QCOMPARE(recap.first().value(QLatin1String("cisudo")).toLongLong(), last);
        QCOMPARE(recap.first().value(QLatin1String("soucet")).toDouble(), f.total);
        QVERIFY(qAbs(recap.first().value(QLatin1String("soucet0")).toDouble() - f.exactTotal) <
                0.005);
        QVERIFY(qAbs(recap.first().value(QLatin1String("zakl23")).toDouble() - f.z23) < 0.005);

        // Cash 48 - 23 - 48 + 25; card 3 beers less 10 %: 60.75, rounded 61.
        QCOMPARE(f.cash, 2.0);
        QCOMPARE(f.total, 63.0);
        QCOMPARE(f.refunds.count, 1);
        QCOMPARE(f.refunds.amount, -23.0);
        QCOMPARE(f.corrections.count, 1);
        QCOMPARE(f.corrections.amount, -48.0);
        QCOMPARE(f.cardDiscounts, 6.75);
        QCOMPARE(f.cashBook, 380.0);
        QCOMPARE(f.cashExpected(), 382.0);
        QCOMPARE(f.linesDeleted.count, 1);
        QCOMPARE(f.linesDeleted.amount, 22.5);
        QCOMPARE(f.priceChanges.count, 1);
        QCOMPARE(f.priceChanges.amount, 5.0);
        QCOMPARE(f.paymentsCancelled.count, 1);
        QCOMPARE(f.paymentsCancelled.amount, 20.0);
    }
    QCOMPARE(z.cashCounted, 500.0);
    QCOMPARE(z.difference(), 118.0);

    // Stored as printed: the stored close gives the same lines, and its columns.
    QCOMPARE(printed(storedClose(*m_db, QStringLiteral("777"), 1)), printed(z));
    QVERIFY(printed(z).contains(QStringLiteral("|  200 Kč|2|400")));
    // The receipts add up to 63.25 exactly, rounded one by one to 63: the exact sum and the
    // rounding are lines of their own, so that the paper adds up to the takings.
    QVERIFY(printed(z).contains(QStringLiteral("|Zaokrouhlení||-0.25")));
    QVERIFY(printed(z).contains(QStringLiteral("|Součet před zaokrouhlením||63.25")));
    // Everything was sold at 21 %: the other rates, without turnover, are left out.
    QVERIFY(printed(z).contains(QStringLiteral("|Základ 21 %||") + QString::number(z.z23)));
    for (const QString &line : printed(z))
        QVERIFY2(!line.contains(QLatin1String("10 %")) && !line.contains(QLatin1String("15 %")),
                 qPrintable(line));
    QSqlQuery q = m_db->query(QStringLiteral(
        "select pocet, cisuod, cisudo, celkem, hotove, ocekavano, spocitano, rozdil, cislopc "
        "from uzaverky"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5);
    QCOMPARE(q.value(2).toLongLong(), last);
    QCOMPARE(q.value(7).toDouble(), 118.0);
    QCOMPARE(q.value(8).toString(), QStringLiteral("01"));
}

void TestDayClose::twoClosesInARow()
{
    sell({QStringLiteral("1°°") + kRoll});
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_sale->deleteLine(lastLine());
    const CloseFigures first =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 13, 0);
    QCOMPARE(first.linesDeleted.count, 1);

    const qint64 a = sell({QStringLiteral("1°°") + kBeer});
    const qint64 b = sell({QStringLiteral("2°°") + kRoll}, PaymentMode::Card);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_sale->deleteLine(lastLine());
    m_sale->deleteAllLines();
    const CloseFigures second =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 23, 0);
    QCOMPARE(second.number, 2);
    QCOMPARE(second.since, first.at);
    QCOMPARE(second.receipts, 2);
    QCOMPARE(second.firstReceipt, a);
    QCOMPARE(second.lastReceipt, b);
    QCOMPARE(second.total, 48.0);
    QCOMPARE(second.cash, 23.0);
    QCOMPARE(second.linesDeleted.count, 1);
    QCOMPARE(second.difference(), 0.0);

    // Nothing since: an X report of nothing, and a third close of nothing.
    const CloseFigures x =
        readCloseFigures(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"));
    QCOMPARE(x.receipts, 0);
    QCOMPARE(x.total, 0.0);
    QCOMPARE(x.linesDeleted.count, 0);
    const CloseFigures third =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 0, 0);
    QCOMPARE(third.number, 3);
    QCOMPARE(third.receipts, 0);
    QCOMPARE(third.boundary, b);
    QCOMPARE(printed(storedClose(*m_db, QStringLiteral("777"), 2)), printed(second));
}

// An event written in the same millisecond as the close is read, before it, is the
// close's own (not put off to the next close).
void TestDayClose::eventJustBeforeTheCloseIsItsOwn()
{
    for (int deleted = 1; deleted <= 30; ++deleted) {
        m_db->exec(QStringLiteral("INSERT INTO udalosti (stredisko, cislopc, druh) VALUES "
                                  "('777', '01', 'smazana_polozka')"));
        const CloseFigures x =
            readCloseFigures(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"));
        QCOMPARE(x.linesDeleted.count, deleted);
    }
}

// What a close leaves in the drawer is what the next one starts with, and the
// cash book counts with what was booked since the last close only.
void TestDayClose::cashLeftForTheNextDay()
{
    testdb::rootSql(QStringLiteral("insert into kordan.pokladna (stredisko, pohyb, kc) values "
                                   "('777', 'P', 300)"));
    m_config.pokladnaStredisko = QStringLiteral("777");
    sell({QStringLiteral("2°°") + kRoll}); // 25 cash
    // The first close knows no float: the 2000 put in show as a surplus, and stay.
    const CloseFigures first =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 2325, 2000);
    QCOMPARE(first.cashExpected(), 325.0);
    QCOMPARE(first.difference(), 2000.0);
    QVERIFY2(printed(first).contains(QStringLiteral("|Odvod||325")),
             qPrintable(printed(first).join(QLatin1Char('\n'))));

    struct Day
    {
        QStringList sold; // paid in cash
        double booked;    // booked into the cash book (out when negative)
        double expected;  // by the close
        double left;      // for the next day
    };
    // Cash receipts are paid rounded: 22.50 is 23 in the drawer.
    const Day days[] = {
        {{QStringLiteral("1°°") + kBeer}, 0, 2023, 1500},
        {{}, -100, 1400, 1400},
        {{QStringLiteral("2°°") + kRoll, QStringLiteral("1°°") + kBeer}, 50, 1498, 0}};
    double last = first.cashLeft;
    for (const Day &day : days) {
        if (!day.sold.isEmpty())
            sell(day.sold);
        if (day.booked != 0)
            testdb::rootSql(QStringLiteral("insert into kordan.pokladna (stredisko, pohyb, kc) "
                                           "values ('777', '%1', %2)")
                                .arg(day.booked > 0 ? QLatin1Char('P') : QLatin1Char('V'))
                                .arg(qAbs(day.booked)));
        const CloseFigures x =
            readCloseFigures(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"));
        QCOMPARE(x.cashExpected(), day.expected);
        QCOMPARE(x.openingCash, last);
        const CloseFigures z = closeDay(*m_db, m_config, QStringLiteral("01"),
                                        QStringLiteral("777"), day.expected, day.left);
        QCOMPARE(z.difference(), 0.0);
        QCOMPARE(z.cashLeft, day.left);
        QCOMPARE(storedClose(*m_db, QStringLiteral("777"), z.number).cashExpected(), day.expected);
        last = day.left;
    }
}

void TestDayClose::firstCloseStartsWithToday()
{
    // Yesterday's receipt was before the first close: it stays out of it.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const qint64 old = firstReceiptNumber(QDate::currentDate().year(), QStringLiteral("777")) + 6;
    fixture::addStoredLine(*m_db, old, yesterday + QStringLiteral(" 23:59:00"));
    const qint64 today = sell({QStringLiteral("1°°") + kRoll});
    QCOMPARE(today, old + 1);
    const CloseFigures f =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 0, 0);
    QCOMPARE(f.receipts, 1);
    QCOMPARE(f.firstReceipt, today);
    QCOMPARE(f.since, QDate::currentDate().startOfDay());
}

void TestDayClose::simultaneousClosesTakeOneNumberEach()
{
    for (int i = 0; i < 5; ++i)
        sell({QStringLiteral("1°°") + kRoll});
    QList<CloseFigures> closes(4);
    std::vector<std::thread> tills;
    for (int t = 0; t < closes.size(); ++t) {
        tills.emplace_back([&, t] {
            DbSession db;
            db.open(testdb::settings());
            closes[t] = closeDay(db, m_config, QStringLiteral("0%1").arg(t + 2),
                                 QStringLiteral("777"), 0, 0);
        });
    }
    for (std::thread &t : tills)
        t.join();
    QList<int> numbers;
    int receipts = 0;
    for (const CloseFigures &c : closes) {
        numbers << c.number;
        receipts += c.receipts;
    }
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(receipts, 5); // each receipt in exactly one close
}

// The till's user stores a close only through the procedure, which takes none
// that does not cover exactly the receipts since the previous close: a close made
// up by hand cannot hide receipts from the next one.
void TestDayClose::madeUpClosesRefused_data()
{
    QTest::addColumn<QString>("values"); // number, boundary, receipts, total
    QTest::newRow("boundary beyond the receipts") << QStringLiteral("1, @last + 1000, 2, 48");
    QTest::newRow("boundary short of them") << QStringLiteral("1, @last - 1, 2, 48");
    QTest::newRow("a receipt fewer") << QStringLiteral("1, @last, 1, 48");
    QTest::newRow("a lower total") << QStringLiteral("1, @last, 2, 0");
    QTest::newRow("a number skipped") << QStringLiteral("2, @last, 2, 48");
}

void TestDayClose::madeUpClosesRefused()
{
    QFETCH(QString, values);
    sell({QStringLiteral("1°°") + kBeer});
    const qint64 last = sell({QStringLiteral("2°°") + kRoll}, PaymentMode::Card);
    m_db->exec(QStringLiteral("SET @last = %1").arg(last));
    const QStringList v = values.split(QStringLiteral(", "));
    try {
        m_db->exec(QStringLiteral("CALL uzaverka_uloz('777', %1, NOW(6), NOW(6), '01', %2, %3, 0, "
                                  "0, %4, 0, 0, 0, 0, '{}')")
                       .arg(v[0], v[1], v[2], v[3]));
        QFAIL("a made-up close was stored");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("nesouhlasí s účtenkami")), qPrintable(e.text()));
    }
    try {
        m_db->exec(QStringLiteral("INSERT INTO uzaverky (stredisko, cislo, hranice, udaje) VALUES "
                                  "('777', 1, %1, '{}')")
                       .arg(last + 1000));
        QFAIL("the till's user wrote a close itself");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), 1142); // command denied
    }
    const CloseFigures z =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 23, 0);
    QCOMPARE(z.number, 1);
    QCOMPARE(z.receipts, 2);
    QCOMPARE(z.total, 48.0);
    QCOMPARE(z.boundary, last);
}

QTEST_GUILESS_MAIN(TestDayClose)
#include "test_day_close.moc"

// With staff sign-in, each person's receipts by payment type, refunds,
// corrections, deleted lines and drawer openings; together (with what no
// person took) they are the close's own totals.
void TestDayClose::peopleAddUpToTheClose()
{
    m_config.staffSignIn = true;
    const int eva =
        addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("1111"));
    const int petr =
        addPerson(QStringLiteral("Petr"), QStringLiteral("Vedoucí"), QStringLiteral("2222"));
    // Before anyone signed in (staff sign-in switched on during the day).
    sell({QStringLiteral("1°°") + kRoll});
    // An empty receipt uses the number the next one gets.
    m_sale->gate().setPerson(staff::Person{petr, QStringLiteral("Petr"), {}});
    sell({});
    m_sale->gate().setPerson(staff::Person{eva, QStringLiteral("Eva"), {}});
    const qint64 first = sell({QStringLiteral("2°°") + kRoll, QStringLiteral("1°°") + kBeer});
    m_sale->recordDrawerOpened(first);
    sell({QStringLiteral("1°°") + kBeer}, PaymentMode::Card);
    sell({QStringLiteral("1°°") + kRoll}, PaymentMode::Refund);
    m_sale->enterCode(QStringLiteral("1°°") + kBeer);
    m_sale->deleteLine(lastLine());
    m_sale->gate().setPerson(staff::Person{petr, QStringLiteral("Petr"), {}});
    sell({QStringLiteral("3°°") + kBeer}, PaymentMode::Card);
    m_sale->loadForCorrection(first);
    m_sale->deleteLine(2); // the beer
    sell({});

    const CloseFigures z =
        closeDay(*m_db, m_config, QStringLiteral("01"), QStringLiteral("777"), 0, 0);
    QCOMPARE(z.people.size(), 3);
    QCOMPARE(z.people.at(0).name, QStringLiteral("Eva"));
    QCOMPARE(z.people.at(1).name, QStringLiteral("Petr"));
    QCOMPARE(z.people.at(2).name, QStringLiteral("Bez obsluhy"));
    const PersonFigures &e = z.people.at(0), &p = z.people.at(1), &nobody = z.people.at(2);
    QCOMPARE(e.receipts, 3);
    QCOMPARE(e.refunds.count, 1);
    QCOMPARE(e.refunds.amount, -13.0);
    QCOMPARE(e.linesDeleted.count, 1);
    QCOMPARE(e.drawerOpened, 1);
    QCOMPARE(p.receipts, 3); // a sale, the corrected receipt and its storno
    QCOMPARE(p.corrections.count, 1);
    QCOMPARE(p.corrections.amount, -48.0);
    QCOMPARE(p.linesDeleted.count, 1);
    QCOMPARE(nobody.receipts, 1);

    int receipts = 0, refunds = 0, corrections = 0, deleted = 0, drawer = 0;
    double total = 0;
    QMap<QString, double> byType;
    for (const PersonFigures &person : z.people) {
        receipts += person.receipts;
        total += person.total;
        refunds += person.refunds.count;
        corrections += person.corrections.count;
        deleted += person.linesDeleted.count;
        drawer += person.drawerOpened;
        for (const PaymentTotal &pay : person.payments)
            byType[pay.type] += pay.amount;
    }
    QMap<QString, double> closeByType;
    for (const PaymentTotal &pay : z.payments)
        closeByType.insert(pay.type, pay.amount);
    QCOMPARE(receipts, z.receipts);
    QCOMPARE(total, z.total);
    QCOMPARE(byType, closeByType);
    QCOMPARE(refunds, z.refunds.count);
    QCOMPARE(corrections, z.corrections.count);
    QCOMPARE(deleted, z.linesDeleted.count);
    QCOMPARE(drawer, z.drawerOpened);
    // Printed, and stored as printed.
    QVERIFY(printed(z).contains(QStringLiteral("Podle obsluhy|||")));
    QVERIFY(printed(z).contains(QStringLiteral("|Eva|3|") + QString::number(e.total)));
    QCOMPARE(printed(storedClose(*m_db, QStringLiteral("777"), 1)), printed(z));
}
