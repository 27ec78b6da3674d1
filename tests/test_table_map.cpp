/*
 * Qt tests drive the table map window and the move dialog through their real widgets, as a waiter
 * would. The `click` helper queues the panel click with a zero-delay timer so that it runs while
 * `map.choose` is showing the map. A 10 ms poll answers any name input dialog the click opens. The
 * tests check the layout, the id and panel name each kind of panel reports, captions filled from
 * open work lines, and moving part of a line between seats. The database tests reset the test
 * database and create the work tables for prefix "01" before adding lines.
 */
#include "store/db_session.h"
#include "store/work_tables.h"
#include "support/modal_watcher.h"
#include "support/receipt_fixture.h"
#include "support/test_db.h"
#include "support/typing.h"
#include "tables/table_map.h"
#include "tables/ui/move_dialog.h"
#include "tables/ui/table_map_window.h"
#include "text/text_utils.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The table map as a waiter uses it.
class TestTableMap : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void choosingTablesAndSeats();
    void namedOrders();
    void captionsFromOpenOrders();
    void moveDialog();

private:
    // Clicks a panel on the shown map; `name` is typed into the name dialog when one opens.
    bool click(TableMapWindow &map, const QString &panel, QString &tableId, QString &panelName,
               const QString &name = QString(), bool confirm = true);
};

// Returns what `choose` returns. `choose` shows the map and returns only once it closes, so the
// queued lambda acts on the visible map.
bool TestTableMap::click(TableMapWindow &map, const QString &panel, QString &tableId,
                         QString &panelName, const QString &name, bool confirm)
{
    bool chosen = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(map.isVisible());
        QTimer poll;
        // Answers only the first input dialog of this click, so a dialog that is still closing is
        // not filled and accepted a second time on the next tick.
        bool answered = false;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            dialog->setTextValue(name);
            confirm ? dialog->accept() : dialog->reject();
        });
        // Started before the click, because the click may open a modal input dialog; the poll then
        // fires inside that dialog's event loop and answers it.
        poll.start(10);
        map.panel(panel)->click();
        // A refused or cancelled name leaves the map open; rejecting it makes `choose` return
        // false.
        if (map.isVisible()) // nothing chosen: close the map
            map.reject();
    });
    chosen = map.choose(tableId, panelName);
    return chosen;
}

void TestTableMap::layout()
{
    TableMapWindow map;
    QCOMPARE(map.size(), QSize(871, 589));
    QCOMPARE(map.windowTitle(), QStringLiteral("Stoly"));
    // Counts every push button on the map; "sk15" below shows that named-order panels start
    // without a caption.
    QCOMPARE(map.findChildren<QPushButton *>().size(), 4 + 16 + 15);
    QCOMPARE(map.panel(QStringLiteral("s3"))->text(), QStringLiteral("Stůl 3"));
    QCOMPARE(map.panel(QStringLiteral("s3z4"))->text(), QStringLiteral("4"));
    QCOMPARE(map.panel(QStringLiteral("sk15"))->text(), QString());
    QCOMPARE(map.panel(QStringLiteral("s4"))->mapTo(&map, QPoint(0, 0)), QPoint(665, 50));
}

void TestTableMap::choosingTablesAndSeats()
{
    TableMapWindow map;
    // Both outputs start with other values, so the test proves that `choose` overwrites them.
    QString id = QStringLiteral("before"), panel = QStringLiteral("sk1");
    QVERIFY(click(map, QStringLiteral("s2z3"), id, panel));
    QCOMPARE(id, QStringLiteral("2z3"));
    QCOMPARE(panel, QStringLiteral("s2z3"));
    QVERIFY(click(map, QStringLiteral("s2"), id, panel));
    // A table panel gives its id without the leading "s": "s2" gives "2".
    QCOMPARE(id, QStringLiteral("2"));
}

