/*
 * Tests the sales reports, the takings chart, CSV export, the item history and the day totals
 * against one small shop. Before every test, init resets the test database, inserts two branches,
 * products, cards, four receipts, costs, a goods receipt and a delivery note, and then opens a
 * fresh DbSession. run and marchRequest build a March 2015 request for workstation 05 and return
 * the report's rows. cells flattens those rows into sorted text lines, so expected values do not
 * depend on row order. Some tests insert extra rows or alter the receipts table on top of init's
 * data.
 */
#include "print/csv_export.h"
#include "print/report.h"
#include "print/report_pages.h"
#include "reports/day_totals.h"
#include "reports/item_history.h"
#include "reports/sales_reports.h"
#include "reports/takings_chart.h"
#include "startup/config.h"
#include "store/db_session.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "text/user_error.h"

#include <QImage>
#include <QSqlField>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

// The takings reports, the item history and the day totals on a small shop.
class TestReports : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void byPaymentType();
    void byDayCountsEachDay();
    void chartOfTheTakings();
    void receiptsAndLines();
    void productFilter();
    void groups();
    void profitWithoutCosts();
    void profitCostsOfOneDay();
    void vatRecapitulation();
    void vatColumnsTitledWithTheRates();
    void cardDiscounts();
    void cleanUpWithoutTables();
    void scratchTablesOnDiskWhenMemoryIsFull_data();
    void scratchTablesOnDiskWhenMemoryIsFull();
    void scratchTablesOnDiskForTextColumns();
    void everyKindRenders();
    void everyKindPagedAsTheWholeDocument();
    void csvForSpreadsheets();
    void history();
    void historyQuoting();
    void dayTotals_data();
    void dayTotals();

private:
    // Runs one report kind over March at workstation 05. A null jkpov or branch leaves that filter
    // unset, while a string of blanks is a real filter value (see productFilter).
    QList<QSqlRecord> run(int kind, const QString &jkpov = QString(),
                          const QString &branch = QString());
    // Turns each row into the listed columns joined by '|', then sorts the lines, so comparisons
    // do not depend on the order of the report's query.
    static QStringList cells(const QList<QSqlRecord> &rows, const QStringList &columns);

    TemporaryWorkingFolder m_dir; // trace files land here
    // Replaced in every init, so each test gets a session opened after that test's data was
    // inserted.
    std::unique_ptr<DbSession> m_db;
};

namespace {

// A report of the test month, March 2015, at workstation 05.
SalesReportRequest marchRequest(int kind)
{
    SalesReportRequest r;
    r.kind = kind;
    r.from = QDate(2015, 3, 1);
    r.to = QDate(2015, 3, 31);
    r.cisloPC = QStringLiteral("05");
    return r;
}

} // namespace

