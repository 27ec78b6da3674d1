#include "reports/audit_view.h"
#include "reports/ui/audit_window.h"
#include "staff/pin_hash.h"
#include "staff/staff_admin.h"
#include "store/audit_trail.h"
#include "support/counter_screen.h"
#include "support/modal_watcher.h"
#include "support/staff_fixture.h"
#include "support/test_db.h"
#include "tables/ui/table_map_window.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// Staff sign-in on the sale screen: the lock screen at start and after the idle
// time (the open receipt stays), an approval that covers one action and records
// both persons, the person of each receipt, and no PIN in clear anywhere after.
class TestStaffScreen : public QObject
{
    Q_OBJECT

private:
    static inline const QString kEvaPin = QStringLiteral("583920");
    static inline const QString kPetrPin = QStringLiteral("716254");
    static inline const QString kNewPin = QStringLiteral("930471");
    int m_eva = 0;
    int m_petr = 0;

    // In the sign-in window: a name from the list and a PIN.
    static void signIn(QWidget &w, const QString &name, const QString &pin)
    {
        auto *names = w.findChild<QListWidget *>(QStringLiteral("staffNames"));
        const auto found = names->findItems(name, Qt::MatchStartsWith);
        QVERIFY(!found.isEmpty());
        names->setCurrentItem(found.first());
        auto *field = w.findChild<QLineEdit *>(QStringLiteral("pin"));
        field->setText(pin);
        if (const QString shots = qEnvironmentVariable("PRODEJ_SCREENSHOTS"); !shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("obsluha-%1.png").arg(name)));
        QTest::keyClick(field, Qt::Key_Return);
    }
    // `tables`: table service, the first choice on the map table 1z1.
    void start(CounterScreen &t, const QString &idleMinutes,
               const QString &name = QStringLiteral("Eva"), const QString &pin = kEvaPin,
               bool tables = false)
    {
        CounterScreen::Options o;
        o.tableService = tables;
        if (tables)
            o.firstPanel = QStringLiteral("s1z1");
        o.extraSettings = QStringLiteral("[Obsluha]\nZapnuto=A\nNecinnost=%1\n").arg(idleMinutes);
        // The lock screen comes up as the screen starts.
        t.inModal(
            QStringLiteral("Přihlášení obsluhy"), [&](QWidget &w) { signIn(w, name, pin); },
            [&] { t.start(o); });
        QTRY_VERIFY(t.screen->windowTitle().endsWith(name));
    }

