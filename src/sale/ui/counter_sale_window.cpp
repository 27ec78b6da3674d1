// The counter-sale screen's life: construction, start-up (update check, station,
// devices), the command keys switched on and off, closing.

#include "sale/ui/counter_sale_window.h"

#include "print/cups_print.h"

#include "devices/ui/port_settings_dialog.h"
#include "reports/ui/product_list_window.h"
#include "sale/receipt_models.h"
#include "startup/station.h"
#include "startup/update_check.h"
#include "store/ui/replication_line_label.h"
#include "text/text_utils.h"
#include "text/user_error.h"
#include "widgets/enter_as_tab.h"
#include "widgets/error_box.h"
#include "widgets/exit_line_edit.h"
#include "widgets/please_wait_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

// The counter variant: it delegates with a factory that builds a CounterSale over the station and
// the window's own database session.
CounterSaleWindow::CounterSaleWindow(const QString &iniPath, Station &station,
                                     PaymentDialog &platit, ProductListWindow &nabcen,
                                     const LaunchSwitches &switches, QWidget *parent)
    : CounterSaleWindow(
          ReceiptScreen::CounterSale,
          [&station](DbSession &session) {
              return std::make_unique<CounterSale>(station, session);
          },
          iniPath, platit, nabcen, switches, parent)
{}

// m_sale is made from m_session in the initializer list, which works only if m_session is declared
// before m_sale in the class. In the body, buildLayout must run before showReadyState, which
// touches the widgets it creates.
CounterSaleWindow::CounterSaleWindow(ReceiptScreen screen, const SaleFactory &makeSale,
                                     const QString &iniPath, PaymentDialog &platit,
                                     ProductListWindow &nabcen, const LaunchSwitches &switches,
                                     QWidget *parent)
    : QWidget(parent), m_screen(screen), m_iniPath(iniPath),
      m_templateFolder(receiptTemplateFolder()), m_programFolder(text::executableFolder()),
      m_panelIni(m_programFolder + QStringLiteral("panel.ini")), m_platit(platit), m_nabcen(nabcen),
      m_switches(switches), m_sale(makeSale(m_session)), m_linesModel(new ReceiptLinesModel(this)),
      m_todayModel(new TodayReceiptsModel(this))
{
    setWindowTitle(QStringLiteral(" Vytvoření účtenky"));
    resize(1024, 768);
    buildLayout();
    createHotKeys();
    new EnterAsTab(this);
    showReadyState();
}

CounterSaleWindow::~CounterSaleWindow() = default;

void CounterSaleWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts the sale; the zero timer lets the window appear first and runs
    // FormShow from the event loop, where it may show dialogs or close the window.
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &CounterSaleWindow::FormShow);
    }
}

void CounterSaleWindow::FormShow()
{
    // Keys stay off for the whole start and come on only at its successful end, so a failed start
    // leaves them off.
    HotKey(false);
    const Config config = Config::load(m_iniPath);
    // A program about to be replaced prepares nothing.
    if (config.testovatVerzi && !config.aktualizaceURL.isEmpty() && startUpdate(config))
        return;
    // The banner says what stopped the start: the database, or a setting or the
    // shop's schema (told in the message before it) with the database fine.
    bool notTheDatabase = false;
    // runGuarded returns false on failure; the catch only marks a UserError and rethrows, so
    // runGuarded still handles it, and the banner text can tell a setting or schema error from a
    // database one.
    const bool started = runGuarded(this, [&] {
        try {
            prepareSale(config);
        } catch (const UserError &) {
            notTheDatabase = true;
            throw;
        }
    });
    m_offlineText->setText(notTheDatabase
                               ? QStringLiteral("Pokladna neprodává: start zastavila chyba "
                                                "popsaná v předchozí zprávě.")
                               : QStringLiteral("Pokladna není připojena k databázi."));
    // Runs on both outcomes, so the banner and the enabled buttons match whether the sale is
    // ready.
    showReadyState();
    if (!started)
        return;
    showMaximized();
    // An empty string from the drawer setup means no problem; anything else is shown without
    // stopping the start.
    if (const QString problem = m_drawer.configure(config.otevreniSupliku, config.suplikZarizeni);
        !problem.isEmpty())
        showError(this, problem);
    if (!config.vatRatesProblem.isEmpty())
        showError(this, config.vatRatesProblem);
    if (!config.qr.problem.isEmpty())
        showError(this, config.qr.problem);
    m_eetStatus->attach(m_session, m_sale->station().stredisko, m_sale->config().eet.deadlineHours,
                        !m_sale->config().eet.sendingBlockedReason().isEmpty(),
                        m_sale->registrationSender());
    m_centreLine->attach(m_session);
    // Each start notice goes to showError or showWarning according to its error flag.
    for (const StartNotice &notice : m_sale->startWarnings())
        (notice.error ? showError : showWarning)(this, notice.text);
    // Sign-in can close the window (no staff who may sign in), and then nothing else is prepared.
    if (!startStaffSignIn())
        return;
    m_code->clear();
    focusCodeField();
    HotKey(true);
    afterStart();
}

