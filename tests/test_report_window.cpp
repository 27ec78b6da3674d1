/*
 * Tests the takings report window and its preview against a test database. init refills the
 * database with 400 receipt lines and opens a till session that carries a session variable;
 * window() builds the window over that session for March 2015 with the chosen report kind.
 * inPreview presses the print button and polls for the modal preview, runs a check inside it, and
 * rejects the preview if the check stops early. scratchTables lists tmp05trz work tables from a
 * separate session, and the checks after each preview expect it to be empty.
 */
#include "print/report.h"
#include "print/ui/report_preview.h"
#include "reports/ui/sales_report_window.h"
#include "support/modal_watcher.h"
#include "support/test_db.h"
#include "support/working_folder.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The takings report window and its preview: pages shown as they come, output
// from the preview, a stop in the middle, a broken template; the till's own
// session is never used by the report.
class TestReportWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void previewAndItsOutputs();
    void stoppedWhileReading();
    void chartBesideTheChoices();
    void brokenTemplate();

private:
    // Opens the window's preview with "Tisk" and runs `act` in it.
    void inPreview(SalesReportWindow &window, const std::function<void(ReportPreview &)> &act);
    std::unique_ptr<SalesReportWindow> window(int kind, const QString &templates);
    QString scratchTables();

    TemporaryWorkingFolder m_dir; // trace files land here
    // The session handed to the window; the tests check afterwards that its @CiUc and heap size
    // are unchanged.
    std::unique_ptr<DbSession> m_till;
    QTemporaryDir m_files;
};

void TestReportWindow::init()
{
    // Each test starts from a reset database with the same rows.
    testdb::reset();
    // 400 lines of 200 receipts in March 2015 at branch 777.
    testdb::rootSql(QStringLiteral(R"(
insert into strediska set stredisko='777', ico='25000000', nazev='Praha';
insert into uctenky (cisuctenky,id2,datum,stredisko,jkpov,nazev,mnoz,cenar,cenar0,dph,typplatby,soucetu,soucetuzao,z23,d23)
 select 1577700000 + (seq + 1) div 2, 2 - seq % 2, '2015-03-05 09:00:00' + interval seq minute, '777',
        concat('P', seq), 'Rohlík', 1, seq, seq, 21, 'H', 1, 1, 1, 0
 from seq_1_to_400;
)"));
    m_till = std::make_unique<DbSession>();
    m_till->open(testdb::settings());
    // A marker value that can only come from this session.
    m_till->exec(QStringLiteral("SET @CiUc = 42"));
}

std::unique_ptr<SalesReportWindow> TestReportWindow::window(int kind, const QString &templates)
{
    auto w = std::make_unique<SalesReportWindow>(
        *m_till, QStringLiteral("05"), QStringLiteral("777"), LaunchSwitches{}, templates);
    w->findChild<QDateEdit *>(QStringLiteral("odData"))->setDate(QDate(2015, 3, 1));
    w->findChild<QDateEdit *>(QStringLiteral("doData"))->setDate(QDate(2015, 3, 31));
    // kind is the index among the window's radio buttons.
    w->findChildren<QRadioButton *>().at(kind)->setChecked(true);
    w->show();
    return w;
}

void TestReportWindow::inPreview(SalesReportWindow &window,
                                 const std::function<void(ReportPreview &)> &act)
{
    bool ran = false;
    QTimer poll;
    // The preview is modal, so Button1Click does not return while it is open; the timer fires
    // inside its event loop and finds it as the active modal widget.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (ran || !preview)
            return;
        ran = true;
        poll.stop();
        bool finished = false;
        // A failing QVERIFY inside act returns from the lambda early; rejecting then closes the
        // preview so Button1Click returns instead of hanging.
        const auto closeOnFailure = qScopeGuard([&finished, preview] {
            if (!finished)
                preview->reject();
        });
        act(*preview);
        finished = true;
    });
    poll.start(10);
    window.Button1Click();
    // False when no preview appeared before Button1Click returned.
    QVERIFY(ran);
}

QString TestReportWindow::scratchTables()
{
    DbSession look;
    look.open(testdb::settings());
    // group_concat gives NULL when no table matches, and its toString is empty, which is what the
    // tests compare against.
    return look
        .scalar(QStringLiteral("select group_concat(table_name) from "
                               "information_schema.tables where table_name like "
                               "'tmp05trz%'"))
        .toString();
}

void TestReportWindow::previewAndItsOutputs()
{
    const auto reports = window(3, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    const QString pdf = m_files.filePath(QStringLiteral("report.pdf"));
    const QString csv = m_files.filePath(QStringLiteral("report.csv"));
    int pages = 0;
    inPreview(*reports, [&](ReportPreview &preview) {
        // Waits for the whole report to be laid out before counting pages.
        QTRY_VERIFY_WITH_TIMEOUT(preview.complete(), 60000);
        pages = preview.pageCount();
        QVERIFY2(pages > 5, qPrintable(QString::number(pages)));
        QCOMPARE(preview.currentPage(), 1);
        // The scroll area's widget is taken as the label that shows the current page.
        auto *view = preview.findChild<QScrollArea *>()->widget();
        QVERIFY(!static_cast<QLabel *>(view)->pixmap().isNull());
        QTest::keyClick(&preview, Qt::Key_PageDown);
        QCOMPARE(preview.currentPage(), 2);
        // A page past the end is clamped to the last page.
        preview.showPage(pages + 5);
        QCOMPARE(preview.currentPage(), pages);
        // At zoom 2 the page pixmap is more than 1000 pixels wide.
        preview.setZoom(2);
        QVERIFY(static_cast<QLabel *>(view)->pixmap().width() > 1000);

        // outputDone's first argument tells whether the save succeeded; the spy collects both
        // saves in turn.
        QSignalSpy done(&preview, &ReportPreview::outputDone);
        preview.savePdf(pdf);
        QVERIFY(done.wait(60000));
        QVERIFY(done.takeFirst().first().toBool());
        preview.saveCsv(csv);
        QVERIFY(done.wait(60000));
        QVERIFY(done.takeFirst().first().toBool());
        preview.reject();
    });
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished());
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    QCOMPARE(QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(infoText).captured(1),
             QString::number(pages));
    QFile lines(csv);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    // 401 line ends: the heading line and each of the 400 receipt lines.
    QCOMPARE(lines.readAll().count("\r\n"), 401); // the heading and every line
    // The work tables went with the preview; the till's session was not used.
    QCOMPARE(scratchTables(), QString());
    QCOMPARE(m_till->scalar(QStringLiteral("select @CiUc")).toInt(), 42);
    // The session's heap-size limit must still equal the global one.
    QCOMPARE(m_till->scalar(QStringLiteral("select @@session.max_heap_table_size")),
             m_till->scalar(QStringLiteral("select @@global.max_heap_table_size")));
}

