/*
 * Runs a data-driven Qt test in which each Path entry describes one way of reaching a guarded till
 * action and holds one decision letter per role. The data function crosses every path with the
 * three people added in initTestCase. Each row clears the sale tables, starts the counter screen
 * with the drawer pointed at a temporary file, signs the person in, and runs the path's prepare
 * and then its trigger. Meanwhile a 20 ms timer answers modal dialogs: approvals get the Vedoucí
 * PIN, the via window gets its button pressed, and any other dialog is noted and rejected. The row
 * then checks the outcome, the approval count, the logged approval event and that the gate keeps
 * no approver.
 */
#include "fiscal/ui/eet_status_button.h"
#include "staff/ui/sign_in_dialog.h"
#include "support/counter_screen.h"
#include "support/eet_service.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

// Every guarded action on every way a cashier reaches it (key, button, double
// click, closing the window), for each shipped role: done at once when the role
// allows it, done after one approval when it asks for one, refused with a reason
// otherwise; and no approval outlives its action.
class TestGuardedPaths : public QObject
{
    Q_OBJECT

private:
    // Shared by pinOf, initTestCase, the data rows and the timer's approval answer, so the
    // approver's PIN is defined once.
    static inline const QString kPetrPin = QStringLiteral("716254");

    struct Path
    {
        const char *name;
        const char *action; // the role's key of the action, as the trail's approval names it
        // Letters are read by index in the data function, so their order must match the order of
        // the people list there and of initTestCase.
        const char *decisions; // Pokladní, Číšník, Vedoucí: A allowed, S with approval, N refused
        // May be left empty; the test then goes straight to the focus check before the trigger.
        std::function<void(CounterScreen &)> prepare;
        std::function<void(CounterScreen &)> trigger;
        // The action happened: a window it opens (closed unseen), or what it left.
        QString window;
        // When empty, the outcome is instead that a dialog titled window was opened and rejected
        // by the timer.
        std::function<bool(CounterScreen &)> done;
        // Done shows a message box (the watcher's), so one is expected.
        bool showsBox = false;
        // A window the path goes through, left open, and its button pressed there.
        QString via = {};
        // The objectName of a QPushButton, looked up only in the first dialog whose title equals
        // via.
        const char *viaButton = nullptr;
        // With the registration of payments (its stand-in service).
        bool eet = false;
    };