void TestReports::init()
{
    // Qt calls init before each test function, so every test starts from these rows. This holds
    // even for tests that add receipts, delete tables' contents or add a column.
    testdb::reset();
    // Receipt 1: three lines, P1 twice; receipt 2: begun before midnight, card;
    // receipt 3: card discounts; receipt 4: branch 12.
    testdb::rootSql(QStringLiteral(R"(
insert into strediska set stredisko='777', ico='25000000', nazev='Praha';
insert into strediska set stredisko='12', ico='25001013', nazev='Brno';
insert into seznam set stredisko='777', jkpov='P1', nazev='Rohlík', skupina='pečivo', aktivni='A';
insert into seznam set stredisko='777', jkpov='P2', nazev='Noviny', skupina='tisk', aktivni='A';
insert into zakarty set cislokarty='2001', sleva=10, nazevpodni='Firma', ico='111';
insert into zakarty set cislokarty='2002', sleva=5, nazevpodni='Pobočka Brno', ico='25001013';
insert into uctenky (cisuctenky,id2,datum,stredisko,jkpov,nazev,mnoz,cenar,cenar0,dph,typplatby,soucetu,soucetuzao,z23,d23,z1,d1) values
 (1577700001,1,'2015-03-05 09:00:00','777','P1','Rohlík',1,121,121,21,'H',281,281,141.32,29.68,100,10),
 (1577700001,2,'2015-03-05 09:00:10','777','P2','Noviny',1,110,110,10,'H',281,281,141.32,29.68,100,10),
 (1577700001,3,'2015-03-05 09:00:20','777','P1','Rohlík',1,50,50,21,'H',281,281,141.32,29.68,100,10),
 (1577700002,1,'2015-03-05 23:50:00','777','P1','Rohlík',1,20,20,21,'K',40,40,33.06,6.94,0,0),
 (1577700002,2,'2015-03-06 00:10:00','777','P3','Mýdlo',1,20,20,21,'K',40,40,33.06,6.94,0,0),
 (151200001,1,'2015-03-07 10:00:00','12','P1','Rohlík',2,60.5,60.5,21,'H',60.5,61,50,10.5,0,0);
insert into uctenky (cisuctenky,id2,datum,stredisko,jkpov,nazev,mnoz,cenar,cenar0,sleva,cislokarty,dph,typplatby,soucetu,soucetuzao,z23,d23) values
 (1577700003,1,'2015-03-06 12:00:00','777','P1','Rohlík',1,90,100,10,'2001',21,'H',90+95+45,230,190.08,39.92),
 (1577700003,2,'2015-03-06 12:00:00','777','P1','Rohlík',1,95,100,5,'2002',21,'H',230,230,190.08,39.92),
 (1577700003,3,'2015-03-06 12:00:00','777','P1','Rohlík',1,45,50,5,'9999',21,'H',230,230,190.08,39.92);
insert into uctenkynakl (stredisko,jkpov,cenar,datum) values ('777','P1',30,'2015-03-05 12:00:00'), ('777','P2',20,'2015-03-06 12:00:00');
insert into prijem set cislodokla='PR1', datum='2015-03-01', nazevpodni='Velkoobchod';
insert into prirad set cislodokla='PR1', stredisko='777', jkpov='P1', nazev='Rohlík', mnoz=100, nc=2, zustatek=40;
insert into dl set cislodokla='DL1', datum='2015-03-06 00:00:00', nazevpodni='Hospoda';
insert into dlrad set cislodokla='DL1', stredisko='777', jkpov='P1', nazev='Rohlík', mnoz=7, nc=2;
)"));
    // The session is opened only after all the data is inserted.
    m_db = std::make_unique<DbSession>();
    m_db->open(testdb::settings());
}

QList<QSqlRecord> TestReports::run(int kind, const QString &jkpov, const QString &branch)
{
    // branch and jkpov are copied even when null, which the request treats as no filter.
    SalesReportRequest r = marchRequest(kind);
    r.stredisko = branch;
    r.jkpov = jkpov;
    Report report;
    runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), report);
    return report.rows();
}

QStringList TestReports::cells(const QList<QSqlRecord> &rows, const QStringList &columns)
{
    QStringList out;
    for (const QSqlRecord &r : rows) {
        QStringList line;
        for (const QString &c : columns) {
            // A column missing from the record gives an invalid QVariant, which isNull reports as
            // null, so it shows as NULL.
            const QVariant v = r.value(c);
            line << (v.isNull() ? QStringLiteral("NULL")
                     : v.metaType().id() == QMetaType::QDate
                         ? v.toDate().toString(Qt::ISODate)
                         : QString::number(v.toDouble(), 'g', 12));
            // Text that does not read as a number converts to 0, so it is kept as text. For
            // example, "pečivo" stays "pečivo" and "" stays empty, while "777" becomes 777. Text
            // starting with '0' stays numeric, so "0" remains 0.
            if (!v.isNull() && v.metaType().id() == QMetaType::QString && v.toDouble() == 0 &&
                !v.toString().startsWith(QLatin1Char('0')))
                line.last() = v.toString(); // text, not a number
        }
        out << line.join(QLatin1Char('|'));
    }
    // Sorting makes the result independent of the report's row order; the expected lists in the
    // tests are written in this sorted order.
    out.sort();
    return out;
}

