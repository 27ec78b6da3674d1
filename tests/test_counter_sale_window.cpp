/*
 * Qt Test cases that drive the counter-sale window as a cashier would. They cover item entry in
 * its accepted forms and errors, stock checks, deleting lines, paying in cash or by card with a
 * customer-card discount, printing and reprint, the customer display on a pseudo-terminal, the
 * cash drawer and bad settings at start. Each test starts the CounterScreen fixture `t` with its
 * own options after init has run loadShop, and cleanup stops it. Results are read from the
 * screen's lines (pocet/mnoz/jkpov), the messages the watcher collected, and the uctenky and
 * tmp05uct tables or files written during the run.
 */
#include "devices/customer_display.h"
#include "sale/ui/counter_sale_window.h"
#include "sale/ui/payment_dialog.h"
#include "startup/station.h"
#include "support/counter_screen.h"
#include "support/pty_pair.h"
#include "support/test_db.h"
#include "support/typing.h"
#include "text/text_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The counter-sale screen driven as a cashier would: typing into the code field,
// Enter, F-keys, the payment dialog; checked in the database afterwards.
class TestCounterSaleWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and before that test's own t.start, so rows inserted with
    // rootSql are present when the screen opens.
    void init() { CounterScreen::loadShop(); }
    // Called after every test function, failed ones included, so each test's start follows a stop.
    void cleanup() { t.stop(); }
    void itemEntry_data();
    void itemEntry();
    void decimalQuantityOfPiecesAtPrompt();
    void stockRefusalAndAllowOnce();
    void stockComparedAsExactDecimals();
    void allowBelowStockNeedsStockControl();
    void deletingLines();
    void payingCashWithChange();
    void missingTemplatePrintsNothing();
    void cardWithDiscount();
    void backForgetsTheCard();
    void failingPrinterKeepsTheReceipt();
    void reprint();
    void customerDisplayFollowsTheSale();
    void cashDrawerOpensWhenCashMoves();
    void badVatRatesAreReportedAndNotUsed();
    void settingErrorStopsTheStartInCzech();

private:
    // The fixture shared by every test.
    CounterScreen t;
};

void TestCounterSaleWindow::itemEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("promptAnswer"); // null: no prompt expected
    QTest::addColumn<QString>("line");         // pocet/mnoz/jkpov, or empty
    QTest::addColumn<QString>("message");
    const QString none;
    // The EAN-13 resolves to item 100123, whose quantity is asked at the prompt.
    QTest::newRow("EAN-13, quantity at the prompt") << "8591234567890"
                                                    << "2"
                                                    << "1/2/100123" << none;
    // The prompt accepts a decimal comma, and 1,5 is stored as 1.5 for the weighed item 200123.
    QTest::newRow("extra EAN-8") << "12345670"
                                 << "1,5"
                                 << "1/1.5/200123" << none;
    QTest::newRow("prompt with a point") << "12345670"
                                         << "0.25"
                                         << "1/0.25/200123" << none;
    // The quick number 5 stands for item 100123, as "~~5" below also shows.
    QTest::newRow("quick number") << "5"
                                  << "1"
                                  << "1/1/100123" << none;
    QTest::newRow("product code") << "100123"
                                  << "3"
                                  << "1/3/100123" << none;
    // A weighed item keeps the typed quantity in mnoz, with one line counted in pocet.
    QTest::newRow("3°°123 weighed") << "3°°200123" << none << "1/3/200123" << none;
    // Piece quantities are rounded half to even: 2.5 gives 2 in both pocet and mnoz.
    QTest::newRow("2.5°°123 pieces, ties to even") << "2.5°°100123" << none << "2/2/100123" << none;
    // 3.5 rounds to the even 4.
    QTest::newRow("3.5°°123 pieces") << "3.5°°100123" << none << "4/4/100123" << none;
    QTest::newRow("1°°123 pieces, no prompt") << "1°°100123" << none << "1/1/100123" << none;
    // A quantity of 1 before a weighed item still brings up the prompt, unlike the pieces case
    // above.
    QTest::newRow("1°°123 weighed, prompt") << "1°°200123"
                                            << "2"
                                            << "1/2/200123" << none;
    // With nothing before the separator, the quantity is 1.
    QTest::newRow("separator first") << "°°100123" << none << "1/1/100123" << none;
    QTest::newRow("~~5: separator and quick number") << "~~5" << none << "1/1/100123" << none;
    // Digits typed on a Czech keyboard layout arrive as letters and are not found.
    QTest::newRow("scanner typed on Czech layout")
        << "+ěěšřě" << none << "" << CounterSale::kNotFound;
    // Answering 0 or nothing at the prompt writes no line and shows no message.
    QTest::newRow("prompt 0 writes nothing") << "100123"
                                             << "0"
                                             << "" << none;
    QTest::newRow("prompt empty writes nothing") << "100123"
                                                 << ""
                                                 << "" << none;
    QTest::newRow("unknown code") << "999999" << none << "" << CounterSale::kNotFound;
    QTest::newRow("short code is a quick number") << "x1" << none << "" << CounterSale::kNotFound;
    QTest::newRow("zero pieces") << "0°°100123" << none << "" << CounterSale::kNotPositive;
    QTest::newRow("negative weight") << "-2°°200123" << none << "" << CounterSale::kNotPositive;
    QTest::newRow("negative at the prompt") << "200123"
                                            << "-1"
                                            << "" << CounterSale::kNotPositive;
    // The quantity before the separator is parsed as a number, and the message quotes the text
    // typed.
    QTest::newRow("quantity not a number")
        << "abc°°200123" << none << "" << QStringLiteral("„abc“ není platné číslo.");
    // Quotes in the typed text give an ordinary not-found message.
    QTest::newRow("quote in the code") << "1'°°20012'" << none << "" << CounterSale::kNotFound;
}