    // Searches all descendants of the screen by objectName and returns null when nothing matches;
    // callers that click check for null.
    static QWidget *button(CounterScreen &t, const char *name)
    {
        return t.screen->findChild<QWidget *>(QLatin1String(name));
    }
    // Sending to the focus widget rather than to a fixed widget means a path also proves that the
    // key reaches its handler through the screen's current focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // To whatever has the keys, as a keyboard sends them.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // The test waits until exactly one receipt line is shown, so callers can rely on an open
    // receipt with one line.
    static void oneLine(CounterScreen &t)
    {
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 1);
    }
    // One line sold and paid in cash.
    static void oneReceipt(CounterScreen &t)
    {
        oneLine(t);
        // F6 is pressed inside the payment dialog; the wait below then requires exactly one stored
        // receipt row.
        t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
        QTRY_COMPARE(t.count(QStringLiteral("from uctenky")), 1);
    }
    // Ctrl+key twice: into today's receipts, then on the one chosen.
    static void pressTwiceOnToday(Qt::Key key)
    {
        press(key, Qt::ControlModifier);
        // The second press must go to the list of today's receipts, so the test waits for focus to
        // move before sending it.
        QTRY_VERIFY(QApplication::focusWidget()->objectName() == QLatin1String("todayReceipts"));
        press(key, Qt::ControlModifier);
    }

    // Picks the first list entry starting with name, types the PIN and confirms with Return.
    // QVERIFY2 fails the row and reports the name when no entry matches.
    static void signIn(QWidget &w, const QString &name, const QString &typed)
    {
        auto *names = w.findChild<QListWidget *>(QStringLiteral("staffNames"));
        const auto found = names->findItems(name, Qt::MatchStartsWith);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        names->setCurrentItem(found.first());
        auto *field = w.findChild<QLineEdit *>(QStringLiteral("pin"));
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
    }
    static QString pinOf(const QString &name)
    {
        // Must stay in step with the PINs given to addPerson; an unknown name yields an empty
        // QString.
        static const QHash<QString, QString> pins{
            {QStringLiteral("Eva"), QStringLiteral("583920")},
            {QStringLiteral("Karel"), QStringLiteral("135790")},
            {QStringLiteral("Petr"), kPetrPin}};
        return pins.value(name);
    }
    // Ctrl+F2: another person at the till.
    static void changePerson(CounterScreen &t, const QString &name)
    {
        QTRY_VERIFY(t.codeField()->hasFocus());
        // The third lambda presses Ctrl+F2, and the second fills the dialog with the given title
        // by signing the person in with their own PIN.
        t.inModal(
            QStringLiteral("Změna obsluhy"), [&](QWidget &w) { signIn(w, name, pinOf(name)); },
            [] { press(Qt::Key_F2, Qt::ControlModifier); });
        // Waiting for the title and then for focus in the code field keeps the next keys from
        // going to the closing dialog.
        QTRY_VERIFY(t.screen->windowTitle().endsWith(name));
        QTRY_VERIFY(t.codeField()->hasFocus());
    }

    // The data function calls this with an empty drawer only to read names and decisions. The test
    // rebuilds the list with the real drawer file. Both calls must give the same order, because a
    // row stores only the index.
    static QList<Path> paths(const QString &drawer)
    {
        const auto noLines = [](CounterScreen &t) { return t.lines().isEmpty(); };
        const auto pressing = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            // Turns a key press into a trigger that ignores the screen.
            return [key, modifiers](CounterScreen &) { press(key, modifiers); };
        };
        const auto clicking = [](const char *name) {
            return [name](CounterScreen &t) {
                // qobject_cast yields null for a missing button or one that is not a QPushButton,
                // and the check stops the row before click in either case.
                auto *b = qobject_cast<QPushButton *>(button(t, name));
                QVERIFY2(b && b->isVisible(), name);
                b->click();
            };
        };
        return {
            {"F8 twice",
             "smazat_polozku",
             "AAA",
             oneLine,
             [](CounterScreen &) {
                 press(Qt::Key_F8);
                 // The first F8 moves focus to the lines table; only the second F8, sent there,
                 // deletes the line.
                 QTRY_VERIFY(QApplication::focusWidget()->objectName() ==
                             QLatin1String("receiptLines"));
                 press(Qt::Key_F8);
             },
             {},
             noLines},
            {"double click on the line",
             "smazat_polozku",
             "AAA",
             oneLine,
             [](CounterScreen &t) {
                 auto *lines = t.screen->findChild<QTableView *>(QStringLiteral("receiptLines"));
                 // Targets the centre of row 0, column 2. A single click before the double click
                 // selects that row first.
                 const QPoint at = lines->visualRect(lines->model()->index(0, 2)).center();
                 QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, at);
                 QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, at);
             },
             {},
             noLines},
            {"Ctrl+F8",
             "smazat_vse",
             "SSA",
             oneLine,
             pressing(Qt::Key_F8, Qt::ControlModifier),
             {},
             noLines},
            {"closing the window",
             "smazat_vse",
             "SSA",
             oneLine,
             [](CounterScreen &t) { t.screen->close(); },
             {},
             [](CounterScreen &t) { return !t.screen->isVisible(); }},
            // A copy loaded over an open receipt deletes its lines.
            {"Ctrl+F5 over an open receipt",
             "smazat_vse",
             "SSA",
             [](CounterScreen &t) {
                 // A paid receipt gives today's list an entry to copy, and the new line leaves a
                 // receipt open for the copy to replace.
                 oneReceipt(t);
                 oneLine(t);
             },
             [](CounterScreen &) { pressTwiceOnToday(Qt::Key_F5); },
             {},
             // The deleted line names who allowed deleting it: Petr, as the
             // approver or himself.
             [](CounterScreen &t) {
                 // A refundSource above zero shows that the copy was actually loaded in place of
                 // the open receipt.
                 return t.screen->sale().receipt().refundSource > 0 &&
                        t.count(QStringLiteral(
                            "from udalosti where popis like 'nahrazeno účtenkou %' and (select "
                            "id from obsluha where jmeno = 'Petr') in (schvalil, obsluha)")) == 1;
             }},
            {"Ctrl+F4 twice",
             "oprava",
             "SNA",
             [](CounterScreen &t) { oneReceipt(t); },
             [](CounterScreen &) { pressTwiceOnToday(Qt::Key_F4); },
             {},
             [](CounterScreen &t) { return t.screen->sale().receipt().correctedReceipt > 0; }},
            // Petr's correction, paid by whoever comes after him: their own right.
            {"PLATBA of another person's correction",
             "oprava",
             "SNA",
             [](CounterScreen &t) {
                 // Read before the switch so that the same person can be signed back in after the
                 // correction.
                 const QString person = t.screen->sale().person()->name;
                 oneReceipt(t);
                 changePerson(t, QStringLiteral("Petr"));
                 // This runs before the answering timer starts, so it works only because the
                 // Vedoucí role is allowed to correct without approval.
                 pressTwiceOnToday(Qt::Key_F4);
                 QTRY_VERIFY(t.screen->sale().receipt().correctedReceipt > 0);
                 QTRY_VERIFY(t.codeField()->hasFocus());
                 // After this, the trigger's F5 pays the correction under the original person, and
                 // the payment dialog's title is the expected outcome.
                 changePerson(t, person);
             },
             pressing(Qt::Key_F5),
             QStringLiteral("Účtenka - platba"),
             {}},
            {"Ctrl+F6",
             "vratka",
             "SSA",
             oneLine,
             pressing(Qt::Key_F6, Qt::ControlModifier),
             {},
             [](CounterScreen &t) {
                 // Exactly one refund event, counted among events that start from none for each
                 // row.
                 return t.count(QStringLiteral("from udalosti where druh='vratka'")) == 1;
             }},
            {"VRATKA",
             "vratka",
             "SSA",
             oneLine,
             clicking("vratka"),
             {},
             [](CounterScreen &t) {
                 return t.count(QStringLiteral("from udalosti where druh='vratka'")) == 1;
             }},
            {"Ctrl+F9",
             "zasuvka",
             "SNA",
             {},
             pressing(Qt::Key_F9, Qt::ControlModifier),
             {},
             [drawer](CounterScreen &) { return QFileInfo(drawer).size() == 5; }},
            {"PLATBA with nothing to pay",
             "zasuvka",
             "SNA",
             {},
             pressing(Qt::Key_F5),
             {},
             [drawer](CounterScreen &) { return QFileInfo(drawer).size() == 5; }},
            // A copy of a refund pays money out: a refund at its payment.
            {"PLATBA of a refund's copy",
             "vratka",
             "SSA",
             [](CounterScreen &t) {
                 oneReceipt(t);
                 // No WHERE clause is needed because the table was emptied at the start of the row
                 // and now holds only this receipt. All three columns are negated together, so the
                 // stored receipt becomes a refund.
                 testdb::rootSql(QStringLiteral("UPDATE prodej.uctenky SET mnoz = -mnoz, "
                                                "cenar = -cenar, soucetu = -soucetu"));
                 QTRY_VERIFY(t.codeField()->hasFocus());
                 pressTwiceOnToday(Qt::Key_F5);
                 // Loading the copy must leave exactly one line open before F5 is pressed.
                 QTRY_COMPARE(t.lines().size(), 1);
             },
             pressing(Qt::Key_F5),
             QStringLiteral("Účtenka - platba"),
             {}},
            {"F11",
             "x_sestava",
             "AAA",
             {},
             pressing(Qt::Key_F11),
             QStringLiteral("Uzávěrka dne"),
             {}},
            {"UZÁVĚRKA",
             "x_sestava",
             "AAA",
             {},
             clicking("uzaverka"),
             QStringLiteral("Uzávěrka dne"),
             {}},
            {"F10",
             "trzby",
             "SNA",
             {},
             pressing(Qt::Key_F10),
             QStringLiteral("Tržby za období"),
             {}},
            {"TRŽBY", "trzby", "SNA", {}, clicking("trzby"), QStringLiteral("Tržby za období"), {}},
            {"double click on the total",
             "trzby",
             "SNA",
             {},
             [](CounterScreen &t) {
                 QWidget *total = t.screen->findChild<QWidget *>(QStringLiteral("totalLabel"));
                 // Double-clicking the total only shows a message. Hence the outcome is one
                 // watcher text starting with "hotově", and showsBox skips the empty-watcher
                 // check.
                 QTest::mouseDClick(total, Qt::LeftButton);
             },
             {},
             [](CounterScreen &t) {
                 return t.watcher->texts().size() == 1 &&
                        t.watcher->texts().first().startsWith(QStringLiteral("hotově"));
             },
             true},
            {"F9", "dotisk", "AAA", {}, pressing(Qt::Key_F9), QStringLiteral("Tisk účtenky"), {}},
            {"TISK", "dotisk", "AAA", {}, clicking("tisk"), QStringLiteral("Tisk účtenky"), {}},
            {"F3", "seznam", "AAA", {}, pressing(Qt::Key_F3), QStringLiteral("Zboží"), {}},
            {"SEZNAM", "seznam", "AAA", {}, clicking("seznam"), QStringLiteral("Zboží"), {}},
            {"TERMINÁL",
             "terminal",
             "ANA",
             {},
             clicking("terminal"),
             QStringLiteral("Seznam pro vytvoření účtenky"),
             {}},
            // Past closes are takings' figures: beyond the interim report.
            {"Přehled in the close",
             "trzby",
             "SNA",
             {},
             pressing(Qt::Key_F11),
             QStringLiteral("Záznam událostí a uzávěrky"),
             {},
             false,
             QStringLiteral("Uzávěrka dne"),
             "prehled"},
            {"the EET records",
             "trzby",
             "SNA",
             {},
             [](CounterScreen &t) {
                 // Takes the first EetStatusButton; with eet set, the service's settings are added
                 // so that the button is shown.
                 auto *line = t.screen->findChild<EetStatusButton *>();
                 QVERIFY(line && line->isVisible());
                 line->click();
             },
             QStringLiteral("Evidence tržeb EET"),
             {},
             false,
             {},
             nullptr,
             true},
            {"Ctrl+Shift+F2",
             "sprava",
             "NNA",
             {},
             pressing(Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier),
             QStringLiteral("Správa obsluhy"),
             {}},
        };
    }

