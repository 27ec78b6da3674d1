#include "print/receipt_print.h"
#include "reports/day_close.h"
#include "reports/sales_reports.h"
#include "sale/ui/qr_payment_dialog.h"
#include "support/counter_screen.h"
#include "support/pty_pair.h"
#include "support/qr_decode.h"
#include "support/test_db.h"
#include "tables/table_bill.h"
#include "tables/table_sale.h"
#include "text/text_utils.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// QR payment on the screens: the code the cashier shows and the one on paper read
// back by zbarimg, the receipt stored with its own payment type and counted in the
// close and the takings report, the bill of an open order paid by its own symbol.
class TestQrScreen : public QObject
{
    Q_OBJECT

private:
    static inline const QString kIban = QStringLiteral("CZ6508000000192000145399");
    static inline const QString kSettings =
        QStringLiteral("[QR]\nZapnuto=A\nUcet=19-2000145399/0800\nZprava=Děkujeme * U Lípy\n"
                       "NaUctence=A\n");

    static QString spayd(const QString &amount, qint64 symbol)
    {
        return QStringLiteral("SPD*1.0*ACC:%1*AM:%2*CC:CZK*X-VS:%3")
                   .arg(kIban, amount)
                   .arg(symbol) +
               QStringLiteral("*MSG:DEKUJEME %2A U LIPY");
    }
    static void shot(QWidget &w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PRODEJ_SCREENSHOTS");
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(name));
    }
    // The codes of a report printed as PDF (300 dpi, as on the printer).
    static QStringList printedCodes(Report &report, const QString &name)
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("paper.pdf"));
        if (!report.prepare() || !exportPdf(report, pdf))
            return {QStringLiteral("not printed: ") + report.error()};
        if (const QString shots = qEnvironmentVariable("PRODEJ_SCREENSHOTS"); !shots.isEmpty())
            QFile::copy(pdf, QDir(shots).filePath(name));
        return decodeQrPdf(pdf);
    }
    // In the payment dialog: F7, and in the QR window `act`.
    static void payByQr(CounterScreen &t, const std::function<void(QrPaymentDialog &)> &act)
    {
        t.pay([&](PaymentDialog &d) {
            t.inModal(
                QStringLiteral("Platba QR kódem"),
                [&](QWidget &w) { act(static_cast<QrPaymentDialog &>(w)); },
                [&] { QTest::keyClick(&d, Qt::Key_F7); });
            if (d.isVisible())
                d.reject();
        });
    }
    static qint64 lastReceipt(CounterScreen &t)
    {
        return t.screen->session()
            .scalar(QStringLiteral("select max(cisuctenky) from uctenky"))
            .toLongLong();
    }

