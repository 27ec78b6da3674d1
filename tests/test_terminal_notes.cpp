/*
 * Drives the counter-sale screen through CounterScreen to test the TERMINÁL window of delivery
 * notes. init() loads the shop and inserts dlterm rows, and each test starts the screen with a
 * Terminal setting. inNotes() opens the window, and choose() picks a customer and presses one of
 * its buttons. Results are read back from the screen's receipt lines and from dlterm through
 * noteCustomers() and t.count(), checking which notes are listed, how taking one over fills the
 * receipt, and that paying deletes exactly the billed rows.
 */
#include "reports/ui/terminal_notes_window.h"
#include "sale/counter_sale.h"
#include "support/counter_screen.h"
#include "support/test_db.h"

#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QtTest>

// Terminal delivery notes on the counter-sale screen: listed per customer, taken
// over into the receipt, deleted by the commit that bills them.
class TestTerminalNotes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Stops the screen after each test, so the next test starts its own.
    void cleanup() { t.stop(); }
    void buttonFollowsTheSetting_data();
    void buttonFollowsTheSetting();
    void collectionsBecomeOneReceiptAtTodaysPrices();
    void backAfterTakeOverKeepsTheNote();
    void lineUploadedAfterTakeOverStays();
    void deleteAsksFirst();
    void emptyListEmptiesTheReceipt();

private:
    void startWithTerminal();
    // Opens "TERMINÁL" and runs `act` in the notes window.
    void inNotes(const std::function<void(TerminalNotesWindow &)> &act);
    // Chooses the note of `customer` and presses the button `button`.
    static void choose(TerminalNotesWindow &window, const QString &customer, const QString &button);
    QStringList noteCustomers();

    CounterScreen t;
};

// A customer code holding both a quote and a backslash, used to check that such a code is listed,
// taken over, billed and deleted like any other.
static const QString kQuoted = QStringLiteral("O'B\\rien");

void TestTerminalNotes::init()
{
    CounterScreen::loadShop();
    // Customer ABC collected twice at old prices; O'B\rien once; another branch's note.
    QString sql;
    // Appends one dlterm insert per call to a single script that is run once. datum and cas are
    // cut from `when`, so "2026-12-10 09:30:00" gives 2026-12-10 and 09:30. Backslashes and quotes
    // in the customer are doubled for the SQL literal. The first arg() fills %1 to %6, then mnoz
    // fills %7 and pcsd fills both %8 places, so pc and pcsd get the same value.
    const auto add = [&sql](const QString &customer, const QString &when, const char *jkpov,
                            double mnoz, double pcsd, const char *branch = "777") {
        sql += QStringLiteral("insert into dlterm set odberatel=%1, datumcas='%2', datum='%3', "
                              "cas='%4', stredisko='%5', jkpov='%6', mnoz=%7, nazev='staré', "
                              "mj='ks', pc=%8, dph=15, pcsd=%8;")
                   .arg(QStringLiteral("'") +
                            QString(customer)
                                .replace(QLatin1String("\\"), QLatin1String("\\\\"))
                                .replace(QLatin1String("'"), QLatin1String("''")) +
                            QStringLiteral("'"),
                        when, when.left(10), when.mid(11, 5), QLatin1String(branch),
                        QLatin1String(jkpov))
                   .arg(mnoz)
                   .arg(pcsd);
    };
    add(QStringLiteral("ABC"), QStringLiteral("2026-12-10 08:00:00"), "100123", 2, 15);
    add(QStringLiteral("ABC"), QStringLiteral("2026-12-10 09:30:00"), "200123", 0.5, 80);
    add(kQuoted, QStringLiteral("2026-12-10 10:00:00"), "300300", 1, 900);
    // Same customer but branch 888, so it must never be listed or deleted from this screen, whose
    // branch is 777.
    add(QStringLiteral("ABC"), QStringLiteral("2026-12-10 10:00:00"), "100123", 9, 15, "888");
    testdb::rootSql(sql);
}

void TestTerminalNotes::startWithTerminal()
{
    CounterScreen::Options o;
    // A non-zero Terminal setting enables the TERMINÁL button, as buttonFollowsTheSetting shows.
    o.extraSettings = QStringLiteral("Terminal=1\n");
    t.start(o);
}

