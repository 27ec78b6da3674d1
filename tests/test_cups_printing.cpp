#include "print/cups_print.h"
#include "print/receipt_print.h"
#include "sale/counter_sale.h"
#include "startup/station.h"
#include "store/db_session.h"
#include "support/cups_server.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/kitchen_tickets.h"
#include "tables/table_sale.h"

#include <QtTest>

// Order tickets and receipts through a real CUPS server with raw queues to
// network printers on loopback: each item reaches its printer exactly once,
// whatever the queue or the printer does meanwhile, and a failure is told
// within five seconds.
class TestCupsPrinting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ticketReachesItsPrinterOnce_data();
    void ticketReachesItsPrinterOnce();
    void unknownQueue();
    void receiptNotPrintedIsTold();

private:
    // Sends the order's tickets through CUPS; the failures and how long it took.
    QStringList send(qint64 *ms = nullptr);
    // How many times `item` was printed on the bar's printer.
    int printedOnBar(const QString &item) const;

    TemporaryWorkingFolder m_dir;
    std::unique_ptr<CupsServer> m_cups;
    std::unique_ptr<PrinterListener> m_bar;
    std::unique_ptr<PrinterListener> m_kitchen;
    Station m_station;
    std::unique_ptr<DbSession> m_session;
    std::unique_ptr<TableSale> m_sale;
};

namespace {
const int kCupsPort = qEnvironmentVariableIntValue("PRODEJ_CUPS_PORT");
const QString kBar = QStringLiteral("BAR");
const QString kKitchen = QStringLiteral("KUCHYNE");
} // namespace

void TestCupsPrinting::initTestCase()
{
    QVERIFY2(kCupsPort > 0, "PRODEJ_CUPS_PORT names the test's CUPS port");
    m_cups = std::make_unique<CupsServer>(kCupsPort);
    m_cups->addQueue(kBar, kCupsPort + 1);
    m_cups->addQueue(kKitchen, kCupsPort + 2);
    setPrintWaitSeconds(4);
}

void TestCupsPrinting::init()
{
    testdb::reset();
    fixture::addRollAndBeer();
    testdb::rootSql(QStringLiteral("update seznam set skupina='NAPOJE' where jkpov='P2'"));
    m_bar = std::make_unique<PrinterListener>(kCupsPort + 1);
    m_kitchen = std::make_unique<PrinterListener>(kCupsPort + 2);
    m_bar->start();
    m_kitchen->start();
    m_session = std::make_unique<DbSession>();
    m_sale = std::make_unique<TableSale>(m_station, *m_session);
    m_sale->start(testdb::config(QStringLiteral("03")));
    TicketRouting routing;
    routing.otherQueue = kKitchen;
    routing.groupQueues.insert(QStringLiteral("napoje"), kBar);
    m_sale->setTicketRouting(routing);
    m_sale->setCurrentTable(QStringLiteral("1"));
}

void TestCupsPrinting::cleanup()
{
    m_sale->close();
    m_sale.reset();
    m_session.reset();
    m_bar.reset();
    m_kitchen.reset();
    for (const QString &queue : {kBar, kKitchen}) {
        m_cups->run(QStringLiteral("cupsaccept"), {queue});
        m_cups->run(QStringLiteral("cupsenable"), {queue});
        m_cups->run(QStringLiteral("cancel"), {QStringLiteral("-a"), queue}, false);
    }
}

QStringList TestCupsPrinting::send(qint64 *ms)
{
    QElapsedTimer clock;
    clock.start();
    const QStringList failures = m_sale->sendTickets(
        cupsTicketPrinter(QStringLiteral(PRODEJ_TEMPLATE_DIR), m_station.cisloPC));
    if (ms)
        *ms = clock.elapsed();
    return failures;
}

int TestCupsPrinting::printedOnBar(const QString &item) const
{
    int count = 0;
    for (const QString &job : m_bar->jobs())
        count += job.count(item);
    return count;
}

void TestCupsPrinting::ticketReachesItsPrinterOnce_data()
{
    QTest::addColumn<QString>("fault"); // what goes wrong with the bar's printer
    QTest::addColumn<QString>("told");  // in the waiter's message
    QTest::newRow("accepted") << QString() << QString();
    QTest::newRow("queue refusing jobs") << "cupsreject"
                                         << "nepřijímá úlohy";
    QTest::newRow("queue stopped") << "cupsdisable"
                                   << "je zastavená";
    QTest::newRow("printer off, then on again") << "listener down"
                                                << "nepřevzala do 4 s";
    // All taken at once, the connection closed 6 s later: printed, once.
    QTest::newRow("printer closing its connection late") << "late close" << QString();
}

