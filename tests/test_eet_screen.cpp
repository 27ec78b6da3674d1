/*
 * Drives the sale screen through CounterScreen against an EetTestService: a sale the service
 * registers, one it refuses, and a resend from the records window. Each step is checked through
 * the eet_trzby state letters, the status button's text and level, and the printed receipt HTML.
 * stateLevels calls eet::statusOf directly with made-up counts, so its thresholds are tested
 * without waiting hours. Screenshots are saved only when PRODEJ_SCREENSHOTS names a folder.
 */
#include "fiscal/eet_outbox.h"
#include "fiscal/ui/eet_records_window.h"
#include "fiscal/ui/eet_status_button.h"
#include "print/receipt_print.h"
#include "support/counter_screen.h"
#include "support/eet_service.h"
#include "support/test_db.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

// The registration on the sale screen: its state line, the records window with
// "Odeslat znovu", and the receipt that carries the POK or says it waits.
class TestEetScreen : public QObject
{
    Q_OBJECT

private:
    // An empty or unset PRODEJ_SCREENSHOTS skips grabbing, so normal runs write no files.
    static void shot(QWidget &w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRODEJ_SCREENSHOTS");
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(name));
    }
    // Builds the receipt as printing does: it loads the receipt by number from the screen's
    // session, attaches registrationForPrint(number, false), prepares the report and returns its
    // HTML for text matching.
    static QString receiptHtml(CounterScreen &t, qint64 number)
    {
        ReceiptPrint print(ReceiptScreen::CounterSale, 0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
        print.load(t.screen->session(), number);
        print.setRegistration(t.screen->sale().registrationForPrint(number, false));
        print.report().prepare();
        return print.report().html();
    }

private slots:
    void initTestCase() { CounterScreen::loadShop(); }

    void stateLineAndRecords()
    {
        CounterScreen::loadShop();
        EetTestService service;
        CounterScreen t;
        CounterScreen::Options o;
        // tillSettings() points this till at the service started just above.
        o.extraSettings = service.tillSettings();
        t.start(o);
        QTest::qWait(300);
        // After the pause, the watcher must have collected no texts.
        QCOMPARE(t.watcher->texts(), QStringList());
        auto *line = t.screen->findChild<EetStatusButton *>();
        QVERIFY(line && line->isVisible());
        // QTRY_ retries, because the button's text is only set once its first status read
        // finishes.
        QTRY_COMPARE(line->text(), QStringLiteral("EET: vše odesláno"));

        // A sale while the service answers: registered, and its receipt shows the POK.
        t.enter(QStringLiteral("1°°100123"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
        // The count waits for the sender's answer to turn the record to 'P'.
        QTRY_COMPARE(t.count(QStringLiteral("from eet_trzby where stav='P'")), 1);
        const qint64 first = t.screen->session()
                                 .scalar(QStringLiteral("select max(cisuctenky) from eet_trzby"))
                                 .toLongLong();
        const QString paper = receiptHtml(t, first);
        // The POK is read back for branch 777 and this receipt, so the paper is compared with what
        // was stored.
        const QString pok =
            eet::readRegistration(t.screen->session(), QStringLiteral("777"), first).pok;
        QVERIFY2(paper.contains(QStringLiteral("POK ") + pok), qPrintable(paper));
        QVERIFY(paper.contains(QStringLiteral("pokladna 05, účtenka %1").arg(first)));
        // The time written as the receipt's own date, not as the message carries it.
        QVERIFY2(paper.contains(QRegularExpression(QStringLiteral(
                     "Čas tržby \\d{1,2}\\. \\d{1,2}\\. \\d{4} \\d{1,2}:\\d{2}:\\d{2}<"))),
                 qPrintable(paper));

        // The service refuses: the line turns red with the refusal; its receipt says
        // the payment will be registered later.
        service.setMode(QStringLiteral("kriticka:5"));
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
        QTRY_COMPARE(t.count(QStringLiteral("from eet_trzby where stav='K'")), 1);
        QTRY_COMPARE(line->status().level, eet::Status::Red);
        // startsWith, because the text may go on after the refusal.
        QVERIFY2(line->text().startsWith(QStringLiteral("EET: 1 odmítnuto: 5: Kriticka chyba 5")),
                 qPrintable(line->text()));
        // Receipt numbers here run consecutively, so the refused sale is first + 1.
        const qint64 second = first + 1;
        QVERIFY(receiptHtml(t, second).contains(QStringLiteral("Tržba bude evidována dodatečně.")));
        shot(*t.screen, QStringLiteral("eet-odmitnuto.png"));

        // The records window, opened from the line: the refused one first, read as
        // the cashier reads it, in the window's own look (not the line's colour);
        // "Odeslat znovu" sends it again.
        service.setMode(QStringLiteral("pok"));
        // inModal runs the first lambda on the window with this title, which the second lambda
        // opens by clicking the line.
        t.inModal(
            QStringLiteral("Evidence tržeb EET"),
            [&](QWidget &w) {
                auto &records = static_cast<EetRecordsWindow &>(w);
                const QAbstractItemModel *model = records.grid()->model();
                // Two rows: the refused sale and the registered one.
                QCOMPARE(model->rowCount(), 2);
                QStringList captions;
                for (int c = 0; c < model->columnCount(); ++c)
                    captions << model->headerData(c, Qt::Horizontal).toString();
                QCOMPARE(captions.mid(0, 5),
                         (QStringList{QStringLiteral("Záznam"), QStringLiteral("Účtenka"),
                                      QStringLiteral("Čas tržby"), QStringLiteral("Částka"),
                                      QStringLiteral("Stav")}));
                // Row 0 holds the refused receipt, so the window lists it first.
                QCOMPARE(model->index(0, 1).data().toLongLong(), second);
                QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("odmítnuto"));
                // The amount uses a decimal comma, unlike the dot in the message text.
                QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("50,00"));
                QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}\\. \\d{1,2}\\. \\d{4} "
                                                          "\\d{1,2}:\\d{2}:\\d{2}$"))
                            .match(model->index(0, 2).data().toString())
                            .hasMatch());
                const QImage look = records.grab().toImage();
                // A pixel near the bottom-left corner must have the palette's Window colour, not
                // the red the line shows.
                QCOMPARE(look.pixelColor(3, look.height() - 3),
                         QApplication::palette().color(QPalette::Window));
                shot(records, QStringLiteral("eet-zaznamy.png"));
                records.grid()->selectRow(0);
                // resendChosen acts on the selected row, so selectRow must come first; reject then
                // closes the modal.
                records.resendChosen();
                records.reject();
            },
            [&] { line->click(); });
        // Both records are 'P' once the service, now in "pok" mode, accepts the resent one.
        QTRY_COMPARE(t.count(QStringLiteral("from eet_trzby where stav='P'")), 2);
        // refresh() recounts at once, so the text and level below reflect the resend.
        line->refresh();
        QCOMPARE(line->text(), QStringLiteral("EET: vše odesláno"));
        QCOMPARE(line->status().level, eet::Status::Fine);
    }

    // Old waiting records: amber from an hour, red from a day, and over the deadline;
    // red whenever the settings let nothing be sent.
    void stateLevels_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("none") << 0 << 0 << int(eet::Status::Fine) << "EET: vše odesláno" << false;
        QTest::newRow("fresh") << 3 << 12 << int(eet::Status::Fine)
                               << "EET: 3 čeká, nejstarší 12 min" << false;
        // Sixty minutes is where Fine turns to Amber.
        QTest::newRow("an hour") << 3 << 60 << int(eet::Status::Amber)
                                 << "EET: 3 čeká, nejstarší 1 h 0 min" << false;
        // A full day turns the level Red.
        QTest::newRow("a day") << 1 << 24 * 60 << int(eet::Status::Red)
                               << "EET: 1 čeká, nejstarší 24 h 0 min" << false;
        // 49 hours is past the 48 passed to statusOf, so the age is shown in days with the
        // deadline noted.
        QTest::newRow("past the deadline")
            << 1 << 49 * 60 << int(eet::Status::Red)
            << "EET: 1 čeká, nejstarší 2 dní (po lhůtě 48 h)" << false;
        // A production till that may not send: red before anything waits long.
        QTest::newRow("sending blocked") << 2 << 5 << int(eet::Status::Red)
                                         << "EET: neodesílá se (v nastavení chybí CertifikatFS); "
                                            "2 čeká, nejstarší 5 min"
                                         << true;
    }
    void stateLevels()
    {
        QFETCH(int, waiting);
        QFETCH(int, minutes);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(bool, blocked);
        eet::Counts c;
        c.waiting = waiting;
        c.oldestMinutes = minutes;
        // 48 is the deadline in hours. With blocked true the level is Red even at 5 minutes, and
        // the reason comes before the counts.
        const eet::Status s = eet::statusOf(c, 48, blocked);
        // The level is compared as an int, because the data column stores it that way.
        QCOMPARE(int(s.level), level);
        QCOMPARE(s.text, text);
    }
};

// QTEST_MAIN creates a QApplication, which the widget grabs and palette reads need.
QTEST_MAIN(TestEetScreen)
#include "test_eet_screen.moc"