void TestTerminalNotes::inNotes(const std::function<void(TerminalNotesWindow &)> &act)
{
    // Waits until the screen is back at the code field with hot keys on, both before clicking and
    // after the window closes, so the next step never meets a half-closed dialog.
    QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
    t.inModal(
        QStringLiteral("Seznam pro vytvoření účtenky"),
        [&](QWidget &w) { act(static_cast<TerminalNotesWindow &>(w)); },
        [this] { t.screen->findChild<QPushButton *>(QStringLiteral("terminal"))->click(); });
    QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
}

void TestTerminalNotes::choose(TerminalNotesWindow &window, const QString &customer,
                               const QString &button)
{
    auto *notes = window.findChild<QTableView *>(QStringLiteral("notes"));
    // Makes each row current through column 2 until the window reports the wanted customer; if no
    // row matches, the QCOMPARE after the loop fails the test.
    for (int row = 0; row < notes->model()->rowCount(); ++row) {
        notes->setCurrentIndex(notes->model()->index(row, 2));
        if (window.currentCustomer() == customer)
            break;
    }
    QCOMPARE(window.currentCustomer(), customer);
    window.findChild<QPushButton *>(button)->click();
}

QStringList TestTerminalNotes::noteCustomers()
{
    QStringList out;
    QSqlQuery q = t.screen->session().query(
        QStringLiteral("select distinct odberatel from dlterm where stredisko='777' order by 1"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A missing setting or 0 disables the button; any non-zero value enables it.
void TestTerminalNotes::buttonFollowsTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("missing") << "" << false;
    QTest::newRow("0") << "Terminal=0\n" << false;
    QTest::newRow("1") << "Terminal=1\n" << true;
    QTest::newRow("5") << "Terminal=5\n" << true;
}

void TestTerminalNotes::buttonFollowsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, enabled);
    CounterScreen::Options o;
    o.extraSettings = setting;
    t.start(o);
    QCOMPARE(t.screen->findChild<QPushButton *>(QStringLiteral("terminal"))->isEnabled(), enabled);
}

void TestTerminalNotes::collectionsBecomeOneReceiptAtTodaysPrices()
{
    startWithTerminal();
    t.enter(QStringLiteral("300300"), QStringLiteral("1")); // replaced by the note
    inNotes([&](TerminalNotesWindow &w) {
        auto *notes = w.findChild<QTableView *>(QStringLiteral("notes"));
        QCOMPARE(notes->model()->rowCount(), 2); // one per customer of this branch
        // Today's prices: 2 x 20 + 0.5 x 100.
        auto *model = static_cast<QSqlQueryModel *>(notes->model());
        bool found = false;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->record(row).value(QStringLiteral("odberatel")).toString() ==
                QLatin1String("ABC")) {
                QCOMPARE(model->record(row).value(QStringLiteral("sumasd")).toDouble(), 90.0);
                // cas shows the later of ABC's two collections, 09:30.
                QCOMPARE(model->record(row).value(QStringLiteral("cas")).toString(),
                         QStringLiteral("09:30"));
                found = true;
            }
        }
        QVERIFY(found);
        choose(w, QStringLiteral("ABC"), QStringLiteral("vytvorit"));
    });
    // The two collections become one line each, with quantities 2 and 0.5, and the 300300 line
    // entered before is gone.
    QCOMPARE(t.lines(),
             (QStringList{QStringLiteral("0/2/100123"), QStringLiteral("0/0.5/200123")}));
    QCOMPARE(t.screen->sale().total(), 90.0);
    QCOMPARE(t.count(QStringLiteral("from tmp05uct where nazev='Rohlík' and povaha='K'")), 1);
    // deliveryCustomer ties the receipt to ABC's note, which the payment below then deletes.
    QCOMPARE(t.screen->sale().receipt().deliveryCustomer, QStringLiteral("ABC"));

    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    // Paying with F5 deleted ABC's rows only; the other customer and the branch-888 row keep
    // theirs.
    QCOMPARE(noteCustomers(), QStringList{kQuoted});
    QCOMPARE(t.count(QStringLiteral("from dlterm where stredisko='888'")), 1);

    // A customer code with a quote and a backslash goes the same way.
    inNotes([&](TerminalNotesWindow &w) { choose(w, kQuoted, QStringLiteral("vytvorit")); });
    QCOMPARE(t.lines(), QStringList{QStringLiteral("0/1/300300")});
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    QCOMPARE(noteCustomers(), QStringList());
}

