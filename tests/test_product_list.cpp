/*
 * Drives the counter-sale screen through its product list and the windows it opens, against a test
 * database. Each test starts from the shop seeded in init and starts the screen. It reaches the
 * list through inList, which presses F3 in the code field and runs its checks inside the modal
 * list. Searches nest the same inModal pattern inside the list. The checks cover which products
 * appear and in what order, formatting, the cursor kept between showings, entering a chosen
 * product, search, stock recomputation, day totals and the sales report window.
 */
#include "reports/ui/product_list_window.h"
#include "reports/ui/product_search_dialog.h"
#include "support/counter_screen.h"
#include "support/test_db.h"
#include "support/typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// The product list, its search and the other windows the counter-sale screen
// opens: day totals and the sales reports.
class TestProductList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Stops the screen after every test, so the next init starts without it running.
    void cleanup() { t.stop(); }
    void listsActiveProductsOfTheBranch();
    void keepsItsRowBetweenShowings();
    void readsAsTheCashierDoes();
    void takeOverEntersTheProduct_data();
    void takeOverEntersTheProduct();
    void takeOverFromAnEmptyList();
    void purchasePriceColumn();
    void search();
    void searchWithoutValueList();
    void recomputesStock();
    void dayTotalsOnDoubleClick();
    void salesReportsWindow();

private:
    // Opens the list with F3 and runs `act` in it.
    void inList(const std::function<void(ProductListWindow &)> &act);
    // Collects each row's value under the column captioned Název, in model order; a model with no
    // such column yields an empty list.
    static QStringList names(QTableView *list);

    CounterScreen t;
};

void TestProductList::init()
{
    CounterScreen::loadShop();
    // Adds two rows the list must leave out: one inactive in branch 777, and one active in branch
    // 001 that shares code 100123 with the listed Rohlík.
    testdb::rootSql(QStringLiteral(
        "insert into seznam set stredisko='777', jkpov='900900', nazev='Aktivní ne', aktivni='N';"
        "insert into seznam set stredisko='001', jkpov='100123', nazev='Cizí rohlík', "
        "aktivni='A';"));
}

void TestProductList::inList(const std::function<void(ProductListWindow &)> &act)
{
    // F3 is sent to the code field, so wait until it has focus before opening the list.
    QTRY_VERIFY(t.codeField()->hasFocus());
    // The modal found under the title Zboží is cast to ProductListWindow without a check, so that
    // title must belong to the product list.
    t.inModal(
        QStringLiteral("Zboží"), [&](QWidget &w) { act(static_cast<ProductListWindow &>(w)); },
        [&] { QTest::keyClick(t.codeField(), Qt::Key_F3); });
}

QStringList TestProductList::names(QTableView *list)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            if (list->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Název"))
                out << list->model()->index(r, c).data().toString();
        }
    }
    return out;
}

void TestProductList::listsActiveProductsOfTheBranch()
{
    t.start();
    inList([](ProductListWindow &list) {
        // Only the branch's active products appear; the inactive row and the other branch's roll
        // from init are missing.
        QCOMPARE(names(list.list()),
                 (QStringList{QStringLiteral("Kávovar"), QStringLiteral("Kniha"),
                              QStringLiteral("Pečivo mix"), QStringLiteral("Rohlík"),
                              QStringLiteral("Sýr Eidam")}));
        QTest::keyClick(list.list(), Qt::Key_Escape);
    });
    QTRY_VERIFY(t.codeField()->hasFocus());
    // After Escape the screen gets its focus and hot keys back, and no sale line was added.
    QVERIFY(t.screen->hotKeysOn());
    QCOMPARE(t.lines(), QStringList());
}