void TestCounterSaleWindow::itemEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, promptAnswer);
    QFETCH(QString, line);
    QFETCH(QString, message);
    t.start();
    // Types the code and answers the prompt when promptAnswer is not null.
    t.enter(typed, promptAnswer);
    QTRY_VERIFY(t.codeField()->hasFocus());
    // Exactly the expected message, or none at all.
    QTRY_COMPARE(t.watcher->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(t.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    // Whatever the outcome, the screen is back at an empty code field, with the prompt hidden and
    // hot keys on.
    QCOMPARE(t.codeField()->text(), QString());
    QVERIFY(!t.quantityField()->isVisible());
    QVERIFY(t.screen->hotKeysOn());
}

void TestCounterSaleWindow::decimalQuantityOfPiecesAtPrompt()
{
    t.start();
    t.enter(QStringLiteral("100123"), QStringLiteral("1.5"));
    // Whole pieces are required. The prompt stays open with the refused value, shown as "1,5".
    QTRY_COMPARE(t.watcher->texts(), QStringList{CounterSale::kWholePieces});
    QTRY_VERIFY(t.quantityField()->hasFocus());
    QVERIFY(t.quantityField()->isVisible());
    QCOMPARE(t.quantityField()->text(), QStringLiteral("1,5"));
    QCOMPARE(t.lines(), QStringList());
    // Replaces the refused value with 2 and confirms.
    t.quantityField()->selectAll();
    QTest::keyClicks(t.quantityField(), QStringLiteral("2"));
    QTest::keyClick(t.quantityField(), Qt::Key_Return);
    QTRY_COMPARE(t.lines(), QStringList{QStringLiteral("1/2/100123")});
    // The line carries the item discount: 20 - 2.50 = 17.50 a piece.
    QSqlQuery q = t.screen->session().query(
        QStringLiteral("select pcsd0, pcsd, cenar0, cenar, dph, datum, cisuctenky "
                       "from tmp05uct"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 20.0);
    QCOMPARE(q.value(1).toDouble(), 17.5);
    QCOMPARE(q.value(2).toDouble(), 40.0);
    // Totals for two pieces: cenar0 = 2 × 20 = 40 and cenar = 2 × 17.50 = 35.
    QCOMPARE(q.value(3).toDouble(), 35.0);
    QCOMPARE(q.value(4).toInt(), 15);
    QVERIFY(q.value(5).toDateTime().secsTo(QDateTime::currentDateTime()) < 60);
    // A line not yet paid has receipt number 0.
    QCOMPARE(q.value(6).toLongLong(), 0LL);
    QCOMPARE(t.screen->findChild<QLabel *>(QStringLiteral("totalLabel"))->text(),
             text::formatAmount(35));
    QFile au(QStringLiteral("au.txt"));
    QVERIFY(au.open(QIODevice::ReadOnly));
    // The au.txt log begins with the insert of this line.
    QVERIFY(au.readAll().startsWith("insert into tmp05uct\nSET nazev='Rohl"));
}

void TestCounterSaleWindow::stockRefusalAndAllowOnce()
{
    t.start({.stockControl = true});
    t.enter(QStringLiteral("3°°100123")); // stock 5
    QTRY_COMPARE(t.lines().size(), 1);
    // Another 3 would need 6 pieces of the 5 in stock, so it is refused.
    t.enter(QStringLiteral("3°°100123"));
    QTRY_COMPARE(t.watcher->texts(), QStringList{CounterSale::kNotInStock});
    QCOMPARE(t.lines().size(), 1);

    t.watcher->clear();
    // The watcher answers the coming question with "Povolit".
    t.watcher->answerWith(QStringLiteral("Povolit"));
    QTRY_VERIFY(t.codeField()->hasFocus());
    // Ctrl+Shift+F10 asks whether to allow the next item below stock.
    QTest::keyClick(t.codeField(), Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(t.watcher->texts(), QStringList{QStringLiteral("Povolit položku do mínusu?")});
    QVERIFY(t.screen->sale().allowBelowStock());
    t.enter(QStringLiteral("3°°100123"));
    // The allowance is used by this one line and then cleared.
    QTRY_COMPARE(t.lines().size(), 2);
    QVERIFY(!t.screen->sale().allowBelowStock());

    // The next line is checked again, also at the prompt.
    t.watcher->clear();
    // The check is back: one more piece is refused at the prompt as well.
    t.enter(QStringLiteral("100123"), QStringLiteral("1"));
    QTRY_COMPARE(t.watcher->texts(), QStringList{CounterSale::kNotInStock});
    QCOMPARE(t.lines().size(), 2);
}

// 2.1 kg of 5.1 on the receipt leaves exactly 3 kg to sell.
void TestCounterSaleWindow::stockComparedAsExactDecimals()
{
    testdb::rootSql(QStringLiteral("update seznam set stav=5.1 where jkpov='200123'"));
    t.start({.stockControl = true});
    t.enter(QStringLiteral("2,1°°200123"));
    QTRY_COMPARE(t.lines().size(), 1);
    // 2.1 + 3 uses exactly the 5.1 in stock and passes with no message.
    t.enter(QStringLiteral("3°°200123"));
    QTRY_COMPARE(t.lines().size(), 2);
    QCOMPARE(t.watcher->texts(), QStringList());
    // Any amount beyond the stock, even 0.001, is refused.
    t.enter(QStringLiteral("0,001°°200123"));
    QTRY_COMPARE(t.watcher->texts(), QStringList{CounterSale::kNotInStock});
}

void TestCounterSaleWindow::allowBelowStockNeedsStockControl()
{
    t.start({.stockControl = false});
    QTRY_VERIFY(t.codeField()->hasFocus());
    // Without stock control, Ctrl+Shift+F10 asks nothing and sets nothing.
    QTest::keyClick(t.codeField(), Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    // A fixed wait, because QTRY cannot wait for a message that should never appear.
    QTest::qWait(100);
    QCOMPARE(t.watcher->texts(), QStringList());
    QVERIFY(!t.screen->sale().allowBelowStock());
    t.enter(QStringLiteral("9°°100123")); // stock 5, but no stock control
    QTRY_COMPARE(t.lines().size(), 1);
}

void TestCounterSaleWindow::deletingLines()
{
    t.start();
    for (const char *typed : {"1°°100123", "2°°100123", "3°°100123"})
        t.enter(QString::fromUtf8(typed));
    QTRY_COMPARE(t.lines().size(), 3);
    auto *list = t.screen->findChild<QTableView *>(QStringLiteral("receiptLines"));

    // F8 first only moves to the list, the second press deletes its selected line.
    QTest::keyClick(t.codeField(), Qt::Key_F8);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(t.lines().size(), 3);
    // The current row is the last line added, row 2.
    QCOMPARE(list->currentIndex().row(), 2);
    // Moves to row 1, the "2/2" line, so that line is the one deleted.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_F8);
    QTRY_COMPARE(t.lines(),
                 (QStringList{QStringLiteral("1/1/100123"), QStringLiteral("3/3/100123")}));
    QTRY_VERIFY(t.codeField()->hasFocus());

    // A double click deletes the line clicked.
    const auto doubleClickFirst = [list] {
        // The click selects the row and the double click on its column 2 deletes it.
        const QPoint at = list->visualRect(list->model()->index(0, 2)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClickFirst();
    QTRY_COMPARE(t.lines(), QStringList{QStringLiteral("3/3/100123")});
    doubleClickFirst();
    QTRY_COMPARE(t.lines(), QStringList());
    QCOMPARE(t.screen->findChild<QLabel *>(QStringLiteral("totalLabel"))->text(),
             text::formatAmount(0));
    QCOMPARE(list->model()->rowCount(), 0);

    // F8 on an empty list does nothing.
    QTest::keyClick(t.codeField(), Qt::Key_F8);
    QTRY_VERIFY(t.codeField()->hasFocus());
}

void TestCounterSaleWindow::payingCashWithChange()
{
    t.start();
    t.enter(QStringLiteral("2°°400400")); // 2 x 49.75 = 99.50
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) {
        // 99.50 is shown as a whole-crown amount due of 100.
        QCOMPARE(d.amountDueShown(), 100);
        auto *paid = d.findChild<QSpinBox *>(QStringLiteral("paid"));
        QTRY_VERIFY(paid->hasFocus());
        QTest::keyClicks(paid, QStringLiteral("200"));
        QCOMPARE(paid->value(), 200);
        auto *change = d.findChild<QLineEdit *>(QStringLiteral("change"));
        // Change is paid minus due in whole crowns: 200 − 100 = 100.
        QCOMPARE(change->text(), text::formatWholeAmount(100));
        paid->selectAll();
        QTest::keyClicks(paid, QStringLiteral("50"));
        // Paying 50 leaves −50 in change, shown in red.
        QCOMPARE(change->text(), text::formatWholeAmount(-50));
        QCOMPARE(change->palette().color(QPalette::Text), QColor(Qt::red));
        paid->selectAll();
        QTest::keyClicks(paid, QStringLiteral("200"));
        QTest::keyClick(paid, Qt::Key_F5); // HOTOVĚ
    });
    QTRY_COMPARE(t.lines(), QStringList());
    DbSession &db = t.screen->session();
    QSqlQuery q = db.query(
        QStringLiteral("select cisuctenky, platil, typplatby, soucetu, soucetuzao, cislokarty "
                       "from uctenky"));
    QVERIFY(q.next());
    // The first receipt of the year for branch 777.
    QCOMPARE(q.value(0).toLongLong(),
             firstReceiptNumber(QDate::currentDate().year(), QStringLiteral("777")));
    QCOMPARE(q.value(1).toInt(), 200);
    QCOMPARE(q.value(2).toString(), QStringLiteral("H"));
    // soucetu keeps the exact 99.50, while soucetuzao holds the rounded 100.
    QCOMPARE(q.value(3).toDouble(), 99.5);
    QCOMPARE(q.value(4).toDouble(), 100.0);
    // Paid in cash with no card, so cislokarty stays NULL.
    QVERIFY(q.value(5).isNull());
    QVERIFY(!q.next());
    // Today's list shows the receipt; the screen is ready for the next customer.
    auto *today = t.screen->findChild<QTableView *>(QStringLiteral("todayReceipts"));
    QTRY_COMPARE(today->model()->rowCount(), 1);
    QCOMPARE(t.screen->findChild<QLabel *>(QStringLiteral("totalLabel"))->text(),
             text::formatAmount(0));
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
    // The next customer starts without a card discount.
    QCOMPARE(t.screen->sale().receipt().cardDiscount, 0);
    QCOMPARE(t.watcher->texts(), QStringList()); // "/NETISK": not even a printer message
}

// Printing on, no receipt template: nothing is printed and nothing is said (not
// even that there is no printer).
void TestCounterSaleWindow::missingTemplatePrintsNothing()
{
    QTemporaryDir noTemplates;
    // Both switches are false and the template folder is empty.
    t.start({.switches = LaunchSwitches{false, false}, .templateFolder = noTemplates.path()});
    t.enter(QStringLiteral("1°°400400"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
    QTRY_COMPARE(t.lines(), QStringList());
    QTRY_VERIFY(t.codeField()->hasFocus());
    // A fixed wait, because no message should arrive.
    QTest::qWait(200);
    QCOMPARE(t.watcher->texts(), QStringList());
}

void TestCounterSaleWindow::cardWithDiscount()
{
    t.start();
    t.enter(QStringLiteral("1°°300300")); // 1000
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) {
        QCOMPARE(d.amountDueShown(), 1000);
        // F2 opens the customer-card field.
        QTest::keyClick(&d, Qt::Key_F2);
        auto *card = d.findChild<QLineEdit *>(QStringLiteral("cardField"));
        QTRY_VERIFY(card->isVisible() && card->hasFocus());
        QTest::keyClicks(card, QStringLiteral("777001"));
        QTest::keyClick(card, Qt::Key_Return);
        // Card 777001 takes 70 off the 1000, and its customer name appears on the button.
        QTRY_COMPARE(d.amountDueShown(), 930);
        QVERIFY(!card->isVisible());
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("customer"))->text(),
                 QStringLiteral("Firma Sedm"));
        QTRY_VERIFY(d.findChild<QSpinBox *>(QStringLiteral("paid"))->hasFocus());
        QTest::keyClick(&d, Qt::Key_F6); // KARTA
    });
    QTRY_COMPARE(t.lines(), QStringList());
    QSqlQuery q = t.screen->session().query(QStringLiteral(
        "select typplatby, cislokarty, pcsd, cenar, sleva, soucetu, platil from uctenky"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("K"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("777001"));
    // The stored prices are after the discount and sleva holds the 70. A card payment leaves
    // platil at 0.
    QCOMPARE(q.value(2).toDouble(), 930.0);
    QCOMPARE(q.value(3).toDouble(), 930.0);
    QCOMPARE(q.value(4).toDouble(), 70.0);
    QCOMPARE(q.value(5).toDouble(), 930.0);
    QCOMPARE(q.value(6).toInt(), 0);
}

void TestCounterSaleWindow::backForgetsTheCard()
{
    t.start();
    t.enter(QStringLiteral("1°°300300"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) {
        QTest::keyClick(&d, Qt::Key_F2);
        auto *card = d.findChild<QLineEdit *>(QStringLiteral("cardField"));
        QTRY_VERIFY(card->hasFocus());
        QTest::keyClicks(card, QStringLiteral("777015"));
        QTest::keyClick(card, Qt::Key_Return);
        // Card 777015 brings the amount down to 850.
        QTRY_COMPARE(d.amountDueShown(), 850);
        // A number missing from the list takes the discount away again.
        QTest::keyClick(&d, Qt::Key_F2);
        QTRY_VERIFY(card->hasFocus());
        QTest::keyClicks(card, QStringLiteral("999"));
        QTest::keyClick(card, Qt::Key_Return);
        // An unknown number removes the discount and the customer button says the card was not
        // found.
        QTRY_COMPARE(d.amountDueShown(), 1000);
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("customer"))->text(),
                 QStringLiteral("Zákaznická karta 999 nenalezena"));
        QTest::keyClick(&d, Qt::Key_F2);
        QTRY_VERIFY(card->hasFocus());
        QTest::keyClicks(card, QStringLiteral("777015"));
        QTest::keyClick(card, Qt::Key_Return);
        QTRY_COMPARE(d.amountDueShown(), 850);
        // Leaving through ZPĚT keeps the receipt open and, as checked below, clears the card from
        // it.
        d.findChild<QPushButton *>(QStringLiteral("back"))->click(); // ZPĚT
    });
    QCOMPARE(t.lines().size(), 1);
    // Nothing has been written to uctenky.
    QCOMPARE(t.screen->session().scalar(QStringLiteral("select count(*) from uctenky")).toInt(), 0);
    QCOMPARE(t.screen->sale().receipt().cardDiscount, 0);
    QCOMPARE(t.screen->sale().receipt().cardNumber, QString());
    QTRY_VERIFY(t.screen->hotKeysOn());

    // The next payment starts without the card.
    t.pay([](PaymentDialog &d) {
        QCOMPARE(d.amountDueShown(), 1000);
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("customer"))->text(), QString());
        // Escape closes the payment without paying.
        QTest::keyClick(d.findChild<QSpinBox *>(QStringLiteral("paid")), Qt::Key_Escape);
    });
    QCOMPARE(t.lines().size(), 1);
}