private slots:
    void initTestCase()
    {
        // The people's roles are added in the same order as the letters of every decisions string.
        CounterScreen::loadShop();
        addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), QStringLiteral("583920"));
        addPerson(QStringLiteral("Karel"), QStringLiteral("Číšník"), QStringLiteral("135790"));
        addPerson(QStringLiteral("Petr"), QStringLiteral("Vedoucí"), kPetrPin);
    }

    void everyPathAsksTheGate_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QChar>("decision");
        // Built without a drawer, because only name and decisions are read here.
        const QList<Path> all = paths({});
        const QStringList people{QStringLiteral("Eva"), QStringLiteral("Karel"),
                                 QStringLiteral("Petr")};
        const QStringList pins{QStringLiteral("583920"), QStringLiteral("135790"), kPetrPin};
        for (int p = 0; p < all.size(); ++p) {
            for (int r = 0; r < 3; ++r) {
                // Rows are named by path and person; each row carries that person's single
                // decision letter.
                QTest::addRow("%s, %s", all[p].name, qPrintable(people[r]))
                    << p << people[r] << pins[r] << QChar::fromLatin1(all[p].decisions[r]);
            }
        }
    }

    void everyPathAsksTheGate()
    {
        QFETCH(int, path);
        QFETCH(QString, person);
        QFETCH(QString, pin);
        QFETCH(QChar, decision);
        // Emptying these tables makes the receipt and event counts in prepare, done and the final
        // check start from zero in every row.
        testdb::rootSql(QStringLiteral("DELETE FROM prodej.uctenky; DELETE FROM prodej.udalosti; "
                                       "DELETE FROM prodej.uctenky_obsluha; DELETE FROM "
                                       "prodej.cislovani"));
        // The directory and the drawer file inside it are removed when the row ends.
        QTemporaryDir dir;
        const QString drawer = dir.filePath(QStringLiteral("lp0"));
        // Built again with this row's drawer so that the drawer paths' done reads this file.
        const Path p = paths(drawer).at(path);

        CounterScreen t;
        CounterScreen::Options o;
        // The drawer device is set to the temporary file, and the other keys are passed to the
        // till as they stand.
        o.extraSettings = QStringLiteral("OtevreniSupliku=27,112,0,25,250\nSuplikZarizeni=%1\n"
                                         "Terminal=1\n[Obsluha]\nZapnuto=A\nNecinnost=0\n")
                              .arg(drawer);
        // The service exists only for the paths that need it and lives until the row ends.
        std::optional<EetTestService> service;
        if (p.eet) {
            service.emplace();
            o.extraSettings += service->tillSettings();
        }
        // The sign-in dialog appears while the screen starts, and the second lambda fills it with
        // the row's person.
        t.inModal(
            QStringLiteral("Přihlášení obsluhy"), [&](QWidget &w) { signIn(w, person, pin); },
            [&] { t.start(o); });
        QTRY_VERIFY(t.screen->windowTitle().endsWith(person));
        if (p.prepare)
            p.prepare(t);
        // Keys sent before the code field has focus and hot keys are on would be lost, and a
        // refusal could not be told apart from no handling.
        QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());

        // Whatever opens: the approval is given by Petr, the action's own window
        // is noted and closed; message boxes are the watcher's.
        int approvals = 0;
        QStringList opened;
        bool wentThrough = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Message boxes are left to the watcher. A missing or still hidden dialog is retried
            // on the next tick.
            if (!window || qobject_cast<QMessageBox *>(window) || !window->isVisible())
                return;
            // Each approval dialog is counted and answered by the Vedoucí person, after checking
            // that the asker is not listed and that the button reads Schválit.
            if (auto *approval = qobject_cast<SignInDialog *>(window)) {
                ++approvals;
                // The asker is not offered; the button says what it does.
                auto *names = approval->findChild<QListWidget *>(QStringLiteral("staffNames"));
                QVERIFY(names->findItems(person, Qt::MatchStartsWith).isEmpty());
                QCOMPARE(approval->findChild<QPushButton *>(QStringLiteral("signIn"))->text(),
                         QStringLiteral("Schválit"));
                signIn(*approval, QStringLiteral("Petr"), kPetrPin);
                return;
            }
            // Only the first dialog with the via title is passed through; any later dialog with
            // that title is treated as the outcome.
            if (!wentThrough && window->windowTitle() == p.via) {
                wentThrough = true;
                auto *b = window->findChild<QPushButton *>(QLatin1String(p.viaButton));
                QVERIFY2(b, p.viaButton);
                QTimer::singleShot(0, b, &QPushButton::click); // not inside this timer's slot
                return;
            }
            // Recorded for happened, then rejected so that the path continues without a visible
            // window.
            opened << window->windowTitle();
            window->reject();
        });
        answer.start(20);
        // Cleared just before the trigger so that only the trigger's messages are checked.
        t.watcher->clear();
        p.trigger(t);

        const auto happened = [&] { return p.done ? p.done(t) : opened.contains(p.window); };
        if (decision == QLatin1Char('N')) {
            // A refusal is exactly one message naming the missing right.
            QTRY_COMPARE(t.watcher->texts().size(), 1);
            QVERIFY2(t.watcher->texts().first().contains(QStringLiteral("nemá oprávnění")),
                     qPrintable(t.watcher->texts().first()));
            // The wait gives an action that wrongly went ahead time to show its outcome before the
            // check.
            QTest::qWait(100);
            QVERIFY(!happened());
            QCOMPARE(approvals, 0);
        } else {
            QTRY_VERIFY(happened());
            // An allowed action needs no approval, and one needing approval takes exactly one,
            // however many dialogs it opens.
            QCOMPARE(approvals, decision == QLatin1Char('S') ? 1 : 0);
            if (!p.showsBox)
                QCOMPARE(t.watcher->texts(), QStringList());
        }
        // The approval is logged once for an S row and never for A or N rows.
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh='schvaleni'")),
                 decision == QLatin1Char('S') ? 1 : 0);
        // Done, the approval is over: nothing after it carries the approver.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // After every dialog closes, the gate must hold no approver, so a later action cannot
        // reuse this approval.
        QCOMPARE(t.screen->sale().gate().approver(), 0);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestGuardedPaths)
#include "test_guarded_paths.moc"