// Names in Czech order with numbers by value, prices as money on the right, no
// caption clipped, no empty band beside the columns.
void TestProductList::readsAsTheCashierDoes()
{
    // Replaces the goods with names that test Czech collation (C before Č, H before Ch) and
    // numbers compared by value, plus prices and stocks with fractions.
    testdb::rootSql(QStringLiteral(
        "delete from seznam;"
        "insert into seznam (stredisko, jkpov, nazev, pcsd, stav, aktivni) values "
        "('777', 'z10', 'Zboží 10', 1234.5, 2.5, 'A'), ('777', 'z2', 'Zboží 2', 0.5, 3, 'A'),"
        "('777', 'z1', 'Zboží 1', 12, 0, 'A'), ('777', 'ch', 'Chléb', 49.75, 1, 'A'),"
        "('777', 'h', 'Hrášek', 20, 1, 'A'), ('777', 'c', 'Čaj', 20, 1, 'A'),"
        "('777', 'cu', 'Cukr', 20, 1, 'A')"));
    t.start();
    inList([](ProductListWindow &list) {
        // Zboží 2 precedes Zboží 10 because the digits compare as numbers, and Hrášek precedes
        // Chléb because Ch sorts after H.
        QCOMPARE(
            names(list.list()),
            (QStringList{QStringLiteral("Cukr"), QStringLiteral("Čaj"), QStringLiteral("Hrášek"),
                         QStringLiteral("Chléb"), QStringLiteral("Zboží 1"),
                         QStringLiteral("Zboží 2"), QStringLiteral("Zboží 10")}));
        const QAbstractItemModel *model = list.list()->model();
        QHeaderView *header = list.list()->horizontalHeader();
        QMap<QString, int> columns;
        int widths = 0;
        // Only visible columns count toward the width sum and the caption checks; hidden ones,
        // such as the purchase price, are skipped.
        for (int c = 0; c < model->columnCount(); ++c) {
            if (list.list()->isColumnHidden(c))
                continue;
            const QString caption = model->headerData(c, Qt::Horizontal).toString();
            columns.insert(caption, c);
            widths += header->sectionSize(c);
            QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(caption),
                     qPrintable(caption));
        }
        // The summed visible widths equal the viewport width, so there is no gap right of the last
        // column.
        QCOMPARE(widths, list.list()->viewport()->width());
        // The default of -1 makes a missing caption fail the next check instead of reading an
        // invalid column.
        const int price = columns.value(QStringLiteral("Prodejní cena"), -1);
        const int stock = columns.value(QStringLiteral("Stav"), -1);
        QVERIFY(price >= 0 && stock >= 0);
        // Row 6 is Zboží 10 with 1234.5, shown with a space between thousands and a decimal comma;
        // row 5 is Zboží 2 with 0.5.
        QCOMPARE(model->index(6, price).data().toString(), QStringLiteral("1 234,50"));
        QCOMPARE(model->index(5, price).data().toString(), QStringLiteral("0,50"));
        // Stock keeps only the decimals it has: 2.5 shows as 2,5, not 2,50.
        QCOMPARE(model->index(6, stock).data().toString(), QStringLiteral("2,5"));
        QCOMPARE(model->index(0, price).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // The cursor starts on the first row, Cukr.
        QCOMPARE(list.currentJkpov(), QStringLiteral("cu"));
        list.reject();
    });
}

void TestProductList::keepsItsRowBetweenShowings()
{
    t.start();
    inList([](ProductListWindow &list) {
        QTRY_VERIFY(list.list()->hasFocus());
        // From the first row, two Downs reach the third, Pečivo mix, code 400400.
        QTest::keyClick(list.list(), Qt::Key_Down);
        QTest::keyClick(list.list(), Qt::Key_Down);
        QCOMPARE(list.currentJkpov(), QStringLiteral("400400"));
        QTest::keyClick(list.list(), Qt::Key_Escape);
    });
    inList([](ProductListWindow &list) {
        // Reopening shows the row left at the previous showing, not the first.
        QCOMPARE(list.currentJkpov(), QStringLiteral("400400"));
        list.reject();
    });
}