void TestCounterSaleWindow::failingPrinterKeepsTheReceipt()
{
    // Templates that name a printer this machine does not have.
    QTemporaryDir templates;
    // Copies the built-in uct2 template with the empty printer name replaced by one this machine
    // lacks.
    QFile source(QStringLiteral(PRODEJ_TEMPLATE_DIR "/uct2.fr3"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(source.readAll());
    text.replace(QStringLiteral("<meta name=\"printer\" content=\"\">"),
                 QStringLiteral("<meta name=\"printer\" content=\"Bon-neni\">"));
    QFile target(templates.filePath(QStringLiteral("uct2.fr3")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(text.toUtf8());
    target.close();

    t.start({.switches = LaunchSwitches{}, .templateFolder = templates.path()});
    t.enter(QStringLiteral("2°°400400"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) {
        // 100 paid in cash for 99.50.
        QTest::keyClicks(d.findChild<QSpinBox *>(QStringLiteral("paid")), QStringLiteral("100"));
        QTest::keyClick(&d, Qt::Key_F5);
    });
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    const QString message = t.watcher->texts().first();
    // The single message says the receipt is saved and names the missing printer.
    QVERIFY2(message.contains(QStringLiteral("je uložena")) &&
                 message.contains(QStringLiteral("Bon-neni")),
             qPrintable(message));
    // The receipt is stored even though printing failed.
    QCOMPARE(t.screen->session().scalar(QStringLiteral("select count(*) from uctenky")).toInt(), 1);
    QCOMPARE(t.lines(), QStringList());
    QTRY_VERIFY(t.codeField()->hasFocus());
    QVERIFY(t.screen->hotKeysOn());
}

void TestCounterSaleWindow::reprint()
{
    t.start();
    t.enter(QStringLiteral("1°°400400"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());

    // F9 suggests the receipt selected in today's list; Esc prints nothing.
    QStringList seen;
    QTRY_VERIFY(t.codeField()->hasFocus());
    // F9 opens a modal dialog, so the zero-delay timer checks it from inside the modal loop.
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeModalWidget()) != nullptr);
        // Closes the dialog on every exit from the lambda, so a failed check cannot leave F9
        // blocked.
        const auto closeOnFailure = qScopeGuard([dialog] { dialog->close(); });
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tisk účtenky"));
        seen << QString::number(dialog->findChild<QSpinBox *>(QStringLiteral("year"))->value())
             << QString::number(dialog->findChild<QSpinBox *>(QStringLiteral("branch"))->value())
             << QString::number(dialog->findChild<QSpinBox *>(QStringLiteral("running"))->value());
        QVERIFY(dialog->findChild<QSpinBox *>(QStringLiteral("branch"))->isReadOnly());
        QTRY_VERIFY(dialog->findChild<QSpinBox *>(QStringLiteral("running"))->hasFocus());
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    });
    QTest::keyClick(t.codeField(), Qt::Key_F9);
    // The suggestion is the two-digit year, branch 777 and running number 1, the receipt just
    // sold.
    QTRY_COMPARE(seen, (QStringList{QString::number(QDate::currentDate().year() - 2000),
                                    QStringLiteral("777"), QStringLiteral("1")}));

    // Ctrl+Enter confirms and the receipt opens in the preview.
    QTRY_VERIFY(t.codeField()->hasFocus());
    bool previewed = false;
    QTimer poll; // closes the preview once it is up, without blocking its way there
    // Polls every 20 ms from inside the nested modal loops. Once the preview titled "Náhled" is
    // active, it is marked as seen and closed.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle() == QStringLiteral("Náhled")) {
            previewed = true;
            modal->close();
        }
    });
    poll.start(20);
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeModalWidget()) != nullptr);
        const auto closeOnFailure = qScopeGuard([dialog] { dialog->close(); });
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tisk účtenky"));
        QTRY_VERIFY(dialog->isActiveWindow() && dialog->focusWidget() != nullptr);
        // Ctrl+Return confirms the suggested receipt, which opens the preview.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(t.codeField(), Qt::Key_F9);
    QTRY_VERIFY(previewed);
}

