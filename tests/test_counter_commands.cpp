/*
 * Qt Test cases for the counter-sale screen's commands, run through the CounterScreen fixture `t`,
 * which starts the screen, types entries and pays. Qt Test calls init before each test and cleanup
 * after it. Each test starts the screen itself with the options it needs, sends key combinations
 * to the focused widget, and then checks several things: the screen's lines, focus, hot keys and
 * the receipt's correctedReceipt, plus the tables uctenky, tmp05uct, seznam and udalosti and the
 * script files in the working folder. Correction is Ctrl+F4 pressed twice, copy is Ctrl+F5 twice,
 * refund is Ctrl+F6 and delete all is Ctrl+F8. Modal dialogs (payment, price change) are driven
 * from inside their own event loop, either by the fixture's pay helper or by a zero-delay timer.
 */
#include "sale/keypad.h"
#include "sale/ui/keypad_window.h"
#include "sale/ui/price_change_dialog.h"
#include "support/counter_screen.h"
#include "support/test_db.h"
#include "support/typing.h"
#include "text/user_error.h"

#include "text/text_utils.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

// The counter-sale screen's commands: correction, copy and refund, delete all,
// price change and the on-screen keypad, driven by their keys.
class TestCounterCommands : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and ahead of that test's own t.start, so rows a test inserts
    // with rootSql go in after loadShop and before the screen opens.
    void init() { CounterScreen::loadShop(); }
    // Qt Test calls cleanup after each test function, including one that failed, so the next
    // test's start always follows a stop.
    void cleanup() { t.stop(); }
    void correctionNeedsTwoPresses();
    void correctionThenPaymentWritesStornoPair();
    void correctionKeepsStock();
    void receiptCorrectedOnce();
    void copyAbandonsCorrectionAndRefundIsOneNegativeReceipt();
    void refundRefusedWhileCorrectionPending();
    void failedCorrectionLeavesReceiptWhole();
    void deleteAll();
    void priceChange_data();
    void priceChange();
    void keypadTyping_data();
    void keypadTyping();
    void keypadDrivesEntry();
    void keypadBackAtTheQuantity();

private:
    // Sells 1 × 121 Kč at 21 %, 1 × 110 Kč at 10 % and 2 × 49.75 Kč at 15 %, cash 400.
    qint64 sellThreeLines();
    // Sends one key combination to the application's focused widget, or to the screen itself when
    // nothing has focus, but only once the screen is the active window.
    void press(QKeyCombination keys);
    // Reads one receipt's stored lines back from uctenky, each as a string of 13 columns joined by
    // '|'.
    QStringList storedRows(qint64 number);

    // The fixture shared by every test. It is started inside each test and stopped in cleanup.
    CounterScreen t;
};

void TestCounterCommands::press(QKeyCombination keys)
{
    // Polls until the screen window is active, so that the focus widget taken below belongs to the
    // screen and not to a dialog that is still closing.
    QTRY_VERIFY(t.screen->isActiveWindow());
    // A QKeyCombination carries key and modifiers together; keyClick takes them apart.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : t.screen.get(),
                    keys.key(), keys.keyboardModifiers());
}

qint64 TestCounterCommands::sellThreeLines()
{
    // Adds item 121121 at 121 Kč, 21 % VAT and stock 10. The other two codes come from the loaded
    // shop.
    testdb::rootSql(QStringLiteral(
        "insert into seznam set stredisko='777', jkpov='121121', nazev='Víno', povaha='K',"
        " mj='ks', pcsd=121, dph=21, stav=10, aktivni='A';"));
    // The "°°" separator puts the quantity before the code, so "1°°121121" enters one piece
    // without a quantity prompt.
    t.enter(QStringLiteral("1°°121121"));
    t.enter(QStringLiteral("1°°500500"));
    t.enter(QStringLiteral("2°°400400"));
    // QTRY_COMPARE returns from the enclosing function on failure, which a function returning
    // qint64 cannot do. The void lambda takes that return, and the test is still marked failed.
    [&] { QTRY_COMPARE(t.lines().size(), 3); }();
    // The total is 121 + 110 + 2 × 49.75 = 330.50, so 400 paid in cash (F5) covers it. The refund
    // test below checks soucetu = -330.5.
    t.pay([](PaymentDialog &d) {
        QTest::keyClicks(d.findChild<QSpinBox *>(QStringLiteral("paid")), QStringLiteral("400"));
        QTest::keyClick(&d, Qt::Key_F5);
    });
    // An empty list means the payment went through and the lines moved to uctenky.
    [&] { QTRY_COMPARE(t.lines(), QStringList()); }();
    // The newest receipt has the highest number. The correction tests derive the corrected receipt
    // (old + 1) and the storno (old + 2) from it.
    return t.screen->session()
        .scalar(QStringLiteral("select max(cisuctenky) from uctenky"))
        .toLongLong();
}