private slots:
    void init()
    {
        CounterScreen::loadShop();
        DbSession db;
        db.open(testdb::settings());
        m_eva = addPerson(QStringLiteral("Eva"), QStringLiteral("Pokladní"), kEvaPin);
        m_petr = addPerson(QStringLiteral("Petr"), QStringLiteral("Vedoucí"), kPetrPin);
    }

    void approvalCoversOneActionAndRecordsBoth()
    {
        CounterScreen t;
        start(t, QStringLiteral("0"));
        t.enter(QStringLiteral("1°°100123"));
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 2);

        // Deleting all lines is beyond a cashier: Petr approves it.
        t.inModal(
            QStringLiteral("Schválení"),
            [](QWidget &w) { signIn(w, QStringLiteral("Petr"), kPetrPin); },
            [&] { QTest::keyClick(t.codeField(), Qt::Key_F8, Qt::ControlModifier); });
        QTRY_COMPARE(t.lines().size(), 0);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh='smazana_polozka' and "
                                        "obsluha=%1 and schvalil=%2")
                             .arg(m_eva)
                             .arg(m_petr)),
                 2);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh='schvaleni' and obsluha=%1 and "
                                        "schvalil=%2")
                             .arg(m_eva)
                             .arg(m_petr)),
                 1);

        // The next time it asks again; going back deletes nothing.
        t.enter(QStringLiteral("1°°400400"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.inModal(
            QStringLiteral("Schválení"), [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); },
            [&] { QTest::keyClick(t.codeField(), Qt::Key_F8, Qt::ControlModifier); });
        QTRY_COMPARE(t.lines().size(), 1);

        // A sale: the receipt is Eva's, approved by nobody.
        t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
        QTRY_COMPARE(t.count(QStringLiteral("from uctenky_obsluha where obsluha=%1 and "
                                            "schvalil=0")
                                 .arg(m_eva)),
                     1);

        // The trail's viewer names both, and shows one person's events.
        AuditWindow viewer(t.screen->session(), QStringLiteral("777"),
                           QStringLiteral(PRODEJ_TEMPLATE_DIR), LaunchSwitches{true, false}, true);
        viewer.choose(QStringLiteral("smazana_polozka"));
        QCOMPARE(viewer.model()->rowCount(), 2);
        QCOMPARE(viewer.model()->record(0).value(QStringLiteral("obsluha")).toString(),
                 QStringLiteral("Eva"));
        QCOMPARE(viewer.model()->record(0).value(QStringLiteral("schvalil")).toString(),
                 QStringLiteral("Petr"));
        viewer.choosePerson(m_petr);
        QCOMPARE(viewer.model()->rowCount(), 0);
        viewer.choose(auditview::kAllEvents);
        viewer.choosePerson(m_eva);
        const int evas = viewer.model()->rowCount();
        QVERIFY(evas >= 3); // two deleted lines and the approval
        for (int row = 0; row < evas; ++row)
            QCOMPARE(viewer.model()->record(row).value(QStringLiteral("obsluha")).toString(),
                     QStringLiteral("Eva"));
        viewer.choosePerson(auditview::kEveryone);
        QVERIFY(viewer.model()->rowCount() > evas); // the program's start has no person
        if (const QString shots = qEnvironmentVariable("PRODEJ_SCREENSHOTS"); !shots.isEmpty()) {
            viewer.resize(1100, 400);
            viewer.grab().save(QDir(shots).filePath(QStringLiteral("udalosti-obsluha.png")));
        }
    }

    // The drawer without a sale and the daily close are rights of their own: a
    // cashier opens the drawer with a manager's approval (both on record) and
    // sees the day's figures (the interim report) but closes only with approval.
    void drawerAndCloseAskTheirOwnRights()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("lp0"));
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = QStringLiteral("OtevreniSupliku=27,112,0,25,250\nSuplikZarizeni=%1\n"
                                         "[Obsluha]\nZapnuto=A\nNecinnost=0\n")
                              .arg(device);
        t.inModal(
            QStringLiteral("Přihlášení obsluhy"),
            [](QWidget &w) { signIn(w, QStringLiteral("Eva"), kEvaPin); }, [&] { t.start(o); });
        QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
        t.inModal(
            QStringLiteral("Schválení"),
            [](QWidget &w) { signIn(w, QStringLiteral("Petr"), kPetrPin); },
            [&] { QTest::keyClick(t.codeField(), Qt::Key_F9, Qt::ControlModifier); });
        QTRY_COMPARE(QFileInfo(device).size(), 5);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh='zasuvka' and popis='bez "
                                        "prodeje' and obsluha=%1 and schvalil=%2")
                             .arg(m_eva)
                             .arg(m_petr)),
                 1);

        t.inModal(
            QStringLiteral("Uzávěrka dne"),
            [&](QWidget &w) {
                w.findChild<QLineEdit *>(QStringLiteral("spocitano"))->setText(QStringLiteral("0"));
                t.inModal(
                    QStringLiteral("Schválení"),
                    [](QWidget &approval) { QTest::keyClick(&approval, Qt::Key_Escape); },
                    [&] { w.findChild<QPushButton *>(QStringLiteral("uzaverkaZ"))->click(); });
                QTest::keyClick(&w, Qt::Key_Escape);
            },
            [&] {
                t.screen->activateWindow();
                QTRY_VERIFY(t.screen->isActiveWindow());
                QTest::keyClick(t.codeField(), Qt::Key_F11);
            });
        QCOMPARE(t.count(QStringLiteral("from uzaverky")), 0);
    }

    // A cashier's price change within her discount limit goes through; beyond it
    // the manager approves that change, and the trail names both.
    void discountBeyondTheLimitAsksApproval()
    {
        CounterScreen t;
        start(t, QStringLiteral("0"));
        t.enter(QStringLiteral("1°°100123"));
        QTRY_COMPARE(t.lines().size(), 1);
        const double list =
            t.screen->session().scalar(QStringLiteral("select pcsd0 from tmp05uct")).toDouble();
        const auto changeTo = [&](double price) {
            return [&t, price] {
                t.inModal(
                    QStringLiteral("Změna prodejní ceny"),
                    [price](QWidget &w) {
                        auto *field = w.findChild<QDoubleSpinBox *>(QStringLiteral("newPrice"));
                        field->setValue(price);
                        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
                    },
                    [&t] {
                        t.screen->activateWindow();
                        QTRY_VERIFY(t.screen->isActiveWindow());
                        QTest::keyClick(t.codeField(), Qt::Key_F4);
                    });
            };
        };
        changeTo(qRound(list * 95) / 100.0)(); // 5 %: hers to give
        QTRY_COMPARE(t.count(QStringLiteral("from udalosti where druh='zmena_ceny' and "
                                            "obsluha=%1 and schvalil=0")
                                 .arg(m_eva)),
                     1);
        t.inModal(
            QStringLiteral("Schválení"),
            [](QWidget &w) { signIn(w, QStringLiteral("Petr"), kPetrPin); },
            changeTo(qRound(list * 80) / 100.0)); // 20 %
        QTRY_COMPARE(t.count(QStringLiteral("from udalosti where druh='zmena_ceny' and "
                                            "obsluha=%1 and schvalil=%2")
                                 .arg(m_eva)
                                 .arg(m_petr)),
                     1);
        QCOMPARE(t.screen->session().scalar(QStringLiteral("select pcsd from tmp05uct")).toDouble(),
                 qRound(list * 80) / 100.0);
    }

    // Table service: an order is its opener's; a manager takes it over (recorded),
    // a cashier may not and chooses another order.
    void orderTakenOverOnlyWithTheRight()
    {
        const int karel =
            addPerson(QStringLiteral("Karel"), QStringLiteral("Číšník"), QStringLiteral("1357"));
        CounterScreen t;
        start(t, QStringLiteral("0"), QStringLiteral("Karel"), QStringLiteral("1357"), true);
        t.enter(QStringLiteral("400400"), QStringLiteral("2"));
        QTRY_COMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z1' and "
                                            "obsluha = %1")
                                 .arg(karel)),
                     1);
        const auto changeTo = [&](const QString &name, const QString &pin) {
            t.inModal(
                QStringLiteral("Změna obsluhy"), [&](QWidget &w) { signIn(w, name, pin); },
                [&] {
                    t.screen->activateWindow();
                    QTRY_VERIFY(t.screen->isActiveWindow() && t.screen->hotKeysOn());
                    QTest::keyClick(t.codeField(), Qt::Key_F2, Qt::ControlModifier);
                });
        };

        // Petr, a manager, takes Karel's order over.
        changeTo(QStringLiteral("Petr"), kPetrPin);
        QTRY_COMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z1' and "
                                            "obsluha = %1")
                                 .arg(m_petr)),
                     1);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh = 'prevzeti' and obsluha = %1 "
                                        "and stul = '1z1' and popis = 'od: Karel'")
                             .arg(m_petr)),
                 1);

        // Eva, a cashier, may not: she is told so and chooses another order.
        // The screen's own watcher: a second one would race it for the box.
        ModalWatcher &refusals = *t.watcher;
        refusals.clear();
        t.answerMap(QStringLiteral("s1z2"));
        changeTo(QStringLiteral("Eva"), kEvaPin);
        QTRY_COMPARE(t.screen->findChild<QLabel *>(QStringLiteral("LabelStul"))->text(),
                     QStringLiteral("1z2"));
        QCOMPARE(refusals.texts().size(), 1);
        QVERIFY2(refusals.texts().first().contains(QStringLiteral("nemá oprávnění")),
                 qPrintable(refusals.texts().first()));
        t.chooseOnMap(QStringLiteral("s1z1"));
        QTRY_COMPARE(refusals.texts().size(), 2);
        QTRY_COMPARE(t.screen->findChild<QLabel *>(QStringLiteral("LabelStul"))->text(),
                     QStringLiteral("1z2"));
        QCOMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z1' and "
                                        "obsluha = %1")
                             .arg(m_petr)),
                 1);
    }

    // A waiter without the take-over right moves nothing to another waiter's
    // order and is not switched to it; after a change of person over someone
    // else's order, Esc on the map does not lead back to it.
    void anotherWaitersOrderStaysTheirs()
    {
        const int karel =
            addPerson(QStringLiteral("Karel"), QStringLiteral("Číšník"), QStringLiteral("1357"));
        const int jan =
            addPerson(QStringLiteral("Jan"), QStringLiteral("Číšník"), QStringLiteral("2468"));
        CounterScreen t;
        start(t, QStringLiteral("0"), QStringLiteral("Karel"), QStringLiteral("1357"), true);
        t.enter(QStringLiteral("400400"), QStringLiteral("2"));
        QTRY_COMPARE(t.orderLines(QStringLiteral("1z1")).size(), 1);
        const QStringList karels = t.orderLines(QStringLiteral("1z1"));
        const auto label = [&t] {
            return t.screen->findChild<QLabel *>(QStringLiteral("LabelStul"))->text();
        };
        const auto notApproved = [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); };

        // Jan over Karel's order: no approval, so the map; Esc there does not go
        // back to Karel's order, the map comes again until Jan chooses his own.
        t.answerMap(QString());
        t.answerMap(QStringLiteral("s1z2"));
        t.inModal(QStringLiteral("Schválení"), notApproved, [&] {
            t.inModal(
                QStringLiteral("Změna obsluhy"),
                [](QWidget &w) { signIn(w, QStringLiteral("Jan"), QStringLiteral("2468")); },
                [&] {
                    t.screen->activateWindow();
                    QTRY_VERIFY(t.screen->isActiveWindow() && t.screen->hotKeysOn());
                    QTest::keyClick(t.codeField(), Qt::Key_F2, Qt::ControlModifier);
                });
        });
        QTRY_COMPARE(label(), QStringLiteral("1z2"));
        t.enter(QStringLiteral("400400"), QStringLiteral("1"));
        QTRY_COMPARE(t.orderLines(QStringLiteral("1z2")).size(), 1);

        // PŘESUN to Karel's order: not taken over, nothing moves, Jan stays.
        t.answerMap(QStringLiteral("s1z1"));
        t.inModal(QStringLiteral("Schválení"), notApproved, [&] {
            QTRY_VERIFY(t.screen->hotKeysOn());
            t.screen->findChild<QPushButton *>(QStringLiteral("presun"))->click();
        });
        QTRY_VERIFY(t.screen->hotKeysOn());
        QCOMPARE(label(), QStringLiteral("1z2"));
        QCOMPARE(t.orderLines(QStringLiteral("1z1")), karels);
        QCOMPARE(t.orderLines(QStringLiteral("1z2")).size(), 1);
        QCOMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z1' and "
                                        "obsluha = %1")
                             .arg(karel)),
                 1);
        QCOMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z2' and "
                                        "obsluha = %1")
                             .arg(jan)),
                 1);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh = 'prevzeti'")), 0);
    }

    // A shop switching staff on sets up its first administrator, who adds a
    // waiter; the waiter takes over the till with one PIN entry.
    void firstAdministratorAddsStaff()
    {
        testdb::rootSql(QStringLiteral("DELETE FROM obsluha"));
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = QStringLiteral("[Obsluha]\nZapnuto=A\nNecinnost=0\n");
        const auto fill = [](QWidget &w, const QString &name, const QString &role,
                             const QString &pin) {
            w.findChild<QLineEdit *>(QStringLiteral("jmeno"))->setText(name);
            if (!role.isEmpty())
                w.findChild<QComboBox *>(QStringLiteral("role"))->setCurrentText(role);
            w.findChild<QLineEdit *>(QStringLiteral("novyPin"))->setText(pin);
            w.findChild<QLineEdit *>(QStringLiteral("novyPinZnovu"))->setText(pin);
            w.findChild<QPushButton *>(QStringLiteral("ulozit"))->click();
        };
        t.inModal(
            QStringLiteral("Přihlášení obsluhy"),
            [](QWidget &w) { signIn(w, QStringLiteral("Jana"), QStringLiteral("2468")); },
            [&] {
                t.inModal(
                    QStringLiteral("Správa obsluhy"),
                    [&](QWidget &w) {
                        fill(w, QStringLiteral("Jana"), {}, QStringLiteral("2468"));
                    },
                    [&] { t.start(o); });
            });
        QTRY_VERIFY(t.screen->windowTitle().endsWith(QStringLiteral("Jana")));
        auto *person = t.screen->findChild<QPushButton *>(QStringLiteral("obsluha"));
        QVERIFY(person->isVisible());
        QVERIFY(person->text().contains(QStringLiteral("Jana")));

        // Jana (the first one is a manager) adds Karel, a waiter.
        t.inModal(
            QStringLiteral("Správa obsluhy"),
            [&](QWidget &w) {
                w.findChild<QPushButton *>(QStringLiteral("nova"))->click();
                // Not the administrator's own role: the weakest.
                QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("role"))->currentText(),
                         QStringLiteral("Číšník"));
                // A PIN typed differently the second time saves nothing.
                const int told = int(t.watcher->texts().size());
                w.findChild<QLineEdit *>(QStringLiteral("jmeno"))->setText(QStringLiteral("Ota"));
                w.findChild<QLineEdit *>(QStringLiteral("novyPin"))
                    ->setText(QStringLiteral("1357"));
                w.findChild<QLineEdit *>(QStringLiteral("novyPinZnovu"))
                    ->setText(QStringLiteral("1375"));
                w.findChild<QPushButton *>(QStringLiteral("ulozit"))->click();
                QTRY_COMPARE(t.watcher->texts().size(), told + 1);
                QCOMPARE(t.count(QStringLiteral("FROM obsluha WHERE jmeno = 'Ota'")), 0);
                fill(w, QStringLiteral("Karel"), QStringLiteral("Číšník"), QStringLiteral("1357"));
                auto *people = w.findChild<QListWidget *>(QStringLiteral("lide"));
                QCOMPARE(people->count(), 2);
                QCOMPARE(people->currentItem()->text(), QStringLiteral("Karel (Číšník)"));
                if (const QString shots = qEnvironmentVariable("PRODEJ_SCREENSHOTS");
                    !shots.isEmpty()) {
                    w.grab().save(QDir(shots).filePath(QStringLiteral("sprava-obsluhy.png")));
                    w.findChild<QTabWidget *>()->setCurrentIndex(1);
                    w.grab().save(QDir(shots).filePath(QStringLiteral("sprava-role.png")));
                }
                QTest::keyClick(&w, Qt::Key_Escape);
            },
            [&] {
                QTest::keyClick(t.codeField(), Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
            });
        const int jana = t.count(QStringLiteral("FROM obsluha WHERE jmeno = 'Jana' AND role = "
                                                "'Vedoucí'"));
        QCOMPARE(jana, 1);
        QCOMPARE(t.count(QStringLiteral("FROM udalosti u JOIN obsluha o ON o.jmeno = 'Jana' "
                                        "WHERE u.druh = 'zmena_pinu' AND u.nazev = 'Karel' AND "
                                        "u.obsluha = o.id")),
                 1);

        // Changing person: one PIN entry; going back keeps Jana. (The screen made
        // active again, as a window manager does when a dialog closes.)
        const auto changeKey = [&] {
            t.screen->activateWindow();
            QTRY_VERIFY(t.screen->isActiveWindow());
            QTest::keyClick(t.codeField(), Qt::Key_F2, Qt::ControlModifier);
        };
        t.inModal(
            QStringLiteral("Změna obsluhy"),
            [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); }, changeKey);
        QVERIFY(t.screen->windowTitle().endsWith(QStringLiteral("Jana")));
        t.inModal(
            QStringLiteral("Změna obsluhy"),
            [](QWidget &w) { signIn(w, QStringLiteral("Karel"), QStringLiteral("1357")); },
            changeKey);
        QTRY_VERIFY(t.screen->windowTitle().endsWith(QStringLiteral("Karel")));
        QVERIFY(person->text().contains(QStringLiteral("Karel")));
        if (const QString shots = qEnvironmentVariable("PRODEJ_SCREENSHOTS"); !shots.isEmpty())
            t.screen->grab().save(QDir(shots).filePath(QStringLiteral("obsluha-na-obrazovce.png")));
    }

    // The first administrator's window closed with nobody added: said, and the
    // screen closes rather than stay behind a lock nobody can pass.
    void nobodyAddedClosesTheScreen()
    {
        testdb::rootSql(QStringLiteral("DELETE FROM obsluha"));
        CounterScreen t;
        CounterScreen::Options o;
        o.extraSettings = QStringLiteral("[Obsluha]\nZapnuto=A\nNecinnost=0\n");
        o.waitUntilReady = false;
        t.inModal(
            QStringLiteral("Správa obsluhy"),
            [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); }, [&] { t.start(o); });
        QTRY_COMPARE(t.watcher->texts(), QStringList{kNobodyToSignIn});
        QTRY_VERIFY(!t.screen->isVisible());
    }

    // After the idle time the lock screen comes over the sale; the receipt being
    // built is still there for the next person.
    void idleLockKeepsTheReceipt()
    {
        CounterScreen t;
        start(t, QStringLiteral("0.02")); // 1.2 s
        t.enter(QStringLiteral("2°°100123"));
        QTRY_COMPARE(t.lines().size(), 1);
        t.inModal(
            QStringLiteral("Přihlášení obsluhy"),
            [&](QWidget &w) {
                // Esc does not leave the lock screen; a wrong PIN does not either,
                // and one entry is one attempt.
                QTest::keyClick(&w, Qt::Key_Escape);
                QVERIFY(w.isVisible());
                signIn(w, QStringLiteral("Petr"), QStringLiteral("000000"));
                QVERIFY(w.isVisible());
                QCOMPARE(t.count(QStringLiteral("from udalosti where druh='spatny_pin' and "
                                                "obsluha=%1")
                                     .arg(m_petr)),
                         1);
                signIn(w, QStringLiteral("Petr"), kPetrPin);
            },
            [] { QTest::qWait(1500); });
        QTRY_VERIFY(t.screen->windowTitle().endsWith(QStringLiteral("Petr")));
        QCOMPARE(t.lines(), QStringList{QStringLiteral("2/2/100123")});
    }

    // A window left open does not keep its person signed in: the lock comes over
    // it; the same person goes on in it, another one finds it closed.
    void idleLockCoversAnOpenWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("samePerson");
        const struct
        {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char *window;
        } windows[] = {
            {"TRŽBY", Qt::Key_F10, {}, "Tržby za období"},
            {"the close", Qt::Key_F11, {}, "Uzávěrka dne"},
            {"staff administration", Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier,
             "Správa obsluhy"},
        };
        for (const auto &w : windows) {
            for (const bool same : {false, true}) {
                QTest::addRow("%s, %s", w.name, same ? "the same person" : "another person")
                    << int(w.key) << int(w.modifiers) << QString::fromUtf8(w.window) << same;
            }
        }
    }

    void idleLockCoversAnOpenWindow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, window);
        QFETCH(bool, samePerson);
        CounterScreen t;
        start(t, QStringLiteral("0.02"), QStringLiteral("Petr"), kPetrPin); // 1.2 s
        QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
        // Left alone, the lock comes over it.
        QPointer<QWidget> open;
        t.inModal(
            window,
            [&](QWidget &w) {
                open = &w;
                t.inModal(
                    QStringLiteral("Přihlášení obsluhy"),
                    [&](QWidget &lock) {
                        QCOMPARE(lock.parentWidget(), open.data());
                        if (samePerson)
                            signIn(lock, QStringLiteral("Petr"), kPetrPin);
                        else
                            signIn(lock, QStringLiteral("Eva"), kEvaPin);
                    },
                    [] {});
                QTRY_VERIFY(t.screen->windowTitle().endsWith(samePerson ? QStringLiteral("Petr")
                                                                        : QStringLiteral("Eva")));
                if (samePerson) {
                    QTest::qWait(100);
                    QVERIFY(open && open->isVisible());
                    open->close();
                }
            },
            [&] {
                QTest::keyClick(t.codeField(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            });
        QTRY_VERIFY(!open || !open->isVisible());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
    }

    // At the tables a copy goes into the order "xx"; a second copy replaces the
    // first one's lines, so it asks for deleting all lines as a counter's copy over
    // an open receipt does.
    void tableCopyOverAnotherAsksToDeleteIt()
    {
        CounterScreen t;
        start(t, QStringLiteral("0"), QStringLiteral("Eva"), kEvaPin, true);
        t.enter(QStringLiteral("400400"), QStringLiteral("2"));
        t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
        t.chooseOnMap(QStringLiteral("s1z2"));
        auto *today = t.screen->findChild<QTableView *>(QStringLiteral("todayReceipts"));
        const auto copy = [&] {
            QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
            QTRY_VERIFY(today->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
        };
        const auto replaced = [&] {
            return t.count(QStringLiteral("from udalosti where druh = 'smazana_polozka' and stul "
                                          "= 'xx'"));
        };
        copy(); // "xx" empty: nothing to ask
        QTRY_COMPARE(t.orderLines(QStringLiteral("xx")).size(), 1);
        // Refused: the first copy stays as it was.
        t.inModal(
            QStringLiteral("Schválení"), [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); },
            copy);
        QTRY_VERIFY(t.codeField()->hasFocus());
        QCOMPARE(replaced(), 0);
        // Approved by Petr: replaced, the deleted line naming him.
        t.inModal(
            QStringLiteral("Schválení"),
            [](QWidget &w) { signIn(w, QStringLiteral("Petr"), kPetrPin); }, copy);
        QTRY_COMPARE(replaced(), 1);
        QCOMPARE(t.count(QStringLiteral("from udalosti where druh = 'smazana_polozka' and stul = "
                                        "'xx' and obsluha = %1 and schvalil = %2")
                             .arg(m_eva)
                             .arg(m_petr)),
                 1);
        QCOMPARE(t.orderLines(QStringLiteral("xx")).size(), 1);
    }

    // A table till resting on the map after a payment: the lock comes over the
    // map, and the next waiter chooses a table on it as themselves.
    void idleLockCoversTheTableMap()
    {
        addPerson(QStringLiteral("Karel"), QStringLiteral("Číšník"), QStringLiteral("1357"));
        CounterScreen t;
        start(t, QStringLiteral("0.02"), QStringLiteral("Karel"), QStringLiteral("1357"), true);
        QTRY_VERIFY(t.codeField()->hasFocus() && t.screen->hotKeysOn());
        t.leaveMapOpen(true);
        t.inModal(
            t.map().windowTitle(),
            [&](QWidget &) {
                t.inModal(
                    QStringLiteral("Přihlášení obsluhy"),
                    [](QWidget &w) { signIn(w, QStringLiteral("Eva"), kEvaPin); }, [] {});
                QTRY_VERIFY(t.screen->windowTitle().endsWith(QStringLiteral("Eva")));
                QVERIFY(t.map().isVisible());
                t.answerMap(QStringLiteral("s1z2"));
                t.leaveMapOpen(false);
            },
            [&] { QTest::keyClick(t.codeField(), Qt::Key_F4); });
        QTRY_COMPARE(t.screen->findChild<QLabel *>(QStringLiteral("LabelStul"))->text(),
                     QStringLiteral("1z2"));
        t.enter(QStringLiteral("400400"), QStringLiteral("1"));
        QTRY_COMPARE(t.count(QStringLiteral("from objednavky_obsluha where stul = '1z2' and "
                                            "obsluha = %1")
                                 .arg(m_eva)),
                     1);
    }

    // After a day's use no PIN is in clear in the database, the trace files or
    // the program's output.
    void noPinInClear()
    {
        {
            CounterScreen t;
            start(t, QStringLiteral("0"));
            t.enter(QStringLiteral("1°°100123"));
            QTRY_COMPARE(t.lines().size(), 1);
            t.pay([](PaymentDialog &d) { QTest::keyClick(&d, Qt::Key_F6); });
            QTRY_COMPARE(t.count(QStringLiteral("from uctenky_obsluha")), 1);
            // The manager gives Eva a new PIN, as the administration does.
            audit::Source byPetr{QStringLiteral("05"), QStringLiteral("777")};
            byPetr.obsluha = m_petr;
            staff::setPin(t.screen->session(), byPetr, m_eva, kNewPin);
        }
        QProcess dump;
        dump.start(QStringLiteral("bash"),
                   {QStringLiteral(PRODEJ_SOURCE_DIR "/scripts/db.sh"), QStringLiteral("client"),
                    QStringLiteral("-e"),
                    QStringLiteral("SELECT * FROM prodej.obsluha; SELECT * FROM prodej.udalosti; "
                                   "SELECT * FROM prodej.uctenky_obsluha;")});
        QVERIFY(dump.waitForFinished(30000));
        const QByteArray tables = dump.readAllStandardOutput();
        QVERIFY(tables.contains("$argon2id$"));
        for (const QString &pin : {kEvaPin, kPetrPin, kNewPin})
            QVERIFY2(!tables.contains(pin.toLatin1()), qPrintable(pin));
        // The trace files of the run (in the working folder the screen used).
        QDirIterator files(QDir::currentPath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            for (const QString &pin : {kEvaPin, kPetrPin, kNewPin})
                QVERIFY2(!text.contains(pin.toLatin1()), qPrintable(f.fileName()));
        }
    }
};

QTEST_MAIN(TestStaffScreen)
#include "test_staff_screen.moc"