void TestProductList::takeOverEntersTheProduct_data()
{
    QTest::addColumn<QString>("jkpov");
    QTest::addColumn<QString>("name");
    QTest::newRow("an ordinary code") << QStringLiteral("300300") << QStringLiteral("Kávovar");
    // Codes that typed would be read as another product's quick number or EAN.
    QTest::newRow("as long as a quick number") << QStringLiteral("5") << QStringLiteral("Aperol");
    QTest::newRow("as long as a short EAN")
        << QStringLiteral("12345670") << QStringLiteral("Brambory");
    QTest::newRow("as long as an EAN")
        << QStringLiteral("8591234567890") << QStringLiteral("Cibule");
}

void TestProductList::takeOverEntersTheProduct()
{
    QFETCH(QString, jkpov);
    QFETCH(QString, name);
    testdb::rootSql(QStringLiteral(
        "insert into seznam set stredisko='777', jkpov='5', nazev='Aperol', povaha='K', "
        "mj='ks', pcsd=300, dph=21, stav=9, aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='12345670', nazev='Brambory', povaha='K', "
        "mj='ks', pcsd=30, dph=15, stav=9, aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='8591234567890', nazev='Cibule', "
        "povaha='K', mj='ks', pcsd=10, dph=15, stav=9, aktivni='A';"));
    t.start();
    inList([&](ProductListWindow &list) {
        QTRY_VERIFY(list.list()->hasFocus());
        // The row is looked up by name, because the extra products shift the sorted order.
        const int row = int(names(list.list()).indexOf(name));
        QVERIFY(row >= 0);
        list.list()->setCurrentIndex(list.list()->model()->index(row, 0));
        QTest::keyClick(list.list(), Qt::Key_Return);
    });
    // Exactly the chosen product, whatever its code looks like: the quantity prompt asks.
    QTRY_VERIFY(t.quantityField()->isVisible() && t.quantityField()->hasFocus());
    typeText(t.quantityField(), QStringLiteral("2"));
    QTest::keyClick(t.quantityField(), Qt::Key_Return);
    // The one entered line holds quantity 2 and the chosen code as stored, even for codes shaped
    // like a quick number or an EAN.
    QTRY_COMPARE(t.lines(), QStringList{QStringLiteral("1/2/") + jkpov});
}

void TestProductList::takeOverFromAnEmptyList()
{
    testdb::rootSql(QStringLiteral("delete from seznam"));
    t.start();
    inList([](ProductListWindow &list) {
        // Every product was deleted, so the list opens empty.
        QCOMPARE(list.list()->model()->rowCount(), 0);
        // Taking over with no row only closes the list: focus and hot keys come back and no line
        // is entered.
        list.findChild<QPushButton *>(QStringLiteral("prevzit"))->click();
    });
    QTRY_VERIFY(t.codeField()->hasFocus());
    QTRY_VERIFY(t.screen->hotKeysOn());
    QCOMPARE(t.lines(), QStringList());
}

void TestProductList::purchasePriceColumn()
{
    t.start();
    // Found during the first showing and captured by reference, so the second showing checks the
    // same column.
    int ncColumn = -1;
    inList([&](ProductListWindow &list) {
        for (int c = 0; c < list.list()->model()->columnCount(); ++c) {
            if (list.list()->model()->headerData(c, Qt::Horizontal).toString() ==
                QStringLiteral("Nákup.cena"))
                ncColumn = c;
        }
        QVERIFY(ncColumn >= 0);
        QVERIFY(list.list()->isColumnHidden(ncColumn));
        // The check box reveals the hidden purchase-price column at once.
        list.findChild<QCheckBox *>(QStringLiteral("zobrazitNC"))->click();
        QVERIFY(!list.list()->isColumnHidden(ncColumn));
        list.reject();
    });
    inList([&](ProductListWindow &list) {
        QVERIFY(!list.list()->isColumnHidden(ncColumn)); // kept for the next showing
        list.reject();
    });
}