QStringList TestCounterCommands::storedRows(qint64 number)
{
    QStringList rows;
    // Columns 0–9 are the numeric amounts the storno test negates one by one; vydejka, typplatby
    // and platil follow at 10–12. The order by id2 keeps rows of two receipts comparable position
    // by position.
    QSqlQuery q =
        t.screen->session().query(QStringLiteral("select mnoz, cenar, cenar0, soucetu, z23, d23, "
                                                 "z1, d1, z5, d5, vydejka, typplatby, platil "
                                                 "from uctenky where cisuctenky=%1 order by id2")
                                      .arg(number));
    while (q.next()) {
        QStringList cells;
        // 13 matches the number of selected columns. A NULL becomes an empty cell through
        // toString.
        for (int i = 0; i < 13; ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void TestCounterCommands::correctionNeedsTwoPresses()
{
    t.start();
    const qint64 old = sellThreeLines();
    auto *today = t.screen->findChild<QTableView *>(QStringLiteral("todayReceipts"));
    QTRY_VERIFY(t.codeField()->hasFocus());
    // The first Ctrl+F4 only moves focus to today's receipts. The receipt in progress stays empty.
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_VERIFY(today->hasFocus());
    QCOMPARE(t.lines(), QStringList());
    // Hot keys stay on between the two presses, so the second Ctrl+F4 is still handled as a
    // command.
    QVERIFY(t.screen->hotKeysOn());
    // The second press loads the sold receipt back as three lines and keeps its number in
    // correctedReceipt until payment.
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.lines().size(), 3);
    QCOMPARE(t.screen->sale().receipt().correctedReceipt, old);
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
    // Dated now, as new lines: no purchase price, no delivery mark.
    QCOMPARE(t.count(QStringLiteral(
                 "from tmp05uct where nc=0 and vydejka=0 and datum > NOW() - INTERVAL 1 MINUTE")),
             3);
    // a4.txt holds the SQL the correction ran. It must mention tmp05uct4, the table the storno
    // lines go through (see failedCorrectionLeavesReceiptWhole).
    QFile a4(QStringLiteral("a4.txt"));
    QVERIFY(a4.open(QIODevice::ReadOnly));
    QVERIFY(a4.readAll().contains("tmp05uct4"));
}

void TestCounterCommands::correctionThenPaymentWritesStornoPair()
{
    t.start();
    const qint64 old = sellThreeLines();
    // Read before the correction, so the storno rows can be compared with the original amounts.
    const QStringList oldRows = storedRows(old);
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.lines().size(), 3);
    t.pay([](PaymentDialog &d) {
        QTest::keyClick(&d, Qt::Key_F6);
    }); // the corrected receipt paid by card
    QTRY_COMPARE(t.lines(), QStringList());

    // The numbers follow on: if the old receipt is 5, the corrected receipt is 6 and the storno 7.
    const qint64 corrected = old + 1, storno = old + 2;
    // The three corrected lines are plain sale lines (vydejka 0), paid by card as chosen with F6.
    QCOMPARE(
        t.count(QStringLiteral("from uctenky where cisuctenky=%1 and vydejka=0 and typplatby='K'")
                    .arg(corrected)),
        3);
    // The old receipt's lines now point to the storno through vydejka.
    QCOMPARE(
        t.count(
            QStringLiteral("from uctenky where cisuctenky=%1 and vydejka=%2").arg(old).arg(storno)),
        3);
    // The storno: every amount of the old receipt negated, the old payment type, linked to it.
    const QStringList stornoRows = storedRows(storno);
    QCOMPARE(stornoRows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QStringList o = oldRows.at(i).split(QLatin1Char('|'));
        const QStringList n = stornoRows.at(i).split(QLatin1Char('|'));
        // Each of the ten amounts is negated; for example, cenar 121 on the old line becomes -121
        // on the storno.
        for (int c = 0; c < 10; ++c)
            QCOMPARE(n.at(c).toDouble(), -o.at(c).toDouble());
        // The link runs both ways: the storno's vydejka holds the old receipt's number.
        QCOMPARE(n.at(10).toLongLong(), old);
        // The storno keeps the old receipt's cash type H, even though the corrected receipt was
        // paid by card.
        QCOMPARE(n.at(11), QStringLiteral("H"));
        // platil is negated as well: 400 paid in cash becomes -400.
        QCOMPARE(n.at(12).toInt(), -400);
    }
    QVERIFY(oldRows.first().split(QLatin1Char('|')).at(6).toDouble() > 0); // z1 was there to negate
    // Paying ends the correction, so correctedReceipt is back to 0.
    QCOMPARE(t.screen->sale().receipt().correctedReceipt, 0LL);
}

// With stock control the storno lines give back what the corrected receipt took:
// the stock is what the corrected receipt alone leaves.
void TestCounterCommands::correctionKeepsStock()
{
    CounterScreen::Options o;
    o.stockControl = true;
    // With stock control on, both the sale and the correction write to seznam.stav.
    t.start(o);
    sellThreeLines();
    auto stock = [&] {
        return t.screen->session()
            .scalar(
                QStringLiteral("select group_concat(concat(jkpov, '=', round(stav)) order by "
                               "jkpov) from seznam where jkpov in ('121121','400400','500500')"))
            .toString();
    };
    const QString afterSale = stock();
    // Each code's stock after the sale: 121121 went from 10 to 9, 400400 sold 2 and shows 98, and
    // 500500 sold 1 and shows 99.
    QCOMPARE(afterSale, QStringLiteral("121121=9,400400=98,500500=99"));
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.lines().size(), 3);
    // The corrected receipt takes the three lines again and the storno gives them back, so the net
    // change is zero.
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
    QTRY_COMPARE(t.lines(), QStringList());
    QCOMPARE(stock(), afterSale);
}