void TestTableMap::namedOrders()
{
    ModalWatcher watcher;
    TableMapWindow map;
    QString id = QStringLiteral("1"), panel = QStringLiteral("s1");
    // A name that starts with a digit is refused with the kDigitFirst message, and nothing is
    // chosen.
    QVERIFY(!click(map, QStringLiteral("sk1"), id, panel, QStringLiteral("7 trpaslíků")));
    QCOMPARE(watcher.texts(), QStringList{tablemap::kDigitFirst});
    QCOMPARE(id, QStringLiteral("1")); // nothing chosen, the table stays
    QVERIFY(!click(map, QStringLiteral("sk1"), id, panel, QString()));
    // An empty name is refused with kEmptyName.
    QCOMPARE(watcher.texts().last(), tablemap::kEmptyName);
    QVERIFY(
        !click(map, QStringLiteral("sk1"), id, panel, QStringLiteral("Novák"), false)); // "Zpět"
    QCOMPARE(map.panel(QStringLiteral("sk1"))->text(), QString());
    QVERIFY(click(map, QStringLiteral("sk1"), id, panel, QStringLiteral("Svatební hostina")));
    // The name is cut to ten characters: "Svatební hostina" becomes "Svatební h".
    QCOMPARE(id, QStringLiteral("Svatební h"));
    QCOMPARE(panel, QStringLiteral("sk1"));
    QCOMPARE(map.panel(QStringLiteral("sk1"))->text(), QStringLiteral("Svatební h"));
    // The panel now opens its order without asking.
    QVERIFY(click(map, QStringLiteral("sk1"), id, panel, QStringLiteral("jiné")));
    QCOMPARE(id, QStringLiteral("Svatební h"));
    // The leading space means the name no longer starts with a digit, so it is accepted and cut to
    // " 7 trpaslí".
    QVERIFY(click(map, QStringLiteral("sk2"), id, panel, QStringLiteral(" 7 trpaslíků")));
    QCOMPARE(id, QStringLiteral(" 7 trpaslí"));
}

void TestTableMap::captionsFromOpenOrders()
{
    testdb::reset();
    DbSession db;
    db.open(testdb::settings());
    WorkTables(QStringLiteral("01")).ensureForTableService(db);
    // One seat, one table and two names that match no panel; "Bar" and "xx" must therefore land on
    // named panels.
    for (const auto &[stul, price] : {std::pair{"1z2", 150.5}, std::pair{"3", 1200.0},
                                      std::pair{"Bar", 10.0}, std::pair{"xx", 5.0}})
        fixture::addWorkLine(db, QStringLiteral("01"),
                             {QStringLiteral("A"), 21, price, 1,
                              QStringLiteral("2015-03-10 10:00:00"), QStringLiteral("777"),
                              QLatin1String(stul)});
    TableMapWindow map;
    map.FillMapTotals(db, QStringLiteral("01"));
    QCOMPARE(map.panel(QStringLiteral("s1z2"))->text(), text::formatAmount(150.5));
    QCOMPARE(map.panel(QStringLiteral("s3"))->text(), text::formatAmount(1200));
    // Which named panel gets which name is not fixed, so the captions are sorted before the
    // comparison.
    QStringList names{map.panel(QStringLiteral("sk1"))->text(),
                      map.panel(QStringLiteral("sk2"))->text()};
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Bar"), QStringLiteral("xx")}));
    // Panels without open lines keep their default captions.
    QCOMPARE(map.panel(QStringLiteral("s1"))->text(), QStringLiteral("Stůl 1"));
    QCOMPARE(map.panel(QStringLiteral("sk3"))->text(), QString());

    // Leaving orders: paid seat shows its number, a table its number, a paid named order frees its
    // panel.
    map.RefreshLeftTable(QStringLiteral("1z2"), QStringLiteral("s1z2"), 0, text::formatAmount(0));
    QCOMPARE(map.panel(QStringLiteral("s1z2"))->text(), QStringLiteral("2"));
    map.RefreshLeftTable(QStringLiteral("3"), QStringLiteral("s3"), 0, text::formatAmount(0));
    QCOMPARE(map.panel(QStringLiteral("s3"))->text(), QStringLiteral("3"));
    const QString barPanel = map.panel(QStringLiteral("sk1"))->text() == QLatin1String("Bar")
                                 ? QStringLiteral("sk1")
                                 : QStringLiteral("sk2");
    map.RefreshLeftTable(QStringLiteral("Bar"), barPanel, 0, text::formatAmount(0));
    QCOMPARE(map.panel(barPanel)->text(), QString());
    // Given no panel name, the seat panel is still found from the id "2z1". A zero total shows the
    // seat number; 35 shows the formatted amount.
    map.RefreshMoveSource(QStringLiteral("2z1"), 0, text::formatAmount(0));
    QCOMPARE(map.panel(QStringLiteral("s2z1"))->text(), QStringLiteral("1"));
    map.RefreshMoveSource(QStringLiteral("2z1"), 35, text::formatAmount(35));
    QCOMPARE(map.panel(QStringLiteral("s2z1"))->text(), text::formatAmount(35));
}