// Receipt 1 has three lines, each carrying the total 281, and receipt 3 adds 230, so 777 cash is
// 281 + 230 = 511, with base 141.32 + 190.08 = 331.4. Branch 12 shows soucetuzao 61, not soucetu
// 60.5. The card receipt counts once, at 40.
void TestReports::byPaymentType()
{
    // A receipt of three lines counts once.
    QCOMPARE(cells(run(0),
                   {QStringLiteral("stredisko"), QStringLiteral("typplatby"),
                    QStringLiteral("soucet"), QStringLiteral("zakl23"), QStringLiteral("zakl1")}),
             (QStringList{QStringLiteral("12|H|61|50|0"), QStringLiteral("777|H|511|331.4|100"),
                          QStringLiteral("777|K|40|33.06|0")}));
    // The report writes its statement to a trace file in the working folder, and the test expects
    // the by-payment-type select to be there.
    QFile a(QStringLiteral("a.txt"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll().startsWith("select stredisko,typplatby,sum(soucetuzao) as soucet"));
    // The branch field narrows it to one branch.
    QCOMPARE(run(0, QString(), QStringLiteral("12")).size(), 1);
}

// Receipt 1577700002 has a line on each side of midnight, and the test expects its 40 on both the
// 5th and the 6th. Receipt 1, with three lines, still counts once, at 281.
void TestReports::byDayCountsEachDay()
{
    QCOMPARE(
        cells(run(1), {QStringLiteral("datumu"), QStringLiteral("stredisko"),
                       QStringLiteral("typplatby"), QStringLiteral("soucet")}),
        (QStringList{QStringLiteral("2015-03-05|777|H|281"), QStringLiteral("2015-03-05|777|K|40"),
                     QStringLiteral("2015-03-06|777|H|230"), QStringLiteral("2015-03-06|777|K|40"),
                     QStringLiteral("2015-03-07|12|H|61")}));
}

// The chart beside the takings: each receipt once (three lines or one), where
// its first line is, so that hours, days and payments each add up to the
// takings by payment type; branches apart; a close's range of numbers alone.
void TestReports::chartOfTheTakings()
{
    const TakingsChart month =
        readTakingsChart(*m_db, QStringLiteral("777"), QDate(2015, 3, 1), QDate(2015, 3, 31));
    // The 5th gets 281 + 40 = 321, because receipt 2 counts on the day and hour of its first line
    // (23:50). The 6th gets 230.
    QCOMPARE(month.total(), 551.0); // 511 cash + 40 card, as byPaymentType
    std::array<double, 24> hours{};
    hours[9] = 281;
    hours[12] = 230;
    hours[23] = 40; // begun before midnight
    QCOMPARE(month.byHour, hours);
    QCOMPARE(month.byDay,
             (QMap<QDate, double>{{QDate(2015, 3, 5), 321}, {QDate(2015, 3, 6), 230}}));
    QCOMPARE(month.byPayment, (QMap<QString, double>{{QStringLiteral("Hotově"), 511},
                                                     {QStringLiteral("Kartou"), 40}}));
    // byBranch holds branch 12's 61 even though the chart was read for 777, while total() is only
    // 777's 551.
    QCOMPARE(month.byBranch,
             (QMap<QString, double>{{QStringLiteral("777"), 551}, {QStringLiteral("12"), 61}}));

    const TakingsChart oneDay =
        readTakingsChart(*m_db, QStringLiteral("777"), QDate(2015, 3, 6), QDate(2015, 3, 6));
    QCOMPARE(oneDay.total(), 230.0); // the receipt of the 5th that ended on the 6th is not here
    QCOMPARE(oneDay.byBranch.keys(), QStringList{QStringLiteral("777")});

    // This overload takes a range of receipt numbers instead of dates. Receipts 1577700002 and
    // 1577700003 give 40 + 230 = 270.
    const TakingsChart close =
        readTakingsChart(*m_db, QStringLiteral("777"), 1577700002LL, 1577700003LL);
    QCOMPARE(close.total(), 270.0);
    QCOMPARE(close.byBranch, (QMap<QString, double>{{QStringLiteral("777"), 270}}));
}

void TestReports::receiptsAndLines()
{
    // Four distinct receipt numbers. run(3) lists every line: 6 from the first insert plus 3 from
    // the card receipt, 9 in all.
    QCOMPARE(run(2).size(), 4);
    const QList<QSqlRecord> lines = run(3);
    QCOMPARE(lines.size(), 9);
    // These rows are taken in the report's own order, not through cells. Branch 12's single line
    // comes first, then the lines of the next receipt by id2.
    QCOMPARE(lines.first().value(QStringLiteral("stredisko")).toString(), QStringLiteral("12"));
    QCOMPARE(lines.at(1).value(QStringLiteral("id2")).toInt(), 1);
    QCOMPARE(lines.at(2).value(QStringLiteral("id2")).toInt(), 2);
    const QList<QSqlRecord> byProduct = run(4);
    QCOMPARE(byProduct.at(1).value(QStringLiteral("jkpov")).toString(), QStringLiteral("P1"));
    QCOMPARE(byProduct.last().value(QStringLiteral("jkpov")).toString(), QStringLiteral("P3"));
}

void TestReports::productFilter()
{
    // Receipts containing P2 count with their whole totals...
    QCOMPARE(cells(run(0, QStringLiteral("P2")),
                   {QStringLiteral("typplatby"), QStringLiteral("soucet")}),
             QStringList{QStringLiteral("H|281")});
    // ...while line lists and group sums take only P2's lines.
    QCOMPARE(run(3, QStringLiteral("P2")).size(), 1);
    // The group sum is net of VAT: P2's 110 at 10 % gives 110 / 1.1 = 100.
    QCOMPARE(run(4, QStringLiteral("P2")).size(), 1);
    QCOMPARE(
        cells(run(5, QStringLiteral("P2")), {QStringLiteral("skupina"), QStringLiteral("soucet")}),
        QStringList{QStringLiteral("tisk|100")});
    // Costs are limited to the product too.
    QCOMPARE(
        cells(run(6, QStringLiteral("P2")), {QStringLiteral("soucetu"), QStringLiteral("cenar")}),
        QStringList{QStringLiteral("100|20")});
    // Blanks are a value, not "no filter".
    QCOMPARE(run(3, QStringLiteral(" ")).size(), 0);
}

// Sums are net of VAT per group. P1's lines at 777 total 121 + 50 + 20 + 90 + 95 + 45 = 421, and
// 421 / 1.21 = 347.933885. P3 is not in seznam, so its group is NULL: 20 / 1.21 = 16.528926.
void TestReports::groups()
{
    QCOMPARE(cells(run(5, QString(), QStringLiteral("777")),
                   {QStringLiteral("skupina"), QStringLiteral("soucet")}),
             (QStringList{QStringLiteral("NULL|16.528926"), QStringLiteral("pečivo|347.933885"),
                          QStringLiteral("tisk|100")}));
}

// Branch 777 nets 347.933885 + 16.528926 + 100 = 464.46281 against costs 30 + 20 = 50. Branch 12
// nets 60.5 / 1.21 = 50 and has no cost rows, so its cost is NULL.
void TestReports::profitWithoutCosts()
{
    QCOMPARE(cells(run(6), {QStringLiteral("soucetu"), QStringLiteral("cenar")}),
             (QStringList{QStringLiteral("464.46281|50"), QStringLiteral("50|NULL")}));
}

// A one-day report: the day's costs, dated with a time, are in.
void TestReports::profitCostsOfOneDay()
{
    // A range of a single day must still include the cost dated 2015-03-06 12:00. P1's cost on the
    // 5th is left out, leaving 20.
    SalesReportRequest r = marchRequest(6);
    r.from = r.to = QDate(2015, 3, 6);
    r.stredisko = QStringLiteral("777");
    Report report;
    runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), report);
    QCOMPARE(cells(report.rows(), {QStringLiteral("stredisko"), QStringLiteral("cenar")}),
             QStringList{QStringLiteral("777|20")});
}