void TestCupsPrinting::ticketReachesItsPrinterOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    if (fault == QLatin1String("listener down")) {
        m_bar->stop();
    } else if (fault == QLatin1String("late close")) {
        m_bar->stop();
        m_bar->start(6);
    } else if (!fault.isEmpty()) {
        m_cups->run(fault, {kBar});
    }
    m_sale->enterCode(QStringLiteral("2°°8590000000028")); // beer to the bar
    m_sale->enterCode(QStringLiteral("1°°8590000000011")); // a roll to the kitchen

    qint64 ms = 0;
    QStringList failures = send(&ms);
    qInfo("first send: %lld ms, %s", ms, qPrintable(failures.join(QStringLiteral("; "))));
    QVERIFY2(ms < 5000, "the waiter is told within five seconds");
    QTRY_COMPARE(m_kitchen->jobs().size(), 1); // the kitchen's printer is fine
    QVERIFY(m_kitchen->jobs().first().contains(QStringLiteral("Rohlík")));
    if (told.isEmpty()) {
        QCOMPARE(failures, QStringList());
    } else {
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(kBar + QStringLiteral(": ")) &&
                     failures.first().contains(told),
                 qPrintable(failures.first()));
        // Nothing left in the queue to print by itself later; the beer is owed.
        QVERIFY2(!m_cups->openJobs().contains(kBar), qPrintable(m_cups->openJobs()));
        QCOMPARE(m_sale->sendTickets(eachTicket([](const Ticket &t) { return t.queue; })).size(),
                 1);

        // The printer back, the next BON prints the beer.
        if (fault == QLatin1String("listener down"))
            m_bar->start();
        else
            m_cups->run(fault == QLatin1String("cupsreject") ? QStringLiteral("cupsaccept")
                                                             : QStringLiteral("cupsenable"),
                        {kBar});
        QCOMPARE(send(), QStringList());
    }
    QTRY_COMPARE(printedOnBar(QStringLiteral("Pivo")), 1);
    QCOMPARE(send(), QStringList()); // nothing more owed
    QTest::qWait(1500);              // nor printed later by a job left behind
    QCOMPARE(printedOnBar(QStringLiteral("Pivo")), 1);
    QCOMPARE(m_kitchen->jobs().size(), 1);
    qInfo("the bar printed: %s",
          qPrintable(m_bar->jobs().join(QStringLiteral(" | ")).simplified()));
}

void TestCupsPrinting::unknownQueue()
{
    TicketRouting routing;
    routing.otherQueue = QStringLiteral("NENI");
    m_sale->setTicketRouting(routing);
    m_sale->enterCode(QStringLiteral("1°°8590000000011"));
    const QStringList failures = send();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("Tiskárna „NENI“ neexistuje")),
             qPrintable(failures.first()));
    QCOMPARE(m_session->scalar(QStringLiteral("select count(*) from bony")).toInt(), 0);
}

void TestCupsPrinting::receiptNotPrintedIsTold()
{
    m_sale->enterCode(QStringLiteral("1°°8590000000011"));
    m_sale->receipt().paid = 100;
    const qint64 number = m_sale->UlozUcte();
    const auto printReceipt = [&](const QString &queue) {
        ReceiptPrint print(ReceiptScreen::TableService, 0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
        print.load(*m_session, number);
        if (!print.report().prepare())
            return print.report().error();
        return printReportJob(print.report(), queue);
    };
    m_cups->run(QStringLiteral("cupsreject"), {kBar});
    QVERIFY(printReceipt(kBar).contains(QStringLiteral("nepřijímá úlohy")));
    m_cups->run(QStringLiteral("cupsaccept"), {kBar});
    QCOMPARE(printReceipt(kBar), QString());
    QTRY_COMPARE(m_bar->jobs().size(), 1);
    QVERIFY2(m_bar->jobs().first().contains(QString::number(number % 100000)),
             qPrintable(m_bar->jobs().first()));

    // A till printing into a folder: a PDF file per receipt, no printer touched,
    // even one the template or the caller names.
    const QString folder = m_dir.path() + QStringLiteral("/uctenky");
    setPrintFolder(folder);
    QCOMPARE(printReceipt(QString()), QString());
    QCOMPARE(printReceipt(kBar), QString());
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    QCOMPARE(files.size(), 2);
    for (const QFileInfo &f : files) {
        QFile pdf(f.filePath());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
    }
    // A folder that cannot be made is told, not taken as printed.
    QFile blocker(m_dir.path() + QStringLiteral("/soubor"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    setPrintFolder(blocker.fileName() + QStringLiteral("/uctenky"));
    QVERIFY(printReceipt(QString()).contains(QStringLiteral("nelze vytvořit")));
    setPrintFolder(QString());
    QTest::qWait(300);
    QCOMPARE(m_bar->jobs().size(), 1);
}

QTEST_MAIN(TestCupsPrinting)
#include "test_cups_printing.moc"