void TestProductList::search()
{
    t.start();
    inList([this](ProductListWindow &list) {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list.list(), Qt::Key_Down);
        // The order is Kávovar, Kniha, Pečivo mix, Rohlík, Sýr Eidam, so three Downs from the top
        // land on the fourth row.
        QCOMPARE(list.currentJkpov(), QStringLiteral("100123")); // Rohlík
        t.inModal(
            QStringLiteral("Hledat"),
            [&](QWidget &dialog) {
                auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("coHledat"));
                auto *values = dialog.findChild<QListWidget *>(QStringLiteral("hodnoty"));
                QTRY_VERIFY(text->hasFocus());
                // The list cursor follows each typed search and moves to the first match.
                typeText(text, QStringLiteral("EČ"));
                QCOMPARE(values->count(), 1); // "Pečivo mix", whatever the case
                QCOMPARE(list.currentJkpov(), QStringLiteral("400400"));
                text->clear();
                // A bare k matches anywhere in a name, so Rohlík counts too; the first match,
                // Kávovar, gets the cursor.
                typeText(text, QStringLiteral("k"));
                QCOMPARE(values->count(), 3); // Kávovar, Kniha, Rohlík
                QCOMPARE(list.currentJkpov(), QStringLiteral("300300"));
                // Down in the text field steps the list cursor to the next match, Kniha.
                QTest::keyClick(text, Qt::Key_Down);
                QCOMPARE(list.currentJkpov(), QStringLiteral("500500"));
                // Another column searches its own values.
                auto *column = dialog.findChild<QComboBox *>(QStringLiteral("sloupec"));
                // Choosing the JKP column switches the searched values from names to codes.
                column->setCurrentIndex(column->findText(QStringLiteral("JKP")));
                text->clear();
                typeText(text, QStringLiteral("3003"));
                QCOMPARE(values->count(), 1);
                QCOMPARE(values->item(0)->text(), QStringLiteral("300300"));
                QCOMPARE(list.currentJkpov(), QStringLiteral("300300"));
                // "storno" puts the cursor back where it was.
                QTest::keyClick(text, Qt::Key_Escape);
            },
            [&] { QTest::keyClick(list.list(), Qt::Key_F3); });
        // The first search was left with Escape, so the cursor is back on Rohlík.
        QCOMPARE(list.currentJkpov(), QStringLiteral("100123"));
        t.inModal(
            QStringLiteral("Hledat"),
            [&](QWidget &dialog) {
                auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("coHledat"));
                QTRY_VERIFY(text->hasFocus());
                typeText(text, QStringLiteral("sýr"));
                dialog.findChild<QPushButton *>(QStringLiteral("prevzit"))->click();
            },
            [&] {
                // Waits until the first dialog is gone and the list is active again before
                // pressing F3.
                QTRY_VERIFY(list.isActiveWindow());
                QTest::keyClick(list.list(), Qt::Key_F3);
            });
        // Taking over the match for sýr moves the cursor to Sýr Eidam, 200123.
        QCOMPARE(list.currentJkpov(), QStringLiteral("200123"));
        list.reject();
    });
}

void TestProductList::searchWithoutValueList()
{
    t.start();
    inList([this](ProductListWindow &list) {
        t.inModal(
            QStringLiteral("Hledat"),
            [&](QWidget &dialog) {
                // Clicking the check box hides the value list; the typed text must then equal a
                // whole value, in any letter case.
                dialog.findChild<QCheckBox *>(QStringLiteral("zobrazitVyber"))->click();
                auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("coHledat"));
                typeText(text, QStringLiteral("rohl")); // a part only: not found
                dialog.findChild<QPushButton *>(QStringLiteral("prevzit"))->click();
                // A partial name is refused with the kNotFound message, and the dialog stays open
                // for another try.
                QTRY_COMPARE(t.watcher->texts(), QStringList{ProductSearchDialog::kNotFound});
                QVERIFY(dialog.isVisible());
                text->clear();
                typeText(text, QStringLiteral("ROHLÍK"));
                dialog.findChild<QPushButton *>(QStringLiteral("prevzit"))->click();
            },
            [&] { QTest::keyClick(list.list(), Qt::Key_F3); });
        // The full name typed in capitals was found, so the cursor is on Rohlík.
        QCOMPARE(list.currentJkpov(), QStringLiteral("100123"));
        list.reject();
    });
}

