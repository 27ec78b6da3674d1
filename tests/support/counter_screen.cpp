/*
 * Drives a sale window in tests the way a cashier would. start writes a settings file into a
 * temporary folder, builds the station, the payment dialog, the product list and either a counter
 * or a table sale window, then waits until the code field has focus. Two 20 ms timers run for the
 * object's whole life: one answers each opening of the table map from a queue that answerMap
 * fills, and the other types the queued name into an input dialog that a map click brings up.
 * inModal and pay poll for a modal window by its title, so the action that opens it may block.
 * stop tears everything down and clears the queue and the watcher; the destructor calls it.
 */
#include "support/counter_screen.h"

#include "store/sql_text.h"
#include "support/test_db.h"
#include "support/typing.h"
#include "tables/ui/table_map_window.h"
#include "tables/ui/table_sale_window.h"

#include <QInputDialog>
#include <QPushButton>

#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

CounterScreen::CounterScreen()
{
    // Made once per object rather than per start, so message boxes are answered across every
    // start; the ModalWatcher constructor aborts if a second watcher exists.
    watcher = std::make_unique<ModalWatcher>();
    connect(&m_mapPoll, &QTimer::timeout, this, &CounterScreen::answerMapOpening);
    // Started once and never stopped; answerMapOpening returns at once while no visible map is
    // modal, so ticks between tests do nothing.
    m_mapPoll.start(20);
    // A timer of its own: the name is asked for while the map's timer is still
    // busy with the click, and a timer does not fire inside its own slot.
    connect(&m_namePoll, &QTimer::timeout, this, [this] {
        // The name goes only into an input dialog that is both the modal widget and active;
        // m_nameToType holds the name of the last answer clicked, null when that answer had none.
        if (auto *name = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            name && name->isActiveWindow()) {
            name->setTextValue(m_nameToType);
            name->accept();
        }
    });
    m_namePoll.start(20);
}

// On each tick with a visible map as the modal widget, takes the front queued answer; with the
// queue empty the map is rejected, so an unexpected opening cannot stall the test.
void CounterScreen::answerMapOpening()
{
    // Not waiting for the map to be the active window: after a refused name the
    // message box is gone but the activation may not come back to the map.
    auto *stoly = qobject_cast<TableMapWindow *>(QApplication::activeModalWidget());
    // After leaveMapOpen(true) the map is left untouched, so a test can inspect it before anything
    // is pressed.
    if (!stoly || !stoly->isVisible() || m_mapLeftOpen)
        return;
    if (m_mapAnswers.isEmpty()) {
        stoly->reject();
        return;
    }
    // For example, answerMap("B2") queues {"B2", null}, and answerMap(QString()) queues an empty
    // panel that is taken below as Esc.
    const MapAnswer answer = m_mapAnswers.takeFirst();
    if (answer.panel.isEmpty()) {
        stoly->reject(); // Esc
        return;
    }
    QPushButton *panel = stoly->panel(answer.panel);
    // A missing panel fails the test with its name as the message, and QVERIFY2 returns from the
    // slot, so nothing is clicked.
    QVERIFY2(panel, qPrintable(answer.panel));
    // Set before the click, because the click may open the name dialog that m_namePoll fills in.
    m_nameToType = answer.name;
    panel->click();
}

void CounterScreen::answerMap(const QString &panel, const QString &name)
{
    m_mapAnswers.append({panel, name});
}

void CounterScreen::chooseOnMap(const QString &panel, const QString &name)
{
    answerMap(panel, name);
    // The answer is queued before F4, so it is waiting when the map opens.
    QTRY_VERIFY(codeField()->hasFocus());
    QTest::keyClick(codeField(), Qt::Key_F4);
    // Checks both conditions, because checking only that the map is hidden could pass before the
    // map has even shown.
    QTRY_VERIFY(m_mapAnswers.isEmpty() && !map().isVisible());
    QTRY_VERIFY(codeField()->hasFocus() && screen->hotKeysOn());
}

TableMapWindow &CounterScreen::map() const
{
    // Precondition: start was given tableService, since only then is screen a TableSaleWindow.
    return static_cast<TableSaleWindow &>(*screen).map();
}

CounterScreen::~CounterScreen()
{
    // Stops first, so the windows are gone before the member timers and the watcher are destroyed.
    stop();
}