// One row per branch and day, keyed by the branch followed by the date digits, with the first and
// last receipt numbers. Receipt 1577700002 falls in both days at 777, so the 5th is 281 + 40 = 321
// and the 6th is 40 + 230 = 270. Branch 12 shows 60.5 against 61.
void TestReports::vatRecapitulation()
{
    QCOMPARE(cells(run(7),
                   {QStringLiteral("cisuctenky"), QStringLiteral("cisuod"),
                    QStringLiteral("cisudo"), QStringLiteral("soucet0"), QStringLiteral("soucet")}),
             (QStringList{QStringLiteral("12150307|151200001|151200001|60.5|61"),
                          QStringLiteral("777150305|1577700001|1577700002|321|321"),
                          QStringLiteral("777150306|1577700002|1577700003|270|270")}));
}

// Setting a request's z1 rate to 12 must change the column headings of the three kinds that show
// VAT bases. No heading with 10 % may be left.
void TestReports::vatColumnsTitledWithTheRates()
{
    for (int kind : {0, 1, 7}) { // by payment type, by day, VAT recapitulation
        SalesReportRequest r = marchRequest(kind);
        r.vat.z1 = 12;
        Report report;
        runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), report);
        QVERIFY(report.prepare());
        QVERIFY2(report.html().contains(QStringLiteral("Základ 12 %")), qPrintable(report.html()));
        QVERIFY(!report.html().contains(QStringLiteral("10 %")));
    }
}