void TestCounterSaleWindow::customerDisplayFollowsTheSale()
{
    // An item with the short name 'Čaj' at 12.5 Kč, the name the display shows.
    testdb::rootSql(QStringLiteral("insert into seznam set stredisko='777', jkpov='600600', "
                                   "nazev='Čaj zelený', zkratka='Čaj', povaha='K', mj='ks', "
                                   "pcsd=12.5, dph=12, aktivni='A';"));
    PtyPair pty;
    // Panel level 1 on the pseudo-terminal, so the bytes written to it can be read back.
    t.start({.panel = 1, .panelIni = pty.panelIni()});
    QCOMPARE(t.screen->customerDisplay().level(), 1);
    // The start text is centred in a 20-character line ending in a carriage return.
    QVERIFY(pty.received().endsWith("       Vortel       \r"));

    const QByteArray price = text::formatAmount(12.5).toLatin1();
    const QByteArray total = text::formatAmount(25).toLatin1();
    t.enter(QStringLiteral("2~~600600"));
    QTRY_COMPARE(t.lines().size(), 1);
    // Each display line is 20 characters: the short name without its diacritic on the left and the
    // price right-aligned after it, then the total right-aligned on a line of its own.
    QCOMPARE(pty.received(), "Caj" + QByteArray(17 - price.size(), ' ') + price + "\r" +
                                 QByteArray(20 - total.size(), ' ') + total + "\r");
    t.pay([&](PaymentDialog &d) {
        // The amount due is on the display before the dialog opens.
        const QByteArray due = text::formatAmount(25).toLatin1();
        // "Celkem" with the amount due fills the first line, and the second line is blank.
        QCOMPARE(pty.received(), "Celkem" + QByteArray(14 - due.size(), ' ') + due + "\r" +
                                     QByteArray(20, ' ') + "\r");
        QTest::keyClick(&d, Qt::Key_F5);
    });
    QTRY_COMPARE(t.lines(), QStringList());
    // After payment the first line is cleared and the greeting returns.
    QCOMPARE(pty.received(), QByteArray(20, ' ') + "\r" + "     Dobry den      \r");

    // Unplugged: the sale goes on, the display is off for the run.
    pty.stop();
    t.enter(QStringLiteral("600600"), QStringLiteral("1"));
    QTRY_COMPARE(t.lines().size(), 1);
    // The display drops to level 0 without any message, and selling goes on.
    QCOMPARE(t.screen->customerDisplay().level(), 0);
    QVERIFY(t.watcher->texts().isEmpty());
}