void TestCounterCommands::receiptCorrectedOnce()
{
    t.start();
    const qint64 old = sellThreeLines();
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.lines().size(), 3);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    try {
        // Calls the sale directly, as the keys would. A receipt that already has a storno is
        // refused with a UserError naming both the old receipt and its storno (old + 2).
        t.screen->sale().loadForCorrection(old);
        QFAIL("corrected twice");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), CounterSale::kAlreadyCorrected.arg(old).arg(old + 2));
    }
    // The refusal adds no lines and sets no correction.
    QCOMPARE(t.lines(), QStringList());
    QCOMPARE(t.screen->sale().receipt().correctedReceipt, 0LL);
}

void TestCounterCommands::copyAbandonsCorrectionAndRefundIsOneNegativeReceipt()
{
    // Each template names its own (missing) printer, so the message tells which one printed.
    QTemporaryDir templates;
    // Writes the templates uct1, uct2 and uct3, each printing only the receipt number after its
    // printer meta tag.
    for (const char *base : {"uct1", "uct2", "uct3"}) {
        QFile f(templates.filePath(QLatin1String(base) + QStringLiteral(".fr3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<meta name=\"printer\" content=\"tiskarna-") + base +
                "\">{{first.cisuctenky}}");
    }
    t.start({.switches = LaunchSwitches{}, .templateFolder = templates.path()});
    const qint64 old = sellThreeLines();
    // Drops the messages from the first sale, so only messages from the refund are counted.
    t.watcher->clear();
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.screen->sale().receipt().correctedReceipt, old);
    // Ctrl+F5 pressed twice copies the receipt. This abandons the pending correction and keeps the
    // three lines as an ordinary sale.
    press(Qt::CTRL | Qt::Key_F5);
    press(Qt::CTRL | Qt::Key_F5);
    QTRY_COMPARE(t.screen->sale().receipt().correctedReceipt, 0LL);
    QTRY_COMPARE(t.lines().size(), 3);
    // The abandoned correction's storno table is gone: "show tables like" returns no row, so
    // scalar yields an invalid QVariant.
    QCOMPARE(t.screen->session().scalar(QStringLiteral("show tables like 'tmp05uct4'")),
             QVariant());

    // Ctrl+F6 refunds the three copied lines.
    press(Qt::CTRL | Qt::Key_F6); // VRATKA
    QTRY_COMPARE(t.lines(), QStringList());
    // The copy never got a number, so the refund is the very next receipt after the sale.
    const qint64 refund = old + 1;
    // The three sold lines plus the three refund lines make six.
    QCOMPARE(t.count(QStringLiteral("from uctenky")), 6);
    // All three refund lines carry a negative price, a negative quantity and the receipt total
    // -330.50, in cash, with nothing paid.
    QCOMPARE(
        t.count(QStringLiteral(
                    "from uctenky where cisuctenky=%1 and cenar<0 and mnoz<0 and soucetu=-330.5 "
                    "and typplatby='H' and platil=0")
                    .arg(refund)),
        3);
    QCOMPARE(t.count(QStringLiteral("from uctenky where vydejka<>0")), 0); // no storno pair
    // The refund printed exactly once, and the printer named in the message shows it used the uct1
    // template.
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    QVERIFY2(t.watcher->texts().first().contains(QStringLiteral("tiskarna-uct1")),
             qPrintable(t.watcher->texts().first()));
    QVERIFY(t.screen->hotKeysOn());
}