// Card 2002 belongs to the company whose ico equals branch 12's, and it is the only row marked Z.
// Card 9999 is not in zakarty, so its percentage is 0, though its line still carries a discount of
// 5.
void TestReports::cardDiscounts()
{
    QCOMPARE(cells(run(8), {QStringLiteral("povaha"), QStringLiteral("cislokarty"),
                            QStringLiteral("slevaproc"), QStringLiteral("cenar0"),
                            QStringLiteral("sleva"), QStringLiteral("cenar")}),
             (QStringList{QStringLiteral("Z|2002|5|100|5|95"), QStringLiteral("|2001|10|100|10|90"),
                          QStringLiteral("|9999|0|50|5|45")})); // sorted: "|" after "Z"
    const QList<QSqlRecord> rows = run(8);
    // This is the report's own first row, unsorted, and its popis2 is the company name of card
    // 2001.
    QCOMPARE(rows.first().value(QStringLiteral("popis2")).toString(), QStringLiteral("Firma"));
}

// The cleanup statements must run without error before any scratch table exists. Run again after a
// VAT recapitulation, they must leave no tmp05trz table behind.
void TestReports::cleanUpWithoutTables()
{
    for (const QString &statement : salesReportCleanUp(QStringLiteral("05")))
        m_db->exec(statement);
    run(7);
    for (const QString &statement : salesReportCleanUp(QStringLiteral("05")))
        m_db->exec(statement);
    QVERIFY(m_db->scalar(QStringLiteral("show tables like 'tmp05trz%'")).isNull());
}

void TestReports::scratchTablesOnDiskWhenMemoryIsFull_data()
{
    // Three kinds that build scratch tables, each with columns that show whether the same rows
    // come back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("by payment type")
        << 0 << QStringLiteral("stredisko typplatby soucet").split(QLatin1Char(' '));
    QTest::newRow("VAT recapitulation")
        << 7 << QStringLiteral("cisuctenky cisuod cisudo soucet zakl23").split(QLatin1Char(' '));
    QTest::newRow("card discounts")
        << 8 << QStringLiteral("povaha cislokarty sleva cenar").split(QLatin1Char(' '));
}