private slots:
    void initTestCase() { CounterScreen::loadShop(); }
    void init() { CounterScreen::loadShop(); }

    void counterPayment()
    {
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = kSettings;
        t.start(o);
        t.enter(QStringLiteral("2°°100123")); // 2 x 17.50 Kč (20 less its discount)
        QTRY_COMPARE(t.lines().size(), 1);

        // Going back from the code stores nothing.
        payByQr(t, [](QrPaymentDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
        QCOMPARE(t.count(QStringLiteral("from uctenky")), 0);

        // The code on the screen pays 35 Kč with the number the receipt gets.
        QString shown;
        payByQr(t, [&](QrPaymentDialog &d) {
            shot(d, QStringLiteral("qr-platba.png"));
            shown = decodeQr(d.codeImage()).join(QLatin1Char('|'));
            d.findChild<QPushButton *>(QStringLiteral("qrPaid"))->click();
        });
        QTRY_COMPARE(t.lines().size(), 0);
        const qint64 number = lastReceipt(t);
        QCOMPARE(shown, spayd(QStringLiteral("35.00"), number));
        QCOMPARE(
            t.count(
                QStringLiteral("from uctenky where cisuctenky=%1 and typplatby='Q'").arg(number)),
            1);
        QCOMPARE(t.screen->session()
                     .scalar(QStringLiteral("select concat(vs, '/', castka) from qr_platby"))
                     .toString(),
                 QStringLiteral("%1/35.00").arg(number));

        // On paper "paid by QR", and no second code; a receipt paid in cash carries,
        // as configured, the code paying it with its number.
        ReceiptPrint print(ReceiptScreen::CounterSale, 0, QStringLiteral(PRODEJ_TEMPLATE_DIR));
        print.load(t.screen->session(), number);
        print.setQrPayment(t.screen->sale().config().qr);
        QCOMPARE(printedCodes(print.report(), QStringLiteral("qr-uctenka.pdf")), QStringList());
        QVERIFY(print.report().html().contains(QStringLiteral("Zaplaceno QR platbou")));
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.pay([](PaymentDialog &d) {
            d.findChild<QSpinBox *>(QStringLiteral("paid"))->setValue(100);
            QTest::keyClick(&d, Qt::Key_F5);
        });
        const qint64 cash = lastReceipt(t);
        print.load(t.screen->session(), cash);
        print.setQrPayment(t.screen->sale().config().qr);
        QCOMPARE(printedCodes(print.report(), QStringLiteral("qr-hotove.pdf")),
                 QStringList{spayd(QStringLiteral("50.00"), cash)});

        // Its own line in the close and in the takings report; not cash.
        const CloseFigures close = readCloseFigures(t.screen->session(), t.screen->sale().config(),
                                                    QStringLiteral("05"), QStringLiteral("777"));
        QCOMPARE(close.payments.size(), 2);
        QCOMPARE(close.payments[1].type, QStringLiteral("Q"));
        QCOMPARE(close.payments[1].amount, 35.0);
        QCOMPARE(close.cash, 50.0);
        bool closeLine = false;
        for (const QSqlRecord &r : closeLines(close))
            closeLine |=
                r.value(QStringLiteral("popis")).toString() == QStringLiteral("QR platbou");
        QVERIFY(closeLine);
        SalesReportRequest r;
        r.from = r.to = QDate::currentDate();
        r.cisloPC = QStringLiteral("05");
        QSqlQuery takings = querySalesReport(t.screen->session(), r);
        QMap<QString, double> byType;
        while (takings.next())
            byType[takings.value(QStringLiteral("typplatby")).toString()] +=
                takings.value(QStringLiteral("soucet")).toDouble();
        QCOMPARE(byType,
                 (QMap<QString, double>{{QStringLiteral("H"), 50.0}, {QStringLiteral("Q"), 35.0}}));
    }

    // A customer card's discount: the dialog, the customer display, the code and the
    // stored receipt ask one amount, the lines' discounted sum rounded once. Five teas
    // at 12.50 with 7 %: 5 × 11.625 = 58.125 → 58, not 7 % off the rounded 63 (59).
    void cardDiscount()
    {
        testdb::rootSql(QStringLiteral("insert into seznam set stredisko='777', jkpov='600600', "
                                       "nazev='Čaj', zkratka='Čaj', povaha='K', mj='ks', "
                                       "pcsd=12.5, dph=12, aktivni='A';"));
        PtyPair pty;
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = kSettings;
        o.panel = 1;
        o.panelIni = pty.panelIni();
        t.start(o);
        t.enter(QStringLiteral("5°°600600"));
        QTRY_COMPARE(t.lines().size(), 1);
        QString shown;
        int dialogDue = 0;
        QByteArray display;
        t.pay([&](PaymentDialog &d) {
            QCOMPARE(d.amountDueShown(), 63);
            pty.received();
            QTest::keyClick(&d, Qt::Key_F2);
            auto *card = d.findChild<QLineEdit *>(QStringLiteral("cardField"));
            QTRY_VERIFY(card->hasFocus());
            QTest::keyClicks(card, QStringLiteral("777001"));
            QTest::keyClick(card, Qt::Key_Return);
            QTRY_VERIFY(!card->isVisible());
            dialogDue = d.amountDueShown();
            display = pty.received();
            t.inModal(
                QStringLiteral("Platba QR kódem"),
                [&](QWidget &w) {
                    auto &qr = static_cast<QrPaymentDialog &>(w);
                    shown = decodeQr(qr.codeImage()).join(QLatin1Char('|'));
                    qr.findChild<QPushButton *>(QStringLiteral("qrPaid"))->click();
                },
                [&] { QTest::keyClick(&d, Qt::Key_F7); });
        });
        QTRY_COMPARE(t.lines().size(), 0);
        const qint64 number = lastReceipt(t);
        QCOMPARE(dialogDue, 58);
        const QByteArray due = text::formatAmount(58).toLatin1();
        QCOMPARE(display, "Celkem" + QByteArray(14 - due.size(), ' ') + due + "\r" +
                              QByteArray(20, ' ') + "\r");
        QCOMPARE(shown, spayd(QStringLiteral("58.00"), number));
        QCOMPARE(t.screen->session()
                     .scalar(QStringLiteral("select concat(round(sum(cenar), 3), '/', "
                                            "max(soucetuzao), '/', max(typplatby)) from uctenky"))
                     .toString(),
                 QStringLiteral("58.130/58.00/Q"));
        QCOMPARE(
            t.screen->session().scalar(QStringLiteral("select castka from qr_platby")).toDouble(),
            58.0);
    }

    // The bill of an open order carries the code with the order's own symbol; the
    // guest pays it, the waiter confirms, and the symbol is free again.
    void tableBill()
    {
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = kSettings;
        o.tableService = true;
        o.firstPanel = QStringLiteral("s1z1");
        t.start(o);
        t.enter(QStringLiteral("400400"), QStringLiteral("2")); // 2 x 49.75
        QTRY_COMPARE(t.orderLines(QStringLiteral("1z1")).size(), 1);
        auto &sale = static_cast<TableSale &>(t.screen->sale());
        Report bill = ::tableBill(t.screen->session(), sale, QStringLiteral(PRODEJ_TEMPLATE_DIR));
        const qint64 symbol =
            t.screen->session().scalar(QStringLiteral("select vs from qr_objednavky")).toLongLong();
        QVERIFY(symbol > 0);
        QCOMPARE(printedCodes(bill, QStringLiteral("qr-ucet.pdf")),
                 QStringList{spayd(QStringLiteral("100.00"), symbol)});
        // Printed again, the same symbol.
        ::tableBill(t.screen->session(), sale, QStringLiteral(PRODEJ_TEMPLATE_DIR));
        QCOMPARE(t.count(QStringLiteral("from qr_objednavky")), 1);

        QString shown;
        payByQr(t, [&](QrPaymentDialog &d) {
            shown = decodeQr(d.codeImage()).join(QLatin1Char('|'));
            QTest::keyClick(&d, Qt::Key_F5);
        });
        QCOMPARE(shown, spayd(QStringLiteral("100.00"), symbol));
        QTRY_COMPARE(t.count(QStringLiteral("from uctenky where typplatby='Q'")), 1);
        QCOMPARE(t.count(QStringLiteral("from qr_objednavky")), 0);
        QCOMPARE(
            t.screen->session().scalar(QStringLiteral("select vs from qr_platby")).toLongLong(),
            symbol);

        // Refunded at the tables, the guest gets cash from the drawer: the refund is a
        // cash payment out, and the close expects that much less cash, not less QR.
        const qint64 paid = lastReceipt(t);
        auto *today = t.screen->findChild<QTableView *>(QStringLiteral("todayReceipts"));
        QTest::keyClick(t.codeField(), Qt::Key_F5, Qt::ControlModifier);
        QTRY_VERIFY(today->hasFocus());
        QTest::keyClick(today, Qt::Key_F5, Qt::ControlModifier);
        QTRY_COMPARE(t.orderLines(QStringLiteral("xx")).size(), 1);
        QTRY_VERIFY(t.codeField()->hasFocus());
        QTest::keyClick(t.codeField(), Qt::Key_F6, Qt::ControlModifier);
        QTRY_COMPARE(t.orderLines(QStringLiteral("xx")), QStringList());
        QCOMPARE(lastReceipt(t), paid + 1);
        QCOMPARE(t.count(QStringLiteral("from uctenky where cisuctenky=%1 and typplatby='H' and "
                                        "soucetuzao=-100")
                             .arg(paid + 1)),
                 1);
        const CloseFigures close = readCloseFigures(t.screen->session(), t.screen->sale().config(),
                                                    QStringLiteral("05"), QStringLiteral("777"));
        QCOMPARE(close.cash, -100.0);
        QMap<QString, double> byType;
        for (const PaymentTotal &p : close.payments)
            byType[p.type] += p.amount;
        QCOMPARE(byType.value(QStringLiteral("Q")), 100.0);
    }

    // With a customer-facing screen the code shows there too, full screen, and goes
    // when the payment is confirmed.
    void customerScreen()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = kSettings + QStringLiteral("Obrazovka=2\n");
        t.start(o);
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 1);
        QString shown;
        QPointer<QWidget> window;
        payByQr(t, [&](QrPaymentDialog &d) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("qrCustomerWindow") && w->isVisible())
                    window = w;
            }
            QVERIFY(window);
            QCOMPARE(window->screen()->name(), QStringLiteral("zakaznik"));
            shot(*window, QStringLiteral("qr-zakaznik.png"));
            shown = decodeQr(window->grab().toImage()).join(QLatin1Char('|'));
            QTest::keyClick(&d, Qt::Key_F5);
        });
        QCOMPARE(shown, spayd(QStringLiteral("50.00"), lastReceipt(t)));
        QTRY_VERIFY(!window);
    }

    // A bad account: said at start naming the key, and no QR key; the sale goes on.
    void badAccount()
    {
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = QStringLiteral("[QR]\nZapnuto=A\nUcet=1234567890/0100\n");
        t.start(o);
        QTRY_COMPARE(t.watcher->texts().size(), 1);
        QVERIFY2(t.watcher->texts()[0].contains(QStringLiteral("Ucet=\"1234567890/0100\"")),
                 qPrintable(t.watcher->texts()[0]));
        t.enter(QStringLiteral("1°°100123"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.pay([](PaymentDialog &d) {
            QVERIFY(!d.findChild<QPushButton *>(QStringLiteral("qr"))->isVisible());
            QTest::keyClick(&d, Qt::Key_F6);
        });
        QTRY_COMPARE(t.count(QStringLiteral("from uctenky where typplatby='K'")), 1);
    }
};

// Two screens, the second turned to the customer.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    const QString screens = dir.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "kasa", "x": 0, "y": 0, "width": 1280, "height": 1024},
                 {"name": "zakaznik", "x": 1280, "y": 0, "width": 800, "height": 600}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    QApplication app(argc, argv);
    TestQrScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_qr_screen.moc"