void TestCounterCommands::refundRefusedWhileCorrectionPending()
{
    t.start();
    const qint64 old = sellThreeLines();
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    QTRY_COMPARE(t.lines().size(), 3);
    // Clicking the button goes through the same refund command as Ctrl+F6.
    t.screen->findChild<QPushButton *>(QStringLiteral("vratka"))->click();
    // The refund is refused with kRefundDuringCorrection as the only message.
    QTRY_COMPARE(t.watcher->texts(), QStringList{CounterSale::kRefundDuringCorrection});
    // Nothing is written: uctenky still holds only the three lines of the sale.
    QCOMPARE(t.count(QStringLiteral("from uctenky")), 3);
    QCOMPARE(t.lines().size(), 3);
    QCOMPARE(t.screen->sale().receipt().correctedReceipt, old);
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
}

void TestCounterCommands::failedCorrectionLeavesReceiptWhole()
{
    t.start();
    sellThreeLines();
    // A line already on the new receipt, which the failed correction must leave in place.
    t.enter(QStringLiteral("2°°300300"));
    QTRY_COMPARE(t.lines().size(), 1);
    // A storno table that cannot take the receipt's lines.
    t.screen->session().exec(QStringLiteral("create table tmp05uct4 (a int)"));
    press(Qt::CTRL | Qt::Key_F4);
    press(Qt::CTRL | Qt::Key_F4);
    // The failure is reported once.
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    // Lines read as pocet/mnoz/jkpov. The line in progress is back unchanged, and the sold
    // receipt's lines are not added to it.
    QCOMPARE(t.lines(), QStringList{QStringLiteral("2/2/300300")});
    QCOMPARE(t.screen->sale().receipt().correctedReceipt, 0LL);
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
    // No dialog is left open after the error.
    QVERIFY(!QApplication::activeModalWidget());
    auto *list = t.screen->findChild<QTableView *>(QStringLiteral("receiptLines"));
    // The view's model agrees with lines() and holds the single line.
    QCOMPARE(list->model()->rowCount(), 1);
}

void TestCounterCommands::deleteAll()
{
    t.start();
    // Removes any au.txt from an earlier test, so the check after the first Ctrl+F8 shows that an
    // empty receipt writes no script.
    QFile::remove(QStringLiteral("au.txt"));
    press(Qt::CTRL | Qt::Key_F8);
    // A fixed wait, because QTRY cannot wait for something that should never appear.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(QStringLiteral("au.txt")));
    t.enter(QStringLiteral("1°°300300"));
    t.enter(QStringLiteral("1°°400400"));
    QTRY_COMPARE(t.lines().size(), 2);
    QTRY_VERIFY(t.codeField()->hasFocus());
    press(Qt::CTRL | Qt::Key_F8);
    QTRY_COMPARE(t.lines(), QStringList());
    QFile au(QStringLiteral("au.txt"));
    QVERIFY(au.open(QIODevice::ReadOnly));
    // The deleted lines go to the audit trail in the same transaction.
    const QStringList script = QString::fromUtf8(au.readAll()).split(QLatin1Char('\n'));
    // Exactly four lines: start, one audit insert, the delete and commit. A trailing newline would
    // add an empty fifth entry.
    QCOMPARE(script.size(), 4);
    QCOMPARE(script.at(0), QStringLiteral("START TRANSACTION;"));
    QVERIFY(script.at(1).startsWith(QLatin1String("INSERT INTO udalosti ")));
    QCOMPARE(script.mid(2),
             (QStringList{QStringLiteral("DELETE from tmp05uct;"), QStringLiteral("commit;")}));
    // The single INSERT recorded one smazana_polozka event per deleted line, two here.
    QCOMPARE(t.count(QStringLiteral("from udalosti where druh='smazana_polozka'")), 2);
    QCOMPARE(t.screen->findChild<QTableView *>(QStringLiteral("receiptLines"))->model()->rowCount(),
             0);
}