void TestReports::scratchTablesOnDiskWhenMemoryIsFull()
{
    // The extra rows are inserted before the request is built, so both runs below see all 403
    // March receipts at 777.
    QFETCH(int, kind);
    QFETCH(QStringList, columns);
    // 400 more receipts of one line: more than the 16 kB the smallest limit holds.
    testdb::rootSql(QStringLiteral(
        "insert into uctenky (cisuctenky,id2,datum,stredisko,jkpov,nazev,mnoz,cenar,cenar0,"
        "sleva,cislokarty,dph,typplatby,soucetu,soucetuzao,z23,d23) select 1577710000+seq,1,"
        "'2015-03-10 10:00:00'+interval seq minute,'777','P1','Rohlík',1,10,11,1,'2001',21,"
        "'H',10,10,8.26,1.74 from seq_1_to_400"));
    SalesReportRequest r = marchRequest(kind);
    const QString engine =
        QStringLiteral("select engine from information_schema.tables where table_schema = "
                       "database() and table_name = 'tmp05trz1'");
    // querySalesReport is called directly, and each call rebuilds the scratch table under the
    // current memory limit.
    auto rows = [&] {
        QSqlQuery q = querySalesReport(*m_db, r);
        QList<QSqlRecord> out;
        while (q.next())
            out << q.record();
        return cells(out, columns);
    };
    const QStringList inMemory = rows();
    QCOMPARE(m_db->scalar(engine).toString(), QStringLiteral("MEMORY"));
    // With a limit of 16384 bytes the scratch table no longer fits in memory. It must be created
    // as MyISAM and still yield exactly the same sorted rows.
    r.memoryLimit = 16384;
    QCOMPARE(rows(), inMemory);
    QCOMPARE(m_db->scalar(engine).toString(), QStringLiteral("MyISAM"));
}

// A shop's receipts may carry a TEXT column: kind 8 copies every column, which a
// table in memory cannot hold.
void TestReports::scratchTablesOnDiskForTextColumns()
{
    // A TEXT column on the receipts goes into kind 8's copy, which then has to be a MyISAM table.
    testdb::rootSql(QStringLiteral("alter table uctenky add column poznamka TEXT"));
    QCOMPARE(cells(run(8), {QStringLiteral("cislokarty"), QStringLiteral("sleva")}).size(), 3);
    QCOMPARE(m_db->scalar(QStringLiteral("select engine from information_schema.tables where "
                                         "table_schema = database() and table_name = 'tmp05trz1'"))
                 .toString(),
             QStringLiteral("MyISAM"));
}

void TestReports::everyKindRenders()
{
    // Kinds 0 to 8. A kind whose template gives no report fails with the template's name in the
    // message.
    for (int kind = 0; kind < 9; ++kind) {
        SalesReportRequest r = marchRequest(kind);
        Report report;
        runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), report);
        QVERIFY2(!report.isEmpty(), qPrintable(salesReportTemplate(kind)));
        QVERIFY2(report.prepare(), qPrintable(report.error()));
        // The report's heading shows the request's start date in the d. m. yyyy form.
        QVERIFY(report.html().contains(QStringLiteral("1. 3. 2015")));
        const QImage page = renderImage(report, 50);
        QVERIFY(report.page().widthMm == 210 || report.page().widthMm == 297); // A4, either way
        // At 50 dots per inch, A4 portrait is 210 / 25.4 * 50 = 413.39, rounded to 413 pixels
        // wide, and landscape is 297 mm, which gives 585.
        QCOMPARE(page.width(), qRound(report.page().widthMm / 25.4 * 50));
    }
}