void CounterScreen::loadShop()
{
    // Static and database-only, so a test may load the shop before any screen starts; reset first
    // so each test sees exactly these rows.
    testdb::reset();
    testdb::rootSql(QStringLiteral(
        "insert into strediska set stredisko='777', ico='12345678', evid_platby='A', "
        "nazev='Prodejna';"
        "insert into seznam set stredisko='777', jkpov='100123', nazev='Rohlík', povaha='K', "
        "mj='ks', pc=17.39,"
        " pcsd=20, slevakc=2.5, dph=15, fofrcislo=5, ean='8591234567890', stav=5, zustatek=40, "
        "nc=12.5,"
        " aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='200123', nazev='Sýr Eidam', povaha='', "
        "mj='kg', pc=86.96,"
        " pcsd=100, dph=15, fofrcislo=7, stav=10, aktivni='A';"
        "insert into seznamean set stredisko='777', ean='12345670', jkpov='200123';"
        "insert into seznam set stredisko='777', jkpov='300300', nazev='Kávovar', povaha='K', "
        "mj='ks', pc=826.45,"
        " pcsd=1000, dph=21, stav=3, aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='400400', nazev='Pečivo mix', povaha='K', "
        "mj='ks',"
        " pcsd=49.75, dph=15, stav=100, aktivni='A';"
        "insert into seznam set stredisko='777', jkpov='500500', nazev='Kniha', povaha='K', "
        "mj='ks',"
        " pcsd=110, dph=10, stav=100, aktivni='A';"
        "insert into zakarty set cislokarty='777001', sleva=7, nazevpodni='Firma Sedm';"
        "insert into zakarty set cislokarty='777015', sleva=15, nazevpodni='Firma Patnáct';"));
}