void TestCounterCommands::priceChange_data()
{
    QTest::addColumn<double>("listPrice");
    QTest::addColumn<QString>("newPrice");   // typed first; empty: untouched
    QTest::addColumn<QString>("percent");    // typed into the percent field; empty: not reached
    QTest::addColumn<QString>("discountKc"); // typed into the crowns field; empty: not reached
    QTest::addColumn<QString>("stored");     // pcsd|cenar|slevakc|slevaproc
    // 10 % of 120 is 12, so the price is 108 a piece and 216 for the two pieces.
    QTest::newRow("10 % of 120") << 120.0 << ""
                                 << "10"
                                 << ""
                                 << "108|216|12|10";
    // 15 % of 9.99 is 1.4985, which rounds to 1.50; 9.99 − 1.50 = 8.49, and ×2 = 16.98.
    QTest::newRow("15 % of 9.99 rounds the discount half away") << 9.99 << ""
                                                                << "15"
                                                                << ""
                                                                << "8.49|16.98|1.5|15";
    // The typed 99 is taken at once. The stored discount stays at the earlier 2 Kč / 5 %, and
    // cenar is 2 × 99 = 198.
    QTest::newRow("typed price, Ctrl+Enter at once") << 120.0 << "99"
                                                     << ""
                                                     << ""
                                                     << "99|198|2|5";
    // Enter in the price moves to the percent field. The price stored is the list price 120, not
    // the typed 99.
    QTest::newRow("Enter through the percent field") << 120.0 << "99"
                                                     << "0"
                                                     << ""
                                                     << "120|240|2|5";
    // 30 Kč off 120 gives 90 a piece, 180 for two. The discount columns keep the earlier 2 / 5.
    QTest::newRow("discount in crowns") << 120.0 << ""
                                        << "0"
                                        << "30"
                                        << "90|180|2|5";
    QTest::newRow("confirmed untouched") << 120.0 << ""
                                         << ""
                                         << ""
                                         << "0|0|2|5";
}

