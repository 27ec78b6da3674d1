/*
 * Drives the counter-sale screen through its dialogs to check the payment-cancel record, the daily
 * close and the audit viewer from start to finish. Each test gets a new screen from init and loses
 * it in cleanup, so no test sees another's screen object. The tests act on the screen's sale,
 * session and hot keys, then read back rows of udalosti and uzaverky, the stored close and its
 * printed report.
 */
#include "print/report.h"
#include "print/ui/report_preview.h"
#include "reports/audit_view.h"
#include "reports/day_close.h"
#include "reports/ui/audit_window.h"
#include "reports/ui/day_close_dialog.h"
#include "store/audit_trail.h"
#include "support/counter_screen.h"
#include "support/test_db.h"
#include "text/text_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTableView>
#include <QtTest>

// The daily close and the audit trail from the counter-sale screen: ZPĚT in the
// payment dialog recorded, F11 opens the close, counted by banknotes it stores
// and the screen goes on; the viewer lists the trail and the closes.
// With PRODEJ_SHOTS set to a folder, pictures of the dialog and of the printed
// close are saved there for looking at.
class TestDayCloseWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void paymentLeftWithZpetIsRecorded();
    void closeFromTheScreen();
    void viewerListsTrailAndCloses();

private:
    void sellAndPay(const QString &code);
    void shot(QWidget &widget, const QString &name);

    std::unique_ptr<CounterScreen> m_t;
};

void TestDayCloseWindow::init()
{
    // The shop is loaded before the screen is made and started; init repeats both steps for every
    // test.
    CounterScreen::loadShop();
    m_t = std::make_unique<CounterScreen>();
    m_t->start();
}

void TestDayCloseWindow::cleanup()
{
    // Destroying the screen after each test lets the next init build its own.
    m_t.reset();
}

void TestDayCloseWindow::sellAndPay(const QString &code)
{
    if (!code.isEmpty())
        m_t->enter(code);
    m_t->pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); }); // cash
    // Waits until the screen has no lines, that is, until the receipt is stored; with an empty
    // code it pays the lines already on the screen.
    QTRY_COMPARE(m_t->lines(), QStringList());
}

void TestDayCloseWindow::shot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("PRODEJ_SHOTS");
    // Without the variable the helper neither saves nor checks anything.
    if (!folder.isEmpty())
        QVERIFY(widget.grab().save(folder + QLatin1Char('/') + name));
}

void TestDayCloseWindow::paymentLeftWithZpetIsRecorded()
{
    m_t->enter(QStringLiteral("1°°100123"));
    // Leaving through "back" keeps the receipt's line on the screen and records a cancelled
    // payment with its amount, 17.5.
    m_t->pay([](PaymentDialog &d) { d.findChild<QPushButton *>(QStringLiteral("back"))->click(); });
    QCOMPARE(m_t->count(QStringLiteral("from udalosti where druh='zrusena_platba' and "
                                       "castka=17.5")),
             1);
    QCOMPARE(m_t->lines().size(), 1);
    // Paying that same receipt afterwards adds no second cancelled-payment event: the count stays
    // at one.
    sellAndPay(QString());
    QCOMPARE(m_t->count(QStringLiteral("from udalosti where druh='zrusena_platba'")), 1);
}