void TestCounterSaleWindow::cashDrawerOpensWhenCashMoves()
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp0"));
    CounterScreen::Options o;
    // Five byte values to send, and the device path, which is a plain file in the temporary
    // folder.
    o.extraSettings =
        QStringLiteral("OtevreniSupliku=27,112,0,25,250\nSuplikZarizeni=%1\n").arg(device);
    t.start(o);
    // The number of bytes written to the device file, or 0 while it does not exist.
    const auto sent = [&] {
        QFile f(device);
        return f.open(QIODevice::ReadOnly) ? f.readAll().size() : 0;
    };
    t.enter(QStringLiteral("300300"), QStringLiteral("1"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); }); // card: the drawer stays shut
    QTRY_COMPARE(t.lines(), QStringList());
    QCOMPARE(sent(), 0);
    t.enter(QStringLiteral("300300"), QStringLiteral("1"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    // The cash payment sent the five configured bytes.
    QCOMPARE(sent(), 5);
    QVERIFY(t.watcher->texts().isEmpty());
    // Only the opening is on record, with its receipt.
    QCOMPARE(t.count(QStringLiteral("from udalosti where druh='zasuvka'")), 1);
    // The single drawer event is linked to a cash receipt.
    QCOMPARE(t.count(QStringLiteral("from udalosti u join uctenky r on r.cisuctenky = "
                                    "u.cisuctenky and r.typplatby = 'H' where druh='zasuvka'")),
             1);

    // A value that is not five bytes: said once at start, the drawer never opens.
    o.extraSettings = QStringLiteral("OtevreniSupliku=27,112\nSuplikZarizeni=%1\n").arg(device);
    t.start(o);
    // Reported once at start, naming the setting.
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    QVERIFY(t.watcher->texts().first().contains(QStringLiteral("OtevreniSupliku")));
    QVERIFY(!t.screen->cashDrawer().isConfigured());
}

void TestCounterSaleWindow::badVatRatesAreReportedAndNotUsed()
{
    CounterScreen::Options o;
    o.extraSettings = QStringLiteral("DPHz1=21\n"); // the same as DPHz23
    t.start(o);
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    QVERIFY(t.watcher->texts().first().contains(QStringLiteral("DPHz1")));
    // The conflicting rates are left unset (an empty VatRates).
    QCOMPARE(t.screen->sale().config().vatRates, VatRates{});
}

// A setting that stops the start: the message in Czech, and the banner names it
// rather than a database that is fine.
void TestCounterSaleWindow::settingErrorStopsTheStartInCzech()
{
    CounterScreen::Options o;
    // The start stops at the bad setting and never reaches ready, so the fixture must not wait for
    // it.
    o.waitUntilReady = false;
    // EET turned on with a password file that does not exist.
    o.extraSettings = QStringLiteral("[EET]\nZapnuto=A\nEIC=CZ00000019\nCertifikat=x.p12\n"
                                     "HesloSoubor=neni.txt\n");
    t.start(o);
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    const QString message = t.watcher->texts().first();
    QVERIFY2(message.contains(QStringLiteral("neni.txt\": soubor neexistuje")),
             qPrintable(message));
    // The reason is in Czech, with no English system text such as "No such".
    QVERIFY2(!message.contains(QStringLiteral("No such")), qPrintable(message));
    const auto *banner = t.screen->findChild<QLabel *>(QStringLiteral("offlineText"));
    QVERIFY(banner);
    QTRY_VERIFY(banner->isVisible());
    QVERIFY2(banner->text().contains(QStringLiteral("neprodává")), qPrintable(banner->text()));
    // Selling is blocked: the code field is disabled while the banner is shown.
    QVERIFY(!t.codeField()->isEnabled());
}

QTEST_MAIN(TestCounterSaleWindow)
#include "test_counter_sale_window.moc"