// Laid out page by page, every kind shows the text that the whole document laid
// out at once shows (the test month fits on one page of each).
void TestReports::everyKindPagedAsTheWholeDocument()
{
    for (int kind = 0; kind < 9; ++kind) {
        SalesReportRequest r = marchRequest(kind);
        // Two separate reports are built from the same request: one is read as plain HTML without
        // prepare, the other is prepared and paged.
        Report whole;
        runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), whole);
        QTextDocument doc;
        doc.setHtml(whole.html());
        QString expected;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            expected += b.text() + QLatin1Char('\n');

        Report paged;
        runSalesReport(*m_db, r, QStringLiteral(PRODEJ_TEMPLATE_DIR), paged);
        QVERIFY(paged.prepare());
        // A 1×1 image serves only as the paint device the pages are laid out for.
        QImage device(1, 1, QImage::Format_RGB32);
        ReportPages pages(paged, device);
        QString shown;
        while (pages.next())
            shown += pages.pageText();
        // After the loop, the page number is still 1, because March fits on one page.
        QCOMPARE(pages.pageNumber(), 1);
        QVERIFY2(expected.contains(QStringLiteral("1. 3. 2015")), qPrintable(expected));
        QCOMPARE(shown, expected);
    }
}

void TestReports::csvForSpreadsheets()
{
    // Branch 12's single row. Numbers are written with two decimals and a decimal comma, fields
    // are separated by semicolons and lines end with CRLF.
    const QList<QSqlRecord> rows = run(0, QString(), QStringLiteral("12"));
    const QByteArray utf8 = csvText(rows, CsvEncoding::Utf8WithBom);
    QVERIFY(utf8.startsWith("\xEF\xBB\xBF"
                            "stredisko;typplatby;soucet;"));
    QVERIFY(utf8.contains("\r\n12;H;61,00;0,00;0,00;50,00;"));
    // This is branch 12's VAT of 10.5, written as 10,50.
    QVERIFY(utf8.contains(";10,50;")); // decimal comma
    QSqlRecord r;
    QSqlField name(QStringLiteral("nazev"), QMetaType(QMetaType::QString));
    name.setValue(QStringLiteral("Šunka; \"dušená\""));
    r.append(name);
    // A value holding a semicolon and quotes is wrapped in quotes with each inner quote doubled,
    // and the text is written in Windows-1250.
    const QByteArray windows = csvText({r}, CsvEncoding::Windows1250);
    QCOMPARE(windows, QByteArray("nazev\r\n\"\x8A"
                                 "unka; \"\"du\x9A"
                                 "en\xE1\"\"\"\r\n"));
}

void TestReports::history()
{
    // P1 at branch 777 for workstation 05, so branch 12's line of 2 pieces is not counted.
    ItemHistory h(*m_db, QStringLiteral("05"), QStringLiteral("P1"), QStringLiteral("777"));
    h.build();
    const ItemHistory::Sums sums = h.sums();
    QCOMPARE(sums.received.toDouble(), 100.0);
    QCOMPARE(sums.delivered.toDouble(), 7.0);
    // The six lines of P1 at 777 carry one piece each: two from receipt 1, one from receipt 2 and
    // three from receipt 3.
    QCOMPARE(sums.sold.toDouble(), 6.0); // every receipt line of P1 at 777
    auto count = [&](bool p, bool v, bool u, const QDate &from) {
        QSqlQuery q = m_db->query(h.filterQuery(p, v, u, from));
        int n = 0;
        while (q.next())
            ++n;
        return n;
    };
    // With all three kinds on, the 8 rows are the goods receipt, the delivery note and the six
    // sale lines. With none on, nothing is returned.
    QCOMPARE(count(true, true, true, QDate()), 8);
    QCOMPARE(count(false, false, false, QDate()), 0);
    QCOMPARE(count(false, true, false, QDate()), 1);
    // From the 6th: the delivery note dated at midnight plus the three lines of receipt 3, while
    // the 23:50 line of the 5th is left out.
    QCOMPARE(count(true, true, true, QDate(2015, 3, 6)), 4); // the delivery note at 00:00 is in
    h.drop();
    QVERIFY(m_db->scalar(QStringLiteral("show tables like 'tmp05histo'")).isNull());
}