void TestDayCloseWindow::closeFromTheScreen()
{
    sellAndPay(QStringLiteral("1°°300300"));
    sellAndPay(QStringLiteral("1°°100123"));
    m_t->enter(QStringLiteral("1°°400400"));
    QTRY_COMPARE(m_t->lines().size(), 1);
    CounterSale &sale = m_t->screen->sale();
    // The highest id2 in the sale's receipt table is the line just entered, so the close sees two
    // receipts and one deleted line.
    sale.deleteLine(m_t->screen->session()
                        .scalar(QStringLiteral("select max(id2) from ") + sale.tables().receipt())
                        .toInt());

    auto *button = m_t->screen->findChild<QPushButton *>(QStringLiteral("uzaverka"));
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QTRY_VERIFY(m_t->codeField()->hasFocus());
    shot(*m_t->screen, QStringLiteral("pokladna.png"));
    // The second lambda presses F11 in the code field; the first runs on the modal titled
    // "Uzávěrka dne" once it is open.
    m_t->inModal(
        QStringLiteral("Uzávěrka dne"),
        [this](QWidget &w) {
            auto &dialog = static_cast<DayCloseDialog &>(w);
            // The screen's hot keys are off while the dialog is open, and are checked on again
            // once it closes.
            QVERIFY(!m_t->screen->hotKeysOn());
            QCOMPARE(dialog.figures().receipts, 2);
            QCOMPARE(dialog.figures().linesDeleted.count, 1);
            QCOMPARE(dialog.figures().cash, 1018.0); // 1000 and 17.50 rounded
            auto *grid = dialog.findChild<QTableView *>(QStringLiteral("udaje"));
            QVERIFY(grid->model()
                        ->match(grid->model()->index(0, 0), Qt::DisplayRole,
                                QStringLiteral("Smazané položky"))
                        .size() == 1);
            // Counted by pieces: one thousand and a twenty, the field follows; two over.
            dialog.findChild<QSpinBox *>(QStringLiteral("ks1000"))->setValue(1);
            dialog.findChild<QSpinBox *>(QStringLiteral("ks20"))->setValue(1);
            auto *counted = dialog.findChild<QLineEdit *>(QStringLiteral("spocitano"));
            // One 1000 and one 20 make 1020, shown in a read-only field; against the expected 1018
            // that is 2 over.
            QCOMPARE(counted->text(), QStringLiteral("1020"));
            QVERIFY(counted->isReadOnly());
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("rozdil"))->text(),
                     QStringLiteral("Očekáváno 1 018,00, rozdíl 2,00"));
            shot(dialog, QStringLiteral("uzaverka-dialog.png"));
            // Stores the close from inside the dialog; its result must be true.
            QVERIFY(dialog.closeDay());
        },
        [this] { QTest::keyClick(m_t->codeField(), Qt::Key_F11); });
    QTRY_VERIFY(m_t->screen->hotKeysOn());
    // The stored row carries the dialog's figures: number 1, two receipts, 1020 counted, 2 over.
    QCOMPARE(m_t->count(QStringLiteral("from uzaverky where cislo=1 and pocet=2 and "
                                       "spocitano=1020 and rozdil=2")),
             1);

    // The printed close, as the printer gets it.
    const CloseFigures stored = storedClose(m_t->screen->session(), QStringLiteral("777"), 1);
    // The banknote pieces are stored with the close as value to count, one 1000 and one 20.
    QCOMPARE(stored.denominations, (QMap<int, int>{{1000, 1}, {20, 1}}));
    Report report;
    // The report is built from the stored figures, not the dialog's, so the check covers what was
    // saved.
    setCloseReport(report, stored, QStringLiteral(PRODEJ_TEMPLATE_DIR));
    QVERIFY(report.prepare());
    const QString html = report.html();
    QVERIFY(html.contains(QStringLiteral("DENNÍ UZÁVĚRKA č. 1")));
    QVERIFY(html.contains(QStringLiteral("Uzávěrka č. 1 je uložena")));
    // The counted sum is printed with a space between thousands and the decimal comma from text
    // utils.
    QVERIFY(html.contains(QStringLiteral("1 020") + text::kDecimalComma +
                          QStringLiteral("00"))); // counted
    const QString folder = qEnvironmentVariable("PRODEJ_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(renderImage(report, 150).save(folder + QStringLiteral("/uzaverka-tisk.png")));
}

void TestDayCloseWindow::viewerListsTrailAndCloses()
{
    m_t->enter(QStringLiteral("1°°100123"));
    QTRY_COMPARE(m_t->lines().size(), 1);
    // Deleting the line leaves a deleted-line event; the close that follows covers no receipts.
    m_t->screen->sale().deleteAllLines();
    DbSession &session = m_t->screen->session();
    closeDay(session, m_t->screen->sale().config(), QStringLiteral("01"), QStringLiteral("777"), 0,
             0);

    AuditWindow viewer(session, QStringLiteral("777"), QStringLiteral(PRODEJ_TEMPLATE_DIR),
                       LaunchSwitches{true, false});
    viewer.choose(audit::kLineDeleted);
    QCOMPARE(viewer.model()->rowCount(), 1);
    QCOMPARE(viewer.model()->record(0).value(QStringLiteral("udalost")).toString(),
             QStringLiteral("Smazaná položka"));
    QCOMPARE(viewer.model()->record(0).value(QStringLiteral("jkpov")).toString(),
             QStringLiteral("100123"));
    viewer.choose(auditview::kAllEvents);
    QCOMPARE(viewer.model()->rowCount(), 2); // the start and the deleted line
    viewer.choose(auditview::kCloses);
    QCOMPARE(viewer.model()->rowCount(), 1);
    QCOMPARE(viewer.model()->record(0).value(QStringLiteral("cislo")).toInt(), 1);
    // The print button is on here, where the closes list has one row, and off below, where the
    // refund list is empty.
    QVERIFY(viewer.findChild<QPushButton *>(QStringLiteral("vytisknoutUzaverku"))->isEnabled());
    viewer.choose(audit::kRefund);
    QCOMPARE(viewer.model()->rowCount(), 0);
    QVERIFY(!viewer.findChild<QPushButton *>(QStringLiteral("vytisknoutUzaverku"))->isEnabled());
    viewer.resize(1000, 500);
    viewer.choose(auditview::kAllEvents);
    shot(viewer, QStringLiteral("udalosti.png"));

    // "Tisk": the list in the preview, from which it prints or is saved.
    bool previewed = false;
    QTimer poll;
    // printList waits on a modal preview, so a timer polls every 20 ms for it, checks its single
    // page and rejects it to let printList return; the flag stops a second pass.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview || previewed)
            return;
        previewed = true;
        QTRY_COMPARE(preview->pageCount(), 1);
        shot(*preview, QStringLiteral("udalosti-tisk.png"));
        preview->reject();
    });
    poll.start(20);
    viewer.printList();
    QVERIFY(previewed);
}

QTEST_MAIN(TestDayCloseWindow)
#include "test_day_close_window.moc"
