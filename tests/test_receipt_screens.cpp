/*
 * Starts the counter-sale and table-service windows from a written ini file against the reset test
 * database and checks what they leave behind. The counter screen creates its tmp05uct work table
 * and drops it on close, while table service keeps it. Two more runs check that an unreachable
 * server yields exactly one message, and that a pending program update ends the start before any
 * work table exists and runs the downloaded updater.
 */
#include "reports/ui/product_list_window.h"
#include "sale/ui/counter_sale_window.h"
#include "sale/ui/payment_dialog.h"
#include "startup/station.h"
#include "support/http_server.h"
#include "support/modal_watcher.h"
#include "support/test_db.h"
#include "support/working_folder.h"
#include "tables/ui/table_map_window.h"
#include "tables/ui/table_sale_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// The two receipt screens' start-up and close, driven as the program does.
class TestReceiptScreens : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void counterSaleStartsAndCleansUp();
    void tableServiceKeepsItsWorkReceipt();
    void unreachableServerIsReported();
    void updateEndsTheStartBeforeAnyWorkTable();

private:
    QString writeIni(int port, const QString &extra = QString());
    static QStringList workTables();

    TemporaryWorkingFolder m_dir; // trace files land here
};

// Resetting before each test keeps work tables left by one test out of the next.
void TestReceiptScreens::init()
{
    testdb::reset();
}

// The ini uses CRLF lines under [LogON] with station number 05, so the screens' work tables start
// with tmp05; extra replaces the default testovatVerzi=N that keeps the version check off.
QString TestReceiptScreens::writeIni(int port, const QString &extra)
{
    const ConnectionSettings db = testdb::settings();
    const QString path = m_dir.filePath(QStringLiteral("prodej.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The chained arg calls fill %1 and %2 one at a time, then %3 to %5 in a single call.
    f.write(
        QStringLiteral("[LogON]\r\nIP=%1\r\nSQLport=%2\r\nUser=%3\r\nPassword=%4\r\nCisloPC=05\r\n"
                       "%5\r\n")
            .arg(db.host)
            .arg(port)
            .arg(db.user, db.password, extra.isEmpty() ? QStringLiteral("testovatVerzi=N") : extra)
            .toUtf8());
    return path;
}

QStringList TestReceiptScreens::workTables()
{
    // Its own session sees the tables the screen's connection created or dropped.
    DbSession s;
    s.open(testdb::settings());
    QStringList names;
    QSqlQuery q = s.query(QStringLiteral("show tables like 'tmp05%'"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void TestReceiptScreens::counterSaleStartsAndCleansUp()
{
    Station station;
    PaymentDialog platit;
    ProductListWindow nabcen;
    CounterSaleWindow screen(writeIni(testdb::settings().port), station, platit, nabcen,
                             LaunchSwitches{});
    QCOMPARE(screen.windowTitle(), QStringLiteral(" Vytvoření účtenky"));
    screen.show();
    // QTRY_VERIFY spins the event loop, letting the start-up finish after show.
    QTRY_VERIFY(screen.isReady());
    // The station number is filled in from the ini during start-up.
    QCOMPARE(station.cisloPC, QStringLiteral("05"));
    QCOMPARE(workTables(), QStringList{QStringLiteral("tmp05uct")});
    screen.close();
    // Closing the counter screen drops its work table.
    QCOMPARE(workTables(), QStringList());
}

void TestReceiptScreens::tableServiceKeepsItsWorkReceipt()
{
    Station station;
    PaymentDialog platit;
    ProductListWindow nabcen;
    auto screen = std::make_unique<TableSaleWindow>(writeIni(testdb::settings().port), station,
                                                    platit, nabcen, LaunchSwitches{});
    // The map opens at once (modally); closed without a choice, the screen works
    // on no order.
    bool mapShown = false;
    // Polling every 20 ms while the modal map runs its own loop; each tick that finds the map
    // visible rejects it and records that it appeared.
    QTimer closeMap;
    connect(&closeMap, &QTimer::timeout, this, [&] {
        if (screen->map().isVisible()) {
            mapShown = true;
            screen->map().reject();
        }
    });
    closeMap.start(20);
    screen->show();
    QTRY_VERIFY(mapShown && screen->isReady() && screen->hotKeysOn());
    // A row in the work table gives close something to keep.
    screen->session().exec(QStringLiteral("insert into tmp05uct set nazev='pivo', stul='S1'"));
    screen->close();
    // Unlike the counter screen, the work table survives close.
    QCOMPARE(workTables(), QStringList{QStringLiteral("tmp05uct")});
}

void TestReceiptScreens::unreachableServerIsReported()
{
    ModalWatcher watcher;
    Station station;
    PaymentDialog platit;
    ProductListWindow nabcen;
    // Port 1 has no server listening, so the connection fails.
    CounterSaleWindow screen(writeIni(1), station, platit, nabcen, LaunchSwitches{});
    screen.show();
    // ModalWatcher collects the texts of shown messages; exactly one is expected, carrying the
    // client's Can't connect error.
    QTRY_COMPARE(watcher.texts().size(), 1);
    QVERIFY2(watcher.texts().first().contains(QStringLiteral("Can't connect")),
             qPrintable(watcher.texts().first()));
    QVERIFY(!screen.isReady());
    screen.close(); // nothing to drop, no second message
    QCOMPARE(watcher.texts().size(), 1);
}

void TestReceiptScreens::updateEndsTheStartBeforeAnyWorkTable()
{
    HttpServer server;
    // The version file names a newer build than the running program, so the check asks for an
    // update; the updater is a shell script that leaves a marker, and its SHA-256 is served beside
    // it.
    server.serve(QStringLiteral("/kasa/setupkasen.ver"),
                 "Kasenka\r\nkasen.exe 2030-01-01 10:00:00.000\r\n");
    const QByteArray updater = "#!/bin/sh\ntouch updater-ran\n";
    server.serve(QStringLiteral("/kasa/setupkasen.exe"), updater);
    server.serve(QStringLiteral("/kasa/setupkasen.exe.sha256"),
                 QCryptographicHash::hash(updater, QCryptographicHash::Sha256).toHex());
    QTemporaryDir programFolder;
    ModalWatcher watcher;
    Station station;
    PaymentDialog platit;
    ProductListWindow nabcen;
    // testovatVerzi=A turns the version check on and AktualizaceURL points it at the local server.
    CounterSaleWindow screen(
        writeIni(testdb::settings().port,
                 QStringLiteral("testovatVerzi=A\r\nAktualizaceURL=") + server.base().toString()),
        station, platit, nabcen, LaunchSwitches{});
    // The marker lands in this folder because the script touches a relative path.
    screen.setProgramFolder(programFolder.path());
    screen.show();
    QTRY_VERIFY(screen.updating());
    QCOMPARE(watcher.texts(), QStringList{QStringLiteral("Nyní bude aktualizován program Kasenka.\n"
                                                         "Bude proveden restart programu!")});
    QVERIFY(!screen.isVisible());
    QVERIFY(!screen.isReady());
    QCOMPARE(workTables(), QStringList());
    // The updater runs after the screen has stopped, so its marker is waited for.
    QTRY_VERIFY(QFile::exists(programFolder.filePath(QStringLiteral("updater-ran"))));
}

QTEST_MAIN(TestReceiptScreens)
#include "test_receipt_screens.moc"