void TestCounterCommands::priceChange()
{
    QFETCH(double, listPrice);
    QFETCH(QString, newPrice);
    QFETCH(QString, percent);
    QFETCH(QString, discountKc);
    QFETCH(QString, stored);
    // A line with an earlier discount of 2 Kč (5 %), so that keeping it shows.
    testdb::rootSql(
        QStringLiteral(
            "insert into seznam set stredisko='777', jkpov='600600', nazev='Dort', povaha='K', "
            "mj='ks', pcsd=%1, slevakc=2, slevaproc=5, dph=21, nc=60, aktivni='A';")
            .arg(listPrice + 2));
    t.start();
    // Two pieces, so the stored cenar is always twice pcsd.
    t.enter(QStringLiteral("2°°600600"));
    QTRY_COMPARE(t.lines().size(), 1);
    // The list price of the line is what the dialog shows as the old price.
    t.screen->session().exec(QStringLiteral("update tmp05uct set pcsd0=%1").arg(listPrice));

    // Becomes true only once the dialog has been driven through to Ctrl+Enter. The scope guard
    // reads it on exit.
    bool ran = false;
    QTRY_VERIFY(t.codeField()->hasFocus());
    // The dialog is modal, so press(F4) below does not return until the dialog closes. The
    // zero-delay timer runs this lambda inside the dialog's event loop.
    QTimer::singleShot(0, this, [&] {
        PriceChangeDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<PriceChangeDialog *>(
                         QApplication::activeModalWidget())) != nullptr);
        // A failed check returns from the lambda early. The guard then rejects the dialog so the
        // modal loop ends and the test does not hang.
        const auto closeOnFailure = qScopeGuard([&ran, dialog] {
            if (!ran)
                dialog->reject();
        });
        QTRY_VERIFY(dialog->isActiveWindow());
        QCOMPARE(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("listPrice"))->value(),
                 listPrice);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("purchasePrice"))->text(),
                 text::formatAmount(60));
        auto *price = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("newPrice"));
        QTRY_VERIFY(price->hasFocus());
        if (!newPrice.isEmpty()) {
            price->selectAll();
            QTest::keyClicks(price, newPrice);
        }
        if (!percent.isEmpty()) {
            // Enter moves from the price to the percent field, and from there to the crowns field.
            // The QTRY checks wait for each move.
            QTest::keyClick(price, Qt::Key_Return);
            auto *field = dialog->findChild<QSpinBox *>(QStringLiteral("percent"));
            QTRY_VERIFY(field->hasFocus());
            field->selectAll();
            QTest::keyClicks(field, percent);
            QTest::keyClick(field, Qt::Key_Return);
            auto *crowns = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("discountKc"));
            QTRY_VERIFY(crowns->hasFocus());
            if (!discountKc.isEmpty()) {
                crowns->selectAll();
                QTest::keyClicks(crowns, discountKc);
                QTest::keyClick(crowns, Qt::Key_Return);
            }
        }
        ran = true;
        // Ctrl+Return confirms the dialog from whichever of its fields has focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    // F4 opens the price-change dialog and returns only after it has closed.
    press(Qt::Key_F4);
    QTRY_VERIFY(ran);
    QSqlQuery q = t.screen->session().query(
        QStringLiteral("select pcsd, cenar, slevakc, slevaproc, pc, pcsd0 from tmp05uct"));
    QVERIFY(q.next());
    QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                 .arg(q.value(0).toDouble())
                 .arg(q.value(1).toDouble())
                 .arg(q.value(2).toDouble())
                 .arg(q.value(3).toDouble()),
             stored);
    // pc is pcsd without the 21 % VAT, rounded to four decimals: 108 × 100 / 121 = 89.25619…,
    // stored as 89.2562.
    QCOMPARE(q.value(4).toDouble(), std::round(q.value(0).toDouble() * 100 / 121 * 10000) / 10000);
    QCOMPARE(q.value(5).toDouble(), listPrice); // the list price stays
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
}

void TestCounterCommands::keypadTyping_data()
{
    // As the row names show, 2 is the quantity prompt and 1 the code field.
    QTest::addColumn<int>("target");
    // What the target field shows when the keypad opens, such as the suggested quantity 1.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::newRow("quantity: first key replaces the suggested 1") << 2 << "1"
                                                                  << "5"
                                                                  << "5";
    QTest::newRow("quantity: then keys extend") << 2 << "1"
                                                << "25"
                                                << "25";
    // A leading comma stays as typed, with no zero added before it.
    QTest::newRow("quantity: comma first") << 2 << "1"
                                           << ",5"
                                           << ",5";
    QTest::newRow("code: keys extend") << 1 << ""
                                       << "100123"
                                       << "100123";
    // Only the first comma counts: "1,,5," becomes "1,5".
    QTest::newRow("code: one comma only") << 1 << ""
                                          << "1,,5,"
                                          << "1,5";
    // C empties the buffer, so "12" is dropped and only "3" remains.
    QTest::newRow("clear") << 1 << ""
                           << "12C3"
                           << "3";
}

void TestCounterCommands::keypadTyping()
{
    QFETCH(int, target);
    QFETCH(QString, shown);
    QFETCH(QString, keys);
    QFETCH(QString, display);
    Keypad keypad;
    keypad.open(static_cast<Keypad::Target>(target), shown);
    // A comma and 'C' are commands; every other character is pressed as a digit.
    for (const QChar k : keys) {
        if (k == QLatin1Char(','))
            keypad.pressComma();
        else if (k == QLatin1Char('C'))
            keypad.pressClear();
        else
            keypad.pressDigit(k);
    }
    QCOMPARE(keypad.display(), display);
    QCOMPARE(keypad.buffer(), display);
    // back() empties the buffer for the quantity target and keeps it for the code field.
    keypad.back();
    QCOMPARE(keypad.buffer(), target == 2 ? QString() : display);
}