void TestReportWindow::stoppedWhileReading()
{
    const auto reports = window(3, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    // Another program holds the receipts: the report's statement waits.
    QProcess locker;
    // A separate client process, so its table lock is held independently of the test's sessions.
    locker.start(QStringLiteral("bash"),
                 {QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/db.sh"), QStringLiteral("client"),
                  QStringLiteral("--unbuffered"), QStringLiteral("prodej")});
    QVERIFY(locker.waitForStarted());
    // The lock is taken and then held for 120 seconds by the sleep.
    locker.write("LOCK TABLES uctenky WRITE; SELECT 'locked'; SELECT SLEEP(120);\n");
    QByteArray said;
    // Output is collected until the lock is confirmed.
    QTRY_VERIFY2_WITH_TIMEOUT((said += locker.readAllStandardOutput()).contains("locked"),
                              locker.readAllStandardError().constData(), 10000);
    QElapsedTimer stopped;
    inPreview(*reports, [&](ReportPreview &preview) {
        QTest::qWait(500); // the statement is waiting for the lock
        QVERIFY(!preview.complete());
        auto *cancel = preview.findChild<QPushButton *>(QStringLiteral("zrusit"));
        QVERIFY(cancel->isVisible());
        stopped.start();
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isVisible(), 10000);
    });
    // Back at the form while the receipts are still held: the statement was stopped.
    QVERIFY(stopped.elapsed() < 10000);
    // The locker still runs, so the lock was still held: the preview closed because the statement
    // was stopped, not because it finished.
    QCOMPARE(locker.state(), QProcess::Running);
    QCOMPARE(scratchTables(), QString());
    locker.kill();
    locker.waitForFinished();
    // The form works again.
    inPreview(*reports, [](ReportPreview &preview) {
        QTRY_VERIFY_WITH_TIMEOUT(preview.complete(), 60000);
        QVERIFY(preview.pageCount() > 5);
        preview.reject();
    });
}

// The period's takings drawn beside the choices: 200 receipts of 1 Kč from 9:00
// to 15:40, by hour; a day without receipts draws nothing. Read off the window's
// thread, so receipts held by another program do not stop the window.
void TestReportWindow::chartBesideTheChoices()
{
    const auto reports = window(0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    auto *tabs = reports->findChild<QTabWidget *>(QStringLiteral("grafTrzeb"));
    QVERIFY(tabs);
    const auto hourSum = [&] {
        auto *hours = tabs->findChild<QChartView *>(QStringLiteral("podleHodin"));
        // -1 while the chart view does not exist yet, so the retry keeps waiting.
        if (!hours)
            return -1.0;
        double sum = 0;
        for (QAbstractSeries *series : hours->chart()->series())
            for (QBarSet *set : static_cast<QBarSeries *>(series)->barSets())
                for (int i = 0; i < set->count(); ++i)
                    sum += set->at(i);
        return sum;
    };
    // All bar values across every series and set must add up to 200.
    QTRY_COMPARE(hourSum(), 200.0);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Podle hodin"), QStringLiteral("Podle plateb")}));
    reports->findChild<QDateEdit *>(QStringLiteral("odData"))->setDate(QDate(2015, 3, 6));
    reports->findChild<QDateEdit *>(QStringLiteral("doData"))->setDate(QDate(2015, 3, 6));
    // All receipts are on 5 March, so 6 March draws nothing.
    QTRY_COMPARE(hourSum(), 0.0);
}

void TestReportWindow::brokenTemplate()
{
    const QString broken = QStringLiteral("<p>{{#rows}}neuzavřená sekce</p>");
    // The broken template is written as trz1.fr3 into a folder that the window then uses as its
    // template folder.
    QFile file(m_files.filePath(QStringLiteral("trz1.fr3")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(broken.toUtf8());
    file.close();
    Report expected;
    expected.setTemplateText(broken);
    // The same text prepared directly gives the error the window must show.
    QVERIFY(!expected.prepare());

    const auto reports = window(0, m_files.path());
    ModalWatcher boxes;
    reports->Button1Click(); // the preview opens, tells the error and closes
    // Exactly one message box is expected, and its text is that error.
    QCOMPARE(boxes.texts(), QStringList{expected.error()});
    QVERIFY(reports->isVisible());
    QCOMPARE(scratchTables(), QString());
}

QTEST_MAIN(TestReportWindow)
#include "test_report_window.moc"