// Loads everything the sale needs behind a wait window whose caption follows the steps; the keypad
// window is created at most once, even across retries.
void CounterSaleWindow::prepareSale(const Config &config)
{
    PleaseWait wait(QStringLiteral("Účtenka - načítám číselníky"));
    if (config.dotykMonitor && !m_keypadWindow)
        m_keypadWindow = std::make_unique<KeypadWindow>();
    m_sale->start(config);
    setPrintWaitSeconds(config.cekaniNaTisk);
    setPrintFolder(config.tiskDoSlozky);
    // Only the counter drives the customer display.
    m_display.start(tableService() ? 0 : config.panel, m_panelIni,
                    [this](PortSettings &s) { askPortSettings(s, this); });
    refreshLines();
    ZobrDen();
    wait.setCaption(QStringLiteral("Účtenka - načítám seznam"));
    m_nabcen.attach(m_session, m_sale->station().stredisko, m_switches, m_templateFolder);
    wait.setCaption(QStringLiteral("Účtenka - načítám seznam 2"));
    wait.setCaption(QStringLiteral("Účtenka - načítám EAN"));
    wait.setCaption(QStringLiteral("Účtenka - načítám FOFR"));
}

// Only the result "A" leads to an update; any other value, including the initial "N", returns
// false and the start goes on.
bool CounterSaleWindow::startUpdate(const Config &config)
{
    QString result = QStringLiteral("N");
    {
        // The wait window lives only inside this block, so it is gone before the message box
        // appears.
        PleaseWait wait(QStringLiteral("Prodej - kontrola nové verze"));
        result = update::check(m_programFolder, QUrl(config.aktualizaceURL), update::kStem,
                               update::kProgramFile, QCoreApplication::applicationFilePath(), true);
    }
    if (result != QLatin1String("A"))
        return false;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Prodej"),
                    QStringLiteral("Nyní bude aktualizován program Kasenka.\n"
                                   "Bude proveden restart programu!"),
                    QMessageBox::Ok, this);
    box.exec();
    // Lets the closed message box disappear before the updater starts.
    QCoreApplication::processEvents();
    const QString updater = QDir(m_programFolder).filePath(update::kStem + QStringLiteral(".exe"));
    if (!QProcess::startDetached(updater, {}, m_programFolder)) {
        // Better the old version than no till at all.
        showError(this, QStringLiteral("Aktualizaci (%1) se nepodařilo spustit, program "
                                       "pokračuje v dosavadní verzi.")
                            .arg(updater));
        return false;
    }
    // The window closes only once the updater is running; FormShow then stops preparing.
    m_updating = true;
    close();
    return true;
}

// Mirrors isReady onto the screen: banner, code field and commands. When not ready, both lists are
// emptied and the total shows zero, so no stale receipt stays visible.
void CounterSaleWindow::showReadyState()
{
    const bool ready = m_sale->isReady();
    m_offline->setVisible(!ready);
    m_code->setEnabled(ready);
    for (QWidget *w : std::as_const(m_commands))
        w->setEnabled(ready);
    // At the counter the terminal button also needs a nonzero terminal setting.
    if (m_terminal)
        m_terminal->setEnabled(ready && m_sale->config().terminal != 0);
    if (!ready) {
        m_linesModel->clear();
        m_todayModel->clear();
        m_total->setText(text::formatAmount(0));
    }
    adjustColumns();
}

void CounterSaleWindow::HotKey(bool on)
{
    // The flag is remembered so sign-in and staff administration can switch the keys off and then
    // restore exactly the previous state.
    m_hotKeysOn = on;
    for (QShortcut *k : std::as_const(m_hotKeys))
        k->setEnabled(on);
    if (m_belowStockKey)
        m_belowStockKey->setEnabled(on && m_sale->config().nepovolitDoMinusu);
    // Switching on also ends the keypad's use for the current entry.
    if (on)
        m_keypadUsed = false;
}

void CounterSaleWindow::focusCodeField()
{
    focusField(m_code);
}

void CounterSaleWindow::focusField(QWidget *field)
{
    // After a message box the screen may not be the active window yet.
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
}

void CounterSaleWindow::showMessage(const QString &message)
{
    // An empty message means nothing to report, so callers can pass results straight through.
    if (!message.isEmpty())
        showError(this, message);
}

bool CounterSaleWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The timer is restarted only while it runs, so a timer stopped during sign-in is not
    // restarted by typing in the sign-in dialog.
    if (m_idleLock && m_idleLock->isActive() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        m_idleLock->start(); // someone is working: the idle time starts again

    if (watched == m_total && event->type() == QEvent::MouseButtonDblClick && !tableService()) {
        LabelSoucetSDblClick();
        // Consumed, so the label does nothing else with the double-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CounterSaleWindow::closeEvent(QCloseEvent *event)
{
    // Closing drops the open receipt (table orders stay): as deleting all its lines,
    // under that right.
    staff::Gate::Permit permit;
    // The check applies only at the counter, with the gate on and someone signed in; an empty
    // receipt closes without asking.
    if (!tableService() && m_sale->gate().enabled() && m_sale->person()) {
        bool lines = false;
        runGuarded(this, [&] { lines = m_sale->hasLines(); });
        // The permit stays in scope until the close completes; a refusal ignores the close and
        // returns to the code field.
        if (lines && !(permit = ask(staff::Action::DeleteAllLines))) {
            event->ignore();
            focusCodeField();
            return;
        }
    }
    // Keys go off before the sale is closed, so no shortcut can reach a closing sale.
    HotKey(false);
    runGuarded(this, [this] { m_sale->close(); });
    event->accept();
}