// The terminal goes on uploading while the cashier bills the note: the payment
// deletes the lines it billed, not the new one.
void TestTerminalNotes::lineUploadedAfterTakeOverStays()
{
    startWithTerminal();
    inNotes([&](TerminalNotesWindow &w) {
        choose(w, QStringLiteral("ABC"), QStringLiteral("vytvorit"));
    });
    QCOMPARE(t.lines().size(), 2);
    // Inserted after the take-over, while the receipt still holds the two earlier lines.
    testdb::rootSql(QStringLiteral(
        "insert into dlterm set odberatel='ABC', datumcas=NOW(), stredisko='777', "
        "jkpov='400400', mnoz=3, nazev='nové', mj='ks', pc=40, dph=15, pcsd=49.75;"));
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    // Exactly one ABC row is left at branch 777, and it is the new 400400 line.
    QCOMPARE(t.count(QStringLiteral("from dlterm where stredisko='777' and odberatel='ABC'")), 1);
    QCOMPARE(t.count(QStringLiteral("from dlterm where odberatel='ABC' and jkpov='400400'")), 1);
}

// Opening the window again and pressing zpet keeps the lines but clears deliveryCustomer, so
// paying bills them as a plain sale and deletes no note.
void TestTerminalNotes::backAfterTakeOverKeepsTheNote()
{
    startWithTerminal();
    inNotes([&](TerminalNotesWindow &w) {
        choose(w, QStringLiteral("ABC"), QStringLiteral("vytvorit"));
    });
    QCOMPARE(t.lines().size(), 2);
    inNotes([&](TerminalNotesWindow &w) {
        w.findChild<QPushButton *>(QStringLiteral("zpet"))->click();
    });
    QCOMPARE(t.lines().size(), 2);
    QCOMPARE(t.screen->sale().receipt().deliveryCustomer, QString());
    t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F5); });
    QTRY_COMPARE(t.lines(), QStringList());
    QCOMPARE(noteCustomers(), (QStringList{QStringLiteral("ABC"), kQuoted}));
}

void TestTerminalNotes::deleteAsksFirst()
{
    startWithTerminal();
    // The watcher answers the confirmation box; answering "Ne" must leave both customers listed.
    t.watcher->answerWith(QStringLiteral("Ne"));
    inNotes([&](TerminalNotesWindow &w) {
        choose(w, kQuoted, QStringLiteral("smazat"));
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("notes"))->model()->rowCount(), 2);
        w.reject();
    });
    QCOMPARE(t.watcher->texts(), QStringList{QStringLiteral("Opravdu smazat záznam?")});
    QCOMPARE(noteCustomers().size(), 2);
    // "Smazat" confirms, so the note is deleted and the window moves on to the next one.
    t.watcher->answerWith(QStringLiteral("Smazat"));
    inNotes([&](TerminalNotesWindow &w) {
        choose(w, kQuoted, QStringLiteral("smazat"));
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("notes"))->model()->rowCount(), 1);
        QCOMPARE(w.currentCustomer(), QStringLiteral("ABC")); // the next note and its lines
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("noteLines"))->model()->rowCount(), 2);
        w.reject();
    });
    QCOMPARE(noteCustomers(), QStringList{QStringLiteral("ABC")});
    QCOMPARE(t.count(QStringLiteral("from dlterm where stredisko='888'")), 1);
}

void TestTerminalNotes::emptyListEmptiesTheReceipt()
{
    // With dlterm empty, the window shows no customer and no lines, and pressing vytvorit still
    // replaces the receipt, here with nothing.
    testdb::rootSql(QStringLiteral("delete from dlterm;"));
    startWithTerminal();
    t.enter(QStringLiteral("300300"), QStringLiteral("1"));
    QTRY_COMPARE(t.lines().size(), 1);
    inNotes([&](TerminalNotesWindow &w) {
        QCOMPARE(w.currentCustomer(), QString());
        QCOMPARE(w.findChild<QTableView *>(QStringLiteral("noteLines"))->model()->rowCount(), 0);
        w.findChild<QPushButton *>(QStringLiteral("vytvorit"))->click();
    });
    QCOMPARE(t.lines(), QStringList());
}

// A full application is needed here, since the tests open real widgets and dialogs.
QTEST_MAIN(TestTerminalNotes)
#include "test_terminal_notes.moc"