void TestTableMap::moveDialog()
{
    testdb::reset();
    DbSession db;
    db.open(testdb::settings());
    WorkTables(QStringLiteral("01")).ensureForTableService(db);
    // One line of quantity 3 at price 10 on seat 2z1.
    fixture::addWorkLine(db, QStringLiteral("01"),
                         {QStringLiteral("K"), 21, 10, 3, QStringLiteral("2015-03-10 10:00:00"),
                          QStringLiteral("777"), QStringLiteral("2z1")});
    ModalWatcher watcher;
    MoveDialog dialog(db, QStringLiteral("01"), QStringLiteral("2z1"), QStringLiteral("2z2"));
    QCOMPARE(dialog.size(), QSize(1018, 679));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("smer"))->text(),
             QStringLiteral("2z1 -> 2z2"));
    bool done = false;
    // Queued because `run` blocks until the dialog closes.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog.isVisible() && dialog.isActiveWindow());
        auto *presun = dialog.findChild<QPushButton *>(QStringLiteral("presun"));
        auto *hotovo = dialog.findChild<QPushButton *>(QStringLiteral("hotovo"));
        // Both buttons stay disabled until a line is chosen.
        QVERIFY(!presun->isEnabled() && !hotovo->isEnabled());
        dialog.chooseLine();
        auto *quantity = dialog.findChild<QLineEdit *>(QStringLiteral("mnozstvi"));
        // Choosing a line fills in its whole quantity.
        QCOMPARE(quantity->text(), QStringLiteral("3"));
        QVERIFY(presun->isEnabled());
        quantity->selectAll();
        typeText(quantity, QStringLiteral("abc"));
        // The text "abc" is not a number, so the move gives one message and moves nothing.
        presun->click(); // not a number: nothing moved
        QTRY_COMPARE(watcher.texts().size(), 1);
        QVERIFY(!hotovo->isEnabled());
        dialog.chooseLine();
        quantity->selectAll();
        typeText(quantity, QStringLiteral("1"));
        QTRY_VERIFY(dialog.isActiveWindow());
        // Ctrl+Return moves 1 piece. The sum label shows 1 × 10 = 10, the quantity field is
        // cleared and "hotovo" becomes enabled.
        QTest::keyClick(quantity, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(hotovo->isEnabled());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("soucet"))->text(),
                 text::formatWholeAmount(10));
        QCOMPARE(quantity->text(), QString());
        done = true;
        // F5 finishes the dialog, so `run` returns true.
        QTest::keyClick(quantity, Qt::Key_F5); // HOTOVO
    });
    QVERIFY(dialog.run());
    QVERIFY(done);
    // Of the 3 pieces, 2 stay on 2z1 and 1 is on 2z2. The source total is 2 × 10 = 20.
    QCOMPARE(
        db.scalar(QStringLiteral("select sum(mnoz) from tmp01uct where stul='2z1'")).toDouble(),
        2.0);
    QCOMPARE(
        db.scalar(QStringLiteral("select sum(mnoz) from tmp01uct where stul='2z2'")).toDouble(),
        1.0);
    QCOMPARE(dialog.sourceTotalAfterMove(), 20.0);
}

QTEST_MAIN(TestTableMap)
#include "test_table_map.moc"