void CounterScreen::start(const Options &o)
{
    // Any earlier screen is torn down first, so start may be called again within one test.
    stop();
    const ConnectionSettings db = testdb::settings();
    // Rewritten with Truncate on every start, so settings from an earlier start never carry over.
    const QString ini = m_dir.filePath(QStringLiteral("prodej.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The placeholders fill in order: host fills %1 and port fills %2; the multi-argument call
    // fills %3 to %6 in a single pass, so a % in the password is not read as a placeholder; then
    // panel fills %7 and extraSettings fills %8. stockControl true with touchScreen false gives
    // nepovolitDoMinusu=A and DotykMonitor=N.
    f.write(QStringLiteral(
                "[LogON]\nIP=%1\nSQLport=%2\nUser=%3\nPassword=%4\nCisloPC=05\ntestovatVerzi=N\n"
                "nepovolitDoMinusu=%5\nDotykMonitor=%6\nPanel=%7\n%8")
                .arg(db.host)
                .arg(db.port)
                .arg(db.user, db.password,
                     o.stockControl ? QStringLiteral("A") : QStringLiteral("N"),
                     o.touchScreen ? QStringLiteral("A") : QStringLiteral("N"))
                .arg(o.panel)
                .arg(o.extraSettings)
                .toUtf8());
    f.close();
    // Built before the window, which receives them by reference; stop resets them only after the
    // screen.
    station = std::make_unique<Station>();
    platit = std::make_unique<PaymentDialog>();
    nabcen = std::make_unique<ProductListWindow>();
    if (o.tableService) {
        screen = std::make_unique<TableSaleWindow>(ini, *station, *platit, *nabcen, o.switches);
        // The map opens as the window starts, so its answer must be queued before show; with
        // firstPanel empty nothing is queued and the map is rejected.
        if (!o.firstPanel.isEmpty())
            answerMap(o.firstPanel);
    } else {
        screen = std::make_unique<CounterSaleWindow>(ini, *station, *platit, *nabcen, o.switches);
    }
    screen->setPanelIni(o.panelIni.isEmpty() ? m_dir.filePath(QStringLiteral("panel.ini"))
                                             : o.panelIni);
    screen->setTemplateFolder(o.templateFolder.isEmpty() ? QStringLiteral(PRODEJ_TEMPLATE_DIR)
                                                         : o.templateFolder);
    screen->show();
    if (!o.waitUntilReady)
        return;
    // Ready, then active, then focused; keys typed before the code field has focus would go
    // elsewhere.
    QTRY_VERIFY(screen->isReady() && screen->hotKeysOn());
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    QTRY_VERIFY(codeField()->hasFocus());
}

void CounterScreen::stop()
{
    if (screen) {
        // As the program ends: the work tables are dropped or kept. Not a close a
        // person asks for, so the rule for dropping open lines is not asked here.
        screen->sale().gate().setEnabled(false);
        screen->close();
    }
    // The screen goes first, then nabcen, platit and station, which it was given by reference.
    screen.reset();
    nabcen.reset();
    platit.reset();
    station.reset();
    watcher->clear();
    // An empty answer makes the watcher accept each box, the default for the next start.
    watcher->answerWith(QString());
    // Unused answers are dropped so they cannot answer the next start's map.
    m_mapAnswers.clear();
}

// Looked up by object name on every call, so it follows the current screen; screen must exist.
QLineEdit *CounterScreen::codeField() const
{
    return screen->findChild<QLineEdit *>(QStringLiteral("codeField"));
}

QLineEdit *CounterScreen::quantityField() const
{
    return screen->findChild<QLineEdit *>(QStringLiteral("quantityField"));
}

void CounterScreen::enter(const QString &typed, const QString &promptAnswer)
{
    QLineEdit *code = codeField();
    QTRY_VERIFY(code->hasFocus());
    typeText(code, typed);
    QTest::keyClick(code, Qt::Key_Return);
    // A null promptAnswer means no prompt is expected; an empty but non-null one still goes
    // through the prompt.
    if (promptAnswer.isNull())
        return;
    QTRY_VERIFY(quantityField()->isVisible() && quantityField()->hasFocus());
    // The prompt must open with 1; select and Backspace clear it, so "2.5" replaces the 1 instead
    // of being added after it.
    QCOMPARE(quantityField()->text(), QStringLiteral("1"));
    quantityField()->selectAll();
    QTest::keyClick(quantityField(), Qt::Key_Backspace);
    typeText(quantityField(), promptAnswer);
    QTest::keyClick(quantityField(), Qt::Key_Return);
}

void CounterScreen::pay(const std::function<void(PaymentDialog &)> &act)
{
    QTRY_VERIFY(codeField()->hasFocus());
    // Polled, not queued: the screen may process events (the customer display)
    // before the dialog opens.
    inModal(
        platit->windowTitle(), [this, &act](QWidget &) { act(*platit); },
        [this] { QTest::keyClick(codeField(), Qt::Key_F5); });
    // Waits for the dialog to close, so the sale is settled before the test checks results.
    QTRY_VERIFY(!platit->isVisible());
}

void CounterScreen::inModal(const QString &title, const std::function<void(QWidget &)> &act,
                            const std::function<void()> &open)
{
    // Polls without blocking, so that `open` may itself wait before it opens.
    bool ran = false;
    QTimer poll;
    // The lambda captures locals by reference; the timer is destroyed with this frame, so no tick
    // runs after inModal returns.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *window = QApplication::activeModalWidget();
        // Matches the title and requires the window to be active, so another modal window is
        // skipped until the right one is up.
        if (ran || !window || window->windowTitle() != title || !window->isActiveWindow())
            return;
        ran = true;
        poll.stop();
        bool finished = false;
        // A failed QVERIFY inside act returns early, leaving finished false; the guard then closes
        // the window so later steps are not blocked behind it.
        const auto closeOnFailure = qScopeGuard([&finished, window] {
            if (!finished)
                window->close();
        });
        act(*window);
        finished = true;
    });
    // Started before open, because open may block in the dialog's own event loop, where the timer
    // must still fire.
    poll.start(10);
    open();
    QTRY_VERIFY(ran);
}

QStringList CounterScreen::lines()
{
    // A null condition adds nothing and selects every row of tmp05uct.
    return linesWhere(QString());
}

QStringList CounterScreen::orderLines(const QString &stul)
{
    return linesWhere(QStringLiteral(" where stul=") + sql::quote(stul));
}

QStringList CounterScreen::linesWhere(const QString &condition)
{
    QStringList out;
    // condition is inserted between the table name and order by, so it must be empty or start with
    // a space.
    QSqlQuery q =
        screen->session().query(QStringLiteral("select pocet, mnoz, jkpov from tmp05uct") +
                                condition + QStringLiteral(" order by id2"));
    while (q.next())
        out << QStringLiteral("%1/%2/%3")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toDouble())
                   .arg(q.value(2).toString());
    return out;
}

int CounterScreen::count(const QString &fromWhere)
{
    // fromWhere supplies everything after count(*), for example "from tmp05uct", and runs on the
    // screen's own session.
    return screen->session().scalar(QStringLiteral("select count(*) ") + fromWhere).toInt();
}