void TestCounterCommands::keypadDrivesEntry()
{
    // With touchScreen on, the klv button opens the keypad window.
    t.start({.touchScreen = true});
    t.screen->findChild<QPushButton *>(QStringLiteral("klv"))->click();
    KeypadWindow *keypad = t.screen->keypadWindow();
    QVERIFY(keypad);
    QTRY_VERIFY(keypad->isVisible());
    // The keypad window opens at a fixed 400 × 470.
    QCOMPARE(keypad->size(), QSize(400, 470));
    QVERIFY(t.screen->keypadUsed());
    for (const QChar k : QStringLiteral("100123"))
        keypad->button(QString(k))->click();
    QCOMPARE(t.codeField()->text(), QStringLiteral("100123")); // the code field mirrors the keypad
    // Enter on the keypad runs item entry with the mirrored code 100123.
    keypad->button(QStringLiteral("Enter"))->click();
    // Item entry ran: the prompt is open and the keypad asks for the quantity.
    QTRY_VERIFY(t.quantityField()->isVisible());
    QTRY_COMPARE(keypad->keypad().target(), Keypad::Target::QuantityField);
    QVERIFY(keypad->isVisible());
    // The keypad shows the suggested 1 while the quantity field itself stays empty.
    QCOMPARE(keypad->keypad().display(), QStringLiteral("1"));
    QCOMPARE(t.quantityField()->text(), QString());
    keypad->button(QStringLiteral("3"))->click();
    // The first digit replaces the suggested 1, as in keypadTyping.
    QCOMPARE(keypad->keypad().display(), QStringLiteral("3"));
    keypad->button(QStringLiteral("Enter"))->click();
    // One piece line of quantity 3 for 100123, after which the keypad hides.
    QTRY_COMPARE(t.lines(), QStringList{QStringLiteral("1/3/100123")});
    QVERIFY(!keypad->isVisible());
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(!t.screen->keypadUsed()); // cleared when the hot keys came back on

    // Without the keypad in use the prompt takes the keyboard as always.
    t.enter(QStringLiteral("100123"), QStringLiteral("2"));
    QTRY_COMPARE(t.lines().size(), 2);
    // The keyboard entry does not bring the keypad back.
    QVERIFY(!keypad->isVisible());
}

// "Zpět" on the keypad at the quantity: the prompt stays for the keyboard, the code
// is not entered again, and the next scan does not add to the old code.
void TestCounterCommands::keypadBackAtTheQuantity()
{
    t.start({.touchScreen = true});
    t.screen->findChild<QPushButton *>(QStringLiteral("klv"))->click();
    KeypadWindow *keypad = t.screen->keypadWindow();
    QTRY_VERIFY(keypad->isVisible());
    for (const QChar k : QStringLiteral("100123"))
        keypad->button(QString(k))->click();
    keypad->button(QStringLiteral("Enter"))->click();
    QTRY_COMPARE(keypad->keypad().target(), Keypad::Target::QuantityField);
    // The code field empties as soon as the code has been entered.
    QCOMPARE(t.codeField()->text(), QString());
    // "Zpět" leaves the quantity prompt without entering anything.
    keypad->button(QStringLiteral("Zpět"))->click();
    QTRY_COMPARE(t.screen->focusWidget(), t.quantityField());
    // A fixed wait, to see that the keypad does not come back on its own.
    QTest::qWait(100);
    QVERIFY(!keypad->isVisible()); // not opened again by a second entry
    QCOMPARE(t.lines(), QStringList());
    // The keyboard goes on at the prompt (the screen active again, as a window
    // manager makes it when the keypad hides).
    t.screen->activateWindow();
    QTRY_VERIFY(t.quantityField()->hasFocus());
    // Typed with the typeText helper, and Enter finishes the prompt as at the keyboard.
    typeText(t.quantityField(), QStringLiteral("2"));
    QTest::keyClick(t.quantityField(), Qt::Key_Return);
    QTRY_COMPARE(t.lines(), QStringList{QStringLiteral("1/2/100123")});
    QTRY_VERIFY(t.codeField()->hasFocus());
    QCOMPARE(t.codeField()->text(), QString());
}

QTEST_MAIN(TestCounterCommands)
#include "test_counter_commands.moc"