void TestProductList::recomputesStock()
{
    // Movements of Kávovar: two receipt rows, one sale, one delivery, and a receipt in branch 888
    // that must not count.
    testdb::rootSql(QStringLiteral(
        "insert into prijem set cislodokla='P1';"
        "insert into prirad set cislodokla='P1', stredisko='777', jkpov='300300', mnoz=40;"
        "insert into prirad set cislodokla='P2', stredisko='777', jkpov='300300', mnoz=9.5;"
        "insert into uctenky set cisuctenky=1, stredisko='777', jkpov='300300', mnoz=2;"
        "insert into dlrad set cislodokla='D1', stredisko='777', jkpov='300300', mnoz=5.5;"
        "insert into prirad set cislodokla='P3', stredisko='888', jkpov='300300', mnoz=1000;"));
    t.start();
    inList([](ProductListWindow &list) {
        int stock = -1;
        for (int c = 0; c < list.list()->model()->columnCount(); ++c) {
            if (list.list()->model()->headerData(c, Qt::Horizontal).toString() ==
                QStringLiteral("Stav"))
                stock = c;
        }
        // Before recomputing, the list shows the stored stock of 3.
        QCOMPARE(list.list()->model()->index(0, stock).data().toDouble(), 3.0); // Kávovar
        list.findChild<QPushButton *>(QStringLiteral("prepocitat"))->click();
        // received 49.5, sold 2, delivered 5.5; another branch's goods apart
        QCOMPARE(list.list()->model()->index(0, stock).data().toDouble(), 42.0);
        list.reject();
    });
}

void TestProductList::dayTotalsOnDoubleClick()
{
    t.start();
    // Sells product 400400 and pays with F5, so the day has a payment to total.
    t.enter(QStringLiteral("2°°400400"));
    QTRY_COMPARE(t.lines().size(), 1);
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    // Clears earlier messages so that the day totals are the only message counted.
    t.watcher->clear();
    QTest::mouseDClick(t.screen->findChild<QLabel *>(QStringLiteral("totalLabel")), Qt::LeftButton);
    QTRY_COMPARE(t.watcher->texts().size(), 1);
    // The single message must begin with the padded hotově caption and contain 100.
    QVERIFY2(t.watcher->texts().first().startsWith(QStringLiteral("hotově     ")),
             qPrintable(t.watcher->texts().first()));
    QVERIFY(t.watcher->texts().first().contains(QStringLiteral("100")));
}

void TestProductList::salesReportsWindow()
{
    t.start();
    QTRY_VERIFY(t.codeField()->hasFocus());
    // F10 from the code field opens the sales report window, whose branch field is fixed to the
    // screen's 777.
    t.inModal(
        QStringLiteral("Tržby za období"),
        [](QWidget &dialog) {
            auto *branch = dialog.findChild<QLineEdit *>(QStringLiteral("stredisko"));
            QCOMPARE(branch->text(), QStringLiteral("777"));
            QVERIFY(branch->isReadOnly());
            dialog.close();
        },
        [&] { QTest::keyClick(t.codeField(), Qt::Key_F10); });
    // Closing dropped the work tables, absent or not.
    QTRY_VERIFY(t.codeField()->hasFocus());
    // A null scalar means show tables returned no table named like tmp05trz.
    QVERIFY(t.screen->session().scalar(QStringLiteral("show tables like 'tmp05trz%'")).isNull());
}

QTEST_MAIN(TestProductList)
#include "test_product_list.moc"