void TestReports::historyQuoting()
{
    // The product code holds an apostrophe and a backslash, and history must still find the line
    // inserted under that exact code.
    const QString code = QStringLiteral("a'b\\");
    testdb::rootSql(
        QStringLiteral("insert into uctenky set cisuctenky=1, datum='2015-03-05', stredisko='777', "
                       "jkpov='a''b\\\\', mnoz=3;"));
    ItemHistory h(*m_db, QStringLiteral("05"), code, QStringLiteral("777"));
    h.build();
    QCOMPARE(h.sums().sold.toDouble(), 3.0);
    // With no goods received, the sum comes back as the text "0".
    QCOMPARE(h.sums().received, QStringLiteral("0"));
}

void TestReports::dayTotals_data()
{
    QTest::addColumn<QString>("receipts");   // SQL inserting today's receipts
    QTest::addColumn<QString>("cashBook");   // SQL inserting cash-book rows
    QTest::addColumn<QString>("bookBranch"); // pokladnaSTREDISKO
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("book");
    // The cash total for today at 777: receipt 2677700001's two lines count once (100), the card
    // receipt of 50 is left out, and the refund adds -30, giving 70. The receipt from two days ago
    // and branch 001's 500 are also left out.
    const QString multi = QStringLiteral(
        "insert into uctenky (cisuctenky,id2,datum,stredisko,typplatby,soucetuzao) values "
        "(2677700001,1,NOW(),'777','H',100),(2677700001,2,NOW(),'777','H',100),(2677700002,1,NOW(),"
        "'777','K',50),"
        "(2677700003,1,NOW(),'777','H',-30),(2677700004,1,NOW() - INTERVAL 2 DAY,'777','H',999),"
        "(2600100001,1,NOW(),'001','H',500);");
    // For branch P1, the cash book is 1000 in minus 300 out, giving 700. P2's 5 belongs to another
    // branch.
    const QString book = QStringLiteral("insert into kordan.pokladna (stredisko,pohyb,kc) values "
                                        "('P1','P',1000),('P1','V',300),('P2','P',5);");
    QTest::newRow("no receipts") << QString() << book << "P1" << 0.0 << 700.0;
    QTest::newRow("multi-line, card, refund") << multi << book << "P1" << 70.0 << 700.0;
    QTest::newRow("only card")
        << QStringLiteral("insert into uctenky (cisuctenky,datum,stredisko,typplatby,soucetuzao)"
                          " values (2677700001,NOW(),'777','K',80);")
        << book << "P1" << 0.0 << 700.0;
    // With an empty cash-book branch the book part is 0, whatever rows the table holds.
    QTest::newRow("no cash book") << multi << QString() << "" << 70.0 << 0.0;
    QTest::newRow("negative cash book")
        << multi
        << QStringLiteral("insert into kordan.pokladna (stredisko,pohyb,kc) values "
                          "('P1','V',250);")
        << "P1" << 70.0 << -250.0;
}

void TestReports::dayTotals()
{
    QFETCH(QString, receipts);
    QFETCH(QString, cashBook);
    QFETCH(QString, bookBranch);
    QFETCH(double, cash);
    QFETCH(double, book);
    // Both tables are emptied first, so each row sees only its own receipts and cash-book rows.
    testdb::rootSql(QStringLiteral("delete from uctenky; delete from kordan.pokladna;") + receipts +
                    cashBook);
    Config config;
    config.pokladnaStredisko = bookBranch;
    const DayTotals totals =
        readDayTotals(*m_db, config, QStringLiteral("05"), QStringLiteral("777"));
    QCOMPARE(totals.cash, cash);
    QCOMPARE(totals.cashBook, book);
    QCOMPARE(totals.total(), cash + book);
    // The message's three lines are split on a bare CR.
    const QStringList lines = dayTotalsMessage(totals).split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("hotově     ")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("pokladna  ")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("celkem      ")));
    // A database name that is not a plain name never reaches the statement.
    config.pokladnaDatabaze = QStringLiteral("kordan.pokladna; drop table uctenky; --");
    config.pokladnaStredisko = QStringLiteral("P1");
    QVERIFY_THROWS_EXCEPTION(
        UserError, readDayTotals(*m_db, config, QStringLiteral("05"), QStringLiteral("777")));
}

QTEST_MAIN(TestReports)
#include "test_reports.moc"
